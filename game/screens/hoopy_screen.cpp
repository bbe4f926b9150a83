/*
 * Moves the player between the home panel, its sub-screens and a running session. Each navigation
 * call or session event first stops the routines under way and then starts one new transition, so
 * a single sequence at a time decides which groups are shown. A transition starts its tweens,
 * waits as long as they last, and only then switches objects off. Beside this, the screen tells
 * the rating service when a prompt may open, and pays stars for its own video placements.
 */
#include "game/screens/hoopy_screen.h"

#include <algorithm>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/rater.h"
#include "framework/services/sound.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/play/tap_capture.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/home_ui.h"
#include "game/screens/ui_juice.h"

namespace Hoopy {

namespace ui = engine::ui;
using engine::Routine;
namespace wait = engine::wait;

HoopyScreen::~HoopyScreen() = default;

void HoopyScreen::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services()) {
        _ads = a->services()->get<Brindle::Services::Ads>();
        _sound = a->services()->get<Brindle::Services::Sound>();
        if (auto* rater = a->services()->get<Brindle::Services::Rater>()) {
            // The gate is handed to a service and may be called after this screen is gone, so it
            // holds a weak reference and answers true once the screen no longer exists.
            engine::Weak<HoopyScreen> self(this);
            rater->setPromptGate([self] {
                HoopyScreen* s = self.get();
                return !s || s->ratingPromptAllowed();
            });
        }
    }
    if (HoopyGame* game = getParent()) _session.reset(game->Session());
    if (HoopySession* s = _session.get()) {
        // These handlers stay from here until onDestroy, whatever the active state, unlike the
        // reward subscription, which follows onActive and onDeactive.
        s->onStart.add(this, &HoopyScreen::OnSessionStart);
        s->onFinish.add(this, &HoopyScreen::OnSessionFinish);
    }
    // The canvas draws over the world as an overlay: there is no camera to bind it to.
}

void HoopyScreen::initialize() {
    // The first showing takes the same path as later returns, so the sub-screens end up inactive
    // whatever state the layout left them in.
    GotoHome();
}

void HoopyScreen::onActive() {
    // When the ads or their video are missing, the flag stays false and the next activation tries
    // again.
    if (_rewardSubscribed || !_ads || !_ads->video()) return;
    _ads->video()->subscribeReward(this, [this](const std::string& p) { onVideoReward(p); });
    _rewardSubscribed = true;
}

void HoopyScreen::onDeactive() {
    if (!_rewardSubscribed) return;
    if (_ads && _ads->video()) _ads->video()->unsubscribeReward(this);
    _rewardSubscribed = false;
}

void HoopyScreen::onDestroy() {
    if (HoopySession* s = _session.get()) {
        s->onStart.remove(this, &HoopyScreen::OnSessionStart);
        s->onFinish.remove(this, &HoopyScreen::OnSessionFinish);
    }
}

// ---- Navigation ------------------------------------------------------------------------------

void HoopyScreen::GotoHome() {
    // An older transition must not reach its last steps. If home were opened and then customize
    // before the wait ended, the home routine would otherwise wake and deactivate the customize
    // group just shown.
    stopAllRoutines();
    startRoutine(DoHomeTransition());
}

void HoopyScreen::goToSub(const engine::Weak<ui::CanvasGroup>& group) {
    stopAllRoutines();
    // The sound belongs to the request, so it plays even when SubTransition then leaves early
    // because of a running session.
    startRoutine(SubTransition(group));
    playNavigation();
}

void HoopyScreen::GotoCustomize() {
    goToSub(_customizeUIGroup);
}
void HoopyScreen::GotoChallenges() {
    goToSub(_challengesUIGroup);
}
void HoopyScreen::GotoShopping() {
    goToSub(_shoppingUIGroup);
}

void HoopyScreen::DOFader(float alpha, float duration) {
    ui::Image* fader = _fader.get();
    if (!fader) return;
    // Drops a fade still running, so the latest call alone decides the fader's opacity.
    ui::stopTweens(*fader);
    ui::fadeTo(*fader, alpha, duration);
}

void HoopyScreen::playNavigation() {
    if (_sound && _navigationSound) _sound->play(_navigationSound);
}

void HoopyScreen::setSessionObjectsActive(bool active) {
    if (HoopySession* s = _session.get()) s->gameObject().setActive(active);
    if (TapCapture* input = _input.get()) input->gameObject().setActive(active);
}

void HoopyScreen::fadeMenuGroups(float alpha, float duration) {
    for (auto* g : {&_homeUIGroup, &_customizeUIGroup, &_challengesUIGroup, &_shoppingUIGroup})
        if (ui::CanvasGroup* group = g->get()) ui::fadeTo(*group, alpha, duration);
}

void HoopyScreen::hideMenuGroups() {
    for (auto* g : {&_homeUIGroup, &_customizeUIGroup, &_challengesUIGroup, &_shoppingUIGroup})
        if (ui::CanvasGroup* group = g->get()) group->gameObject().setActive(false);
}

namespace {

void slide(const engine::Weak<ui::RectTransform>& rect, engine::Vec3 position, engine::Vec3 scale,
           float d) {
    ui::RectTransform* r = rect.get();
    if (!r) return;
    // Both kinds of running tween are stopped first, or an earlier slide would go on pulling the
    // element away from the place set here. The fade is capped at d, so it lasts no longer than
    // the slide it replaces.
    if (Juice::lessMotion()) {
        // Straight to the new place, showing there by a short fade.
        ui::stopTweens(*r);
        engine::tween::killAll(r->gameObject());
        r->setAnchoredPosition({position.x, position.y});
        r->transform().setLocalScale(scale);
        Juice::fadeInCalm(r->gameObject(), std::min(d, Juice::kCalmFadeDuration));
        return;
    }
    ui::anchoredPositionTo(*r, {position.x, position.y}, d);
    engine::tween::scale(r->gameObject(), scale, d);
}

void showFadingIn(ui::CanvasGroup& g, float duration) {
    // Opacity goes to zero before the object is activated, so the group never shows at full
    // strength for a moment.
    g.setAlpha(0);
    g.gameObject().setActive(true);
    ui::fadeTo(g, 1, duration);
}

}  // namespace

Routine HoopyScreen::DoHomeTransition() {
    const float d = _subAnimationDuration;
    playNavigation();
    if (ui::CanvasGroup* home = _homeUIGroup.get()) showFadingIn(*home, d);
    for (auto* g : {&_customizeUIGroup, &_challengesUIGroup, &_shoppingUIGroup})
        if (ui::CanvasGroup* group = g->get()) ui::fadeTo(*group, 0, d);
    slide(_logo, _logoPosition, _logoScale, d);
    slide(_stars, _starsPosition, _starsScale, d);
    // The wait equals the fade time, so the sub-screens are invisible by the time they are
    // deactivated below.
    co_await wait::seconds(d);

    for (auto* g : {&_customizeUIGroup, &_challengesUIGroup, &_shoppingUIGroup})
        if (ui::CanvasGroup* group = g->get()) group->gameObject().setActive(false);
    setSessionObjectsActive(true);
    // HomeUI sits on the menu layer, which stays active while sub-screens come and go. Its
    // onActive therefore does not run on a return from one of them, and the marker has to be
    // refreshed here.
    if (ui::CanvasGroup* menu = _UIGroup.get())
        if (HomeUI* home = menu->gameObject().getComponent<HomeUI>()) home->RefreshFreeGiftAlert();
    // A rating prompt held while the player was busy opens now that home shows.
    if (Brindle::Core::App* a = app(); a && a->services())
        if (auto* rater = a->services()->get<Brindle::Services::Rater>()) rater->showPending();
}

Routine HoopyScreen::SubTransition(engine::Weak<ui::CanvasGroup> group) {
    const float d = _subAnimationDuration;
    // Lets the rest of the frame run first, so a session started in the same frame is already seen
    // by the check below.
    co_await wait::endOfFrame();
    // A running session keeps the screen as it is.
    if (HoopySession* s = _session.get();
        s && s->Instance()->has(Brindle::Game::SessionInstance::Started))
        co_return;

    setSessionObjectsActive(false);
    fadeMenuGroups(0, d);
    slide(_logo, _logoSubPosition, _logoSubScale, d);
    slide(_stars, _starsSubPosition, _starsSubScale, d);
    // Started after the fade-out above, so this later tween decides the target's opacity.
    if (ui::CanvasGroup* target = group.get()) showFadingIn(*target, d);
    co_await wait::seconds(d);

    // Hides all four groups and then brings the target back, so exactly one is left active without
    // working out which to skip. Nothing is awaited between the two steps, so no frame passes with
    // the target off.
    hideMenuGroups();
    if (ui::CanvasGroup* target = group.get()) target->gameObject().setActive(true);
}

// ---- Session swap ----------------------------------------------------------------------------

void HoopyScreen::OnSessionStart(const Brindle::Core::MapRef&) {
    stopAllRoutines();
    startRoutine(SessionStartCo());
}

void HoopyScreen::OnSessionFinish(const Brindle::Core::MapRef&) {
    stopAllRoutines();
    startRoutine(SessionFinishCo());
}

// Cross-fades from the menu to the session layer. The closing GotoHome stops all routines, this
// one included, so it has to remain the last step.
Routine HoopyScreen::SessionStartCo() {
    if (ui::CanvasGroup* layer = _sessionUIGroup.get()) showFadingIn(*layer, kSessionFadeDuration);
    if (ui::CanvasGroup* menu = _UIGroup.get()) ui::fadeTo(*menu, 0, kSessionFadeDuration);
    co_await wait::seconds(kSessionFadeDuration);

    if (ui::CanvasGroup* menu = _UIGroup.get()) menu->gameObject().setActive(false);
    // A sub-screen may have switched the tap input off. The home transition turns it on only after
    // its own wait, so it is enabled here for play to begin at once.
    if (TapCapture* input = _input.get()) input->gameObject().setActive(true);
    // The menu goes back to its home state behind the running session.
    GotoHome();
}

// Reverses the start fade. The menu's panels were already sent home when the session began, so
// fading the whole layer back in is enough.
Routine HoopyScreen::SessionFinishCo() {
    if (ui::CanvasGroup* menu = _UIGroup.get()) showFadingIn(*menu, kSessionFadeDuration);
    if (ui::CanvasGroup* layer = _sessionUIGroup.get()) ui::fadeTo(*layer, 0, kSessionFadeDuration);
    co_await wait::seconds(kSessionFadeDuration);

    if (ui::CanvasGroup* layer = _sessionUIGroup.get()) layer->gameObject().setActive(false);
    // The game that just ended may be the one that earns the rating prompt (its count is
    // recorded after home came back): it opens now, not over the next game's result.
    if (Brindle::Core::App* a = app(); a && a->services())
        if (auto* rater = a->services()->get<Brindle::Services::Rater>()) rater->showPending();
}

// While the session is marked as started, only a visible post-session group allows the prompt; a
// missing HUD or group counts as no. Otherwise the home group must be showing, and its parents are
// counted too: a home group active inside a hidden menu layer gives false.
bool HoopyScreen::ratingPromptAllowed() const {
    HoopySession* s = _session.get();
    if (s && s->Instance()->has(Brindle::Game::SessionInstance::Started)) {
        SessionUI* hud = s->_sessionUi.get();
        ui::CanvasGroup* post = hud ? hud->_postSessionUIGroup.get() : nullptr;
        return post && post->gameObject().activeInHierarchy();
    }
    ui::CanvasGroup* home = _homeUIGroup.get();
    return home && home->gameObject().activeInHierarchy();
}

// ---- Rewards ---------------------------------------------------------------------------------

void HoopyScreen::onVideoReward(const std::string& placement) {
    // Pays only for placements on this screen's list; a reward for any other name falls through
    // and changes nothing. The return after the first match means one reward adds kPlacementStars
    // at most once.
    for (const char* name : kStarPlacements) {
        if (placement == std::string_view(name)) {
            if (Brindle::Core::App* a = app())
                Brindle::Core::StorageExtensions::increase(
                    a->currencies(), Constants::Currencies::Stars, kPlacementStars);
            return;
        }
    }
}

}  // namespace Hoopy
