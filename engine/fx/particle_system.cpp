/*
 * Simulates particles on the CPU and draws them as quads. Each frame's step goes to simulate,
 * which ages, moves and compacts the live particles, then, while the system emits, advances its
 * timeline and appends new ones, so a newborn first moves in the next step. Emission by time, by
 * distance and by direct call meets in emitAlongSegment, which stops at the pool limit.
 * Accumulators carry fractions of a particle between steps, so the counts hold at any frame rate.
 * Drawing writes into a buffer shared by all systems and must hand its quads over before the next
 * system draws.
 */
#include "engine/fx/particle_system.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/render_system.h"

namespace engine {

namespace {

// A duration of zero would make a looping timeline spin in place.
constexpr float kMinDuration = 1e-4f;
// Loops run through in one frame at most; the rest of a huge step is dropped.
constexpr int kMaxLoopsPerStep = 64;
// The pool is sized up front; a mistyped limit must not reserve gigabytes.
constexpr int kMaxPool = 100000;
// Accumulated emission is floored; float clocks drift by far less than this, so 60 frames of
// rate/60 never floor to one particle short.
constexpr double kCountEpsilon = 1e-4;

// Consecutive inputs come out unrelated, which lets nextSeed feed it a plain counter. Each step
// can be inverted, so two different inputs never give the same result.
uint64_t splitmix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Systems draw from their own generators so that effects never shift the game's random sequence.
uint64_t nextSeed() {
    // Seeds follow the order in which systems first ask for a random number; the same order gives
    // the same effects in every run.
    static uint64_t counter = 0;
    const uint64_t s = splitmix(++counter);
    // Zero is reserved: random01 reads it as "not seeded yet", and a xorshift state of zero would
    // stay zero forever.
    return s ? s : 1;
}

// Positive angles turn counter-clockwise: (1, 0) turned by 90 becomes (0, 1). Zero returns the
// input untouched, without rounding.
Vec2 rotated(Vec2 v, float degrees) {
    if (degrees == 0) return v;
    const float r = degrees * kDeg2Rad;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Vec2 direction(float degrees) {
    const float r = degrees * kDeg2Rad;
    return {std::cos(r), std::sin(r)};
}

// The length of column c is how far the matrix stretches that local axis. Including the z row
// keeps the result right for tilted objects.
float columnLength(const Mat4& m, int c) {
    return std::sqrt(m.m[0][c] * m.m[0][c] + m.m[1][c] * m.m[1][c] + m.m[2][c] * m.m[2][c]);
}

// Emitter scale as one factor for particle sizes: the mean of the x and y axis lengths.
float uniformScale(const Mat4& m) {
    // Scales of 2 and 4 give 3. Lengths carry no sign, so a mirrored emitter still has a positive
    // scale.
    return 0.5f * (columnLength(m, 0) + columnLength(m, 1));
}

// Number of cycle times T + i*interval (i < cycles, or unbounded for 0) inside [a, b).
// Adjacent segments share their boundary value, so every cycle is counted exactly once.
int64_t burstCycles(const ParticleBurst& burst, float a, float b) {
    // Written as a negation so that a NaN bound counts as empty too.
    if (!(b > a)) return 0;
    const double t0 = burst.time;
    // One instant is left to test here, and the divisions below never see an interval of zero.
    // Unbounded cycles (0) without an interval count as a single one.
    if (burst.interval <= 0 || burst.cycles == 1) {
        if (!(a <= t0 && t0 < b)) return 0;
        // Without an interval all cycles fall on the burst time.
        return burst.interval <= 0 ? std::max(1, burst.cycles) : 1;
    }
    // lo is the first cycle at or after a, hi the last one strictly before b. With time 0.5,
    // interval 0.25, 3 cycles and the window [0.6, 1.0), lo is 1 and hi is 1: only the cycle at
    // 0.75 counts, and the one at 1.0 belongs to the next window.
    const double iv = burst.interval;
    double lo = std::ceil((a - t0) / iv);
    double hi = std::ceil((b - t0) / iv) - 1;
    // A window that opens before the burst time gives a negative index; cycles start at 0.
    if (lo < 0) lo = 0;
    if (burst.cycles > 0) hi = std::min(hi, static_cast<double>(burst.cycles - 1));
    return hi >= lo ? static_cast<int64_t>(hi - lo + 1) : 0;
}

// Quads of every system go out through one shared buffer in output pixels (systems draw one after
// another on the main thread). Its index pattern is fixed, so it is built once per size.
struct QuadScratch {
    std::vector<Vertex2D> vertices;
    std::vector<int> indices;

    // Only ever grows, and writes index data for the new quads alone. Growing can move the
    // vertices, so take pointers into them after this call.
    void reserveQuads(size_t quads) {
        if (vertices.size() < quads * 4) vertices.resize(quads * 4);
        const size_t have = indices.size() / 6;
        if (have >= quads) return;
        indices.resize(quads * 6);
        for (size_t q = have; q < quads; ++q) {
            // Two triangles share the diagonal from corner 0 to corner 2; the second quad, for
            // example, gets 4, 5, 6 and 4, 6, 7.
            const int b = static_cast<int>(q * 4);
            int* i = &indices[q * 6];
            i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
        }
    }
};

QuadScratch& quadScratch() {
    static QuadScratch scratch;
    return scratch;
}

// Visits the systems of all living descendants but none on the object itself; a dead child hides
// its whole subtree. Since the walk already recurses, callbacks must pass withChildren = false, or
// deeper systems would be handled several times.
template <class Fn>
void forEachChildSystem(const GameObject& o, const Fn& fn) {
    for (size_t i = 0; i < o.childCount(); ++i) {
        GameObject* ch = o.child(i);
        if (!ch || !ch->alive()) continue;
        for (size_t k = 0; k < ch->componentCount(); ++k) {
            Component* c = ch->componentAt(k);
            if (auto* ps = dynamic_cast<ParticleSystem*>(c); ps && c->alive()) fn(*ps);
        }
        forEachChildSystem(*ch, fn);
    }
}

}  // namespace

// Only settings are listed; everything else takes its default, including _rng = 0, so the copy
// seeds its own generator instead of repeating the source's sequence. A new settings module must
// be added here or copies will lose it.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Cloneable(o),
      main(o.main),
      emission(o.emission),
      shape(o.shape),
      sizeOverLifetime(o.sizeOverLifetime),
      colorOverLifetime(o.colorOverLifetime),
      velocityOverLifetime(o.velocityOverLifetime),
      noise(o.noise),
      rendering(o.rendering) {}

// ---------------------------------------------------------------------------------------------
// Play state

void ParticleSystem::restartTimeline() {
    // The noise clock and the emission scale's leftover fraction run on across restarts. A
    // negative start delay counts as none.
    _time = 0;
    _delayLeft = main.startDelay > 0 ? main.startDelay : 0;
    _rateAccumulator = 0;
    _distanceAccumulator = 0;
    // Distance emission measures from where the emitter stands now, not from where it was last
    // simulated.
    _lastEmitterPosition = transform().position().xy();
    _hasLastPosition = true;
}

void ParticleSystem::play(bool withChildren) {
    // Playing while emitting changes nothing; a one-shot whose particles are still fading restarts.
    if (!_emitting) {
        _playing = true;
        _emitting = true;
        restartTimeline();
    }
    // Children are started even when this system was already emitting.
    if (withChildren) forEachChildSystem(gameObject(), [](ParticleSystem& ps) { ps.play(false); });
}

// isPlaying turns false at once here, while a one-shot that runs out stays playing until its last
// particle dies. simulate does not depend on _playing, so remaining particles still age and fade.
void ParticleSystem::stop(bool clearParticles, bool withChildren) {
    _emitting = false;
    _playing = false;
    if (clearParticles) _particles.clear();
    if (withChildren)
        forEachChildSystem(
            gameObject(), [clearParticles](ParticleSystem& ps) { ps.stop(clearParticles, false); });
}

// Emission is left as it is, so an emitting system fills up again. The vector keeps its capacity.
void ParticleSystem::clear(bool withChildren) {
    _particles.clear();
    if (withChildren) forEachChildSystem(gameObject(), [](ParticleSystem& ps) { ps.clear(false); });
}

bool ParticleSystem::isAlive(bool withChildren) const {
    bool alive = _emitting || !_particles.empty();
    // The children are walked only when this system alone does not settle the answer.
    if (withChildren && !alive)
        forEachChildSystem(gameObject(),
                           [&alive](ParticleSystem& ps) { alive = alive || ps.isAlive(false); });
    return alive;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void ParticleSystem::awake() {
    reservePool();
}

void ParticleSystem::onEnable() {
    Renderer::onEnable();
    // Whatever distance the object covered while disabled must not count as travel. This matters
    // when the system is still playing, because play, which would set the position anew, is then
    // skipped.
    _hasLastPosition = false;
    // Only this system starts, since child systems decide by their own playOnAwake when they are
    // enabled.
    if (main.playOnAwake && !_playing) play(false);
}

void ParticleSystem::lateUpdate() {
    const Time& t = world().time();
    // Unscaled time is capped so that a long stall does not become one huge step.
    const double dt =
        main.useUnscaledTime ? std::min(t.unscaledDeltaTime, t.maximumDeltaTime) : t.deltaTime;
    simulate(static_cast<float>(dt));
}

// Called on waking, on each real step and before a manual emit, so a changed limit takes effect
// without further notice.
void ParticleSystem::reservePool() {
    if (main.maxParticles > kMaxPool) {
        log::warning("ParticleSystem on '" + gameObject().name() + "': maxParticles " +
                     std::to_string(main.maxParticles) + " capped at " + std::to_string(kMaxPool));
        // Writing the cap back keeps the warning from repeating every frame.
        main.maxParticles = kMaxPool;
    }
    const size_t want = main.maxParticles > 0 ? static_cast<size_t>(main.maxParticles) : 0;
    if (_particles.capacity() < want) _particles.reserve(want);
    // Particles are stored oldest first, so lowering the limit drops the newest. Capacity never
    // shrinks, which is why emitAlongSegment checks maxParticles as well.
    if (_particles.size() > want) _particles.resize(want);
    quadScratch().reserveQuads(want);
}

// The generator is seeded on first use, so systems that never emit take no seed.
float ParticleSystem::random01() {
    if (_rng == 0) _rng = nextSeed();
    // xorshift64*
    _rng ^= _rng >> 12;
    _rng ^= _rng << 25;
    _rng ^= _rng >> 27;
    const uint64_t r = _rng * 0x2545F4914F6CDD1Dull;
    // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds up to 1.
    return static_cast<float>(r >> 40) * (1.0f / 16777216.0f);
}

float ParticleSystem::emitterScale() const {
    return uniformScale(transform().localToWorld());
}

// ---------------------------------------------------------------------------------------------
// Simulation

void ParticleSystem::simulate(float dt) {
    // Catches zero, negative, NaN and infinite steps. A frozen frame leaves the last position
    // alone, so movement made during it counts in the next real step.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    reservePool();
    const Mat4& world = transform().localToWorld();

    Vec2 gravity = main.gravity * main.gravityModifier;
    // Local particles turn with the emitter, so gravity is turned back to keep pulling down in the
    // world: under an emitter turned by 90 degrees, (0, -9.81) becomes (-9.81, 0). Skipping zero
    // gravity saves the inverse.
    if (main.simulationSpace == SimulationSpace::Local && (gravity.x != 0 || gravity.y != 0))
        gravity = world.inverse().transformVector(Vec3(gravity)).xy();
    const bool moving = velocityOverLifetime.enabled;
    const float drag = moving ? velocityOverLifetime.drag : 0.0f;
    // An exponential makes drag independent of frame rate: two half steps multiply to the same
    // factor as one full step. A drag of 1 leaves about 37% of the speed after a second.
    const float dragFactor = drag > 0 ? std::exp(-drag * dt) : 1.0f;
    const Vec2 linear = moving ? velocityOverLifetime.linear : Vec2{};
    const bool turbulent = noise.enabled && noise.strength != 0;
    _noiseTime += dt;
    const float nt = _noiseTime * noise.scrollSpeed;
    const float nf = noise.frequency;
    const float ns = noise.strength * (1.0f / 1.5f);  // the two waves below peak at 1.5

    // Compacting in place keeps the draw order oldest to newest.
    size_t w = 0;
    for (size_t i = 0; i < _particles.size(); ++i) {
        Particle p = _particles[i];
        p.age += dt;
        // Survivors have age < lifetime, which keeps the normalised age used for drawing below 1.
        if (p.age >= p.lifetime) continue;
        p.velocity += gravity * dt;
        p.velocity *= dragFactor;
        // The linear velocity and the noise move the particle but are not stored in its velocity,
        // so they neither build up nor suffer drag.
        Vec2 v = p.velocity + linear;
        if (turbulent) {
            // The seed shifts the phase of the waves, so particles at the same spot drift apart.
            const float nx = std::sin(p.position.y * nf * 2.1f + nt + p.seed) +
                             0.5f * std::sin(p.position.x * nf * 1.3f - nt * 1.7f + p.seed * 0.5f);
            const float ny = std::cos(p.position.x * nf * 1.9f - nt + p.seed) +
                             0.5f * std::cos(p.position.y * nf * 1.1f + nt * 1.3f + p.seed * 0.5f);
            v += Vec2{nx, ny} * ns;
        }
        p.position += v * dt;
        p.rotation += p.angularVelocity * dt;
        _particles[w++] = p;
    }
    // Shrinking does not reallocate, so the pool's capacity stays.
    _particles.resize(w);

    const Vec2 here = world.translation().xy();
    if (_emitting) {
        const float moved = _hasLastPosition ? Vec2::distance(here, _lastEmitterPosition) : 0.0f;
        // Without a previous position, or after a jump, both ends of the path become the current
        // position and nothing is laid between.
        const bool travelled = _hasLastPosition && moved <= emission.maxDistancePerFrame;
        const Vec2 from = travelled ? _lastEmitterPosition : here;
        // Must be read before emitFromTimeline uses up the delay. The step in which the delay ends
        // already counts its whole move as travel.
        const bool waiting = _delayLeft > dt;
        emitFromTimeline(dt, world, from, here);
        if (!waiting && travelled && emission.enabled && emission.rateOverDistance > 0) {
            // At 4 particles per unit, a move of 0.3 adds 1.2: one particle is emitted and 0.2 is
            // kept.
            _distanceAccumulator += static_cast<double>(moved) * emission.rateOverDistance;
            const double n = std::floor(_distanceAccumulator + kCountEpsilon);
            _distanceAccumulator = std::max(0.0, _distanceAccumulator - n);
            emitAlongSegment(static_cast<int>(std::min(n, static_cast<double>(kMaxPool))), world,
                             from, here);
        }
    }
    // Updated even when nothing is emitted, so a jump is ignored once and travel is measured from
    // its end.
    _lastEmitterPosition = here;
    _hasLastPosition = true;

    if (_playing && !_emitting && _particles.empty()) _playing = false;
}

// Advances the loop clock by dt and emits what falls due, cutting the step at loop ends. With
// duration 1, clock 0.9 and step 0.3, it handles 0.9 to 1.0, then 0 to 0.2.
void ParticleSystem::emitFromTimeline(float dt, const Mat4& world, Vec2 from, Vec2 to) {
    float remaining = dt;
    if (_delayLeft > 0) {
        _delayLeft -= dt;
        if (_delayLeft > 0) return;
        // The part of the step beyond the delay still emits: 0.01 s left in a step of 0.016 s
        // leaves 0.006 s.
        remaining = -_delayLeft;
        _delayLeft = 0;
    }
    const float duration = std::max(main.duration, kMinDuration);
    const bool emits = emission.enabled;
    int loops = 0;
    while (remaining > 0 && _emitting) {
        const float end = std::min(_time + remaining, duration);
        if (!(end > _time)) break;  // a step too small to move the clock
        if (emits) {
            int64_t count = 0;
            if (emission.rateOverTime > 0) {
                _rateAccumulator += static_cast<double>(end - _time) * emission.rateOverTime;
                const double n = std::floor(_rateAccumulator + kCountEpsilon);
                // The epsilon can round a sum such as 0.99995 up to 1, leaving a slightly negative
                // rest; that is set to zero.
                _rateAccumulator = std::max(0.0, _rateAccumulator - n);
                count += static_cast<int64_t>(std::min(n, static_cast<double>(kMaxPool)));
            }
            // The window ends before the loop's duration, so burst cycles at or past it never
            // fire. Each new loop starts the cycles afresh.
            for (const ParticleBurst& b : emission.bursts)
                if (b.count > 0) count += burstCycles(b, _time, end) * b.count;
            // The scale only ever reduces. Its own accumulator spreads the loss: at 0.5, segments
            // of one particle each emit 0, 1, 0, 1. The matrix parameter hides the member function
            // world(), hence this->.
            if (const ParticleSettings* ps = this->world().findSystem<ParticleSettings>();
                ps && ps->emissionScale < 1 && count > 0) {
                _scaleAccumulator += static_cast<double>(count) * std::max(0.0f, ps->emissionScale);
                const double n = std::floor(_scaleAccumulator + kCountEpsilon);
                _scaleAccumulator = std::max(0.0, _scaleAccumulator - n);
                count = static_cast<int64_t>(n);
            }
            // Capped while still 64 bits wide, so the narrowing to int cannot overflow.
            emitAlongSegment(static_cast<int>(std::min<int64_t>(count, kMaxPool)), world, from, to);
        }
        remaining -= end - _time;
        _time = end;
        if (_time >= duration) {
            if (!main.looping) {
                // Ends the loop and leaves the clock at the duration; live particles play out.
                _emitting = false;
            } else {
                _time = 0;
                if (++loops >= kMaxLoopsPerStep) break;
            }
        }
    }
}

// Start delay, emission.enabled and the world's emission scale do not apply here. Equal path ends
// mean no spreading.
void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    reservePool();
    emitAlongSegment(std::min(count, kMaxPool), transform().localToWorld(), {}, {});
}

void ParticleSystem::emitAlongSegment(int count, const Mat4& world, Vec2 from, Vec2 to) {
    // In world space what one frame emits is spread along the path the emitter travelled in it, so
    // that trails and smoke stay continuous behind a fast emitter.
    const bool spread = main.simulationSpace == SimulationSpace::World && !(from == to);
    for (int k = 0; k < count; ++k) {
        // Staying within capacity means push_back never reallocates. A full pool drops the new
        // particles rather than replacing old ones.
        if (_particles.size() >= _particles.capacity() ||
            _particles.size() >= static_cast<size_t>(std::max(0, main.maxParticles)))
            return;
        Vec2 offset;
        // emitOne places particles from the emitter's current matrix, so offsets run backwards
        // from `to`. Four particles on a path from 0 to 2 get -1.5, -1, -0.5 and 0. None lands on
        // `from`, where the previous step's last one may already be.
        if (spread)
            offset =
                Vec2::lerp(from, to, static_cast<float>(k + 1) / static_cast<float>(count)) - to;
        emitOne(world, offset);
    }
}

void ParticleSystem::emitOne(const Mat4& world, Vec2 worldOffset) {
    const float lifetime = main.startLifetime.at(random01());
    // A lifetime of zero or less, or NaN, yields no particle, so later divisions by lifetime have
    // a positive divisor.
    if (!(lifetime > 0)) return;

    // With the shape disabled, particles leave the origin towards local up.
    Vec2 pos{0, 0};
    Vec2 dir{0, 1};
    if (shape.enabled) {
        switch (shape.type) {
            case EmitterShape::Point:
                dir = direction(random01() * 360.0f);
                break;
            case EmitterShape::Circle: {
                dir = direction(random01() * shape.arc);
                // The square root spreads particles evenly over the area: a draw of 0.25 gives
                // half the radius, and that inner disc holds a quarter of the area.
                const float r =
                    shape.emitFromEdge ? shape.radius : shape.radius * std::sqrt(random01());
                pos = dir * r;
                break;
            }
            case EmitterShape::Cone: {
                const float u = random01() * 2.0f - 1.0f;
                pos = {u * shape.radius, 0};
                // Paths fan out from a point below the base: the edge of the base leans by the full
                // angle.
                dir = rotated({0, 1}, -u * shape.angle);
                // u = 1 is the right edge; the negative sign turns its direction clockwise, so it
                // leans outwards to the right.
                break;
            }
            case EmitterShape::Box:
                pos = {(random01() - 0.5f) * shape.boxSize.x,
                       (random01() - 0.5f) * shape.boxSize.y};
                break;
        }
        if (shape.randomizeDirection > 0) {
            const Vec2 r = direction(random01() * 360.0f);
            const Vec2 mixed = Vec2::lerp(dir, r, clamp01(shape.randomizeDirection));
            // Blending opposite directions can cancel to almost nothing, which cannot be
            // normalised; the random direction then stands in.
            dir = mixed.lengthSquared() > 1e-8f ? mixed.normalized() : r;
        }
        // The turn comes before the offset, so shape.rotation does not swing the offset around.
        pos = rotated(pos, shape.rotation) + shape.offset;
        dir = rotated(dir, shape.rotation);
    }

    Particle p;
    const Vec2 velocity = dir * main.startSpeed.at(random01());
    // World particles take the emitter's place, turn and scale once, at birth. Local ones stay raw
    // and get the current matrix whenever they are drawn.
    if (main.simulationSpace == SimulationSpace::World) {
        p.position = world.transformPoint(Vec3(pos)).xy() + worldOffset;
        p.velocity = world.transformVector(Vec3(velocity)).xy();
    } else {
        p.position = pos;
        p.velocity = velocity;
    }
    p.lifetime = lifetime;
    p.startSize = main.startSize.at(random01());
    p.rotation = main.startRotation.at(random01());
    p.angularVelocity = main.angularVelocity.at(random01());
    p.startColor = main.startColor.at(random01());
    p.seed = random01() * 100.0f;
    _particles.push_back(p);
}

// ---------------------------------------------------------------------------------------------
// Looks and drawing

Color ParticleSystem::particleColor(const Particle& p) const {
    Color c = p.startColor * rendering.tint;
    if (colorOverLifetime.enabled)
        c = c * colorOverLifetime.color.evaluate(p.lifetime > 0 ? p.age / p.lifetime : 1);
    // With a brightness of 1.5, a channel of 0.4 becomes 0.6 and one of 0.8 stops at 1.
    if (rendering.blend == ParticleBlend::Additive) {
        const float k = rendering.additiveBrightness;
        c = {std::min(1.0f, c.r * k), std::min(1.0f, c.g * k), std::min(1.0f, c.b * k), c.a};
    }
    return c;
}

float ParticleSystem::particleSize(const Particle& p) const {
    float s = p.startSize;
    if (sizeOverLifetime.enabled)
        s *= sizeOverLifetime.size.evaluate(p.lifetime > 0 ? p.age / p.lifetime : 1);
    s *= emitterScale();
    // A curve that dips below zero yields size 0 rather than a flipped quad.
    return s > 0 ? s : 0;
}

Vec3 ParticleSystem::particleWorldPosition(const Particle& p) const {
    const Mat4& world = transform().localToWorld();
    // World particles store only x and y, so their depth follows the emitter's current z.
    if (main.simulationSpace == SimulationSpace::World) return {p.position, world.translation().z};
    return world.transformPoint(Vec3(p.position));
}

void ParticleSystem::draw(DrawContext& ctx) {
    if (_particles.empty()) return;
    const Sprite* sprite = rendering.sprite.get();
    const Texture* tex = sprite ? sprite->texture.get() : nullptr;
    // Corners run bottom-left, bottom-right, top-right, top-left, with v growing downwards in the
    // texture.
    Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    float aspect = 1;
    if (sprite && sprite->rect.w > 0 && sprite->rect.h > 0) {
        // Particle size is the quad's width; a 32 by 64 sprite has aspect 2 and is drawn twice as
        // high.
        aspect = sprite->rect.h / sprite->rect.w;
        if (tex && tex->width() > 0 && tex->height() > 0) {
            const float tw = static_cast<float>(tex->width()),
                        th = static_cast<float>(tex->height());
            // Rect units become fractions of the texture: x 32 and width 32 in a texture 128 wide
            // give u from 0.25 to 0.5.
            const float u0 = sprite->rect.x / tw, u1 = (sprite->rect.x + sprite->rect.w) / tw;
            const float v0 = sprite->rect.y / th, v1 = (sprite->rect.y + sprite->rect.h) / th;
            uvs[0] = {u0, v1};
            uvs[1] = {u1, v1};
            uvs[2] = {u1, v0};
            uvs[3] = {u0, v0};
        }
    }

    const Mat4& world = transform().localToWorld();
    const bool local = main.simulationSpace == SimulationSpace::Local;
    const float scale = uniformScale(world);
    // For local particles the emitter's matrix already adds its depth.
    const float z = local ? 0.0f : world.translation().z;
    const bool stretched = rendering.mode == ParticleRenderMode::Stretched;
    const Vec2 linear = velocityOverLifetime.enabled ? velocityOverLifetime.linear : Vec2{};

    // Centres go from the simulation space to pixels in one step; quad axes are world vectors
    // (billboards face the camera whatever the emitter's turn) mapped by the camera alone.
    const Mat4& toPixels = ctx.worldToPixels();
    const Mat4 centreToPixels = local ? toPixels * world : toPixels;
    const auto& cm = centreToPixels.m;
    const float a00 = toPixels.m[0][0], a01 = toPixels.m[0][1];
    const float a10 = toPixels.m[1][0], a11 = toPixels.m[1][1];

    QuadScratch& scratch = quadScratch();
    // Must come before data(), because growing may move the vertices.
    scratch.reserveQuads(_particles.size());
    Vertex2D* out = scratch.vertices.data();
    int quads = 0;
    for (const Particle& p : _particles) {
        const Color color = particleColor(p);
        // Invisible particles take no slot, so the quads stay packed and their count can be lower
        // than the particle count.
        if (color.a <= 0) continue;
        float size = p.startSize * scale;
        if (sizeOverLifetime.enabled) size *= sizeOverLifetime.size.evaluate(p.age / p.lifetime);
        if (!(size > 0)) continue;

        const float hx = size * 0.5f, hy = size * aspect * 0.5f;
        Vec2 ax{hx, 0}, ay{0, hy};
        if (stretched) {
            Vec2 v = p.velocity + linear;
            // The quad axes are world vectors, so a local velocity must be turned and scaled
            // first.
            if (local) v = world.transformVector(Vec3(v)).xy();
            const float speed = v.length();
            // A particle almost at rest has no usable direction and keeps the upright quad set
            // above.
            if (speed > 1e-5f) {
                const Vec2 d = v / speed;
                // Size 1, aspect 1, lengthScale 1, speed 10 and velocityScale 0.1 give a length of
                // 1 + 1 = 2.
                const float length =
                    size * aspect * rendering.lengthScale + speed * rendering.velocityScale;
                ay = d * (0.5f * length);
                // The right-hand perpendicular: for upward motion it points to +x, so the sprite's
                // top faces the way it moves.
                ax = Vec2{d.y, -d.x} * hx;
            }
        } else if (p.rotation != 0) {
            const float r = p.rotation * kDeg2Rad;
            const float cs = std::cos(r), sn = std::sin(r);
            ax = {cs * hx, sn * hx};
            ay = {-sn * hy, cs * hy};
        }
        // Only the x and y rows are worked out and nothing is divided by w, so the matrix has to
        // be affine.
        const float cx =
            cm[0][0] * p.position.x + cm[0][1] * p.position.y + cm[0][2] * z + cm[0][3];
        const float cy =
            cm[1][0] * p.position.x + cm[1][1] * p.position.y + cm[1][2] * z + cm[1][3];
        // Axes are directions, so the camera's translation is left out.
        const float axx = a00 * ax.x + a01 * ax.y, axy = a10 * ax.x + a11 * ax.y;
        const float ayx = a00 * ay.x + a01 * ay.y, ayy = a10 * ay.x + a11 * ay.y;
        // Bottom-left, bottom-right, top-right, top-left, as the index pattern expects.
        out[0] = {cx - axx - ayx, cy - axy - ayy, color, uvs[0].x, uvs[0].y};
        out[1] = {cx + axx - ayx, cy + axy - ayy, color, uvs[1].x, uvs[1].y};
        out[2] = {cx + axx + ayx, cy + axy + ayy, color, uvs[2].x, uvs[2].y};
        out[3] = {cx - axx + ayx, cy - axy + ayy, color, uvs[3].x, uvs[3].y};
        out += 4;
        ++quads;
    }
    if (quads > 0)
        ctx.drawPixelTriangles(tex, scratch.vertices.data(), quads * 4, scratch.indices.data(),
                               quads * 6);
}

Bounds ParticleSystem::bounds() const {
    Bounds b{transform().position(), {0, 0, 0}};
    // Without particles the bounds are a single point at the emitter.
    if (_particles.empty()) return b;
    const Sprite* sprite = rendering.sprite.get();
    const bool hasRect = sprite && sprite->rect.w > 0 && sprite->rect.h > 0;
    const float aspect = hasRect ? sprite->rect.h / sprite->rect.w : 1;
    bool first = true;
    for (const Particle& p : _particles) {
        const Vec3 c = particleWorldPosition(p);
        // Half the diagonal covers any rotation of the quad.
        const float s = particleSize(p);
        const float r = 0.5f * s * std::sqrt(1 + aspect * aspect);
        const Vec3 mn{c.x - r, c.y - r, c.z}, mx{c.x + r, c.y + r, c.z};
        // The first particle replaces the emitter's point, so an emitter that has moved away from
        // its world-space particles does not widen the bounds.
        if (first) {
            b.setMinMax(mn, mx);
            first = false;
        } else {
            b.encapsulate(mn);
            b.encapsulate(mx);
        }
    }
    return b;
}

}  // namespace engine
