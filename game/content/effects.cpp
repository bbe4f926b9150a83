/*
 * Builds the particle effects as prefabs: each public function captures its sprites and colours by
 * value in a lambda, and that lambda fills a root object with particle systems when it runs. The
 * helpers in the unnamed namespace each configure one kind of layer on a system passed to them, so
 * the ball's effects and the fixed ones share the same recipes. A layer helper writes many
 * settings outright, so a builder that wants a variation calls the helper first and overrides
 * fields afterwards. Every prefab puts a particle system on its root, and further layers go on
 * child objects, drawn in the order given by their sorting order.
 */
#include "game/content/effects.h"

#include "engine/core/game_object.h"
#include "engine/fx/particle_system.h"
#include "game/content/art_common.h"
#include "game/content/library.h"
#include "game/progression/ball.h"

namespace Hoopy::Content::effects {
namespace {

using engine::Color;
using engine::Curve;
using engine::GameObject;
using engine::Gradient;
using engine::ParticleSystem;

/// A system that waits to be played: the ball starts and stops its effects by the combo.
ParticleSystem& system(GameObject& go, int sortingOrder) {
    auto& ps = go.addComponent<ParticleSystem>();
    // Set before the reference goes back to the caller, and none of the layer helpers touch it
    // again. Effects that should start by themselves, such as starBurst and confetti, add their
    // component directly instead of coming through here.
    ps.main.playOnAwake = false;
    ps.sortingOrder = sortingOrder;
    return ps;
}

// Creates a child in the same world as the root, so the layer belongs to the effect's own
// hierarchy. Names need not be unique: confetti makes several children with one name.
GameObject& layer(GameObject& root, const char* name) {
    return GameObject::create(root.world(), name, &root);
}

// Colour runs straight from one end to the other, while alpha has a middle key of its own. With
// from.a = 0.5, holdAlpha = 0.8 and the default holdAt, alpha goes 0.5 at birth, 0.4 at 40% of
// life, then to to.a at the end. Keep holdAt between 0 and 1 so that the keys stay in order.
Gradient fade(Color from, Color to, float holdAlpha = 1, float holdAt = 0.4f) {
    return Gradient({{0, from}, {1, to}}, {{0, from.a}, {holdAt, from.a * holdAlpha}, {1, to.a}});
}

/// Dots laid along the ball's path; they stay where they were laid and shrink away.
void trailDots(ParticleSystem& ps, const Sprites& s, Color from, Color to, float size,
               float perUnit) {
    ps.main.looping = true;
    ps.main.duration = 1;
    ps.main.startLifetime = {0.3f, 0.42f};
    ps.main.startSpeed = 0;
    ps.main.startSize = {0.6f * size, 0.72f * size};
    // World space is what leaves the dots behind; in the emitter's space they would travel with
    // the ball and no trail would form.
    ps.main.simulationSpace = engine::SimulationSpace::World;
    // Room for a fast ball: at 24 dots per unit and the longest life of 0.42 s, about 10 dots are
    // alive for each unit per second of speed, so 256 is not reached below roughly 25 units per
    // second.
    ps.main.maxParticles = 256;
    ps.emission.rateOverTime = 0;
    // Emission depends on distance alone, so a ball at rest lays nothing and the spacing stays
    // even at any speed. At 16 per unit the dots are 0.0625 apart, far less than their width at
    // size 1, so they merge into a ribbon.
    ps.emission.rateOverDistance = perUnit;
    ps.shape.enabled = false;
    ps.sizeOverLifetime.enabled = true;
    // Scales the start size down to 15%: a dot born at 0.6 ends at 0.09. The taper along the trail
    // comes from this, as older dots lie further back.
    ps.sizeOverLifetime.size = Curve::linear(1, 0.15f);
    ps.colorOverLifetime.enabled = true;
    ps.colorOverLifetime.color = fade(from, to, 0.8f);
    ps.rendering.sprite = s.dot;
}

// Spinning glitter scattered in a circle around the ball rather than laid on its path. Drag
// quickly slows each spark, so it hangs near the place where it was born.
void trailSparks(ParticleSystem& ps, const Sprites& s, Color from, Color to, float size) {
    ps.main.looping = true;
    ps.main.startLifetime = {0.35f, 0.6f};
    ps.main.startSpeed = {0.2f, 1.1f};
    ps.main.startSize = {0.22f * size, 0.42f * size};
    ps.main.startRotation = {0, 360};
    ps.main.angularVelocity = {-240, 240};
    ps.main.simulationSpace = engine::SimulationSpace::World;
    ps.main.maxParticles = 256;
    // The small rate over time keeps a few sparks alive on a resting ball; the rate over distance
    // thickens them once it moves.
    ps.emission.rateOverTime = 6;
    ps.emission.rateOverDistance = 9;
    ps.shape.type = engine::EmitterShape::Circle;
    ps.shape.radius = 0.32f;
    ps.sizeOverLifetime.enabled = true;
    // Sparks swell to full size in the first fifth of their life and then shrink to nothing, so
    // they vanish smoothly even if the end colour is not fully transparent.
    ps.sizeOverLifetime.size = Curve{{0, 0.6f}, {0.2f, 1}, {1, 0}};
    ps.colorOverLifetime.enabled = true;
    ps.colorOverLifetime.color = fade(from, to);
    ps.velocityOverLifetime.enabled = true;
    ps.velocityOverLifetime.drag = 2.5f;
    ps.rendering.sprite = s.spark;
    ps.rendering.blend = engine::ParticleBlend::Additive;
}

// Soft smoke that spreads as it thins. Emission is by time only, so a slow ball gathers a dense
// cloud and a fast one leaves the same number of puffs strung out. At 22 per second and at most
// 1.1 s of life, about 24 are alive at once, well under the cap.
void puffs(ParticleSystem& ps, const Sprites& s, Color from, Color to, float size) {
    ps.main.looping = true;
    ps.main.startLifetime = {0.7f, 1.1f};
    ps.main.startSpeed = {0.15f, 0.45f};
    ps.main.startSize = {0.55f * size, 0.85f * size};
    ps.main.startRotation = {0, 360};
    ps.main.angularVelocity = {-60, 60};
    ps.main.simulationSpace = engine::SimulationSpace::World;
    ps.main.maxParticles = 128;
    ps.emission.rateOverTime = 22;
    ps.shape.type = engine::EmitterShape::Circle;
    ps.shape.radius = 0.3f;
    ps.sizeOverLifetime.enabled = true;
    // Growth works against the fading colour: a puff born with size 0.85 is drawn at about 0.6
    // first and about 1.6 at the end, by which time its alpha has reached that of the end colour.
    ps.sizeOverLifetime.size = Curve{{0, 0.7f}, {1, 1.9f}};
    ps.colorOverLifetime.enabled = true;
    ps.colorOverLifetime.color = fade(from, to, 0.7f, 0.3f);
    ps.velocityOverLifetime.enabled = true;
    ps.velocityOverLifetime.linear = {0, 0.7f};
    ps.velocityOverLifetime.drag = 0.8f;
    // Noise bends the straight rise given by the linear velocity, so the puffs do not climb in a
    // clean column.
    ps.noise.enabled = true;
    ps.noise.strength = 0.35f;
    ps.noise.frequency = 0.8f;
    ps.rendering.sprite = s.smoke;
}

/// Tongues of flame licking upwards around the ball: they rise, narrow and cool as they go.
void flames(ParticleSystem& ps, const Sprites& s, const Gradient& colours, float size) {
    ps.main.looping = true;
    ps.main.startLifetime = {0.26f, 0.42f};
    ps.main.startSpeed = {0.3f, 0.9f};
    ps.main.startSize = {0.5f * size, 0.8f * size};
    // Only a slight tilt, unlike the full turn given to sparks and puffs, because the flame sprite
    // has an upright shape that must keep pointing up.
    ps.main.startRotation = {-12, 12};
    ps.main.simulationSpace = engine::SimulationSpace::World;
    // Negative gravity pulls upwards, so the flames gather speed on top of the steady lift set
    // below.
    ps.main.gravityModifier = -0.3f;
    ps.main.maxParticles = 256;
    ps.emission.rateOverTime = 60;
    ps.shape.type = engine::EmitterShape::Circle;
    ps.shape.radius = 0.38f;
    ps.sizeOverLifetime.enabled = true;
    ps.sizeOverLifetime.size = Curve{{0, 0.6f}, {0.25f, 1}, {1, 0.15f}};
    ps.colorOverLifetime.enabled = true;
    // Takes a finished gradient instead of two colours, since a fire passes through several hues;
    // plasmaLayers passes the simpler result of fade.
    ps.colorOverLifetime.color = colours;
    ps.velocityOverLifetime.enabled = true;
    ps.velocityOverLifetime.linear = {0, 2.4f};
    ps.noise.enabled = true;
    ps.noise.strength = 0.6f;
    ps.noise.frequency = 1.6f;
    ps.noise.scrollSpeed = 2;
    ps.rendering.sprite = s.flame;
    ps.rendering.blend = engine::ParticleBlend::Additive;
    ps.rendering.additiveBrightness = 1.2f;
}

// Small streaks thrown off in a cone, with light negative gravity to keep them afloat and strong
// noise to make them wander. No size curve is set, so the alpha of the end colour alone decides
// whether they fade out or disappear at full strength.
void embers(ParticleSystem& ps, const Sprites& s, Color from, Color to, float size) {
    ps.main.looping = true;
    ps.main.startLifetime = {0.45f, 0.9f};
    ps.main.startSpeed = {1.0f, 2.4f};
    ps.main.startSize = {0.06f * size, 0.13f * size};
    ps.main.simulationSpace = engine::SimulationSpace::World;
    ps.main.gravityModifier = -0.08f;
    ps.main.maxParticles = 96;
    ps.emission.rateOverTime = 14;
    ps.shape.type = engine::EmitterShape::Cone;
    ps.shape.radius = 0.35f;
    ps.shape.angle = 35;
    ps.colorOverLifetime.enabled = true;
    ps.colorOverLifetime.color = fade(from, to);
    ps.noise.enabled = true;
    ps.noise.strength = 1.0f;
    ps.noise.frequency = 2;
    ps.rendering.sprite = s.spark;
    ps.rendering.blend = engine::ParticleBlend::Additive;
    // Stretched particles are drawn along their direction of motion and lengthen with speed, so an
    // ember shortens as it slows.
    ps.rendering.mode = engine::ParticleRenderMode::Stretched;
    ps.rendering.velocityScale = 0.06f;
}

/// A warm light that follows the ball (kept in the emitter's space).
void glow(ParticleSystem& ps, const Sprites& s, Color c, float size) {
    ps.main.looping = true;
    ps.main.startLifetime = 0.3f;
    ps.main.startSpeed = 0;
    ps.main.startSize = {1.9f * size, 2.2f * size};
    ps.main.maxParticles = 16;
    // With a life of 0.3 s, 12 per second keeps three or four dots overlapping. Each fades in and
    // out, and the overlap evens them into a steady light with a faint flicker; a much lower rate
    // would make it blink.
    ps.emission.rateOverTime = 12;
    ps.shape.enabled = false;
    ps.colorOverLifetime.enabled = true;
    // The gradient is white so that only its alpha matters and the hue comes from the start colour
    // set next. The alpha of that colour caps the brightness of each dot.
    ps.colorOverLifetime.color = Gradient({{0, Color::white()}}, {{0, 0}, {0.3f, 1}, {1, 0}});
    ps.main.startColor = c;
    ps.rendering.sprite = s.dot;
    ps.rendering.blend = engine::ParticleBlend::Additive;
}

// Fires keep their flames and embers on child layers and the glow on the root: the shop's fire
// sweep grows the children of a fire as it crosses the screen, and the glow should not balloon.
void fireLayers(GameObject& root, const Sprites& s, const Gradient& colours, Color emberFrom,
                Color emberTo, Color light, float size) {
    // Three depths: the glow one step beneath the flames, and the embers on the front order so
    // they pass over what the flames are drawn behind.
    glow(system(root, Sorting::kEffectsBehind - 1), s, light, size);
    flames(system(layer(root, "Flames"), Sorting::kEffectsBehind), s, colours, size);
    embers(system(layer(root, "Embers"), Sorting::kEffectsFront), s, emberFrom, emberTo, size);
}

/// Plasma: an electric fire of fast bright dots, twisting hard, with sparks thrown off.
void plasmaLayers(GameObject& root, const Sprites& s, Color from, Color to, float size) {
    glow(system(root, Sorting::kEffectsBehind - 1), s, from.withAlpha(0.45f), size);
    auto& ps = system(layer(root, "Plasma"), Sorting::kEffectsBehind);
    // Borrows the flame motion and then replaces what makes it look like fire. The lines that
    // follow must stay after this call, because flames sets the same fields and would overwrite
    // them.
    flames(ps, s, fade(lighten(from, 0.3f), to, 0.9f, 0.3f), size * 0.85f);
    ps.rendering.sprite = s.dot;
    ps.main.startLifetime = {0.22f, 0.36f};
    ps.emission.rateOverTime = 75;
    ps.noise.strength = 1.4f;
    ps.noise.frequency = 2.5f;
    ps.velocityOverLifetime.linear = {0, 2.8f};
    auto& sparks = system(layer(root, "Sparks"), Sorting::kEffectsFront);
    embers(sparks, s, lighten(from, 0.5f), to, size * 1.2f);
    // Raises the rate that embers has just set, from 14 to 22 per second, so this too has to come
    // after the call.
    sparks.emission.rateOverTime = 22;
}

// Only pairs a name with a build function; no object or particle system is created until that
// function is called with a root.
engine::Prefab prefab(std::string name, std::function<void(GameObject&)> build) {
    engine::Prefab p;
    p.name = std::move(name);
    p.build = std::move(build);
    return p;
}

// Lives at namespace scope, so the trail lambda can use it without capturing it. The trail ends in
// the same colour with zero alpha, which lets it fade without shifting in hue.
const Color kTrailWarm{1.0f, 0.93f, 0.8f, 0.5f};

}  // namespace

engine::Prefab trail(const Sprites& s) {
    // The sprites are captured by value because the lambda outlives this call; a captured
    // reference could dangle by the time the prefab is built.
    return prefab("trail", [s](GameObject& root) {
        trailDots(system(root, Sorting::kEffectsBehind), s, kTrailWarm, kTrailWarm.withAlpha(0), 1,
                  16);
    });
}

engine::Prefab smoke(const Sprites& s) {
    return prefab("smoke", [s](GameObject& root) {
        // The alpha starts at 0.55, and puffs brings it to 0.385 (0.55 * 0.7) at 30% of life
        // before it falls to 0.
        puffs(system(root, Sorting::kEffectsBehind), s, Color(0.62f, 0.65f, 0.74f, 0.55f),
              Color(0.4f, 0.42f, 0.5f, 0), 1);
    });
}

engine::Prefab fire(const Sprites& s) {
    return prefab("fire", [s](GameObject& root) {
        // Additive drawing brightens these, so they are picked a little deeper than they show.
        const Gradient colours({{0, Color(1, 0.82f, 0.45f, 1)},
                                {0.3f, Color(1, 0.52f, 0.12f, 1)},
                                {0.65f, Color(0.85f, 0.22f, 0.05f, 1)},
                                {1, Color(0.45f, 0.05f, 0.02f, 1)}},
                               {{0, 0.9f}, {0.5f, 0.75f}, {1, 0}});
        fireLayers(root, s, colours, palette::kYellow, palette::kOrangeDeep.withAlpha(0),
                   palette::kOrange.withAlpha(0.35f), 1);
    });
}

engine::Prefab explosion(const Sprites& s) {
    return prefab("explosion", [s](GameObject& root) {
        // The root burst takes the ball's colour (the game sets its start colour before playing).
        auto& burst = system(root, Sorting::kEffectsFront);
        // A single shot: looping is off and the rate over time is 0, so all the dots come from the
        // burst entry. The other layers of the explosion follow the same pattern.
        burst.main.looping = false;
        burst.main.duration = 1;
        burst.main.startLifetime = {0.4f, 0.8f};
        burst.main.startSpeed = {3, 8};
        burst.main.startSize = {0.25f, 0.55f};
        burst.main.startColor = palette::kOrange;
        burst.main.simulationSpace = engine::SimulationSpace::World;
        burst.emission.rateOverTime = 0;
        burst.emission.bursts = {{0, 40, 1, 0.01f}};
        burst.shape.type = engine::EmitterShape::Circle;
        burst.shape.radius = 0.3f;
        burst.sizeOverLifetime.enabled = true;
        burst.sizeOverLifetime.size = Curve::linear(1, 0);
        burst.colorOverLifetime.enabled = true;
        // White colour keys leave the start colour as it is. A tinted gradient here would mix with
        // whatever colour the game gives the burst.
        burst.colorOverLifetime.color =
            Gradient({{0, Color::white()}}, {{0, 1}, {0.6f, 0.8f}, {1, 0}});
        burst.velocityOverLifetime.enabled = true;
        burst.velocityOverLifetime.drag = 2.5f;
        burst.rendering.sprite = s.dot;
        burst.rendering.blend = engine::ParticleBlend::Additive;

        // One large dot that neither moves nor scatters, since its speed is 0 and its shape is
        // off. It grows from 1.92 to 3.84 (3.2 times 0.6 and 1.2) within 0.18 s, and is sorted one
        // step above the burst so it covers the start of it.
        auto& flash = system(layer(root, "Flash"), Sorting::kEffectsFront + 1);
        flash.main.looping = false;
        flash.main.duration = 0.2f;
        flash.main.startLifetime = 0.18f;
        flash.main.startSpeed = 0;
        flash.main.startSize = 3.2f;
        flash.emission.rateOverTime = 0;
        flash.emission.bursts = {{0, 1, 1, 0.01f}};
        flash.shape.enabled = false;
        flash.sizeOverLifetime.enabled = true;
        flash.sizeOverLifetime.size = Curve::linear(0.6f, 1.2f);
        flash.colorOverLifetime.enabled = true;
        flash.colorOverLifetime.color = Gradient({{0, Color::white()}}, {{0, 0.9f}, {1, 0}});
        flash.rendering.sprite = s.dot;
        flash.rendering.blend = engine::ParticleBlend::Additive;

        auto& debris = system(layer(root, "Debris"), Sorting::kEffectsFront);
        debris.main.looping = false;
        debris.main.duration = 1;
        debris.main.startLifetime = {0.5f, 0.9f};
        debris.main.startSpeed = {6, 12};
        debris.main.startSize = {0.08f, 0.16f};
        debris.main.startColor = engine::ColorRange(palette::kYellow, palette::kWhite);
        // Here gravity is positive, so the fast streaks arc downwards while drag takes off their
        // first speed.
        debris.main.gravityModifier = 0.6f;
        debris.main.simulationSpace = engine::SimulationSpace::World;
        debris.emission.rateOverTime = 0;
        debris.emission.bursts = {{0, 24, 1, 0.01f}};
        debris.shape.type = engine::EmitterShape::Point;
        debris.colorOverLifetime.enabled = true;
        debris.colorOverLifetime.color = Gradient({{0, Color::white()}}, {{0, 1}, {1, 0}});
        debris.velocityOverLifetime.enabled = true;
        debris.velocityOverLifetime.drag = 1.5f;
        debris.rendering.sprite = s.spark;
        debris.rendering.blend = engine::ParticleBlend::Additive;
        debris.rendering.mode = engine::ParticleRenderMode::Stretched;
        debris.rendering.velocityScale = 0.05f;

        auto& smokeLayer = system(layer(root, "Smoke"), Sorting::kEffectsBehind);
        puffs(smokeLayer, s, Color(0.45f, 0.47f, 0.55f, 0.6f), Color(0.3f, 0.3f, 0.35f, 0), 1.3f);
        // puffs has set up an endless stream; these lines turn it into one quick cloud and must
        // stay after the call. Leaving the looping or the rate as puffs sets them would keep smoke
        // coming after the blast.
        smokeLayer.main.looping = false;
        smokeLayer.main.duration = 1;
        smokeLayer.main.startSpeed = {0.5f, 2.0f};
        smokeLayer.emission.rateOverTime = 0;
        smokeLayer.emission.bursts = {{0.03f, 12, 1, 0.01f}};
    });
}

engine::Prefab starBurst(const Sprites& s) {
    return prefab("star_burst", [s](GameObject& root) {
        auto& stars = root.addComponent<ParticleSystem>();
        stars.sortingOrder = Sorting::kEffectsFront;
        // Starts by itself when it wakes, so whoever creates it need not call play. This is why
        // the component is added here without system, which would switch that off.
        stars.main.playOnAwake = true;
        stars.main.looping = false;
        stars.main.duration = 0.5f;
        stars.main.startLifetime = {0.35f, 0.6f};
        stars.main.startSpeed = {2, 4.5f};
        stars.main.startSize = {0.22f, 0.4f};
        stars.main.startRotation = {0, 360};
        stars.main.angularVelocity = {-360, 360};
        stars.main.startColor = engine::ColorRange(palette::kYellow, palette::kAmber);
        stars.main.simulationSpace = engine::SimulationSpace::World;
        stars.emission.rateOverTime = 0;
        stars.emission.bursts = {{0, 14, 1, 0.01f}};
        stars.shape.type = engine::EmitterShape::Circle;
        stars.shape.radius = 0.2f;
        stars.sizeOverLifetime.enabled = true;
        // The stars have no colour fade, so this curve is what removes them: they stay near full
        // size until 70% of their life and then shrink to 0.
        stars.sizeOverLifetime.size = Curve{{0, 1}, {0.7f, 0.8f}, {1, 0}};
        stars.velocityOverLifetime.enabled = true;
        stars.velocityOverLifetime.drag = 3;
        stars.rendering.sprite = s.star;
        stars.rendering.blend = engine::ParticleBlend::Additive;

        auto& ring = layer(root, "Ring").addComponent<ParticleSystem>();
        ring.sortingOrder = Sorting::kEffectsFront;
        ring.main.looping = false;
        ring.main.duration = 0.3f;
        ring.main.startLifetime = 0.3f;
        ring.main.startSpeed = 0;
        ring.main.startSize = 0.5f;
        ring.main.startColor = palette::kYellow;
        ring.emission.rateOverTime = 0;
        ring.emission.bursts = {{0, 1, 1, 0.01f}};
        ring.shape.enabled = false;
        ring.sizeOverLifetime.enabled = true;
        // A single ring that spreads from 0.5 to 2.25 (0.5 * 4.5) during its 0.3 s while its alpha
        // drops to 0, like a shock wave.
        ring.sizeOverLifetime.size = Curve{{0, 1}, {1, 4.5f}};
        ring.colorOverLifetime.enabled = true;
        ring.colorOverLifetime.color = Gradient({{0, Color::white()}}, {{0, 0.9f}, {1, 0}});
        ring.rendering.sprite = s.ring;
        ring.rendering.blend = engine::ParticleBlend::Additive;

        auto& glints = layer(root, "Glints").addComponent<ParticleSystem>();
        glints.sortingOrder = Sorting::kEffectsFront;
        glints.main.looping = false;
        glints.main.duration = 0.4f;
        glints.main.startLifetime = {0.2f, 0.45f};
        // The wide range of speeds spreads the glints over the whole area; equal speeds would send
        // them out as a thin shell.
        glints.main.startSpeed = {1, 6};
        glints.main.startSize = {0.06f, 0.12f};
        glints.main.simulationSpace = engine::SimulationSpace::World;
        glints.emission.rateOverTime = 0;
        glints.emission.bursts = {{0, 20, 1, 0.01f}};
        glints.velocityOverLifetime.enabled = true;
        glints.velocityOverLifetime.drag = 2;
        glints.colorOverLifetime.enabled = true;
        glints.colorOverLifetime.color = Gradient({{0, Color::white()}}, {{0, 1}, {1, 0}});
        glints.rendering.sprite = s.spark;
        glints.rendering.blend = engine::ParticleBlend::Additive;
        glints.rendering.mode = engine::ParticleRenderMode::Stretched;
        glints.rendering.velocityScale = 0.05f;
    });
}

engine::Prefab confetti(const Sprites& s) {
    return prefab("confetti", [s](GameObject& root) {
        // One layer per colour: confetti is a handful of flat colours, never a blend of two.
        static const Color kColours[] = {palette::kOrange, palette::kCyan, hex(0xFF5C93),
                                         palette::kYellow, palette::kGreen};
        // The count must match the length of kColours. The first colour goes on the root itself,
        // so the root carries a system like the other effects, and the remaining four get child
        // layers.
        for (int i = 0; i < 5; ++i) {
            GameObject& go = i == 0 ? root : layer(root, "Confetti");
            auto& ps = go.addComponent<ParticleSystem>();
            ps.sortingOrder = Sorting::kEffectsFront;
            ps.main.playOnAwake = true;
            ps.main.looping = false;
            ps.main.duration = 1;
            ps.main.startLifetime = {1.6f, 2.4f};
            ps.main.startSpeed = {6, 11};
            ps.main.startSize = {0.16f, 0.26f};
            ps.main.startRotation = {0, 360};
            ps.main.angularVelocity = {-540, 540};
            ps.main.startColor = kColours[i];
            ps.main.gravityModifier = 0.55f;
            ps.main.simulationSpace = engine::SimulationSpace::World;
            ps.emission.rateOverTime = 0;
            // A main burst and a smaller one shortly after, so the pieces do not all move as one
            // sheet. Each colour gives 12 + 4 = 16 pieces, or 80 for the five layers.
            ps.emission.bursts = {{0, 12, 1, 0.01f}, {0.12f, 4, 1, 0.01f}};
            ps.shape.type = engine::EmitterShape::Cone;
            ps.shape.angle = 38;
            ps.shape.radius = 0.3f;
            ps.velocityOverLifetime.enabled = true;
            ps.velocityOverLifetime.drag = 1.2f;
            ps.noise.enabled = true;
            ps.noise.strength = 1.2f;
            ps.noise.frequency = 0.7f;
            ps.colorOverLifetime.enabled = true;
            ps.colorOverLifetime.color =
                Gradient({{0, Color::white()}}, {{0, 1}, {0.8f, 1}, {1, 0}});
            ps.rendering.sprite = s.confetti;
        }
    });
}

// Chooses a recipe by kind and colours it from the look. Only "trail" and "smoke" are matched; any
// other kind, an empty one included, gets a fire. Style works the same way: "sparks" counts only
// for trails and "plasma" only for fires, and other values get the plain version.
engine::Prefab forBall(const std::string& kind, const Virtuals::EffectLook& look, const Sprites& s,
                       const std::string& name) {
    // A copy for the lambdas to capture by value, since the caller's look may be gone when the
    // prefab is built.
    const Virtuals::EffectLook l = look;
    if (kind == "trail") {
        return prefab(name, [s, l](GameObject& root) {
            if (l.style == "sparks") {
                trailSparks(system(root, Sorting::kEffectsBehind), s, l.start, l.end, l.size);
                // A faint ribbon under the sparks ties them together. With a start alpha of 1 it
                // begins at 0.3, and it uses half the dots per unit of the plain trail so that the
                // sparks stay dominant.
                trailDots(system(layer(root, "Ribbon"), Sorting::kEffectsBehind - 1), s,
                          l.start.withAlpha(l.start.a * 0.3f), l.end, l.size * 0.9f, 12);
            } else {
                trailDots(system(root, Sorting::kEffectsBehind), s,
                          l.start.withAlpha(l.start.a * 0.7f), l.end, l.size, 24);
            }
        });
    }
    if (kind == "smoke") {
        return prefab(name, [s, l](GameObject& root) {
            // Thins the chosen colour before puffs thins it again: a start alpha of 1 becomes 0.6
            // at birth and 0.42 at 30% of life.
            puffs(system(root, Sorting::kEffectsBehind), s, l.start.withAlpha(l.start.a * 0.6f),
                  l.end, l.size);
        });
    }
    return prefab(name, [s, l](GameObject& root) {
        if (l.style == "plasma") {
            plasmaLayers(root, s, l.start, l.end, l.size);
        } else {
            // The end colour is made opaque before mixing, so its transparency stays out of the
            // colour keys. The flames then fade by the separate alpha keys alone, while the embers
            // below still receive the end colour with its own alpha.
            const Color mid = mix(l.start, l.end.withAlpha(1), 0.5f);
            const Gradient colours({{0, lighten(l.start, 0.3f)},
                                    {0.4f, l.start},
                                    {0.75f, mid},
                                    {1, l.end.withAlpha(1)}},
                                   {{0, 0.9f}, {0.5f, 0.75f}, {1, 0}});
            fireLayers(root, s, colours, lighten(l.start, 0.4f), l.end, l.start.withAlpha(0.35f),
                       l.size);
        }
    });
}

// Stands in where no effect is wanted. The root still has a particle system that can be played and
// stopped like the others, but it emits nothing and its single cycle ends after 0.01 s.
engine::Prefab empty(const std::string& name) {
    return prefab(name, [](GameObject& root) {
        auto& ps = system(root, 0);
        ps.emission.enabled = false;
        ps.main.looping = false;
        ps.main.duration = 0.01f;
    });
}

}  // namespace Hoopy::Content::effects
