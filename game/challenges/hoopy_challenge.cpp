/*
 * Connects a session to its challenge: it takes the challenge from the session's config, builds
 * the rule object and display from its templates, and on success pays the stars and records the
 * completion. With no challenge in the config, nothing is built and NotifySuccess() does nothing.
 */
#include "game/challenges/hoopy_challenge.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/analytics.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/help.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/constants.h"

namespace Hoopy {

using Brindle::Utils::Help;

void HoopyChallenge::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services())
        _analytics = a->services()->get<Brindle::Services::Analytics>();
    _sessionRef.reset(getParent());
    if (HoopySession* s = _sessionRef.get())
        _challenge = s->Config()->get<Virtuals::Challenge*>(HoopyConfig::Challenge, nullptr);
    // The rule object and the display are built at once, so that they hear the session's very
    // first basket whatever the order of first starts.
    onActive();
}

void HoopyChallenge::onActive() {
    // preInitialize() calls this directly, so the flag stops a later activation from building a
    // second set.
    if (_built || !_challenge) return;
    _built = true;
    // The rule object comes before the display, because a display may look it up through
    // Challenge() when it starts.
    if (const engine::Prefab* behaviour = _challenge->BehaviourTemplate())
        _challengeObject.reset(&Help::instantiate(*behaviour, gameObject(), true, false));
    if (const engine::Prefab* screen = _challenge->ScreenTemplate()) {
        // Without a _screen the display is placed under the runner itself.
        engine::GameObject* parent = _screen ? &_screen->gameObject() : &gameObject();
        _challengeScreen.reset(&Help::instantiate(*screen, *parent, true, false));
    }
}

void HoopyChallenge::NotifySuccess() {
    if (_isSuccess || !_challenge) return;
    // Set before anything is paid, so a listener that calls back in here cannot pay twice.
    _isSuccess = true;
    if (Brindle::Core::App* a = app()) {
        Brindle::Core::StorageExtensions::increase(a->currencies(), Constants::Currencies::Stars,
                                                   _challenge->rewardStars());
        a->completedMissions().set(_challenge->id(), true);
    }
    // Raised after the stars and the completion are stored, so listeners already find both in
    // place.
    onSuccess.invoke();
    if (_analytics) _analytics->logEvent(kSuccessEvent, kChallengeIdKey, _challenge->id());
}

}  // namespace Hoopy
