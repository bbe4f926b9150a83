/*
 * Presents unlocked balls one after another. An unlock enters the deque in RewardNotifications,
 * whose coroutine hands a ball to the panel and switches the panel on; activation then fills in
 * the icon and name, restarts the coin burst and plays the slide. _working says whether the
 * coroutine is running and _videoOpen holds it back, so the event handler, the video callbacks and
 * the coroutine must agree on both flags.
 */
#include "game/progression/reward_notifications.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/rewarded_video.h"
#include "framework/services/sound.h"
#include "game/progression/ball.h"
#include "game/progression/hoopy_game.h"

namespace Hoopy {

namespace ui = engine::ui;
namespace tween = engine::tween;
namespace wait = engine::wait;

// ---- CollectEffect ---------------------------------------------------------------------------

CollectEffect::~CollectEffect() = default;

void CollectEffect::preInitialize() {
    engine::GameObject* tpl = _coinTemplate.get();
    // The negated comparison also turns away a NaN count. A fraction is rounded up below, so 2.5
    // gives three coins.
    if (!tpl || !(_coinsCount > 0)) return;
    const int count = static_cast<int>(std::ceil(_coinsCount));
    _coins.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        engine::GameObject& coin = tpl->clone(&gameObject(), false, true);
        _coins.emplace_back(coin.getComponent<ui::Image>());
    }
}

void CollectEffect::onActive() {
    engine::Random& random = world().random();
    for (auto& weak : _coins) {
        ui::Image* coin = weak.get();
        if (!coin) continue;
        engine::GameObject& o = coin->gameObject();
        // The burst may be switched on again in mid-flight, so tweens of the last run are stopped
        // before the coin is reset; otherwise they would go on moving it.
        tween::killAll(o);
        ui::stopTweens(*coin);
        o.transform().setLocalPosition({0, 0, 0});
        o.transform().setLocalScale({1, 1, 1});
        o.transform().setLocalEulerAngles({0, 0, 0});
        const float scale = random.range(0.75f, _scaleOffset);
        const float angle = random.range(-_angleOffset, _angleOffset);
        const float x = random.range(-_xOffset, _xOffset);
        const float y = random.range(-_yOffset, _yOffset);
        const float alpha = random.range(_minAlpha, 1);
        coin->setColor({tint.r, tint.g, tint.b, alpha});
        tween::localMove(o, {x, y, 0}, _duration);
        tween::localRotate(o, {0, angle, 0}, _duration);
        const float duration2 = _duration2;
        // The tween belongs to the coin's object and ends with it, so the coin is there when it
        // completes; a plain pointer keeps the callback small enough not to allocate.
        tween::scale(o, scale, _duration).onComplete([c = coin, y, duration2] {
            // Second phase: the coin narrows to zero width while it rises 45 units above its
            // landing height.
            if (ui::RectTransform* r = c->rectTransform())
                ui::sizeDeltaTo(*r, {0, r->sizeDelta().y}, duration2);
            tween::localMoveY(c->gameObject(), y + 45, duration2);
        });
    }
    // One frame of slack, because the second phase starts in a completion callback: with the
    // default durations the object goes off after 1 + 0.5 s plus a frame.
    const double frame = world().time().deltaTime;
    invoke("off", _duration + _duration2 + frame, [this] { gameObject().setActive(false); });
}

// ---- RewardNotification ----------------------------------------------------------------------

RewardNotification::~RewardNotification() = default;

void RewardNotification::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services())
        _sound = a->services()->get<Brindle::Services::Sound>();
}

void RewardNotification::onActive() {
    if (!Ball) {
        gameObject().setActive(false);
        return;
    }
    if (_sound && _displaySound) _sound->play(_displaySound);
    if (ui::Image* image = _image.get()) image->setSprite(Ball->icon());
    if (ui::Text* name = _ballName.get()) name->setText(Ball->display());
    if (CollectEffect* burst = _burst.get()) {
        burst->tint = Ball->baseColor();
        // The burst restarts on a switch from off to on, so one still active is turned off first.
        // The tint is set before that because the coins take their colour during activation.
        burst->gameObject().setActive(false);
        burst->gameObject().setActive(true);
    }
    ui::RectTransform* rect = _rect.get();
    if (!rect) return;
    ui::stopTweens(*rect);
    rect->setAnchoredPosition({rect->anchoredPosition().x, 0});
    // Slide in, pause and slide out take 0.5 + 2 + 1 = 3.5 s, inside the 4 s slot of
    // NotificationDelay. If they outgrew the slot, queueCo would cut the slide short.
    ui::anchoredPositionYTo(*rect, kShownY, kSlideIn).onComplete([this] {
        ui::RectTransform* r = _rect.get();
        if (!r) return;
        ui::anchoredPositionYTo(*r, 0, kSlideOut).setDelay(Pause).onComplete([this] {
            gameObject().setActive(false);
        });
    });
}

// ---- RewardNotifications ---------------------------------------------------------------------

RewardNotifications::~RewardNotifications() = default;

void RewardNotifications::preInitialize() {
    log("RewardNotifications Start");
    _game.reset(getParent());
    if (HoopyGame* game = _game.get())
        game->onBallUnlocked.add(this, &RewardNotifications::OnBallUnlocked);
    _notifications.clear();
    if (Brindle::Core::App* a = app(); a && a->services())
        _ads = a->services()->get<Brindle::Services::Ads>();
    if (_ads && _ads->video()) {
        _ads->video()->subscribeOpen(this, [this] { _videoOpen = true; });
        _ads->video()->subscribeClose(this, [this] {
            _videoOpen = false;
            // A slot begun before the video opened may still be running when it closes; its
            // coroutine then finds the flag cleared and carries on, so a new one is started only
            // if none is working.
            if (!_notifications.empty() && !_working) startQueue();
        });
        _adsSubscribed = true;
    }
}

void RewardNotifications::onDestroy() {
    if (HoopyGame* game = _game.get())
        game->onBallUnlocked.remove(this, &RewardNotifications::OnBallUnlocked);
    if (_adsSubscribed && _ads && _ads->video()) {
        _ads->video()->unsubscribeOpen(this);
        _ads->video()->unsubscribeClose(this);
    }
    _adsSubscribed = false;
}

void RewardNotifications::OnBallUnlocked(Virtuals::Ball* const& ball) {
    _notifications.push_back(ball);
    if (!_working && !_videoOpen) startQueue();
}

void RewardNotifications::startQueue() {
    if (_working) return;
    _working = true;
    startRoutine(queueCo());
}

engine::Routine RewardNotifications::queueCo() {
    while (true) {
        // A ball that arrives during the wait is picked up here without a new coroutine. Clearing
        // _working on exit lets the next unlock or video close start one.
        if (_notifications.empty() || _videoOpen) {
            _working = false;
            co_return;
        }
        _working = true;
        Virtuals::Ball* ball = _notifications.front();
        _notifications.pop_front();
        RewardNotification* n = _notification.get();
        if (n) {
            // The old slide is stopped and the ball set before the switch, since activation reads
            // Ball.
            if (ui::RectTransform* r = n->_rect.get()) ui::stopTweens(*r);
            n->Ball = ball;
            n->gameObject().setActive(true);
        }
        // The slot is spent even without a panel, so three queued balls take 12 s. The panel is
        // looked up again afterwards because the weak reference may have emptied meanwhile.
        co_await wait::seconds(NotificationDelay);
        if (RewardNotification* m = _notification.get()) {
            if (ui::RectTransform* r = m->_rect.get()) ui::stopTweens(*r);
            m->gameObject().setActive(false);
        }
    }
}

}  // namespace Hoopy
