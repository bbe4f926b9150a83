// Our physics layer against bare Box2D on the game's own court: the ball (or several), the rim's
// two tips, the backboard and the floor, with a jump every 40 steps as the player's taps give.
// The two run interleaved in pairs, each pair alternating which goes first, so that both meet the
// same machine; the figure comes from the medians of the pairs' ratios (a slow moment of a shared
// machine then spoils one pair, not the figure), next to the median time per step of each.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_system.h"
#include "game/content/geometry.h"
#include "game/scene/play_tuning.h"

namespace {

using namespace engine;
namespace G = Hoopy::Geometry;
namespace T = Hoopy::Tuning;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kWarmUp = 60;
constexpr int kTapEvery = 40;
constexpr Vec2 kBasket{-4.28f, T::kBasketFirstY};  // the left basket in play
constexpr float kRadius = 0.5f * G::kBallDiameter;

Vec2 ballStart(int i) {
    return {T::kBallStart.x + 0.3f * static_cast<float>(i % 5),
            T::kBallStart.y + 1.2f * static_cast<float>(i / 5)};
}

/// A tap: the jump towards the basket side the ball is away from.
Vec2 jumpFor(Vec2 p) {
    const float heading = p.x > -2.0f ? -1.0f : 1.0f;
    return {T::kBallXForce * heading, T::kBallYForce};
}

struct OurCourt {
    World world;
    PhysicsSystem& physics = world.system<PhysicsSystem>();
    std::vector<Rigidbody2D*> balls;
    explicit OurCourt(int ballCount) {
        auto& basket = GameObject::create(world, "Basket");
        basket.transform().setPosition({kBasket.x, kBasket.y, 0});
        auto& board = GameObject::create(world, "Backboard", &basket);
        auto& boardCol =
            board.addComponent<BoxCollider2D>(Vec2{G::kBoardWidth, G::kBoardTop - G::kBoardBottom});
        boardCol.setOffset({-0.5f * G::kBoardWidth, 0.5f * (G::kBoardTop + G::kBoardBottom)});
        boardCol.setBounciness(T::kBoardBounciness);
        auto& rim = GameObject::create(world, "Rim", &basket);
        for (float x : {G::kRimStart + T::kRimTipRadius, G::kRimEnd - T::kRimTipRadius}) {
            auto& tip = rim.addComponent<CircleCollider2D>(T::kRimTipRadius);
            tip.setOffset({x, 0});
            tip.setBounciness(T::kRimBounciness);
        }
        auto& floor = GameObject::create(world, "FloorCollider");
        floor.transform().setPosition({0, T::kFloorTopY, 0});
        auto& floorCol =
            floor.addComponent<BoxCollider2D>(Vec2{T::kFloorWidth, T::kFloorThickness});
        floorCol.setOffset({0, -0.5f * T::kFloorThickness});
        floorCol.setFriction(T::kFloorFriction);
        floorCol.setBounciness(T::kFloorBounciness);
        // As in the game: the ball lives three levels down (game, session, ball manager) and
        // carries its picture and effects as children.
        GameObject* holder = nullptr;
        for (const char* name : {"HoopyGame", "HoopySession", "BallManager"})
            holder = &GameObject::create(world, name, holder);
        for (int i = 0; i < ballCount; ++i) {
            auto& ball = GameObject::create(world, "Ball", holder);
            GameObject::create(world, "Picture", &GameObject::create(world, "Visual", &ball));
            GameObject::create(world, "Explosion", &ball);
            GameObject::create(world, "Trail", &ball);
            const Vec2 p = ballStart(i);
            ball.transform().setPosition({p.x, p.y, 0});
            auto& rb = ball.addComponent<Rigidbody2D>();
            rb.setGravityScale(T::kBallGravityScale);
            rb.setMass(T::kBallMass);
            rb.setAngularDamping(T::kBallAngularDamping);
            auto& col = ball.addComponent<CircleCollider2D>(kRadius);
            col.setFriction(T::kBallFriction);
            col.setBounciness(T::kBallBounciness);
            balls.push_back(&rb);
        }
        world.frame(0);  // first starts
    }
    void step(int n) {
        if (n % kTapEvery == 0)
            for (Rigidbody2D* rb : balls) {
                const Vec2 v = jumpFor(rb->position());
                rb->setVelocity(v);
                rb->setAngularVelocity(T::kBallTorque * (v.x < 0 ? -1.0f : 1.0f));
            }
        physics.step(kDt);
    }
};

struct BareCourt {
    b2World world{b2Vec2(0, -9.81f)};
    std::vector<b2Body*> balls;
    explicit BareCourt(int ballCount) {
        auto staticBody = [&](Vec2 at) {
            b2BodyDef def;
            def.position.Set(at.x, at.y);
            return world.CreateBody(&def);
        };
        b2FixtureDef fd;
        b2PolygonShape box;
        box.SetAsBox(0.5f * G::kBoardWidth, 0.5f * (G::kBoardTop - G::kBoardBottom),
                     b2Vec2(-0.5f * G::kBoardWidth, 0.5f * (G::kBoardTop + G::kBoardBottom)), 0);
        fd.shape = &box;
        fd.friction = 0.4f;
        fd.restitution = T::kBoardBounciness;
        staticBody(kBasket)->CreateFixture(&fd);
        b2Body* rim = staticBody(kBasket);
        for (float x : {G::kRimStart + T::kRimTipRadius, G::kRimEnd - T::kRimTipRadius}) {
            b2CircleShape tip;
            tip.m_radius = T::kRimTipRadius;
            tip.m_p.Set(x, 0);
            fd.shape = &tip;
            fd.restitution = T::kRimBounciness;
            rim->CreateFixture(&fd);
        }
        b2PolygonShape floor;
        floor.SetAsBox(0.5f * T::kFloorWidth, 0.5f * T::kFloorThickness,
                       b2Vec2(0, -0.5f * T::kFloorThickness), 0);
        fd.shape = &floor;
        fd.friction = T::kFloorFriction;
        fd.restitution = T::kFloorBounciness;
        staticBody({0, T::kFloorTopY})->CreateFixture(&fd);
        for (int i = 0; i < ballCount; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            const Vec2 p = ballStart(i);
            def.position.Set(p.x, p.y);
            def.gravityScale = T::kBallGravityScale;
            def.angularDamping = T::kBallAngularDamping;
            b2Body* body = world.CreateBody(&def);
            b2CircleShape shape;
            shape.m_radius = kRadius;
            b2FixtureDef bd;
            bd.shape = &shape;
            bd.density = T::kBallMass / (b2_pi * kRadius * kRadius);
            bd.friction = T::kBallFriction;
            bd.restitution = T::kBallBounciness;
            body->CreateFixture(&bd);
            balls.push_back(body);
        }
    }
    void step(int n) {
        if (n % kTapEvery == 0)
            for (b2Body* b : balls) {
                const Vec2 v = jumpFor({b->GetPosition().x, b->GetPosition().y});
                b->SetLinearVelocity(b2Vec2(v.x, v.y));
                b->SetAngularVelocity(T::kBallTorque * (v.x < 0 ? -1.0f : 1.0f) * kDeg2Rad);
            }
        world.Step(kDt, 8, 3);
    }
};

/// Seconds per step over `steps` steps of a fresh court, after its warm-up.
template <class Court>
double timeSteps(int balls, int steps) {
    auto court = std::make_unique<Court>(balls);
    for (int i = 0; i < kWarmUp; ++i) court->step(i);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = kWarmUp; i < kWarmUp + steps; ++i) court->step(i);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(court.get());
    return s / steps;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// A crowd is too slow to build anew for every pair: both courts live side by side and step in
/// alternating chunks of kChunk steps; each chunk pair is one ratio, taken at the same moment of
/// the same play. The chunks with a tap cost far more than the others, so which court goes first
/// flips once per tap period, not at every pair: flipping at every pair would give each order its
/// own moments of play (always the taps to one, never to the other) and the two orders' medians
/// would then measure different work.
constexpr int kChunk = 10;
constexpr int kChunksPerTap = kTapEvery / kChunk;
static_assert(kTapEvery % kChunk == 0);

/// Whether the bare court runs first in pair `n`, when the order flips every `block` pairs.
bool bareGoesFirst(int n, int block) {
    return (n / block) % 2 == 0;
}
template <class Court>
double timeChunk(Court& court, int& step) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kChunk; ++i) court.step(step++);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kChunk;
}

void crowdPairs(benchmark::State& state, int balls, std::vector<double>& ours,
                std::vector<double>& bare) {
    OurCourt our(balls);
    BareCourt theirs(balls);
    int ourStep = 0, bareStep = 0;
    for (int i = 0; i < kWarmUp; ++i) {
        our.step(ourStep++);
        theirs.step(bareStep++);
    }
    int n = 0;
    for (auto _ : state) {
        double o, b;
        if (bareGoesFirst(n++, kChunksPerTap)) {
            b = timeChunk(theirs, bareStep);
            o = timeChunk(our, ourStep);
        } else {
            o = timeChunk(our, ourStep);
            b = timeChunk(theirs, bareStep);
        }
        ours.push_back(o);
        bare.push_back(b);
    }
}

/// Small courts: a fresh pair of courts for every pair of runs of ten seconds of play each.
void freshPairs(benchmark::State& state, int balls, std::vector<double>& ours,
                std::vector<double>& bare) {
    const int steps = 600;
    timeSteps<BareCourt>(balls, steps);  // caches and clocks settle before the first pair
    timeSteps<OurCourt>(balls, steps);
    int n = 0;
    for (auto _ : state) {
        double o, b;
        if (bareGoesFirst(n++, 1)) {
            b = timeSteps<BareCourt>(balls, steps);
            o = timeSteps<OurCourt>(balls, steps);
        } else {
            o = timeSteps<OurCourt>(balls, steps);
            b = timeSteps<BareCourt>(balls, steps);
        }
        ours.push_back(o);
        bare.push_back(b);
    }
}

void BM_CourtOursVsBareBox2D(benchmark::State& state) {
    const int balls = static_cast<int>(state.range(0));
    std::vector<double> ours, bare;
    const bool crowd = balls >= 100;
    const int block = crowd ? kChunksPerTap : 1;
    if (crowd)
        crowdPairs(state, balls, ours, bare);
    else
        freshPairs(state, balls, ours, bare);
    // The run that goes second meets the caches the first left: the pairs of each order give a
    // median ratio of their own, and the figure is the geometric mean of the two, so that the
    // order cancels while a disturbed pair still counts for no more than one.
    std::vector<double> bareFirst, oursFirst;
    for (size_t k = 0; k < ours.size(); ++k)
        (bareGoesFirst(static_cast<int>(k), block) ? bareFirst : oursFirst)
            .push_back(bare[k] > 0 ? ours[k] / bare[k] : 0);
    const double o = median(ours), b = median(bare),
                 r = std::sqrt(median(bareFirst) * median(oursFirst));
    state.counters["ours_us_per_step"] = o * 1e6;
    state.counters["bare_us_per_step"] = b * 1e6;
    state.counters["ratio"] = r;
    std::printf(
        "court with %d ball(s): ours %.3f us/step, bare Box2D %.3f us/step (medians), "
        "ratio %.3f (goal <= 1.10; %d interleaved pairs)\n",
        balls, o * 1e6, b * 1e6, r, static_cast<int>(ours.size()));
}
// Repetitions fixed at one: the pairs are the repetitions, and the figure is printed once.
BENCHMARK(BM_CourtOursVsBareBox2D)
    ->Arg(1)
    ->Iterations(300)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourtOursVsBareBox2D)
    ->Arg(10)
    ->Iterations(150)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
// A crowd: 80 chunk pairs are ten tap periods in each order.
BENCHMARK(BM_CourtOursVsBareBox2D)
    ->Arg(1000)
    ->Iterations(80)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
