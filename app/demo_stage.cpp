/*
 * Builds the world side of the demo: camera, ball box with its trigger zone, scanner, particle
 * systems and animated badge. buildStage sets up the camera and then runs three builders, each of
 * which creates game objects in the scene, takes its sprites from the showcase's art and hands the
 * showcase weak references to the parts it drives later. The code here runs once, except for the
 * badge's pop event, which calls back into the showcase for sparks. Sorting orders form one scale
 * across the builders, from the backdrop at -20 to the scanner's head at 30.
 */
#include <cmath>
#include <string>

#include "app/demo_showcase.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/physics_system.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace hoopland::demo {
namespace {

using engine::AnimationClip;
using engine::AnimationTrack;
using engine::AnimKey;
using engine::AnimProperty;
using engine::Color;
using engine::GameObject;
using engine::Interpolation;
using engine::ParticleSystem;
using engine::SpriteRenderer;
using engine::Vec2;
using engine::Vec3;

// The stage in world units: the camera shows 16 units of height centred on the origin. The box
// fills the upper half, the badge and the fountain sit under it, the panel takes the bottom.
constexpr float kBoxLeft = -4.22f;
constexpr float kBoxRight = 4.22f;
constexpr float kBoxBottom = 0.05f;
constexpr float kBoxTop = 6.9f;
constexpr float kWallThickness = 0.24f;
// Listed from left to right, because neighbouring points become one bar each. The outer points at
// x = ±4.0 lie just inside the side walls, whose inner faces are at 4.22 - 0.24 = 3.98, so no gap
// opens at the corners.
constexpr Vec2 kFloor[] = {{-4.0f, 1.2f}, {-1.75f, 0.5f}, {1.75f, 0.5f}, {4.0f, 1.2f}};
// With kZoneSize this spans x from -1.75 to 1.75 and y from 0.53 to 1.73: the flat part of kFloor
// and the space just over it. Moving the floor's inner points means changing both constants too.
constexpr Vec2 kZoneCentre{0.0f, 1.13f};
constexpr Vec2 kZoneSize{3.5f, 1.2f};

// Sizes the sprite through the renderer's sliced mode and leaves the transform's scale at 1, so
// the tile's border is not stretched and a collider on the same object can be given the same size
// in plain units.
SpriteRenderer& addTile(GameObject& o, const Art& art, Vec2 size, Color color, int order) {
    auto& r = o.addComponent<SpriteRenderer>();
    r.sprite = art.tile;
    r.drawMode = engine::SpriteDrawMode::Sliced;
    r.size = size;
    r.setColor(color);
    r.sortingOrder = order;
    return r;
}

// Sprite and box collider share one size and one transform, so the angle (in degrees,
// counter-clockwise) turns what is seen and what is hit together. The centre is local to the
// parent.
GameObject& makeWall(engine::Scene& scene, GameObject& parent, const Art& art, const char* name,
                     Vec2 centre, Vec2 size, float angle) {
    GameObject& o = GameObject::create(scene.world(), name, &parent);
    o.transform().setLocalPosition({centre, 0});
    o.transform().setLocalEulerAngles({0, 0, angle});
    addTile(o, art, size, palette::kWall, 5);
    auto& box = o.addComponent<engine::BoxCollider2D>(size);
    box.setFriction(0.3f);
    return o;
}

/// A straight bar between two points, drawn with the 1 x 1 sprite.
void drawBar(GameObject& parent, const Art& art, Vec2 a, Vec2 b, float width, Color color,
             int order) {
    // The 1 x 1 sprite is scaled to the bar's size, then turned along the line from a to b. Adding
    // the width to the length pushes each end half a width past its point, so that bars meeting at
    // an angle overlap. The flat floor bar, 3.5 long and 0.14 wide, is drawn 3.64 long.
    GameObject& o = GameObject::create(parent.world(), "Bar", &parent);
    const Vec2 d = b - a;
    o.transform().setLocalPosition({(a + b) * 0.5f, 0});
    o.transform().setLocalEulerAngles({0, 0, std::atan2(d.y, d.x) * engine::kRad2Deg});
    o.transform().setLocalScale({d.length() + width, width, 1});
    auto& r = o.addComponent<SpriteRenderer>();
    r.sprite = art.pixel;
    r.setColor(color);
    r.sortingOrder = order;
}

void buildBox(engine::Scene& scene, Showcase& showcase) {
    const Art& art = showcase.art();
    GameObject& box = GameObject::createIn(scene, "Box");

    GameObject& backdrop = GameObject::create(scene.world(), "Backdrop", &box);
    backdrop.transform().setLocalPosition({0, (kBoxBottom + kBoxTop) * 0.5f, 0});
    addTile(backdrop, art, {kBoxRight - kBoxLeft, kBoxTop - kBoxBottom}, palette::kStage, -20);

    // The walls start at the height of the flat floor, 0.5, and not at the bottom of the box: 6.9
    // - 0.5 gives a height of 6.4 and a centre at y = 3.7.
    const float wallHeight = kBoxTop - 0.5f;
    const float wallY = 0.5f + wallHeight * 0.5f;
    makeWall(scene, box, art, "Left Wall", {kBoxLeft + kWallThickness * 0.5f, wallY},
             {kWallThickness, wallHeight}, 0);
    makeWall(scene, box, art, "Right Wall", {kBoxRight - kWallThickness * 0.5f, wallY},
             {kWallThickness, wallHeight}, 0);
    // Two shelves from the walls that turn the falling balls towards the middle, and a diamond that
    // splits them.
    makeWall(scene, box, art, "Left Shelf", {-2.78f, 3.55f}, {2.4f, 0.18f}, -17);
    // Mirrors the left shelf's x and angle but hangs 0.8 lower. A positive angle lifts the right
    // end, so this one slopes down to the left, towards the middle.
    makeWall(scene, box, art, "Right Shelf", {2.78f, 2.75f}, {2.4f, 0.18f}, 17);
    GameObject& peg = GameObject::create(scene.world(), "Peg", &box);
    peg.transform().setLocalPosition({0.35f, 4.7f, 0});
    addTile(peg, art, {0.62f, 0.62f}, palette::kWall, 5);
    peg.transform().setLocalEulerAngles({0, 0, 45});
    // The corners are those of the unrotated 0.62 square, half a side being 0.31. The transform's
    // 45 degrees make the diamond, for sprite and collider alike, so turning the points as well
    // would rotate the collider twice.
    peg.addComponent<engine::PolygonCollider2D>(
        std::vector<Vec2>{{-0.31f, -0.31f}, {0.31f, -0.31f}, {0.31f, 0.31f}, {-0.31f, 0.31f}});

    GameObject& floor = GameObject::create(scene.world(), "Floor", &box);
    // One edge collider carries the whole floor, and the bars below only draw it. Both read
    // kFloor, which keeps the picture and the physics in step.
    auto& edge = floor.addComponent<engine::EdgeCollider2D>(
        std::vector<Vec2>(std::begin(kFloor), std::end(kFloor)));
    edge.setFriction(0.35f);
    for (size_t i = 0; i + 1 < std::size(kFloor); ++i)
        drawBar(floor, art, kFloor[i], kFloor[i + 1], 0.14f, palette::kWall, 6);

    GameObject& zoneObject = GameObject::create(scene.world(), "Zone", &box);
    zoneObject.transform().setLocalPosition({kZoneCentre, 0});
    auto& zoneSprite = addTile(zoneObject, art, kZoneSize, palette::kZoneIdle, -10);
    auto& trigger = zoneObject.addComponent<engine::BoxCollider2D>(kZoneSize);
    // As a trigger the box reports the balls that enter and leave without stopping them, so they
    // still come to rest on the floor beneath. DemoZone sits on the same object to receive those
    // reports.
    trigger.setIsTrigger(true);
    auto& zone = zoneObject.addComponent<DemoZone>();
    showcase.zone = &zone;
    showcase.zoneSprite = &zoneSprite;

    // The scanner rides along the top and casts its ray straight down.
    GameObject& scanner = GameObject::createIn(scene, "Scanner");
    scanner.transform().setPosition({-3.6f, kBoxTop - 0.25f, 0});
    auto& head = scanner.addComponent<SpriteRenderer>();
    head.sprite = art.disc;
    head.setColor(palette::kPink);
    head.sortingOrder = 30;
    scanner.transform().setLocalScale({0.3f, 0.3f, 1});
    // The beam and its hit glow are objects of their own and not children of the scanner, whose
    // scale of 0.3 they would otherwise inherit.
    GameObject& beam = GameObject::createIn(scene, "Beam");
    auto& beamSprite = beam.addComponent<SpriteRenderer>();
    beamSprite.sprite = art.pixel;
    beamSprite.setColor(palette::kPink.withAlpha(0.45f));
    beamSprite.sortingOrder = 8;
    GameObject& hit = GameObject::createIn(scene, "Beam Hit");
    auto& hitSprite = hit.addComponent<SpriteRenderer>();
    hitSprite.sprite = art.hitGlow;
    hitSprite.setColor(palette::kPink);
    hitSprite.sortingOrder = 29;
    hit.transform().setLocalScale({0.55f, 0.55f, 1});
    showcase.scanner = &scanner;
    showcase.beam = &beam;
    showcase.beamHit = &hit;

    // An empty parent for the balls; none are made here.
    GameObject& balls = GameObject::createIn(scene, "Balls");
    showcase.ballRoot = &balls;
}

void buildEffects(engine::Scene& scene, Showcase& showcase) {
    const Art& art = showcase.art();

    // A fountain of glowing drops that fall back under gravity.
    GameObject& fountain = GameObject::createIn(scene, "Fountain");
    fountain.transform().setPosition(layout::kFountain);
    GameObject& nozzle = GameObject::create(scene.world(), "Nozzle", &fountain);
    nozzle.transform().setLocalPosition({0, -0.06f, 0});
    // One order above the drops at 20, so the nozzle covers the place where they appear.
    addTile(nozzle, art, {0.7f, 0.2f}, palette::kWall, 21);
    auto& f = fountain.addComponent<ParticleSystem>();
    f.main.startLifetime = {0.85f, 1.05f};
    f.main.startSpeed = {4.4f, 5.6f};
    f.main.startSize = {0.12f, 0.2f};
    f.main.startColor = engine::ColorRange(palette::kTeal, Color(0.8f, 1.0f, 0.97f));
    f.main.gravityModifier = 1.0f;
    f.main.simulationSpace = engine::SimulationSpace::World;
    f.main.maxParticles = 400;
    // At 160 drops a second living at most 1.05 s, about 168 are alive at once, well under the
    // limit of 400. Raising the rate or the lifetime has to keep that product below the limit, or
    // the stream thins out.
    f.emission.rateOverTime = 160;
    f.shape.type = engine::EmitterShape::Cone;
    f.shape.angle = 17;
    f.shape.radius = 0.12f;
    f.sizeOverLifetime.enabled = true;
    f.sizeOverLifetime.size = engine::Curve::linear(1.0f, 0.6f);
    f.colorOverLifetime.enabled = true;
    f.colorOverLifetime.color =
        engine::Gradient({{0, Color::white()}}, {{0, 1}, {0.7f, 0.8f}, {1, 0}});
    f.rendering.sprite = art.glow;
    f.rendering.blend = engine::ParticleBlend::Additive;
    f.rendering.mode = engine::ParticleRenderMode::Stretched;
    f.rendering.velocityScale = 0.05f;
    f.sortingOrder = 20;

    // Sparks where a ball lands hard; emitted by hand at the contact point.
    GameObject& sparkObject = GameObject::createIn(scene, "Sparks");
    auto& s = sparkObject.addComponent<ParticleSystem>();
    s.main.startLifetime = {0.25f, 0.55f};
    s.main.startSpeed = {1.5f, 4.0f};
    s.main.startSize = {0.14f, 0.24f};
    s.main.gravityModifier = 0.6f;
    s.main.simulationSpace = engine::SimulationSpace::World;
    s.main.maxParticles = 600;
    // With the steady emission off, sparks appear only when asked for. No start colour is set
    // because sparkAt receives one with each call.
    s.emission.enabled = false;
    s.shape.type = engine::EmitterShape::Circle;
    s.shape.radius = 0.05f;
    // Fading rather than shrinking to nothing keeps the quads of one batch about one size.
    s.sizeOverLifetime.enabled = true;
    s.sizeOverLifetime.size = engine::Curve::linear(1.0f, 0.6f);
    s.colorOverLifetime.enabled = true;
    s.colorOverLifetime.color = engine::Gradient({{0, Color::white()}}, {{0, 1}, {1, 0}});
    s.rendering.sprite = art.sparkGlow;
    s.rendering.blend = engine::ParticleBlend::Additive;
    s.sortingOrder = 25;
    showcase.sparks = &s;

    // The button's burst: a ring of streaks out of the zone.
    GameObject& burstObject = GameObject::createIn(scene, "Burst");
    auto& b = burstObject.addComponent<ParticleSystem>();
    b.main.startLifetime = {0.6f, 1.1f};
    b.main.startSpeed = {3.0f, 8.0f};
    b.main.startSize = {0.10f, 0.22f};
    b.main.startColor = engine::ColorRange(palette::kYellow, palette::kPink);
    b.main.gravityModifier = 0.35f;
    b.main.simulationSpace = engine::SimulationSpace::World;
    b.main.maxParticles = 500;
    // Silent until a burst is requested, like the sparks, but with its own yellow to pink colours
    // set above.
    b.emission.enabled = false;
    b.shape.type = engine::EmitterShape::Circle;
    b.shape.radius = 0.25f;
    b.velocityOverLifetime.enabled = true;
    b.velocityOverLifetime.drag = 1.8f;
    b.colorOverLifetime.enabled = true;
    b.colorOverLifetime.color =
        engine::Gradient({{0, Color::white()}}, {{0, 1}, {0.6f, 0.9f}, {1, 0}});
    b.rendering.sprite = art.sparkGlow;
    b.rendering.blend = engine::ParticleBlend::Additive;
    b.rendering.mode = engine::ParticleRenderMode::Stretched;
    b.rendering.velocityScale = 0.06f;
    b.sortingOrder = 26;
    showcase.bursts = &b;
}

void buildBadge(engine::Scene& scene, Showcase& showcase) {
    const Art& art = showcase.art();
    GameObject& badge = GameObject::createIn(scene, "Badge");
    badge.transform().setPosition(layout::kBadge);

    GameObject& ring = GameObject::create(scene.world(), "Ring", &badge);
    auto& ringSprite = ring.addComponent<SpriteRenderer>();
    ringSprite.sprite = art.ring;
    // Starts fully transparent: the ring is seen only while the Pop clip raises its alpha.
    ringSprite.setColor(palette::kPink.withAlpha(0));
    ringSprite.sortingOrder = 14;
    GameObject& star = GameObject::create(scene.world(), "Star", &badge);
    auto& starSprite = star.addComponent<SpriteRenderer>();
    starSprite.sprite = art.star;
    starSprite.setColor(palette::kYellow);
    starSprite.sortingOrder = 15;

    auto& animator = badge.addComponent<engine::Animator>();
    // A pop fired while another is still running starts the clip again from the beginning. The
    // clip lasts 0.6 s and the timed pops are 3 s apart, so this matters when pop() is called in
    // between.
    animator.retrigger = engine::RetriggerPolicy::Restart;

    AnimationClip idle;
    idle.name = "Idle";
    idle.end = engine::ClipEnd::Loop;
    // The tracks find their targets by the child's name, so "Star" and "Ring" must match the
    // objects created above. Both idle tracks last 2.8 s and end on their first value, which lets
    // the loop close without a jump.
    idle.tracks.push_back(
        AnimationTrack{"Star",
                       AnimProperty::LocalEulerAngles,
                       Interpolation::Smooth,
                       {AnimKey(0.0f, Vec3{0, 0, 0}), AnimKey(0.7f, Vec3{0, 0, 9}),
                        AnimKey(2.1f, Vec3{0, 0, -9}), AnimKey(2.8f, Vec3{0, 0, 0})}});
    idle.tracks.push_back(
        AnimationTrack{"Star",
                       AnimProperty::LocalScale,
                       Interpolation::Smooth,
                       {AnimKey(0.0f, Vec3{1, 1, 1}), AnimKey(1.4f, Vec3{1.06f, 1.06f, 1}),
                        AnimKey(2.8f, Vec3{1, 1, 1})}});
    animator.addClip(std::move(idle));

    AnimationClip popClip;
    popClip.name = "Pop";
    // Overshoots to 1.42, dips to 0.88 and settles at 1. Like the colour track, which returns to
    // yellow, it ends on the star's resting look, so nothing is left changed when the idle clip
    // takes over.
    popClip.tracks.push_back(
        AnimationTrack{"Star",
                       AnimProperty::LocalScale,
                       Interpolation::Smooth,
                       {AnimKey(0.0f, Vec3{1, 1, 1}), AnimKey(0.12f, Vec3{1.42f, 1.42f, 1}),
                        AnimKey(0.28f, Vec3{0.88f, 0.88f, 1}),
                        AnimKey(0.42f, Vec3{1.06f, 1.06f, 1}), AnimKey(0.6f, Vec3{1, 1, 1})}});
    popClip.tracks.push_back(
        AnimationTrack{"Star",
                       AnimProperty::Color,
                       Interpolation::Linear,
                       {AnimKey(0.0f, palette::kYellow), AnimKey(0.1f, palette::kPink),
                        AnimKey(0.3f, palette::kPink), AnimKey(0.6f, palette::kYellow)}});
    popClip.tracks.push_back(
        AnimationTrack{"Ring",
                       AnimProperty::Alpha,
                       Interpolation::Linear,
                       {AnimKey(0.0f, 0.0f), AnimKey(0.06f, 0.9f), AnimKey(0.6f, 0.0f)}});
    // The ring ends enlarged at 1.9, but its alpha has reached 0 at the same 0.6 s, and the next
    // pop starts it from 0.7 again.
    popClip.tracks.push_back(
        AnimationTrack{"Ring",
                       AnimProperty::LocalScale,
                       Interpolation::Linear,
                       {AnimKey(0.0f, Vec3{0.7f, 0.7f, 1}), AnimKey(0.6f, Vec3{1.9f, 1.9f, 1})}});
    // A shower of sparks at the top of the pop.
    engine::Weak<Showcase> owner(&showcase);
    // Fires at 0.12 s, the time of the star's 1.42 key; move the two together. The callback lives
    // in the animator's clip, so it holds the showcase weakly and does nothing once that is gone.
    popClip.events.push_back(
        {0.12f, [owner] {
             if (Showcase* s = owner.get())
                 s->sparkAt(Vec2{layout::kBadge.x, layout::kBadge.y}, 24, palette::kPink);
         }});
    // The clip is moved away here, so tracks and events have to be added before this call.
    animator.addClip(std::move(popClip));
    animator.addTrigger("Pop", "Pop");
    animator.setIdleClip("Idle");
    showcase.badge = &animator;
}

}  // namespace

// Fills in the showcase's references to the stage parts, so it has to run before anything uses
// them. An orthographic size is half the visible height: 8 shows the 16 units that the layout
// constants assume.
void buildStage(engine::Scene& scene, Showcase& showcase) {
    GameObject& cam = GameObject::createIn(scene, "Main Camera");
    cam.setTag("MainCamera");
    auto& camera = cam.addComponent<engine::Camera>();
    camera.orthographicSize = 8.0f;
    camera.backgroundColor = palette::kBackground;
    cam.transform().setLocalPosition({0, 0, -10});

    buildBox(scene, showcase);
    buildEffects(scene, showcase);
    buildBadge(scene, showcase);
}

}  // namespace hoopland::demo
