/*
 * Runs the showcase: it drops balls, counts them in a trigger zone, sweeps a ray-casting scanner,
 * fires the badge animation and keeps the texts current. begin() applies the gravity, connects the
 * zone's callback and starts three routines that run side by side; update() handles the frame-time
 * average, the periodic text refresh and the beam. Balls report their collisions back, which
 * become sparks. Scene objects and widgets are held through weak handles and tested before use, so
 * a missing one disables its own effect and leaves the rest running.
 */
#include "app/demo_showcase.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/physics_system.h"
#include "engine/render/camera.h"
#include "engine/render/render_tweens.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"

namespace hoopland::demo {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace tween = engine::tween;

namespace {

constexpr float kGravity = 9.81f;
constexpr float kSpawnHeight = 6.1f;
constexpr float kSpawnHalfWidth = 3.5f;
constexpr float kScannerTravel = 3.6f;
constexpr float kSparkSpeed = 2.2f;  // slower contacts make no sparks
// An awake ball slower than this also counts as resting in restingBallCount().
constexpr float kRestSpeed = 0.05f;

}  // namespace

// ---- Ball, zone, labels ------------------------------------------------------------------------

void DemoBall::onCollisionEnter2D(const engine::Collision2D& c) {
    Showcase* s = showcase.get();
    if (!s) return;
    // Falls back to the ball's centre when the collision reports no contact points.
    const Vec2 at = c.contactCount > 0 ? c.contacts[0].point : transform().position().xy();
    s->ballBounced(at, c.relativeVelocity.length(),
                   kBallKindTable[static_cast<size_t>(kind)].color);
}

// Two counters with different lives: _inside follows the balls currently in the zone, while
// _entries only grows, so a ball that leaves and returns counts twice there.
void DemoZone::onTriggerEnter2D(engine::Collider2D& other) {
    if (!other.gameObject().compareTag("Ball")) return;
    ++_inside;
    ++_entries;
    if (onCountChanged) onCountChanged(_inside);
}

void DemoZone::onTriggerExit2D(engine::Collider2D& other) {
    if (!other.gameObject().compareTag("Ball")) return;
    // The floor at zero keeps an exit with no counted entry from making the number negative.
    _inside = std::max(0, _inside - 1);
    if (onCountChanged) onCountChanged(_inside);
}

// Works in the late update so that movement done in the ordinary update is already in place. The
// point goes from world to screen to canvas coordinates; without a main camera or a canvas the
// label stays where it was.
void WorldLabel::lateUpdate() {
    auto* rect = getComponent<engine::ui::RectTransform>();
    engine::Camera* cam = engine::Camera::main();
    engine::ui::Canvas* canvas = rect ? rect->canvas() : nullptr;
    if (!cam || !canvas) return;
    const Vec3 screen = cam->worldToScreenPoint(worldPoint);
    rect->setCanvasPosition(canvas->screenToCanvas(screen.xy()) + canvasOffset);
}

// ---- Showcase ----------------------------------------------------------------------------------

void Showcase::begin() {
    // Setting the stored value again looks redundant, but it is what brings physics, caption and
    // slider into line with it at the start.
    setGravityScale(_gravityScale);
    if (DemoZone* z = zone.get()) {
        // The callback is stored in the zone, which may outlive this component, hence the weak
        // handle.
        engine::Weak<Showcase> self(this);
        z->onCountChanged = [self](int inside) {
            Showcase* s = self.get();
            if (!s) return;
            if (auto* sprite = s->zoneSprite.get()) {
                const Color c = inside > 0 ? palette::kZoneLit : palette::kZoneIdle;
                // Balls can enter and leave within the 0.25 s fade; the old colour tween has to
                // go, or two would pull the sprite towards different colours.
                tween::killAll(*sprite);
                tween::color(*sprite, c, 0.25f);
            }
            s->_textClock = 1;  // show the new count this frame
        };
    }
    startRoutine(dropStartBalls());
    startRoutine(popEvery());
    startRoutine(sweepScanner());
    updateTexts();
}

void Showcase::update() {
    const double dt = world().time().unscaledDeltaTime;
    // Running average that moves a tenth of the way to each new value: from 16 ms, a 26 ms frame
    // gives 17. The first frame is taken as it is, so the display does not climb up from zero.
    _frameMs = _frameMs <= 0 ? dt * 1000.0 : _frameMs + (dt * 1000.0 - _frameMs) * 0.1;
    _textClock += dt;
    // Refreshing four times a second keeps the numbers readable.
    if (_textClock >= 0.25) updateTexts();
    updateBeam();
}

engine::Routine Showcase::dropStartBalls() {
    for (int i = 0; i < kStartBalls; ++i) {
        spawnBall();
        co_await engine::wait::seconds(kSpawnInterval);
    }
}

engine::Routine Showcase::popEvery() {
    co_await engine::wait::seconds(1.0);
    for (;;) {
        pop();
        co_await engine::wait::seconds(kPopInterval);
    }
}

engine::Routine Showcase::sweepScanner() {
    float to = kScannerTravel;
    for (;;) {
        GameObject* s = scanner.get();
        if (!s) co_return;
        tween::Tween t = tween::moveX(*s, to, 2.6f);
        t.setEase(tween::Ease::InOutSine);
        co_await engine::wait::until([t] { return !t.isActive(); });
        to = -to;
    }
}

void Showcase::spawnBall() {
    GameObject* root = ballRoot.get();
    if (!root) return;
    // Drops handles of balls that no longer exist, so that the limit below counts live ones and
    // front() can be dereferenced.
    std::erase_if(_balls, [](const engine::Weak<GameObject>& b) { return b.expired(); });
    while (static_cast<int>(_balls.size()) >= kMaxBalls) {
        // New balls are appended, so the front is the oldest. Its handle is erased by hand because
        // the loop condition looks at the list's size.
        _balls.front()->destroyImmediate();
        _balls.erase(_balls.begin());
    }

    // Position, angle, velocity and spin are drawn in a fixed order from the world's generator,
    // which click() also uses. An added or reordered draw changes every later value of a seeded
    // run.
    engine::Random& rnd = world().random();
    // Uses the count before it is incremented for the name: "Ball 1" has kind 0, and "Ball 6" is
    // kind 0 again, since 5 % 5 is 0.
    const int kind = _spawned % kBallKinds;
    const BallKind& k = kBallKindTable[static_cast<size_t>(kind)];
    GameObject& ball = GameObject::create(world(), "Ball " + std::to_string(++_spawned), root);
    ball.setTag("Ball");
    ball.transform().setPosition({rnd.range(-kSpawnHalfWidth, kSpawnHalfWidth), kSpawnHeight, 0});
    ball.transform().setLocalEulerAngles({0, 0, rnd.range(0.0f, 360.0f)});
    auto& body = ball.addComponent<engine::Rigidbody2D>();
    body.setVelocity({rnd.range(-1.5f, 1.5f), -0.5f});
    body.setAngularVelocity(rnd.range(-240.0f, 240.0f));
    auto& collider = ball.addComponent<engine::CircleCollider2D>(k.radius);
    collider.setBounciness(k.bounciness);
    collider.setFriction(0.3f);
    auto& behaviour = ball.addComponent<DemoBall>();
    behaviour.kind = kind;
    behaviour.showcase = this;

    // The picture lives on a child, so that its pop-in does not resize the collider.
    GameObject& look = GameObject::create(world(), "Sprite", &ball);
    auto& sprite = look.addComponent<engine::SpriteRenderer>();
    sprite.sprite = _art.balls[static_cast<size_t>(kind)];
    sprite.sortingOrder = 10;
    look.transform().setLocalScale({0.2f, 0.2f, 1});
    tween::scale(look, 1.0f, 0.3f).setEase(tween::Ease::OutBack);
    _balls.emplace_back(&ball);
}

void Showcase::burst() {
    engine::ParticleSystem* b = bursts.get();
    DemoZone* z = zone.get();
    if (!b || !z) return;
    b->transform().setPosition(z->transform().position());
    b->emit(90);
    showToast("Burst: 90 particles");
}

// The pop is counted only when there is a badge to animate.
void Showcase::pop() {
    if (engine::Animator* a = badge.get()) {
        a->setTrigger("Pop");
        ++_pops;
    }
}

void Showcase::toggleCards() {
    _cardsShown = !_cardsShown;
    if (auto* g = cards.get()) {
        // Stops a fade still under way, so a quick second press turns round from the current
        // opacity. Input is switched at once below, without waiting for the fade.
        engine::ui::stopTweens(*g);
        engine::ui::fadeTo(*g, _cardsShown ? 1.0f : 0.0f, 0.35f).setEase(tween::Ease::InOutQuad);
        g->interactable = _cardsShown;
    }
    if (auto* t = cardsButtonText.get()) t->setText(_cardsShown ? "Hide" : "Show");
}

// The one place where gravity changes, whether from begin() or the slider. A scale of 0 makes the
// balls weightless, and 2 gives 19.62 units per second squared.
void Showcase::setGravityScale(float scale) {
    _gravityScale = scale;
    world().system<engine::PhysicsSystem>().setGravity({0, -kGravity * scale});
    // Resting bodies sleep, and a sleeping body does not notice the new gravity.
    for (GameObject* b : balls())
        if (auto* body = b->getComponent<engine::Rigidbody2D>()) body->wakeUp();
    if (auto* t = gravityText.get()) t->setText(fmt::format("Gravity  ×{:.2f}", scale));
    // The slider's change callback calls this method, so a notifying setter would lead straight
    // back here.
    if (auto* s = gravitySlider.get()) s->setValueWithoutNotify(scale);
}

void Showcase::click() {
    ++_clicks;
    world().system<engine::AudioSystem>().play(_art.click, 0.8f,
                                               world().random().range(0.94f, 1.06f));
}

void Showcase::ballBounced(Vec2 point, float speed, Color color) {
    if (speed < kSparkSpeed) return;
    // The number of sparks grows with impact speed within limits: 2.2 gives 3, raised to 4; 10
    // gives 16; 12 gives 19, cut to 18.
    sparkAt(point, std::clamp(static_cast<int>(speed * 1.6f), 4, 18), color);
    ++_bounceSparks;
}

// One particle system serves all the balls, so it is moved and recoloured before each emission.
void Showcase::sparkAt(Vec2 point, int count, Color color) {
    engine::ParticleSystem* s = sparks.get();
    if (!s) return;
    s->transform().setPosition({point, 0});
    s->setStartColor(color);
    s->emit(count);
}

void Showcase::showToast(const std::string& text) {
    engine::ui::CanvasGroup* g = toast.get();
    if (!g) return;
    if (auto* t = toastText.get()) t->setText(text);
    // Cancels the previous toast's fades, including a fade-out still waiting in its delay, which
    // would otherwise hide the new message early. The new one then takes 0.18 s to appear, stays
    // for 1.1 s and fades over 0.45 s.
    engine::ui::stopTweens(*g);
    engine::Weak<engine::ui::CanvasGroup> weak(g);
    engine::ui::fadeTo(*g, 1.0f, 0.18f).onComplete([weak] {
        if (auto* group = weak.get()) engine::ui::fadeTo(*group, 0.0f, 0.45f).setDelay(1.1f);
    });
}

void Showcase::pageChanged(int page) {
    for (size_t i = 0; i < pageDots.size(); ++i) {
        engine::ui::Image* dot = pageDots[i].get();
        if (!dot) continue;
        const bool on = static_cast<int>(i) == page;
        // Each dot has two tweens, colour on its image and scale on its object, and each is
        // cancelled separately before its replacement starts. A page without a matching dot simply
        // leaves all of them dimmed.
        engine::ui::stopTweens(*dot);
        engine::ui::colorTo(*dot, on ? palette::kText : palette::kMuted.withAlpha(0.45f), 0.2f);
        tween::killAll(dot->gameObject());
        tween::scale(dot->gameObject(), on ? 1.3f : 1.0f, 0.2f);
    }
}

int Showcase::ballCount() const {
    return static_cast<int>(balls().size());
}

int Showcase::restingBallCount() const {
    int n = 0;
    for (GameObject* b : balls()) {
        auto* body = b->getComponent<engine::Rigidbody2D>();
        // Sleeping bodies count whatever their stored velocity; the speed test catches those that
        // have settled but not yet fallen asleep.
        if (body && (!body->isAwake() || body->velocity().length() < kRestSpeed)) ++n;
    }
    return n;
}

int Showcase::ballsInZone() const {
    return zone ? zone->inside() : 0;
}
int Showcase::zoneEntries() const {
    return zone ? zone->entries() : 0;
}

// Leaves out balls already gone and those marked for destruction. The result holds plain pointers,
// so use it at once and do not keep it across anything that may destroy a ball.
std::vector<GameObject*> Showcase::balls() const {
    std::vector<GameObject*> out;
    for (const auto& b : _balls)
        if (GameObject* o = b.get(); o && !o->destroyPending()) out.push_back(o);
    return out;
}

void Showcase::updateBeam() {
    GameObject* s = scanner.get();
    GameObject* b = beam.get();
    GameObject* h = beamHit.get();
    if (!s || !b || !h) return;
    const Vec2 origin = s->transform().position().xy();
    constexpr float kReach = 8.0f;
    // Triggers are excluded so that the zone cannot stop the ray; only solid colliders can.
    const engine::RaycastHit2D hit = world().system<engine::PhysicsSystem>().raycast(
        origin, {0, -1}, kReach, engine::LayerMask::all(), /*hitTriggers=*/false);
    const Vec2 end = hit ? hit.point : origin - Vec2{0, kReach};
    // The beam is a sprite stretched around its centre, so it is placed at the midpoint and scaled
    // by the length: from y = 5 down to y = 1 the centre is at 3 and the scale 4.
    b->transform().setPosition({(origin + end) * 0.5f, 0});
    b->transform().setLocalScale({0.05f, (origin - end).length(), 1});
    h->transform().setPosition({end, 0});
    if (auto* glow = h->getComponent<engine::SpriteRenderer>()) {
        const bool onBall = hit && hit.collider->gameObject().compareTag("Ball");
        // With no hit the glow still moves to the end of the ray's reach, but with zero alpha, so
        // it is not seen there.
        glow->setColor((onBall ? palette::kYellow : palette::kPink).withAlpha(hit ? 1.0f : 0.0f));
    }
}

void Showcase::updateTexts() {
    // Resetting the clock here, rather than in update(), means a direct call such as the one in
    // begin() also starts a fresh interval.
    _textClock = 0;
    const int bodies = world().system<engine::PhysicsSystem>().bodyCount();
    if (auto* t = statsText.get())
        t->setText(
            fmt::format("{} bodies   ·   {} balls   ·   {:.1f} ms", bodies, ballCount(), _frameMs));
    if (auto* t = zoneText.get()) t->setText(fmt::format("IN ZONE  {}", ballsInZone()));
}

}  // namespace hoopland::demo
