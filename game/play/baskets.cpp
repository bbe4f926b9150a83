/*
 * Runs two baskets that take turns at the screen edges: one stands in play while the other waits
 * out of view. Baskets builds the pair at a session reset, sends the right one in at the start and
 * toggles both at every score. Each Basket slides by tweens on its own object and reads the
 * session's challenge to learn whether it drifts, hides or opens its board. Those tweens share one
 * object, so entering, leaving and a change of the view kill the running ones first. The rim
 * passes its collisions up to its basket, and the net plays its own animation.
 */
#include "game/play/baskets.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/physics/physics_system.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "framework/utils/help.h"
#include "game/challenges/challenge.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"

namespace Hoopy {

using Brindle::Core::MapRef;
using Brindle::Utils::Help;
namespace tween = engine::tween;

namespace {

// World x of the left or right screen edge, measured at each call so that a changed view is
// noticed. Without a main camera both edges are 0.
float screenX(bool right) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return 0;
    return cam->screenToWorldPoint({right ? cam->screenSize().x : 0.0f, 0, 0}).x;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lanwang

void Lanwang::takeColliders() {
    // Collected once, on first use, so a basket can switch the colliders without depending on the
    // rim's own start-up. Colliders added later are not in the list.
    if (_taken) return;
    _taken = true;
    std::vector<engine::Collider2D*> own;
    gameObject().getComponents(own);
    for (auto* c : own) _colliders.emplace_back(c);
    if (engine::GameObject* net = gameObject().find(kNetObjectName))
        _netCollider.reset(net->getComponent<engine::Collider2D>());
}

void Lanwang::setCollidersEnabled(bool enabled) {
    takeColliders();
    for (auto& w : _colliders)
        if (auto* c = w.get()) c->setEnabled(enabled);
    if (auto* c = _netCollider.get()) c->setEnabled(enabled);
}

void Lanwang::onCollisionEnter2D(const engine::Collision2D& c) {
    // The collision is reported to the rim's object, but the basket holds the rule for the tilt.
    if (Basket* b = getParent()) b->onLanwangCollision(c);
}

// ---------------------------------------------------------------------------------------------
// Net

void Net::preInitialize() {
    if (!_animator) _animator = getComponent<engine::Animator>();
}

void Net::onTriggerStay2D(engine::Collider2D& other) {
    engine::Rigidbody2D* rb = other.attachedRigidbody();
    if (!rb || !_animator) return;
    // The net follows the direction of whatever body is inside it: falling faster than 1 plays the
    // score motion, rising faster than 0.5 the upward one. Speeds in between set no trigger, so a
    // body almost at rest leaves the net alone.
    const float vy = rb->velocity().y;
    if (vy < -1.0f)
        _animator->setTrigger(kScoreCenterTrigger);
    else if (vy > 0.5f)
        _animator->setTrigger(kTouchUpTrigger);
}

// ---------------------------------------------------------------------------------------------
// Basket

Basket::Basket() = default;
Basket::~Basket() = default;

float Basket::leftEdge() const {
    return screenX(false);
}
float Basket::rightEdge() const {
    return screenX(true);
}

float Basket::width() {
    return Help::getBounds(gameObject(), true).size.x;
}

void Basket::preInitialize() {
    std::vector<engine::Collider2D*> all;
    gameObject().getComponentsInChildren(all, true);
    for (auto* c : all) _colliders.emplace_back(c);
    for (size_t i = 0; i < gameObject().childCount(); ++i)
        if (auto* l = gameObject().child(i)->getComponent<Lanwang>()) _lanwang.reset(l);
}

void Basket::initialize() {
    const float w = width();
    engine::Vec3 p = transform().position();
    // One basket width beyond the edge is the waiting place: with the left edge at -3 and a width
    // of 1, the left basket waits at x = -4.
    p.x = isLeftBasket() ? leftEdge() - w : rightEdge() + w;
    transform().setPosition(p);
    if (!_isActive) setCollidersEnabled(false);
}

void Basket::onActive() {
    HoopySession* s = getParent();
    if (!s) return;
    _subscribedTo.reset(s);
    // A basket activated during a running session has missed onStart, so it reads the challenge
    // now instead of waiting for it.
    if (s->Instance()->has(HoopyInstance::Started))
        sessionStarted();
    else
        s->onStart.add(this, &Basket::onSessionStart);
    s->onTimeout.add(this, &Basket::onTimeout);
    s->onRevive.add(this, &Basket::onRevive);
}

void Basket::onDeactive() {
    if (HoopySession* s = _subscribedTo.get()) {
        s->onStart.remove(this, &Basket::onSessionStart);
        s->onTimeout.remove(this, &Basket::onTimeout);
        s->onRevive.remove(this, &Basket::onRevive);
    }
    _subscribedTo.reset();
}

void Basket::onSessionStart(const MapRef&) {
    sessionStarted();
}

// Can run twice for one start, called by Baskets and by the basket's own handler. It only derives
// the flags from the configuration again, so the second run gives the same result.
void Basket::sessionStarted() {
    _challenge = nullptr;
    if (HoopySession* s = getParent())
        _challenge = s->Config()->get<Virtuals::BallChallenge*>(HoopyConfig::Challenge);
    _isMoving = dynamic_cast<const Virtuals::MovingBasketsChallenge*>(_challenge) != nullptr;
    _isHiding = dynamic_cast<const Virtuals::HidingBasketChallenge*>(_challenge) != nullptr;
    // Scoring from behind means coming in through the back of the board: in such a session the
    // board stops no ball (it still shows); the rim and the net work as always.
    _boardOpen = dynamic_cast<const Virtuals::FromBehindChallenge*>(_challenge) != nullptr;
    // A basket already in play had its colliders set under the old _boardOpen; they are set again
    // to follow the new one.
    if (_isActive) setCollidersEnabled(true);
}

// Only the flags are cleared: no new drift or hiding begins, but tweens under way run on.
// _challenge is kept, because resumeRules() restores the flags from it.
void Basket::onTimeout() {
    _isMoving = false;
    _isHiding = false;
}

void Basket::onRevive() {
    resumeRules();
}

// Drifting resumes at the next update(); hiding starts only when the basket next enters or is laid
// out for a changed view.
void Basket::resumeRules() {
    _isMoving = dynamic_cast<const Virtuals::MovingBasketsChallenge*>(_challenge) != nullptr;
    _isHiding = dynamic_cast<const Virtuals::HidingBasketChallenge*>(_challenge) != nullptr;
}

void Basket::layOutForView() {
    const float L = leftEdge(), R = rightEdge();
    if (_placed && L == _placedLeft && R == _placedRight) return;
    const bool first = !_placed;
    _placed = true;
    _placedLeft = L;
    _placedRight = R;
    // The first call only records the edges, since initialize() has already placed the basket.
    if (first) return;
    // Every place of a basket is measured from its screen edge: it goes to its place at the new
    // edge at once (a slide or a drift under way ends there).
    tween::killAll(gameObject());
    engine::Vec3 p = transform().position();
    const float out = isLeftBasket() ? L - width() : R + width();
    // With edges at -3 and 3 and an offset of 0.2, the places in play are -3.2 and 3.2.
    const float in = isLeftBasket() ? L - _minXOffset : R + _minXOffset;
    p.x = _isActive ? in : out;
    if (_isActive) p.y = std::clamp(p.y, -_maxDistanceFromCenter, _maxDistanceFromCenter);
    transform().setPosition(p);
    // The killed drift can no longer be relied on to clear this flag when it completes. Left set,
    // it would keep update() from ever starting another.
    _currentlyMoving = false;
    // The hiding sequence holds target positions computed from the old edges, so it starts over
    // with the new ones.
    if (_isActive && _isHiding) startHiding();
}

void Basket::setCollidersEnabled(bool enabled) {
    // With _boardOpen set, colliders tagged as the frame stay off even when the rest are switched
    // on.
    for (auto& w : _colliders)
        if (auto* c = w.get())
            c->setEnabled(enabled &&
                          !(_boardOpen && c->gameObject().compareTag(BallBehaviour::FrameTag)));
    if (Lanwang* l = _lanwang.get()) l->setCollidersEnabled(enabled);
}

void Basket::tint(engine::Color c) {
    for (auto* r : _renderers)
        if (r && r->alive()) r->setColor(c);
}

void Basket::enter(int) {
    HoopySession* s = getParent();
    // Read at every entry, so the session's configuration can override the offset set in the
    // scene.
    _minXOffset = s ? s->Config()->get<float>(HoopyConfig::BasketMinX, _xOffset) : _xOffset;
    tween::killAll(gameObject());
    log("_xOffset: {0}", _minXOffset);
    // The first entry keeps the height the basket already has; later ones pick a random height
    // while the basket is out of view.
    if (!_first) {
        engine::Vec3 p = transform().position();
        p.y = Help::rand(-_maxDistanceFromCenter, _maxDistanceFromCenter);
        transform().setPosition(p);
    }
    tween::moveX(gameObject(),
                 isLeftBasket() ? leftEdge() - _minXOffset : rightEdge() + _minXOffset, 0.7f);
    // Removes the black tint that leave() may have given it.
    tint(engine::Color::white());
    setCollidersEnabled(true);
    // The first hiding step waits 2 seconds, so the 0.7 second entry slide is over before it moves
    // the basket.
    if (_isHiding) startHiding();
    _first = false;
    _isActive = true;
    _currentlyMoving = false;
}

// The basket stands for 0.4 seconds before it slides out, but its colliders go off at once, so the
// ball passes through it during that time. After a combo of 3 or more it leaves black, and stays
// so until it enters again.
void Basket::leave(int combo) {
    tween::killAll(gameObject());
    const float w = width();
    tween::moveX(gameObject(), isLeftBasket() ? leftEdge() - w : rightEdge() + w, 0.7f)
        .setDelay(0.4f);
    if (combo >= 3) tint(engine::Color::black());
    setCollidersEnabled(false);
    _isActive = false;
}

void Basket::toggle(int combo) {
    if (_isActive)
        leave(combo);
    else
        enter(combo);
}

// Each step starts the next one when it completes, so killing the basket's tweens ends the whole
// chain. One round is 2 s waiting, 0.5 s out, 0.5 s hidden and 0.5 s back; two rounds take 7
// seconds.
void Basket::startHiding() {
    // Out of view (where the basket enters from) and back to its place in play, twice.
    const float hidden = isLeftBasket() ? leftEdge() - width() : rightEdge() + width();
    const float shown = isLeftBasket() ? leftEdge() - _minXOffset : rightEdge() + _minXOffset;
    engine::GameObject& go = gameObject();
    // Changes the height only at the hidden place, where the jump is not seen. The callbacks hold
    // copies of this lambda and of the positions, because they run long after startHiding() has
    // returned.
    auto newHeight = [this] {
        engine::Vec3 p = transform().position();
        p.y = Help::rand(-_maxDistanceFromCenter, _maxDistanceFromCenter);
        transform().setPosition(p);
    };
    tween::moveX(go, hidden, 0.5f).setDelay(2.0f).onComplete([&go, hidden, shown, newHeight] {
        newHeight();
        tween::moveX(go, shown, 0.5f).setDelay(0.5f).onComplete([&go, hidden, shown, newHeight] {
            tween::moveX(go, hidden, 0.5f).setDelay(2.0f).onComplete([&go, shown, newHeight] {
                newHeight();
                tween::moveX(go, shown, 0.5f).setDelay(0.5f);
            });
        });
    });
}

void Basket::update() {
    // Comes before the test for drifting, so that a waiting basket and one without a challenge
    // follow the screen edges too.
    layOutForView();
    if (!_isActive || !_isMoving || _currentlyMoving) return;
    const auto* moving = dynamic_cast<const Virtuals::MovingBasketsChallenge*>(_challenge);
    if (!moving) return;
    // Allows one drift at a time; the tween's completion clears it and the next update() picks a
    // new target.
    _currentlyMoving = true;
    const float r1 = Help::rand(-1.0f, 2.0f);
    const float r2 = Help::rand(-2.0f, 2.0f);
    const engine::Vec3 p = transform().position();
    const float w = width();
    const float L = leftEdge(), R = rightEdge();
    // A drift stays within a third of the width beyond the edge. With L = -3 and w = 1.5 the left
    // basket keeps to -3.5 to -3: from -3.2, r1 = 1 gives -2.2, which is cut to -3. The right
    // basket mirrors this.
    const float tx = isLeftBasket() ? std::clamp(p.x + r1, L - w / 3.0f, L)
                                    : std::clamp(p.x - r1, R, R + w / 3.0f);
    const float ty = std::clamp(p.y + r2, -2.0f, 2.0f);
    // The speed is fixed rather than the time, so a longer way takes longer: 1 unit at speed 2
    // lasts half a second.
    tween::move(gameObject(), {tx, ty, p.z}, moving->movingSpeed())
        .setSpeedBased()
        .setDelay(moving->movingDelay())
        .setEase(engine::tween::Ease::Linear)
        .onComplete([this] { _currentlyMoving = false; });
}

void Basket::onLanwangCollision(const engine::Collision2D& c) {
    if (!c.gameObject || !c.gameObject->compareTag(BallTag)) return;
    // Vertical speed counts in both directions; a ball that touches the rim at less than 3 does
    // not tilt it.
    if (!c.rigidbody || std::abs(c.rigidbody->velocity().y) < 3.0f) return;
    Lanwang* l = _lanwang.get();
    if (!l) return;
    engine::GameObject& rim = l->gameObject();
    // These tweens belong to the rim's object, so killing them leaves the basket's own slide
    // alone. A new hit replaces a tilt under way, and the return always aims at 0, so repeated
    // hits do not add up.
    tween::killAll(rim);
    const engine::Vec3 e = rim.transform().localEulerAngles();
    // The way back starts when the tilt ends (it takes its start angle then).
    tween::localRotate(rim, {e.x, e.y, 15.0f}, 0.15f);
    tween::localRotate(rim, {e.x, e.y, 0.0f}, 0.25f).setDelay(0.15f);
}

// ---------------------------------------------------------------------------------------------
// Baskets

Baskets::Baskets() = default;
Baskets::~Baskets() = default;

// Null before the session starts, while both baskets wait outside.
Basket* Baskets::activeBasket() const {
    if (Basket* l = _leftBasket.get(); l && l->isActive()) return l;
    if (Basket* r = _rightBasket.get(); r && r->isActive()) return r;
    return nullptr;
}

void Baskets::preInitialize() {
    HoopySession* s = getParent();
    _session.reset(s);
    if (!s) return;
    s->onReset.add(this, &Baskets::onSessionReset);
    s->onStart.add(this, &Baskets::onSessionStart);
    s->onScore.add(this, &Baskets::onSessionScore);
}

void Baskets::onDestroy() {
    if (HoopySession* s = _session.get()) {
        s->onReset.remove(this, &Baskets::onSessionReset);
        s->onStart.remove(this, &Baskets::onSessionStart);
        s->onScore.remove(this, &Baskets::onSessionScore);
    }
}

void Baskets::onSessionReset() {
    // The old pair leaves the physics at once; the objects go at the end of the frame.
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
        engine::GameObject* c = gameObject().child(i);
        c->setActive(false);
        c->destroy();
    }
    // Cleared before the template is checked, so that without one no reference to the old pair
    // remains.
    _leftBasket.reset();
    _rightBasket.reset();
    if (!_basketTemplate) return;
    auto make = [this](bool left) {
        engine::GameObject& o = Help::instantiate(_basketTemplate, gameObject(), false, false);
        o.setName(left ? "Basket_Left" : "Basket_Right");
        // Both sides share one template; half a turn about the vertical axis makes it face the
        // other way.
        o.transform().setLocalEulerAngles(left ? engine::Vec3{0, 0, 0} : engine::Vec3{0, 180, 0});
        Basket* b = o.getComponent<Basket>();
        if (b) b->Direction = left ? 1 : -1;
        // The side has to be set before activation, because the basket's start-up places it beyond
        // the edge of its own side.
        o.setActive(true);
        return b;
    };
    _leftBasket.reset(make(true));
    _rightBasket.reset(make(false));
}

void Baskets::onSessionStart(const MapRef&) {
    // The first entry happens before the baskets hear the start themselves: they read the
    // challenge now, so that a hiding basket hides from its very first entry.
    for (Basket* b : {_leftBasket.get(), _rightBasket.get()})
        if (b) b->sessionStarted();
    // Only the right basket enters; the left one stays outside until the first score swaps them.
    if (Basket* r = _rightBasket.get()) r->enter(0);
}

void Baskets::onSessionScore(const ScoreInfo& info) {
    // The rules stopped by the timeout must be back before the swap, because enter() checks the
    // hiding flag for the basket coming in.
    if (info.beatTimeout)
        for (Basket* b : {_leftBasket.get(), _rightBasket.get()})
            if (b) b->resumeRules();
    swap(info.combo);
}

// Each basket flips its own state, so one goes out as the other comes in. That holds only because
// the start put exactly one of them in play.
void Baskets::swap(int combo) {
    if (Basket* l = _leftBasket.get()) l->toggle(combo);
    if (Basket* r = _rightBasket.get()) r->toggle(combo);
}

}  // namespace Hoopy
