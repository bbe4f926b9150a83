// Cost of the tween update with 1,000 running tweens, and heap allocations per steady frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_system.h"
#include "support/alloc_counter.h"

namespace tw = engine::tween;
using engine::GameObject;
using engine::Vec3;
using engine::World;

namespace {

constexpr int kTweens = 1000;
constexpr double kFrame = 1.0 / 60.0;
constexpr float kForever = 1e6f;  // nothing completes while measured

/// 1,000 objects, one running tween each: a quarter each of world moves, scales, local
/// rotations and generic float tweens.
struct Scene {
    World world;
    std::vector<GameObject*> objects;
    std::vector<float> values = std::vector<float>(kTweens, 0.0f);

    Scene() {
        for (int i = 0; i < kTweens; ++i) {
            GameObject& o = GameObject::create(world, "o");
            objects.push_back(&o);
            switch (i % 4) {
                case 0:
                    tw::move(o, {10, 5, 0}, kForever);
                    break;
                case 1:
                    tw::scale(o, 2.0f, kForever).setEase(tw::Ease::OutBack);
                    break;
                case 2:
                    tw::localRotate(o, {0, 0, 720}, kForever).setEase(tw::Ease::Linear);
                    break;
                case 3: {
                    float* v = &values[i];
                    tw::to(
                        o, [v] { return *v; }, [v](float x) { *v = x; }, 1.0f, kForever)
                        .setEase(tw::Ease::InOutSine);
                    break;
                }
            }
        }
        world.frame(kFrame);  // every tween has begun
    }
};

void reportAllocations(benchmark::State& state, const bench::AllocationScope& scope) {
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(scope.count()) / static_cast<double>(state.iterations()));
}

// The tween stage alone.
void BM_TweenUpdate1000(benchmark::State& state) {
    Scene scene;
    tw::TweenSystem& system = tw::TweenSystem::of(scene.world);
    bench::AllocationScope allocations;
    for (auto _ : state) system.stage(engine::Stage::Tweens);
    reportAllocations(state, allocations);
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TweenUpdate1000);

// A whole world frame around it (lifecycle bookkeeping, fixed steps, the other stages).
void BM_WorldFrame1000Tweens(benchmark::State& state) {
    Scene scene;
    bench::AllocationScope allocations;
    for (auto _ : state) scene.world.frame(kFrame);
    reportAllocations(state, allocations);
}
BENCHMARK(BM_WorldFrame1000Tweens);

// Turnover: 1,000 zero-length transform tweens with a small callback created and completed each
// frame. After the first frames the pool has room, so this measures reuse of pooled records.
void BM_TweenChurn1000(benchmark::State& state) {
    World world;
    std::vector<GameObject*> objects;
    for (int i = 0; i < kTweens; ++i) objects.push_back(&GameObject::create(world, "o"));
    int completed = 0;
    auto spawn = [&] {
        for (GameObject* o : objects)
            tw::moveX(*o, 1.0f, 0.0f).onComplete([&completed] { ++completed; });
    };
    for (int i = 0; i < 3; ++i) {  // warm the pool
        spawn();
        world.frame(kFrame);
    }
    tw::TweenSystem& system = tw::TweenSystem::of(world);
    bench::AllocationScope allocations;
    for (auto _ : state) {
        spawn();
        system.stage(engine::Stage::Tweens);
    }
    reportAllocations(state, allocations);
    state.SetItemsProcessed(state.iterations() * kTweens);
    benchmark::DoNotOptimize(completed);
}
BENCHMARK(BM_TweenChurn1000);

}  // namespace

BENCHMARK_MAIN();
