/*
 * Offers to go on with a lost session in return for a rewarded video. Setup fetches the services
 * and the session and wires the buttons; each activation then subscribes to video rewards and
 * either prepares the offer or closes and raises OnEnd. A video button leads through showVideo to
 * the ad service, whose reward callback ends in the session's NotifyRevive, while skipping just
 * raises OnEnd.
 */
#include "game/screens/revive_ui.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/analytics.h"
#include "framework/services/haptics.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"

namespace Hoopy {

ReviveUI::~ReviveUI() = default;

void ReviveUI::preInitialize() {
    // Without an app or its services these pointers stay null, so each later use tests them first.
    if (Brindle::Core::App* a = app(); a && a->services()) {
        _ads = a->services()->get<Brindle::Services::Ads>();
        _analytics = a->services()->get<Brindle::Services::Analytics>();
        _haptics = a->services()->get<Brindle::Services::Haptics>();
    }
    _animator.reset(gameObject().getComponent<engine::Animator>());
    if (HoopyGame* game = getParent<HoopyGame>()) _session.reset(game->Session());
    if (auto* b = _videoButton1.get()) b->onClick.add([this] { showVideo(1); });
    if (auto* b = _videoButton3.get()) b->onClick.add([this] { showVideo(3); });
    if (auto* b = _videoButton4.get()) b->onClick.add([this] { showVideo(4); });
    if (auto* b = _skipButton.get()) b->onClick.add([this] { SkipRevive(); });
}

void ReviveUI::onActive() {
    auto* video = _ads ? _ads->video() : nullptr;
    // The flag keeps one subscription per showing; onDeactive removes it by the same `this` key
    // and clears the flag for the next one.
    if (video && !_rewardSubscribed) {
        video->subscribeReward(this, [this](const std::string& p) { OnVideoReward(p); });
        _rewardSubscribed = true;
    }

    HoopySession* s = _session.get();
    Brindle::Core::App* a = app();
    const bool lost = s && s->Instance()->has(HoopyInstance::Lost);
    const bool unused = s && s->Instance()->get<int>(HoopyInstance::Revives, 0) == 0;
    // Debug mode stands in for a ready video only; the session must still be lost and have its
    // revive unused.
    const bool videoReady = (video && video->available()) || (a && a->appSettings().IsDebug);
    if (lost && unused && videoReady) {
        OnReviving();
        return;
    }
    // Reached when any one of the three conditions fails. For example, once OnReviving has stored
    // 1 under Revives, a second loss in that session ends here even with a video ready.
    log("ReviveUI Skip. NO Video Available");
    Deactivate();
    OnEnd.invoke();
}

void ReviveUI::onDeactive() {
    if (!_rewardSubscribed) return;
    if (_ads && _ads->video()) _ads->video()->unsubscribeReward(this);
    _rewardSubscribed = false;
}

void ReviveUI::OnReviving() {
    HoopySession* s = _session.get();
    if (!s) return;
    // Taken at once: a session is offered one revive, watched or not.
    s->Instance()->put(HoopyInstance::Revives, 1);
    auto* ball = s->Instance()->get<BallBehaviour*>(HoopyInstance::Ball, nullptr);
    const Virtuals::Ball* virt = ball ? ball->ballVirtual() : nullptr;
    if (engine::ui::Image* icon = _ballIcon.get(); icon && virt && virt->icon()) {
        icon->setSprite(virt->icon());
        // The ball's own colours: the placeholder's tint would repaint it.
        icon->setColor(engine::Color::white());
    }
}

void ReviveUI::showVideo(int video) {
    if (engine::Animator* animator = _animator.get()) animator->setTrigger(kReviveTrigger);
    const engine::PlatformInfo& platform = world().platform;
    // In the Windows editor no ad is shown: the reward handler is called directly, so the revive
    // can be tried there.
    if (platform.editor && platform.windows) {
        OnVideoReward(Constants::Placements::VideoSessionRevive);
    } else if (_ads && _ads->video()) {
        _ads->video()->show(Constants::Placements::VideoSessionRevive);
    }
    // Logged on either path, with the number of the pressed button (1, 3 or 4) as the value.
    if (_analytics)
        _analytics->logEvent(kReviveEvent, kVideoButtonKey,
                             Brindle::Services::Analytics::Value(video));
}

void ReviveUI::OnVideoReward(const std::string& placement) {
    // The subscription delivers a placement name with each reward, so rewards for other placements
    // are ignored here.
    if (!Constants::equalsIgnoreCase(placement, Constants::Placements::VideoSessionRevive)) return;
    if (HoopySession* s = _session.get()) s->NotifyRevive();
}

void ReviveUI::SkipRevive() {
    OnEnd.invoke();
}

void ReviveUI::taptic() {
    if (_haptics) _haptics->hap(Brindle::Services::Haptics::Strength::Light, false);
}

}  // namespace Hoopy
