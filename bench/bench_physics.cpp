// Our physics layer against bare Box2D on the same world: 100 dynamic circles bouncing in a box of
// 20 static shapes with 10 triggers, 600 steps of 1/60 s. Also: heap allocations per steady step.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_system.h"
#include "support/alloc_counter.h"

namespace {

using namespace engine;

constexpr int kBalls = 100;
constexpr int kSteps = 600;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 0.25f;
constexpr float kFriction = 0.4f;
constexpr float kBounce = 0.5f;
// Steps before "steady": the balls have landed on the pegs and the floor.
constexpr int kWarmUp = 100;

struct Slab {
    // Full width and height, not half extents.
    Vec2 centre, size;
    float angle;  // degrees
};

/// The shared layout: floor, walls and pegs (20 static boxes), triggers across the fall (10).
struct Layout {
    std::vector<Slab> solids, triggers;
    std::vector<Vec2> balls, velocities;
    Layout() {
        solids.push_back({{0, -0.5f}, {20, 1}, 0});
        solids.push_back({{-10.5f, 10}, {1, 22}, 0});
        solids.push_back({{10.5f, 10}, {1, 22}, 0});
        // Pegs stand in rows of six, odd rows shifted by half the 3.2 spacing, with the tilt
        // alternating. For i = 7: column 1, row 1, so x = -8 + 3.2 + 1.6 = -3.2, y = 6.5, angle
        // +20. With the floor and two walls, the 17 pegs make 20 solids.
        for (int i = 0; i < 17; ++i) {
            const float x = -8.0f + static_cast<float>(i % 6) * 3.2f + (i / 6 % 2 ? 1.6f : 0.0f);
            const float y = 3.0f + static_cast<float>(i / 6) * 3.5f;
            solids.push_back({{x, y}, {1.6f, 0.3f}, (i % 2 ? 20.0f : -20.0f)});
        }
        for (int i = 0; i < 10; ++i)
            triggers.push_back(
                {{-9.0f + static_cast<float>(i) * 2.0f, 6.0f + static_cast<float>(i % 3) * 3.0f},
                 {1.5f, 1.5f},
                 0});
        // Five rows of twenty. The gaps of 0.9 and 0.8 between centres exceed the ball diameter of
        // 0.5, so no two balls overlap at the start.
        for (int i = 0; i < kBalls; ++i) {
            balls.push_back({-9.0f + static_cast<float>(i % 20) * 0.9f,
                             14.0f + static_cast<float>(i / 20) * 0.8f});
            // Spread by arithmetic instead of a random generator, so every run starts alike: x
            // from -5 to 5, y from 0 to 6. Ball 1 gets 37 % 11 - 5 = -1 and 13 % 7 = 6.
            velocities.push_back(
                {static_cast<float>((i * 37) % 11) - 5.0f, static_cast<float>((i * 13) % 7)});
        }
    }
};

const Layout& layout() {
    // Built once, on the first call, and then shared, so both worlds read the very same numbers.
    static const Layout l;
    return l;
}

/// What game code on a ball typically does with its callbacks.
class ContactCounter : public Component {
  public:
    void onCollisionEnter2D(const Collision2D& c) override { hits += c.contactCount; }
    void onTriggerEnter2D(Collider2D&) override { ++triggers; }
    void onTriggerStay2D(Collider2D&) override { ++stays; }
    int hits = 0, triggers = 0, stays = 0;
};

struct OurWorld {
    World world;
    // Must stay declared below world, since members are initialised in that order and this one
    // calls into it.
    PhysicsSystem& physics = world.system<PhysicsSystem>();
    OurWorld() {
        const Layout& l = layout();
        auto addBox = [&](const Slab& b, bool trigger) {
            auto& o = GameObject::create(world, trigger ? "trigger" : "solid");
            o.transform().setPosition({b.centre.x, b.centre.y, 0});
            o.transform().setLocalEulerAngles({0, 0, b.angle});
            auto& c = o.addComponent<BoxCollider2D>(b.size);
            c.setIsTrigger(trigger);
            c.setFriction(kFriction);
        };
        for (const auto& b : l.solids) addBox(b, false);
        for (const auto& b : l.triggers) addBox(b, true);
        for (int i = 0; i < kBalls; ++i) {
            auto& o = GameObject::create(world, "ball");
            o.transform().setPosition(
                {l.balls[static_cast<size_t>(i)].x, l.balls[static_cast<size_t>(i)].y, 0});
            auto& rb = o.addComponent<Rigidbody2D>();
            auto& c = o.addComponent<CircleCollider2D>(kRadius);
            c.setFriction(kFriction);
            c.setBounciness(kBounce);
            rb.setVelocity(l.velocities[static_cast<size_t>(i)]);
            o.addComponent<ContactCounter>();
        }
        // The only full frame this world gets: step() drives the physics system alone, so the
        // timing leaves out the rest of the frame.
        world.frame(0);  // first starts
    }
    void step() { physics.step(kDt); }
};

// The same layout through plain Box2D calls, with no contact listener: the cost of delivering
// callbacks falls on OurWorld only. Friction, bounce, damping and mass must match the other
// world's, or the ratio would compare different work.
struct BareWorld {
    b2World world{b2Vec2(0, -9.81f)};
    BareWorld() {
        const Layout& l = layout();
        auto addBox = [&](const Slab& b, bool trigger) {
            b2BodyDef def;
            def.position.Set(b.centre.x, b.centre.y);
            // Box2D takes radians, the layout holds degrees: 20 becomes about 0.349.
            def.angle = b.angle * kDeg2Rad;
            b2Body* body = world.CreateBody(&def);
            b2PolygonShape shape;
            // SetAsBox wants half extents, so the 20 by 1 floor is passed as 10 and 0.5.
            shape.SetAsBox(b.size.x / 2, b.size.y / 2);
            b2FixtureDef fd;
            fd.shape = &shape;
            fd.friction = kFriction;
            fd.isSensor = trigger;
            // Box2D copies the shape into the fixture, so the local one may go out of scope.
            body->CreateFixture(&fd);
        };
        for (const auto& b : l.solids) addBox(b, false);
        for (const auto& b : l.triggers) addBox(b, true);
        for (int i = 0; i < kBalls; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(l.balls[static_cast<size_t>(i)].x, l.balls[static_cast<size_t>(i)].y);
            def.linearVelocity.Set(l.velocities[static_cast<size_t>(i)].x,
                                   l.velocities[static_cast<size_t>(i)].y);
            def.angularDamping = 0.05f;  // our default
            b2Body* body = world.CreateBody(&def);
            b2CircleShape shape;
            shape.m_radius = kRadius;
            b2FixtureDef fd;
            fd.shape = &shape;
            // Mass is density times area: the area is pi * 0.25 * 0.25, about 0.196, which gives a
            // density of about 5.09.
            fd.density = 1.0f / (b2_pi * kRadius * kRadius);  // mass 1, as ours
            fd.friction = kFriction;
            fd.restitution = kBounce;
            body->CreateFixture(&fd);
        }
    }
    // 8 velocity and 3 position iterations.
    void step() { world.Step(kDt, 8, 3); }
};

// Times the whole run of 600 steps from a fresh world, warm-up included, while allocations are
// counted over the last 500 steps only.
template <class W>
void runSteps(benchmark::State& state) {
    uint64_t steadyAllocations = 0, steadySteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<W>();
        state.ResumeTiming();
        for (int i = 0; i < kWarmUp; ++i) w->step();
        {
            bench::AllocationScope scope;
            for (int i = kWarmUp; i < kSteps; ++i) w->step();
            steadyAllocations += scope.count();
            steadySteps += kSteps - kWarmUp;
        }
        state.PauseTiming();
        // Destroyed by hand while the clock is paused; left to the end of the loop body, the
        // teardown would be timed.
        w.reset();
        state.ResumeTiming();
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(steadySteps ? steadySteps : 1);
}

void BM_BareBox2D(benchmark::State& state) {
    runSteps<BareWorld>(state);
}
void BM_OurLayer(benchmark::State& state) {
    runSteps<OurWorld>(state);
}

/// Steady state only: one step of a world that has run for a while, and what it allocates.
template <class W>
void steadyStep(benchmark::State& state) {
    // One world serves all iterations of a call, each going on from where the last one stopped, so
    // nothing is built or torn down inside the timed loop.
    W w;
    for (int i = 0; i < kWarmUp; ++i) w.step();
    uint64_t allocations = 0, steps = 0;
    for (auto _ : state) {
        // Made inside the timed loop, but equally for both worlds.
        bench::AllocationScope scope;
        w.step();
        allocations += scope.count();
        ++steps;
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(allocations) / static_cast<double>(steps ? steps : 1);
}

void BM_BareBox2DSteadyStep(benchmark::State& state) {
    steadyStep<BareWorld>(state);
}
void BM_OurLayerSteadyStep(benchmark::State& state) {
    steadyStep<OurWorld>(state);
}

// The repetitions are needed for more than steadiness: the library computes a median only when a
// benchmark is repeated, and RatioReporter reads nothing else.
BENCHMARK(BM_BareBox2D)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OurLayer)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareBox2DSteadyStep)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OurLayerSteadyStep)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

/// Prints the ratio of the two medians after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Keyed by the bare function name, without suffixes such as "/repeats:9", so main can look it
    // up by plain name. The adjusted time is already in the benchmark's own unit, ms or us, as the
    // printed labels say.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* bare, const char* what) {
        auto o = reporter.medians.find(ours), b = reporter.medians.find(bare);
        // A benchmark left out by a command-line filter has no median, and its ratio line is then
        // skipped.
        if (o == reporter.medians.end() || b == reporter.medians.end() || b->second <= 0) return;
        std::printf("%s: ours %.3f, bare Box2D %.3f, ratio %.3f (goal <= 1.25)\n", what, o->second,
                    b->second, o->second / b->second);
    };
    ratio("BM_OurLayer", "BM_BareBox2D", "median of 600 steps (ms)");
    ratio("BM_OurLayerSteadyStep", "BM_BareBox2DSteadyStep", "median steady step (us)");
    benchmark::Shutdown();
    return 0;
}
