/*
 * Keeps one ball alive for the session: it is built from a template, given the look of the ball
 * chosen in the slots, and rebuilt when the session resets, the slots update or the manager
 * becomes active. The manager reacts to session events, while the shadow and the marker follow the
 * ball each frame through weak references that the manager sets and clears along with its own.
 * With no ball, the marker hides itself and the shadow stays where it was. Session handlers last
 * from preInitialize() to onDestroy(), the slots handler only while the manager is active.
 */
#include "game/play/ball_manager.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "framework/utils/help.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"

namespace Hoopy {

using Brindle::Core::MapRef;

// ---------------------------------------------------------------------------------------------
// BallShadow

void BallShadow::preInitialize() {
    // Every later scale is worked out from this value; scaling from the current one would shrink
    // the shadow further each frame.
    _initialScale = transform().localScale().x;
}

void BallShadow::update() {
    BallBehaviour* b = Ball.get();
    if (!b) return;
    const engine::Vec3 own = transform().position();
    const engine::Vec3 ball = b->transform().position();
    transform().setPosition({ball.x, own.y, own.z});
    // Four units of height give the full effect: a ball 2 units above the shadow gives t = 0.5 and
    // 0.85 of the initial scale, and from 4 units up the scale stays at 0.7. A ball below the
    // shadow counts as height 0.
    const float t = engine::clamp01((ball.y - own.y) * 0.25f);
    const float s = engine::lerp(_initialScale, 0.7f * _initialScale, t);
    transform().setLocalScale({s, s, s});
}

// ---------------------------------------------------------------------------------------------
// BallMarker

void BallMarker::preInitialize() {
    _renderer = getComponent<engine::SpriteRenderer>();
    if (_renderer) _renderer->setEnabled(false);
}

bool BallMarker::showing() const {
    return _renderer && _renderer->enabled();
}

void BallMarker::lateUpdate() {
    if (!_renderer) return;
    BallBehaviour* b = Ball.get();
    engine::Camera* cam = engine::Camera::main();
    const bool alive = b && b->gameObject().activeInHierarchy();
    if (!alive || !cam) {
        _renderer->setEnabled(false);
        return;
    }
    const engine::Rect view = cam->worldViewRect();
    const engine::Vec3 p = b->transform().position();
    // With the top edge at y = 5, the marker shows only once the ball's centre is above 5.5.
    const float top = view.y + view.h;
    // The whole ball is out of view above the top edge.
    if (p.y - 0.5f <= top) {
        _renderer->setEnabled(false);
        return;
    }
    const engine::SpriteRenderer* picture = b->renderer();
    // Taken again every frame, so a change of the ball's sprite reaches the marker too. Without a
    // sprite the marker stays off.
    _renderer->sprite = picture ? picture->sprite : nullptr;
    _renderer->setEnabled(_renderer->sprite != nullptr);
    const float half = 0.5f * Size;
    // Keeps the whole marker between the side edges: a view from -3 to 3 allows x from -2.75 to
    // 2.75. The view must be at least Size wide, as std::clamp needs its bounds in order.
    const float x = std::clamp(p.x, view.x + half, view.x + view.w - half);
    transform().setPosition({x, top - kInset, transform().position().z});
    const engine::Vec2 sz = _renderer->sprite ? _renderer->sprite->size() : engine::Vec2{1, 1};
    // Fits the longer side to Size and keeps the proportions: a 2 by 1 sprite gets s = 0.25 and is
    // drawn 0.5 by 0.25. The floor of 0.01 prevents a division by zero.
    const float s = Size / std::max(0.01f, std::max(sz.x, sz.y));
    transform().setLocalScale({s, s, 1});
    // Fainter the higher the ball is, never gone.
    const float far = engine::clamp01((p.y - top) / 12.0f);
    // Alpha is 0.9 at the edge, 0.675 with the ball 6 units above it, and 0.45 from 12 units on.
    _renderer->setColor(engine::Color::white().withAlpha(engine::lerp(0.9f, 0.45f, far)));
}

// ---------------------------------------------------------------------------------------------
// BallManager

BallManager::BallManager() = default;
BallManager::~BallManager() = default;

void BallManager::preInitialize() {
    HoopySession* s = getParent();
    // Remembered weakly, so that onDestroy() unsubscribes from this same session, and only if it
    // still exists.
    _session.reset(s);
    if (s) {
        s->onStart.add(this, &BallManager::onSessionStart);
        s->onLose.add(this, &BallManager::onSessionLose);
        s->onRevive.add(this, &BallManager::onSessionRevive);
        s->onFinish.add(this, &BallManager::onSessionFinish);
        s->onReset.add(this, &BallManager::ResetBall);
    }
    // Shadow and marker must be found before the ResetBall() below, which hands them the new ball.
    // If several children match, the last one is used.
    for (size_t i = 0; i < gameObject().childCount(); ++i)
        if (auto* sh = gameObject().child(i)->getComponent<BallShadow>()) _ballShadow.reset(sh);
    for (size_t i = 0; i < gameObject().childCount(); ++i)
        if (auto* m = gameObject().child(i)->getComponent<BallMarker>()) _ballMarker.reset(m);
    ResetBall();
}

void BallManager::onDestroy() {
    if (HoopySession* s = _session.get()) {
        s->onStart.remove(this, &BallManager::onSessionStart);
        s->onLose.remove(this, &BallManager::onSessionLose);
        s->onRevive.remove(this, &BallManager::onSessionRevive);
        s->onFinish.remove(this, &BallManager::onSessionFinish);
        s->onReset.remove(this, &BallManager::ResetBall);
    }
}

void BallManager::onActive() {
    // The slots handler is off while the manager is inactive, so a choice made in that time is
    // picked up here.
    ResetBall();
    if (Brindle::Core::App* a = app()) {
        a->slots().onUpdate.add(this, &BallManager::ResetBall);
        _slotsSubscribed = true;
    }
}

void BallManager::onDeactive() {
    if (!_slotsSubscribed) return;
    // The app may already be shutting down when the manager is switched off; its slots are then
    // left alone.
    if (Brindle::Core::App* a = app(); a && a->alive())
        a->slots().onUpdate.remove(this, &BallManager::ResetBall);
    _slotsSubscribed = false;
}

void BallManager::destroyBall() {
    if (BallBehaviour* b = _ball.get()) {
        // Off at once (no physics, updates or drawing from now on), gone at the end of the frame,
        // so that whoever still reads it this frame (the session's statistics) can.
        b->gameObject().setActive(false);
        b->gameObject().destroy();
    }
    // The object exists until the end of the frame, so the weak references could still reach it;
    // they are cleared by hand. This also runs when there was no ball.
    _ball.reset();
    if (BallShadow* sh = _ballShadow.get()) sh->Ball.reset();
    if (BallMarker* m = _ballMarker.get()) m->Ball.reset();
}

void BallManager::ResetBall() {
    destroyBall();
    // Without a template the old ball is still removed and none takes its place.
    if (!_ballTemplate) return;
    engine::GameObject& o =
        Brindle::Utils::Help::instantiate(_ballTemplate, gameObject(), true, false);
    BallBehaviour* b = o.getComponent<BallBehaviour>();
    _ball.reset(b);
    if (BallShadow* sh = _ballShadow.get()) sh->Ball.reset(b);
    if (BallMarker* m = _ballMarker.get()) m->Ball.reset(b);
    if (!b) return;

    const Virtuals::Ball* chosen = nullptr;
    if (Brindle::Core::App* a = app()) {
        const std::string id = a->slots().get(Constants::Slots::Ball, std::string());
        try {
            chosen = a->pool().get<Virtuals::Ball>(id);
        } catch (const std::exception&) {
            chosen = nullptr;  // the slot names an item of another kind
        }
        // Reached both for an id the pool does not know and for one of another kind: the first
        // ball of the pool stands in. With no app or an empty pool, chosen stays null and is
        // passed on as such.
        if (!chosen) {
            auto balls = a->pool().get<Virtuals::Ball>();
            if (!balls.empty()) chosen = balls.front();
        }
    }
    b->ResetBall(chosen);
    o.transform().setLocalPosition(_ballTemplate.position);
}

void BallManager::showShadow(bool show) {
    if (BallShadow* sh = _ballShadow.get()) sh->gameObject().setActive(show);
}

// A session's configuration can take the ball away or put another one on trial. Neither is written
// to the slots, so the next ResetBall() returns to the player's choice.
void BallManager::onSessionStart(const MapRef&) {
    showShadow(true);
    HoopySession* s = _session.get();
    if (!s) return;
    const MapRef& cfg = s->Config();
    const std::string id = cfg->get<std::string>(HoopyConfig::BallVirtual, std::string());
    // Tested before the id is used, so it wins when both are configured.
    if (cfg->has(HoopyConfig::NoBall)) {
        destroyBall();
        return;
    }
    if (!id.empty()) {
        if (BallBehaviour* b = _ball.get(); b && app()) {
            const Virtuals::Ball* tried = nullptr;
            try {
                // An id of another kind throws; the exception is dropped and the ball keeps its
                // present look.
                tried = app()->pool().get<Virtuals::Ball>(id);
            } catch (const std::exception&) {
            }
            if (tried) {
                b->ResetBall(tried);
                // The look is changed on the existing ball rather than on a new object, and the
                // ball then has to be switched to the play look.
                b->DoScale();
            }
        }
    }
}

void BallManager::onSessionLose() {
    showShadow(false);
}

// The shadow went with the loss; a revived ball plays on and casts it again.
void BallManager::onSessionRevive() {
    if (HoopySession* s = _session.get(); s && !s->Config()->has(HoopyConfig::NoBall))
        showShadow(true);
}

void BallManager::onSessionFinish(const MapRef&) {
    showShadow(false);
    // From here ball() returns null until a reset, a slots update or a new activation builds the
    // next ball.
    destroyBall();
}

}  // namespace Hoopy
