/*
 * Checks how a ParticleSystem emits, moves, ages, draws and copies its particles. Systems are
 * built on an inactive object with neutral settings, configured by a callback and then activated,
 * so the settings are in place before anything can play. Time passes either in whole world frames
 * of 1/60 s, or in one step through simulate() where an exact age matters. Results are read from
 * the particles themselves or from the vertices a RecordingBackend collects. Tables of cases
 * destroy each system before the next one is made, which keeps the counts apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/core/world.h"
#include "engine/fx/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60.0;

struct ParticleTest : ::testing::Test {
    World world;

    /// A system that does nothing until configured: no rate, no speed, long lives.
    ParticleSystem& make(const std::function<void(ParticleSystem&)>& configure,
                         GameObject* parent = nullptr, const char* name = "fx") {
        // The object is inactive while the component is added and configured. With playOnAwake
        // left on, activation at the end starts the system with its final settings.
        auto& o = GameObject::create(world, name, parent);
        o.setActive(false);
        auto& ps = o.addComponent<ParticleSystem>();
        ps.main.startSpeed = 0;
        // Longer than the runs in these tests, so unless a test shortens it, the particle count
        // equals the number emitted so far.
        ps.main.startLifetime = 100;
        ps.emission.rateOverTime = 0;
        // Runs after the neutral values are set, so a test overrides only what it cares about.
        configure(ps);
        o.setActive(true);
        return ps;
    }
    void run(double seconds) {
        // Rounds to the nearest whole frame, so an inexact quotient does not lose one.
        const long n = std::lround(seconds / kDt);
        for (long i = 0; i < n; ++i) world.frame(kDt);
    }
};

// Draws one system with world units as pixels.
RecordingBackend drawn(ParticleSystem& ps) {
    RecordingBackend backend;
    {
        // The inner block ends the context before the recording is returned, so nothing it does on
        // destruction can come too late or reach a backend that is gone.
        DrawContext ctx(backend, Mat4());
        ps.draw(ctx);
    }
    return backend;
}

// Quads come out as two triangles: bottom-left, bottom-right, top-right, then bl, tr, top-left.
struct Quad {
    Vertex2D bl, br, tr, tl;
};
Quad quadAt(const RecordingBackend& b, size_t call, size_t quad) {
    const auto& v = b.calls.at(call).vertices;
    // Six vertices per quad. Offsets 3 and 4 repeat the bottom-left and top-right corners, so the
    // top-left one is at offset 5. The checked at() throws when fewer quads were drawn than the
    // test expects.
    const size_t i = quad * 6;
    return {v.at(i), v.at(i + 1), v.at(i + 2), v.at(i + 5)};
}

void expectColor(Color actual, Color expected, const std::string& what = {}) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-4f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-4f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-4f) << what;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Emission

TEST_F(ParticleTest, EmissionCountsOverTime) {
    struct Case {
        const char* name;
        std::function<void(ParticleSystem&)> configure;
        double seconds;
        int expected;
        // Tells whether the system is still in its emitting phase, not whether anything has come
        // out: it stays true while a burst is awaited, and with the emission module switched off.
        bool emitting;
    };
    const Case cases[] = {
        {"rate 10 for 1 s", [](ParticleSystem& p) { p.emission.rateOverTime = 10; }, 1.0, 10, true},
        {"rate 10 for 2.5 s", [](ParticleSystem& p) { p.emission.rateOverTime = 10; }, 2.5, 25,
         true},
        {"rate 30 for 0.5 s", [](ParticleSystem& p) { p.emission.rateOverTime = 30; }, 0.5, 15,
         true},
        {"burst of 5, three cycles 0.25 s apart",
         [](ParticleSystem& p) {
             // Time, count, cycles and interval: 5 particles each at 0, 0.25 and 0.5 s make 15.
             p.emission.bursts = {{0, 5, 3, 0.25f}};
         },
         1.0, 15, true},
        {"only the cycles that are due",
         [](ParticleSystem& p) {
             // The same burst seen at 0.3 s: the cycles at 0 and 0.25 s have fired, the one at 0.5
             // s has not.
             p.emission.bursts = {{0, 5, 3, 0.25f}};
         },
         0.3, 10, true},
        {"a later burst has not come yet",
         [](ParticleSystem& p) {
             p.emission.bursts = {{0.5f, 7}};
         },
         0.4, 0, true},
        {"a later burst once due",
         [](ParticleSystem& p) {
             p.emission.bursts = {{0.5f, 7}};
         },
         0.6, 7, true},
        {"endless cycles every 0.1 s",
         [](ParticleSystem& p) {
             // A cycle count of 0 means no end. By 0.55 s the cycles at 0, 0.1, 0.2, 0.3, 0.4 and
             // 0.5 s have fired, which makes 6.
             p.emission.bursts = {{0, 1, 0, 0.1f}};
         },
         0.55, 6, true},
        {"a looping burst fires every loop",
         [](ParticleSystem& p) {
             p.main.duration = 1;
             // Burst times count from the start of each loop, so 2.5 s with a duration of 1 s sees
             // it at 0, 1 and 2 s: 3 * 4 = 12.
             p.emission.bursts = {{0, 4}};
         },
         2.5, 12, true},
        {"a one-shot stops emitting after its duration",
         [](ParticleSystem& p) {
             p.main.duration = 1;
             p.main.looping = false;
             p.emission.rateOverTime = 10;
         },
         3.0, 10, false},
        {"start delay holds the emission back",
         [](ParticleSystem& p) {
             // The delay comes off the emitting time: 0.5 s remain of the 1 s, and 10 per second
             // gives 5.
             p.main.startDelay = 0.5f;
             p.emission.rateOverTime = 10;
         },
         1.0, 5, true},
        {"emission off",
         [](ParticleSystem& p) {
             // Turns off both rate and bursts, yet the system still counts as emitting.
             p.emission.enabled = false;
             p.emission.rateOverTime = 10;
             p.emission.bursts = {{0, 5}};
         },
         1.0, 0, true},
    };
    for (const Case& c : cases) {
        auto& ps = make(c.configure);
        run(c.seconds);
        EXPECT_EQ(ps.particleCount(), c.expected) << c.name;
        EXPECT_EQ(ps.isEmitting(), c.emitting) << c.name;
        ps.gameObject().destroyImmediate();
    }
}

TEST_F(ParticleTest, RateOverDistanceFollowsTheEmitterAndSkipsJumps) {
    auto& ps = make([](ParticleSystem& p) {
        // In world space the particles stay where they were laid, so their stored positions can be
        // compared with the path.
        p.main.simulationSpace = SimulationSpace::World;
        p.emission.rateOverDistance = 20;
    });
    Transform& t = ps.transform();
    // A first frame at rest gives the system a position to measure travel from.
    run(kDt);
    EXPECT_EQ(ps.particleCount(), 0) << "no travel, no trail";
    for (int i = 1; i <= 20; ++i) {
        // Each frame moves 0.1 units and owes 2 particles, so 20 frames give 40.
        t.setPosition({i * 0.1f, 0, 0});
        world.frame(kDt);
    }
    EXPECT_EQ(ps.particleCount(), 40) << "2 units at 20 per unit";
    // Laid along the path, not heaped at the frame positions.
    std::set<float> xs;
    for (const Particle& p : ps.particles()) {
        // Rounded to a thousandth so that float noise does not count as a new place. Particles
        // heaped at the frame positions would leave about 20 different values instead of 40.
        xs.insert(std::round(p.position.x * 1000) / 1000);
        EXPECT_GE(p.position.x, 0.0f);
        EXPECT_LE(p.position.x, 2.0f + 1e-4f);
    }
    EXPECT_EQ(xs.size(), 40u);

    // 10 units in a single frame is treated as a teleport. Counted as travel it would lay 200
    // particles across the screen.
    t.setPosition({12, 0, 0});  // a screen wrap
    world.frame(kDt);
    EXPECT_EQ(ps.particleCount(), 40) << "a jump lays no particles";
    // Measured from the place jumped to: 0.4 units at 20 per unit adds 8. It also shows that 0.4
    // units in one frame still counts as travel.
    t.setPosition({12.4f, 0, 0});
    world.frame(kDt);
    EXPECT_EQ(ps.particleCount(), 48) << "travel after the jump counts again";
}

// ---------------------------------------------------------------------------------------------
// Lifetimes, stop and clear

TEST_F(ParticleTest, ParticlesDieAtTheEndOfTheirLifetime) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.startLifetime = 1;
        p.main.playOnAwake = false;
    });
    // emit() works on a system that was never played, and its particles age and die all the same.
    ps.emit(3);
    run(0.9);
    EXPECT_EQ(ps.particleCount(), 3);
    run(0.2);
    EXPECT_EQ(ps.particleCount(), 0);

    auto& ranged = make([](ParticleSystem& p) {
        p.main.startLifetime = FloatRange(0.2f, 0.6f);
        p.main.playOnAwake = false;
    });
    ranged.emit(50);
    // 0.1 s is below the shortest life of 0.2 s, so none may be missing yet. At 0.65 s even the
    // longest life of 0.6 s is over.
    run(0.1);
    EXPECT_EQ(ranged.particleCount(), 50);
    run(0.55);
    EXPECT_EQ(ranged.particleCount(), 0);
}

TEST_F(ParticleTest, OneShotPlaysUntilItsLastParticleHasDied) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.looping = false;
        p.main.duration = 0.5f;
        p.main.startLifetime = 1;
        p.emission.rateOverTime = 20;
    });
    // Emission ends at 0.5 s after 20 * 0.5 = 10 particles. The last of them lives until about 1.5
    // s, so the system still counts as playing here and no longer does at 1.6 s.
    run(0.6);
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_TRUE(ps.isPlaying()) << "its particles are still out";
    EXPECT_EQ(ps.particleCount(), 10);
    run(1.0);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_FALSE(ps.isAlive());

    // Playing again starts the system's clock from zero, so 0.25 s at 20 per second gives 5.
    ps.play();
    run(0.25);
    EXPECT_EQ(ps.particleCount(), 5) << "a finished one-shot plays again";
}

TEST_F(ParticleTest, StopLetsParticlesLiveOutAndClearRemovesThem) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.startLifetime = 1;
        p.emission.rateOverTime = 20;
    });
    run(0.5);
    ASSERT_EQ(ps.particleCount(), 10);
    ps.stop();
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_TRUE(ps.isAlive());
    // At 1.25 s the particles born before 0.25 s are dead and the later ones still live, so the
    // count lies between 0 and 10. By 1.75 s the youngest, born at about 0.5 s, is gone too.
    run(0.75);
    EXPECT_GT(ps.particleCount(), 0);
    EXPECT_LT(ps.particleCount(), 10) << "no new particles, the old ones die";
    run(0.5);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isAlive());

    ps.play();
    run(0.5);
    ASSERT_EQ(ps.particleCount(), 10);
    // Passing true removes the particles at once, with no frame in between.
    ps.stop(true);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isAlive());

    ps.play();
    run(0.5);
    ps.clear();
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isEmitting()) << "clear leaves the emission running";
}

TEST_F(ParticleTest, PoolNeverExceedsMaxParticles) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.maxParticles = 50;
        p.emission.rateOverTime = 1000;
        // The burst alone is ten times the limit, so the very first frame already has to cut it
        // off.
        p.emission.bursts = {{0, 500}};
    });
    int most = 0;
    for (int i = 0; i < 60; ++i) {
        world.frame(kDt);
        // Taken after each frame, so a count that goes over the limit and drops back later is
        // caught too.
        most = std::max(most, ps.particleCount());
    }
    EXPECT_EQ(most, 50);
    // Particles emitted by hand are held to the same limit as the ones from rate and bursts.
    ps.emit(100);
    EXPECT_EQ(ps.particleCount(), 50);

    ps.main.maxParticles = 80;  // raised at run time: the pool grows once
    // 0.1 s at 1000 per second offers about 100 particles, enough to fill the 30 new places.
    run(0.1);
    EXPECT_EQ(ps.particleCount(), 80);
    ps.main.maxParticles = 20;
    // A lowered limit removes the surplus particles on the next frame and does not wait for them
    // to die.
    run(kDt);
    EXPECT_EQ(ps.particleCount(), 20);
}

// ---------------------------------------------------------------------------------------------
// Simulation space, motion, time

TEST_F(ParticleTest, WorldParticlesStayWhereEmittedLocalOnesFollowTheEmitter) {
    auto configure = [](SimulationSpace space) {
        // Captures the space by value, because the returned function outlives this call's
        // parameter.
        return [space](ParticleSystem& p) {
            p.main.simulationSpace = space;
            p.main.playOnAwake = false;
            p.shape.type = EmitterShape::Box;
            // A box without size puts each particle exactly at the offset (1, 0), so the expected
            // positions can be worked out by hand.
            p.shape.boxSize = {0, 0};
            p.shape.offset = {1, 0};
        };
    };
    auto& inWorld = make(configure(SimulationSpace::World));
    auto& inLocal = make(configure(SimulationSpace::Local));
    auto place = [&](Vec3 position, float turn) {
        for (ParticleSystem* ps : {&inWorld, &inLocal}) {
            ps->transform().setPosition(position);
            ps->transform().setLocalEulerAngles({0, 0, turn});
        }
    };
    auto expectAt = [](const ParticleSystem& ps, Vec2 expected, const char* what) {
        const Vec3 p = ps.particleWorldPosition(ps.particles()[0]);
        EXPECT_NEAR(p.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(p.y, expected.y, 1e-4f) << what;
    };
    place({5, 2, 0}, 90);
    inWorld.emit(1);
    inLocal.emit(1);
    // Local (1, 0) turned by 90 degrees about the emitter.
    expectAt(inWorld, {5, 3}, "world, as emitted");
    expectAt(inLocal, {5, 3}, "local, as emitted");
    // The local particle is still at (1, 0) from its emitter, which is no longer turned: (-3, 0) +
    // (1, 0) = (-2, 0).
    place({-3, 0, 0}, 0);
    run(kDt);
    expectAt(inWorld, {5, 3}, "world particles stay behind");
    expectAt(inLocal, {-2, 0}, "local particles move and turn with the emitter");
}

TEST_F(ParticleTest, GravityPullsDownInWorldSpaceWhicheverWayTheEmitterTurns) {
    for (SimulationSpace space : {SimulationSpace::World, SimulationSpace::Local}) {
        auto& ps = make([space](ParticleSystem& p) {
            p.main.simulationSpace = space;
            p.main.playOnAwake = false;
            p.main.gravityModifier = 1;
        });
        // Turned by a quarter, a local system that applied gravity along its own axes would send
        // the particle sideways instead of down.
        ps.transform().setLocalEulerAngles({0, 0, 90});
        ps.emit(1);
        ps.simulate(0.5f);
        const Vec3 pos = ps.particleWorldPosition(ps.particles()[0]);
        EXPECT_NEAR(pos.x, 0, 1e-4f);
        // One step of 0.5 s updates the velocity first and then moves with the new value: 9.81 *
        // 0.5 * 0.5 is 9.81 * 0.25. The exact fall, half of that, would fail here.
        EXPECT_NEAR(pos.y, -9.81f * 0.25f, 1e-3f);
        ps.gameObject().destroyImmediate();
    }
}

TEST_F(ParticleTest, DragSlowsParticles) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.startSpeed = 4;
        p.velocityOverLifetime.enabled = true;
        p.velocityOverLifetime.drag = 2;
    });
    ps.emit(1);
    ps.simulate(0.5f);
    // Drag is an exponential decay, speed * exp(-drag * t). With drag 2 over 0.5 s that is 4 *
    // exp(-1), about 1.47.
    EXPECT_NEAR(ps.particles()[0].velocity.length(), 4 * std::exp(-1.0f), 1e-4f);
}

TEST_F(ParticleTest, TimeScaleSlowsAndFreezesEffects) {
    auto& ps = make([](ParticleSystem& p) {
        p.emission.rateOverTime = 10;
        p.main.startSpeed = 1;
    });
    world.setTimeScale(0.5f);
    // One second of frames at half scale is 0.5 s for the system: 10 * 0.5 = 5.
    run(1.0);
    EXPECT_EQ(ps.particleCount(), 5) << "slow motion emits at half the pace";

    world.setTimeScale(0);
    // A copy, so the state before the pause can be compared field by field. The particles have a
    // speed of 1, so any time leaking through would move them.
    std::vector<Particle> before(ps.particles().begin(), ps.particles().end());
    run(1.0);
    ASSERT_EQ(ps.particleCount(), 5);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(ps.particles()[i].position, before[i].position);
        EXPECT_EQ(ps.particles()[i].age, before[i].age);
    }
}

TEST_F(ParticleTest, ShapesPlaceAndAimParticles) {
    struct Case {
        const char* name;
        std::function<void(ParticleSystem::ShapeModule&)> shape;
        std::function<bool(const Particle&)> holds;
    };
    // Holds a cosine, not an angle: the smallest upward part a unit velocity can have within 30
    // degrees of straight up, about 0.866, less a little for rounding.
    const float deg30 = std::cos(30 * kDeg2Rad) - 1e-4f;
    const Case cases[] = {
        {"point: anywhere around, at the start speed",
         [](auto& s) { s.type = EmitterShape::Point; },
         [](const Particle& p) {
             return p.position == Vec2{} && std::fabs(p.velocity.length() - 1) < 1e-4f;
         }},
        {"circle rim",
         [](auto& s) {
             s.type = EmitterShape::Circle;
             s.radius = 2;
             s.emitFromEdge = true;
         },
         [](const Particle& p) {
             // On the rim the particle sits exactly at the radius and flies outwards. With speed 1
             // the dot product is the cosine between the velocity and the direction from the
             // centre.
             return std::fabs(p.position.length() - 2) < 1e-4f &&
                    Vec2::dot(p.velocity, p.position.normalized()) > 0.999f;
         }},
        {"circle area",
         [](auto& s) {
             s.type = EmitterShape::Circle;
             s.radius = 2;
         },
         [](const Particle& p) { return p.position.length() <= 2 + 1e-4f; }},
        {"half circle arc",
         [](auto& s) {
             s.type = EmitterShape::Circle;
             s.arc = 180;
         },
         [](const Particle& p) { return p.position.y >= -1e-4f; }},
        {"cone of 30 degrees",
         [](auto& s) {
             s.type = EmitterShape::Cone;
             // The angle is measured from the axis to the edge, so 30 allows a lean of 30 degrees
             // to either side of up. The radius spreads the starting points along x only, at y =
             // 0.
             s.angle = 30;
             s.radius = 0.5f;
         },
         [deg30](const Particle& p) {
             return std::fabs(p.position.x) <= 0.5f + 1e-4f && p.position.y == 0 &&
                    p.velocity.y >= deg30;
         }},
        {"cone turned down",
         [](auto& s) {
             s.type = EmitterShape::Cone;
             s.angle = 10;
             s.rotation = 180;
         },
         [](const Particle& p) { return p.velocity.y < -0.98f; }},
        {"box",
         [](auto& s) {
             s.type = EmitterShape::Box;
             // Full width and height, so positions reach 1 and 0.5 to either side of the offset.
             // Box particles fly straight up.
             s.boxSize = {2, 1};
             s.offset = {10, 0};
         },
         [](const Particle& p) {
             return std::fabs(p.position.x - 10) <= 1 + 1e-4f &&
                    std::fabs(p.position.y) <= 0.5f + 1e-4f && p.velocity.y > 0.9999f;
         }},
    };
    for (const Case& c : cases) {
        auto& ps = make([&](ParticleSystem& p) {
            p.main.playOnAwake = false;
            p.main.startSpeed = 1;
            c.shape(p.shape);
        });
        ps.emit(200);
        ASSERT_EQ(ps.particleCount(), 200) << c.name;
        // Counts the misfits, so a broken shape gives one message with its name instead of up to
        // 200.
        int failures = 0;
        for (const Particle& p : ps.particles()) failures += c.holds(p) ? 0 : 1;
        EXPECT_EQ(failures, 0) << c.name;
        ps.gameObject().destroyImmediate();
    }

    auto& random = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.startSpeed = 1;
        p.shape.type = EmitterShape::Box;
        // At 1 the box's usual upward direction is replaced by a random one. About half of 200
        // would point down, so a bound of 40 leaves wide room for chance.
        p.shape.randomizeDirection = 1;
    });
    random.emit(200);
    int downwards = 0;
    for (const Particle& p : random.particles()) downwards += p.velocity.y < 0 ? 1 : 0;
    EXPECT_GT(downwards, 40) << "fully random directions point down too";
}

// ---------------------------------------------------------------------------------------------
// Looks

TEST_F(ParticleTest, StartColourSetBeforePlayIsUsed) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.looping = false;
        p.main.duration = 1;
        p.emission.bursts = {{0, 20}};
    });
    const Color fire = Color::rgb8(255, 120, 0);
    // The system does not play on awake, so the colour can be set before the burst at time 0 goes
    // out.
    ps.setStartColor(fire);
    ps.play();
    run(kDt);
    ASSERT_EQ(ps.particleCount(), 20);
    for (const Particle& p : ps.particles()) EXPECT_EQ(p.startColor, fire);
    // The start colour is stored in each particle at birth, so a later change reaches new
    // particles only.
    ps.setStartColor(Color(0, 0, 1));
    EXPECT_EQ(ps.particles()[0].startColor, fire) << "particles already out keep their colour";

    const RecordingBackend b = drawn(ps);
    // 20 particles at two triangles each.
    ASSERT_EQ(b.triangleCount(), 40);
    for (const Vertex2D& v : b.calls[0].vertices) expectColor(v.color, fire);
}

TEST_F(ParticleTest, ColourAndSizeOverLifetimeAtKnownAges) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.startLifetime = 2;
        p.main.startSize = 2;
        p.main.startColor = Color(1, 0.5f, 1, 1);
        p.sizeOverLifetime.enabled = true;
        p.sizeOverLifetime.size = Curve::linear(1, 0);
        p.colorOverLifetime.enabled = true;
        p.colorOverLifetime.color = Gradient::between(Color(1, 1, 1, 1), Color(0, 0, 0, 0));
        p.rendering.tint = Color(1, 1, 0.5f, 1);
    });
    ps.emit(1);
    ps.simulate(0.5f);  // a quarter of its life
    const Particle& p = ps.particles()[0];
    // Size is start size times curve: 2 * 0.75 = 1.5. Colour multiplies start colour, gradient and
    // tint per channel, so blue is 1 * 0.75 * 0.5 = 0.375 and green is 0.5 * 0.75 * 1 = 0.375.
    EXPECT_NEAR(ps.particleSize(p), 1.5f, 1e-5f);
    expectColor(ps.particleColor(p), Color(0.75f, 0.375f, 0.375f, 0.75f));

    // The scale is read when the size is asked for, so it also changes particles that are already
    // out: 1.5 * 2 = 3.
    ps.transform().setLocalScale({2, 2, 2});  // effects grow with their object's scale
    EXPECT_NEAR(ps.particleSize(p), 3.0f, 1e-5f);
    const RecordingBackend b = drawn(ps);
    const Quad q = quadAt(b, 0, 0);
    EXPECT_NEAR(q.br.x - q.bl.x, 3.0f, 1e-4f);
    EXPECT_NEAR(q.tl.y - q.bl.y, 3.0f, 1e-4f);
    expectColor(q.tr.color, Color(0.75f, 0.375f, 0.375f, 0.75f));

    ps.simulate(1.0f);                                             // three quarters
    // The particle is fetched again instead of using the reference taken before simulate(), which
    // need not survive a step.
    EXPECT_NEAR(ps.particleSize(ps.particles()[0]), 1.0f, 1e-5f);  // 2 * 0.25 * scale 2
    EXPECT_NEAR(ps.particleColor(ps.particles()[0]).a, 0.25f, 1e-5f);
}

TEST_F(ParticleTest, DrawsTexturedQuadsFromTheSpriteRegion) {
    auto tex = Texture::create(Image(64, 32, Color::white()), "atlas");
    auto& ps = make([&](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.startRotation = 90;
        // The right half of a 64 pixel wide texture: u runs from 0.5 to 1. The region covers the
        // full height, and v is 1 at the bottom edge and 0 at the top.
        p.rendering.sprite = Sprite::region(tex, {32, 0, 32, 32});
    });
    ps.emit(3);
    const RecordingBackend b = drawn(ps);
    ASSERT_EQ(b.calls.size(), 1u) << "one texture, one batch";
    EXPECT_EQ(b.calls[0].texture, tex.get());
    EXPECT_EQ(b.triangleCount(), 6);
    const Quad q = quadAt(b, 0, 0);
    EXPECT_FLOAT_EQ(q.bl.u, 0.5f);
    EXPECT_FLOAT_EQ(q.bl.v, 1.0f);
    EXPECT_FLOAT_EQ(q.tr.u, 1.0f);
    EXPECT_FLOAT_EQ(q.tr.v, 0.0f);
    // Turned a quarter: the sprite's bottom-left corner is now at the lower right.
    EXPECT_NEAR(q.bl.x, 0.5f, 1e-5f);
    // Turning a corner (x, y) by 90 degrees gives (-y, x), so (-0.5, -0.5) goes to (0.5, -0.5) and
    // the top-left (-0.5, 0.5) goes to (-0.5, -0.5). The texture coordinates stay with their
    // corners.
    EXPECT_NEAR(q.bl.y, -0.5f, 1e-5f);
    EXPECT_NEAR(q.tl.x, -0.5f, 1e-5f);
    EXPECT_NEAR(q.tl.y, -0.5f, 1e-5f);
}

TEST_F(ParticleTest, BlendingStretchingAndMissingArt) {
    auto& ps = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.startColor = Color(0.5f, 0.8f, 0.2f, 0.6f);
        p.main.startSpeed = 2;
        p.shape.type = EmitterShape::Cone;
        // With no angle and no radius there is one exact start point and one exact direction,
        // which the stretched quad below depends on.
        p.shape.angle = 0;
        p.shape.radius = 0;
        p.shape.rotation = -90;  // along +x
    });
    ps.emit(1);

    RecordingBackend b = drawn(ps);
    ASSERT_EQ(b.triangleCount(), 2) << "no sprite: a plain quad in the particle colour";
    EXPECT_EQ(b.calls[0].texture, nullptr);
    expectColor(b.calls[0].vertices[0].color, Color(0.5f, 0.8f, 0.2f, 0.6f));

    // Blend, mode and sprite are read at draw time, so the same particle can be drawn again with
    // other settings.
    ps.rendering.blend = ParticleBlend::Additive;
    b = drawn(ps);
    // Additive colours are multiplied by 1.5 and limited to 1: 0.5 gives 0.75, 0.8 would give 1.2
    // and ends at 1, and 0.2 gives 0.3.
    expectColor(b.calls[0].vertices[0].color, Color(0.75f, 1.0f, 0.3f, 0.6f),
                "brightened, clamped, alpha kept");

    ps.rendering.mode = ParticleRenderMode::Stretched;
    ps.rendering.lengthScale = 1;
    ps.rendering.velocityScale = 0.5f;
    b = drawn(ps);
    const Quad q = quadAt(b, 0, 0);
    // Uses absolute distances between opposite corners, so the check does not depend on which end
    // of the quad leads.
    EXPECT_NEAR(std::fabs(q.tr.x - q.bl.x), 2.0f, 1e-4f)
        << "size 1 plus speed 2 * 0.5 along the motion";
    EXPECT_NEAR(std::fabs(q.tr.y - q.bl.y), 1.0f, 1e-4f);

    ps.rendering.sprite = Sprite::whole(Texture::create(Image(), "empty"));
    b = drawn(ps);
    EXPECT_EQ(b.triangleCount(), 0) << "an empty texture draws nothing";

    ps.rendering.sprite = nullptr;
    ps.main.startColor = Color(1, 1, 1, 0);
    // The particle already out keeps its old visible colour, so it has to go before the
    // transparent ones are emitted.
    ps.clear();
    ps.emit(4);
    b = drawn(ps);
    EXPECT_EQ(b.triangleCount(), 0) << "invisible particles are skipped";
}

TEST_F(ParticleTest, DrawnByTheRenderSystemThroughTheCamera) {
    auto& cam = GameObject::create(world, "camera");
    cam.setTag("MainCamera");
    // The size is half the visible height in units: 16 units over 800 pixels is 50 pixels per
    // unit.
    cam.addComponent<Camera>().orthographicSize = 8;
    RecordingBackend backend({450, 800});
    world.system<RenderSystem>().setBackend(&backend);

    auto& ps = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.main.simulationSpace = SimulationSpace::World;
    });
    ps.transform().setPosition({1, 0, 0});
    ps.emit(1);
    world.frame(kDt);
    ASSERT_EQ(backend.triangleCount(), 2);
    const Quad q = quadAt(backend, 0, 0);
    // 50 pixels per unit, the origin in the middle of the output, y down.
    EXPECT_NEAR(q.bl.x, 225 + 25, 1e-3f);
    // The particle of size 1 at x = 1 spans 0.5 to 1.5 units, which is 25 to 75 pixels right of
    // the middle at 225. Its lower edge at -0.5 lands 25 pixels below 400, since y grows downwards
    // here.
    EXPECT_NEAR(q.tr.x, 225 + 75, 1e-3f);
    EXPECT_NEAR(q.bl.y, 400 + 25, 1e-3f);

    const Bounds bb = ps.bounds();
    EXPECT_NEAR(bb.center.x, 1, 1e-4f);
    // The bounds must take in the particle's size, not just its position, which alone would have
    // no width.
    EXPECT_GE(bb.size.x, 1.0f);
    ps.clear();
    // Without particles the bounds shrink to nothing and do not keep the last extent.
    EXPECT_EQ(ps.bounds().size, Vec3(0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Effects of several systems, copies

TEST_F(ParticleTest, ChildSystemsPlayStopAndClearWithTheirParent) {
    // The root emits nothing itself, so whatever appears in the effect comes from the systems
    // below it.
    auto quiet = [](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.emission.enabled = false;
    };
    auto child = [](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.emission.rateOverTime = 10;
    };
    auto& root = make(quiet, nullptr, "effect");
    auto& a = make(child, &root.gameObject(), "smoke");
    auto& b = make(child, &root.gameObject(), "sparks");
    // A grandchild, to show that the calls go down the whole tree and not just one level.
    auto& nested = make(child, &a.gameObject(), "embers");

    root.play(false);
    EXPECT_FALSE(a.isPlaying()) << "without children only the root";
    root.play();
    for (ParticleSystem* ps : {&root, &a, &b, &nested}) EXPECT_TRUE(ps->isPlaying());
    run(0.5);
    EXPECT_EQ(root.particleCount(), 0);
    EXPECT_EQ(nested.particleCount(), 5);

    root.stop();
    for (ParticleSystem* ps : {&a, &b, &nested}) EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(root.isAlive()) << "the children's particles keep the effect alive";
    // Asked without its children, the root has no particles of its own and is not playing, so it
    // is not alive.
    EXPECT_FALSE(root.isAlive(false));
    root.clear();
    EXPECT_EQ(b.particleCount(), 0);
    EXPECT_FALSE(root.isAlive());

    root.play();
    run(0.2);
    // Stop with clearing has to reach the descendants as well, each of which holds about 2
    // particles by now.
    root.stop(true);
    for (ParticleSystem* ps : {&a, &b, &nested}) EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleTest, CopiesAreEqualAndIndependent) {
    auto tex = Texture::create(Image(4, 4, Color::white()), "dot");
    auto& original = make([&](ParticleSystem& p) {
        p.main.duration = 2;
        p.main.startSize = FloatRange(0.2f, 0.4f);
        p.main.simulationSpace = SimulationSpace::World;
        p.main.startLifetime = 0.5f;
        p.emission.rateOverTime = 20;
        p.emission.bursts = {{0.1f, 3, 2, 0.2f}};
        p.shape.type = EmitterShape::Cone;
        p.colorOverLifetime.enabled = true;
        p.colorOverLifetime.color = Gradient::between(Color::white(), Color::clear());
        p.rendering.sprite = Sprite::whole(tex);
        p.sortingOrder = 7;
    });
    // The original must have live particles when it is copied, or the empty copy below would prove
    // nothing.
    run(0.3);
    ASSERT_GT(original.particleCount(), 0);

    GameObject& copyObject = original.gameObject().clone(nullptr);
    auto* copy = copyObject.getComponent<ParticleSystem>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->particleCount(), 0) << "settings are copied, particles are not";
    EXPECT_TRUE(copy->isPlaying()) << "plays on awake like the original";
    EXPECT_EQ(copy->main.duration, 2);
    EXPECT_EQ(copy->main.startSize.max, 0.4f);
    EXPECT_EQ(copy->main.simulationSpace, SimulationSpace::World);
    ASSERT_EQ(copy->emission.bursts.size(), 1u);
    EXPECT_EQ(copy->emission.bursts[0].cycles, 2);
    EXPECT_EQ(copy->shape.type, EmitterShape::Cone);
    EXPECT_EQ(copy->colorOverLifetime.color.alphaKeys().size(), 2u);
    // The sprite is shared, not duplicated: both systems point to the same one.
    EXPECT_EQ(copy->rendering.sprite, original.rendering.sprite);
    EXPECT_EQ(copy->sortingOrder, 7);

    // Set before the copy has run a frame, so each of its particles must come out blue.
    copy->setStartColor(Color(0, 0, 1));
    // Here a is a whole Color, one part of the start colour setting, and not an alpha channel. It
    // shows that the copy has settings of its own.
    EXPECT_EQ(original.main.startColor.a, Color::white());
    original.stop(true);
    run(0.3);
    EXPECT_GT(copy->particleCount(), 0);
    EXPECT_EQ(original.particleCount(), 0);
    for (const Particle& p : copy->particles()) EXPECT_EQ(p.startColor, Color(0, 0, 1));
}

TEST_F(ParticleTest, CopiedEffectGrowsWithItsChildrensScale) {
    // A sweep copies an effect template, scales up each direct child and plays the root.
    auto& root = make([](ParticleSystem& p) {
        p.main.playOnAwake = false;
        p.emission.enabled = false;
    });
    // Done before the children are made. They switch themselves on, but stay inactive in the scene
    // below an inactive parent.
    root.gameObject().setActive(false);  // a template waits inactive
    for (const char* name : {"flames", "glow"}) {
        make(
            [](ParticleSystem& p) {
                p.main.playOnAwake = false;
                p.main.startSize = 0.5f;
                p.emission.rateOverTime = 30;
            },
            &root.gameObject(), name);
    }
    GameObject& effect = root.gameObject().clone(nullptr);
    for (size_t i = 0; i < effect.childCount(); ++i) {
        Transform& t = effect.child(i)->transform();
        // Adds to the scale instead of setting it: 1 + 1.5 = 2.5, and a start size of 0.5 then
        // shows as 0.5 * 2.5 = 1.25.
        t.setLocalScale(t.localScale() + Vec3(1.5f, 1.5f, 1.5f));
    }
    effect.getComponent<ParticleSystem>()->play();
    run(0.5);
    for (size_t i = 0; i < effect.childCount(); ++i) {
        auto* ps = effect.child(i)->getComponent<ParticleSystem>();
        // 30 per second for 0.5 s. It must hold before the first particle is read on the next
        // line.
        ASSERT_EQ(ps->particleCount(), 15);
        EXPECT_NEAR(ps->particleSize(ps->particles()[0]), 1.25f, 1e-5f);
    }
    EXPECT_FALSE(root.isAlive()) << "the template itself never played";
}

// ---------------------------------------------------------------------------------------------
// Degenerate settings

TEST_F(ParticleTest, DegenerateSettingsNeitherCrashNorHang) {
    struct Case {
        const char* name;
        std::function<void(ParticleSystem&)> configure;
        int expected;  // particles after one second; -1: any
    };
    const Case cases[] = {
        {"negative rate", [](ParticleSystem& p) { p.emission.rateOverTime = -5; }, 0},
        {"zero lifetime",
         [](ParticleSystem& p) {
             p.emission.rateOverTime = 10;
             p.main.startLifetime = 0;
         },
         0},
        {"negative lifetime range",
         [](ParticleSystem& p) {
             p.emission.bursts = {{0, 10}};
             p.main.startLifetime = FloatRange(-1, -0.5f);
         },
         0},
        {"looping with no duration",
         [](ParticleSystem& p) {
             p.main.duration = 0;
             p.emission.rateOverTime = 10;
             // A loop of no length would restart without end. How many particles that makes is
             // left open; the run has to finish and stay within the limit.
             p.emission.bursts = {{0, 1}};
         },
         -1},
        {"negative max particles",
         [](ParticleSystem& p) {
             p.main.maxParticles = -5;
             p.emission.rateOverTime = 100;
         },
         0},
        {"burst cycles without an interval fall together",
         [](ParticleSystem& p) {
             // Three cycles at the same moment give 3 * 4 = 12. The second burst has a negative
             // count and must neither add nor take away particles.
             p.emission.bursts = {{0, 4, 3, 0}, {0, -3}};
         },
         12},
        {"endless cycles without an interval",
         [](ParticleSystem& p) {
             p.main.looping = false;
             // Without an interval, endless cycles would all be due at once, so the burst fires a
             // single time and gives 2.
             p.emission.bursts = {{0, 2, 0, 0}};
         },
         2},
        {"empty curve and gradient",
         [](ParticleSystem& p) {
             p.emission.bursts = {{0, 3}};
             // Curve and gradient are switched on but never given any keys. The particles must
             // still be drawn, as the triangle count below checks.
             p.sizeOverLifetime.enabled = true;
             p.colorOverLifetime.enabled = true;
         },
         3},
        {"a huge limit is capped",
         [](ParticleSystem& p) {
             p.main.maxParticles = 2000000000;
             p.emission.bursts = {{0, 10}};
         },
         10},
    };
    for (const Case& c : cases) {
        auto& ps = make(c.configure);
        run(1.0);
        // A step that is not a number, infinite or negative must be ignored. An infinite one taken
        // at its word would age each particle past its 100 s life and empty the counts expected
        // below.
        ps.simulate(std::nanf(""));
        ps.simulate(INFINITY);
        ps.simulate(-1);
        ps.emit(-3);
        if (c.expected >= 0) {
            EXPECT_EQ(ps.particleCount(), c.expected) << c.name;
        }
        // A negative limit counts as zero. This bound also covers the case whose exact count is
        // left open.
        EXPECT_LE(ps.particleCount(), std::max(0, ps.main.maxParticles)) << c.name;
        const RecordingBackend b = drawn(ps);
        // Two triangles per live particle: none is dropped for a broken size or colour, and an
        // empty system draws nothing.
        EXPECT_EQ(b.triangleCount(), 2 * ps.particleCount()) << c.name;
        ps.gameObject().destroyImmediate();
    }
}

namespace {

TEST_F(ParticleTest, TheWorldsEmissionScaleEmitsAShareOfRatesAndBursts) {
    struct Case {
        const char* name;
        float scale;
        std::function<void(ParticleSystem&)> configure;
        int expected;
    };
    const Case cases[] = {
        {"rate 20 for 1 s, all", 1.0f, [](ParticleSystem& p) { p.emission.rateOverTime = 20; }, 20},
        {"rate 20 for 1 s, a quarter", 0.25f,
         [](ParticleSystem& p) { p.emission.rateOverTime = 20; }, 5},
        {"burst of 40, a quarter", 0.25f,
         [](ParticleSystem& p) {
             p.emission.bursts = {{0, 40}};
         },
         10},
        {"single particles add up", 0.5f,
         [](ParticleSystem& p) {
             // Half of one particle cannot be emitted, so the fraction is carried on to the next
             // burst: 6 * 0.5 = 3. Rounding each burst by itself would give 0 or 6.
             p.emission.bursts = {{0, 1, 6, 0.1f}};
         },
         3},
        {"none", 0.0f, [](ParticleSystem& p) { p.emission.rateOverTime = 20; }, 0},
    };
    for (const Case& c : cases) {
        // The setting belongs to the world and not to one system, and it is in place before the
        // system is made and starts to emit.
        world.system<ParticleSettings>().emissionScale = c.scale;
        auto& ps = make(c.configure);
        run(1.0);
        EXPECT_EQ(ps.particleCount(), c.expected) << c.name;
        ps.gameObject().destroyImmediate();
    }
    world.system<ParticleSettings>().emissionScale = 1;
}

}  // namespace
