/*
 * Picks one of two result groups each time the post-session layer becomes active, going by whether
 * the session's instance data holds a challenge.
 */
#include "game/screens/post_ui.h"

#include "engine/core/game_object.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/ui_tweens.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"

namespace Hoopy {

void PostUI::preInitialize() {
    if (HoopyGame* game = getParent<HoopyGame>()) _session.reset(game->Session());
}

void PostUI::onActive() {
    // Both groups go off first, so the panel chosen for an earlier session cannot stay up beside
    // the new one.
    for (auto* g : {&_postUI, &_postChallengeUI})
        if (engine::ui::CanvasGroup* group = g->get()) group->gameObject().setActive(false);
    HoopySession* s = _session.get();
    _challenge =
        s ? s->Instance()->get<const Virtuals::BallChallenge*>(HoopyInstance::Challenge, nullptr)
          : nullptr;
    engine::ui::CanvasGroup* shown = (_challenge ? _postChallengeUI : _postUI).get();
    if (!shown) return;
    // Made transparent before it is switched on, so the fade starts from nothing.
    shown->setAlpha(0);
    shown->gameObject().setActive(true);
    engine::ui::fadeTo(*shown, 1, kFadeDuration);
}

}  // namespace Hoopy
