/*
 * Brings the automatic player from a lost session to the next one by pressing the buttons of the
 * revive and result screens. onLost deals with the revive panel and passes on to onResult when
 * that panel is not up; onResult tries the retry button and leaves a running challenge to
 * onChallengeResult. They share _waitUntil, a deadline in unscaled time that is negative while no
 * wait is running. Where no button can be pressed, the result steps end the session directly.
 */
#include "game/autoplay/autoplay.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/services/platform_services.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenges_ui.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/revive_ui.h"
#include "game/screens/sbutton.h"
#include "game/screens/session_post_ui.h"
#include "platform/dialogs/rating_dialog.h"

#include "game/autoplay/detail/autoplay_view.h"

namespace Hoopy::Autoplay {

bool Autoplayer::answerRatingPrompt() {
    const platform::RatingDialog* dialog =
        Brindle::Services::PlatformServices::of(_world).ratingDialog();
    return dialog && press(dialog->answerButton(platform::RatingAnswer::Later));
}

// Sends real pointer input instead of calling the button's handler, so the UI reacts as it would
// to a finger. True means the Down event was pushed, not that the click has taken effect; a null,
// disabled, canvas-less or covered button gives false and pushes nothing.
bool Autoplayer::press(engine::ui::Button* button) {
    if (!button || !button->isInteractable()) return false;
    engine::ui::RectTransform* rect = button->rectTransform();
    engine::ui::Canvas* canvas = rect ? rect->canvas() : nullptr;
    if (!canvas) return false;
    const Vec2 at = canvas->canvasToScreen(rect->canvasRect().center());
    // Only where a finger would reach it: the button itself is the top-most thing there.
    engine::ui::RectTransform* hit = engine::ui::UiSystem::of(_world).events().raycast(at);
    // The raycast may return a child of the button, such as its label, and that still counts as
    // the button.
    if (!hit || (&hit->gameObject() != &button->gameObject() &&
                 !hit->gameObject().isChildOf(button->gameObject())))
        return false;
    _world.system<engine::InputSystem>().pushPointer({engine::PointerEvent::Type::Down, 7, at});
    _pointerDown = true;
    _pointerAt = at;
    return true;
}

void Autoplayer::onLost(View& v) {
    const double real = _world.time().unscaledTime;
    // The first call sets the deadline and later calls wait for it: with a resultDelay of 1.5 at
    // time 10, nothing is pressed before 11.5.
    if (_waitUntil < 0) _waitUntil = real + _settings.resultDelay;
    if (real < _waitUntil) return;
    HoopySession* s = v.session;
    SessionUI* hud = s->_sessionUi.get();
    if (!hud) {
        // No screens (a bare play scene): what the revive and result screens would do.
        _waitUntil = -1;
        const Brindle::Core::MapRef inst = s->Instance();
        // Storing 1 under Revives limits this path to one revive: the next loss of the same
        // instance reads 1 and goes on to the retry branch.
        if (_settings.takeRevive && !_givenUp && inst->get<int>(HoopyInstance::Revives, 0) == 0) {
            inst->put(HoopyInstance::Revives, 1);
            ++_record.revivesTaken;
            s->NotifyRevive();
        } else if (_settings.retry) {
            s->finish();
        }
        return;
    }
    // A panel that is still fading in, at an alpha of 0.9 or less, does not count as shown yet.
    auto shown = [](const engine::Weak<engine::ui::CanvasGroup>& g) {
        return g && g->gameObject().activeInHierarchy() && g->effectiveAlpha() > 0.9f;
    };
    if (shown(hud->_reviveUIGroup)) {
        auto* revive = hud->_reviveUIGroup->gameObject().getComponent<ReviveUI>();
        if (!revive) return;
        if (_videoRequested) {
            // The video plays; a video that never pays out is given up after a while.
            if (real - _videoRequestedAt > 20.0) press(revive->_skipButton.get());
            return;
        }
        if (_settings.takeRevive && !_givenUp) {
            // Takes the first video button that accepts a press; inactive, disabled or covered
            // ones are passed over. If none accepts, the skip button below is pressed.
            for (auto* b : {revive->_videoButton1.get(), revive->_videoButton3.get(),
                            revive->_videoButton4.get()}) {
                if (b && b->gameObject().activeInHierarchy() && press(b)) {
                    _videoRequested = true;
                    _videoRequestedAt = real;
                    ++_record.revivesTaken;
                    return;
                }
            }
        }
        press(revive->_skipButton.get());
        return;
    }
    onResult(v);
}

void Autoplayer::onResult(View& v) {
    if (!_settings.retry) return;
    SessionUI* hud = v.session->_sessionUi.get();
    const double real = _world.time().unscaledTime;
    // Coming from onLost the deadline has already passed, so there is no second delay; a direct
    // call starts its own.
    if (_waitUntil < 0) _waitUntil = real + _settings.resultDelay;
    if (real < _waitUntil) return;
    if (!hud || !hud->_postSessionUIGroup ||
        !hud->_postSessionUIGroup->gameObject().activeInHierarchy())
        return;
    if (hud->_postSessionUIGroup->effectiveAlpha() < 0.9f) return;
    if (auto* post = hud->_postSessionUIGroup->gameObject().getComponentInChildren<SessionPostUI>())
        if (post->gameObject().activeInHierarchy() && press(post->_retryButton.get())) {
            // Cleared so that the next result waits its full delay; a deadline left in the past
            // would let it be answered at once.
            _waitUntil = -1;
            return;
        }
    if (v.challenge) {
        onChallengeResult(v);
        return;
    }
    v.session->finish();
    _waitUntil = -1;
}

// Relies on onResult having checked that _postSessionUIGroup is set, since only the hud is tested
// here.
void Autoplayer::onChallengeResult(View& v) {
    // After a loss the challenge again; after a win back home.
    SessionUI* hud = v.session->_sessionUi.get();
    auto* post =
        hud ? hud->_postSessionUIGroup->gameObject().getComponentInChildren<PostChallengeUI>()
            : nullptr;
    if (post && post->gameObject().activeInHierarchy()) {
        for (engine::ui::Button* b : {post->_restartButton.get(), post->_okButton.get()})
            if (b && b->gameObject().activeInHierarchy() && press(b)) {
                _waitUntil = -1;
                return;
            }
    }
    // No panel to press: the session ends, as the panel would end it.
    const Virtuals::Challenge* c = v.challenge;
    // Read before finish() ends the session, because the choice to start the challenge again is
    // made afterwards.
    const bool lost = v.session->Instance()->has(HoopyInstance::Lost);
    v.session->finish();
    if (lost && c && v.game) v.game->startChallenge(c->id());
    _waitUntil = -1;
}

}  // namespace Hoopy::Autoplay
