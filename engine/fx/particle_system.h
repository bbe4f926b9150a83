#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/fx/curve.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

namespace engine {

/// Where live particles are kept: in world space they stay where they were emitted when the
/// emitter moves (trails, smoke); in local space they move, turn and scale with the emitter.
enum class SimulationSpace { Local, World };

/// Emission shapes, in the emitter's local x/y plane (after the shape's own offset and turn).
enum class EmitterShape {
    Point,   // at the origin, in every direction
    Circle,  // inside a disc (or on its rim), outwards from the centre
    Cone,    // from a base segment of width 2 * radius on x, within `angle` of local up (+y)
    Box,     // inside a rectangle, towards local up
};

enum class ParticleBlend {
    Alpha,
    /// The backends blend with straight alpha only, so additive particles are drawn with their
    /// colour brightened (rgb * additiveBrightness, clamped) and their alpha kept. Over the dark
    /// backgrounds glows are drawn on this reads close to additive; over bright ones it is duller.
    Additive,
};

enum class ParticleRenderMode {
    Billboard,  // a quad facing the camera, turned by the particle's rotation
    Stretched,  // a quad along the particle's velocity, longer the faster it moves
};

/// A timed burst: `count` particles at `time` (seconds into each loop), repeated `cycles` times
/// (0: for as long as the system emits) every `interval` seconds.
struct ParticleBurst {
    float time = 0;
    int count = 10;
    int cycles = 1;
    float interval = 0.01f;
};

/// One live particle. Position and velocity are in the system's simulation space.
struct Particle {
    Vec2 position;
    Vec2 velocity;
    float age = 0;
    float lifetime = 1;
    float startSize = 1;
    float rotation = 0;         // degrees, counter-clockwise
    float angularVelocity = 0;  // degrees per second
    Color startColor;
    float seed = 0;  // per-particle phase of the noise field
};

/// A CPU particle system drawn as sprites. Configure the public modules, then play(). Particles
/// live in a pool sized by `main.maxParticles` when the system wakes (or when the limit changes),
/// so steady frames do not allocate. Simulated in lateUpdate (after tweens have placed the emitter)
/// on scaled time: slow motion slows it, a time scale of 0 freezes it. It simulates whenever its
/// object is active, whether or not it is on screen.
///
/// Play state: play() starts the emission timeline (start delay, duration, loops). stop() ends the
/// emission; the live particles play out unless cleared. A one-shot system (not looping) stops
/// emitting after its duration and stops playing when its last particle has died. play, stop, clear
/// and isAlive act on the systems of the child objects too unless told otherwise, so an effect made
/// of several systems is driven through its root.
///
/// Sizes follow the emitter's current world scale in both spaces, so scaling an effect's object
/// grows its particles. A copy (clone) takes the settings, not the live particles or play state.
/// Settings every particle system of a world follows: with reduced motion a world emits only a
/// share of its particles (bursts and rates alike; what is emitted looks the same).
struct ParticleSettings : System {
    explicit ParticleSettings(World&) {}
    float emissionScale = 1;
};

class ParticleSystem : public Cloneable<ParticleSystem, Renderer> {
  public:
    struct MainModule {
        float duration = 5;  // seconds of one emission loop
        bool looping = true;
        float startDelay = 0;
        FloatRange startLifetime{5};
        FloatRange startSpeed{5};
        FloatRange startSize{1};
        FloatRange startRotation{0};    // degrees
        FloatRange angularVelocity{0};  // degrees per second
        ColorRange startColor{Color::white()};
        /// World-space gravity (units/s^2) scaled by gravityModifier.
        Vec2 gravity{0, -9.81f};
        float gravityModifier = 0;
        SimulationSpace simulationSpace = SimulationSpace::Local;
        int maxParticles = 1000;
        bool playOnAwake = true;  // plays whenever the component is enabled and not already playing
        bool useUnscaledTime = false;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;     // particles per second
        float rateOverDistance = 0;  // particles per world unit the emitter travels
        /// A move longer than this in one frame is a jump (a screen wrap, a reset): it lays no
        /// particles along the way.
        float maxDistancePerFrame = 3;
        std::vector<ParticleBurst> bursts;
    };
    struct ShapeModule {
        bool enabled = true;
        EmitterShape type = EmitterShape::Point;
        float radius = 1;
        bool emitFromEdge = false;  // circle: on the rim only
        float arc = 360;            // circle: degrees of the disc used, from local +x
        float angle = 25;           // cone: half-angle of the spread, degrees
        Vec2 boxSize{1, 1};
        Vec2 offset{0, 0};   // shape origin in the emitter's local space
        float rotation = 0;  // degrees the shape is turned about z (0: cones point up)
        /// 0: the shape's own directions; 1: fully random directions; between: blended.
        float randomizeDirection = 0;
    };
    struct SizeOverLifetimeModule {
        bool enabled = false;
        Curve size;  // multiplier of the start size over normalised age
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;  // multiplies the start colour over normalised age
    };
    struct VelocityOverLifetimeModule {
        bool enabled = false;
        float drag = 0;     // fraction of speed lost per second (exponential)
        Vec2 linear{0, 0};  // constant velocity added, in the simulation space
    };
    struct NoiseModule {
        bool enabled = false;
        float strength = 1;     // units per second of sideways drift
        float frequency = 1;    // spatial frequency of the field
        float scrollSpeed = 1;  // how fast the field changes over time
    };
    struct RenderingModule {
        SpritePtr sprite;  // null draws plain quads in the particle colour
        Color tint = Color::white();
        ParticleBlend blend = ParticleBlend::Alpha;
        float additiveBrightness = 1.5f;
        ParticleRenderMode mode = ParticleRenderMode::Billboard;
        float lengthScale = 1;       // stretched: length in sizes at rest
        float velocityScale = 0.1f;  // stretched: extra length per unit of speed
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    SizeOverLifetimeModule sizeOverLifetime;
    ColorOverLifetimeModule colorOverLifetime;
    VelocityOverLifetimeModule velocityOverLifetime;
    NoiseModule noise;
    RenderingModule rendering;

    ParticleSystem() = default;
    /// Copies the settings; the copy starts stopped and empty.
    ParticleSystem(const ParticleSystem& o);

    void play(bool withChildren = true);
    void stop(bool clear = false, bool withChildren = true);
    void clear(bool withChildren = true);
    /// Emits `count` particles now, whether or not the system plays.
    void emit(int count);
    /// Sets the start colour (constant) of the particles emitted from now on.
    void setStartColor(Color c) { main.startColor = ColorRange(c); }

    bool isPlaying() const { return _playing; }
    bool isEmitting() const { return _emitting; }
    /// Emitting or holding live particles (this system, and its children unless told otherwise).
    bool isAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(_particles.size()); }
    std::span<const Particle> particles() const { return _particles; }
    /// Seconds into the current emission loop.
    float time() const { return _time; }

    /// Advances the simulation by `dt` seconds (the frame does this in lateUpdate).
    void simulate(float dt);

    // What a particle looks like now (all modules applied), for drawing and inspection.
    Color particleColor(const Particle& p) const;
    /// World size of the particle's quad side, emitter scale included.
    float particleSize(const Particle& p) const;
    Vec3 particleWorldPosition(const Particle& p) const;

    void draw(DrawContext& ctx) override;
    Bounds bounds() const override;

    void awake() override;
    void onEnable() override;
    void lateUpdate() override;

  private:
    void reservePool();
    void restartTimeline();
    void emitOne(const Mat4& world, Vec2 worldOffset);
    void emitAlongSegment(int count, const Mat4& world, Vec2 from, Vec2 to);
    void emitFromTimeline(float dt, const Mat4& world, Vec2 from, Vec2 to);
    float random01();
    float emitterScale() const;

    std::vector<Particle> _particles;
    bool _playing = false;
    bool _emitting = false;
    float _delayLeft = 0;
    float _time = 0;
    double _rateAccumulator = 0;
    double _scaleAccumulator = 0;  // the fraction of a particle the emission scale left over
    double _distanceAccumulator = 0;
    Vec2 _lastEmitterPosition;
    bool _hasLastPosition = false;
    float _noiseTime = 0;
    uint64_t _rng = 0;
};

}  // namespace engine
