// Frame cost of the object tree: 1,000 objects, each with one component that updates.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "support/alloc_counter.h"

namespace {

// Turns its object by 90 degrees a second about z, which is 1.5 degrees in a frame of 1/60 s, so
// each spinner's transform is written again in every frame.
class Spinner : public engine::Component {
  public:
    void update() override {
        engine::Vec3 e = transform().localEulerAngles();
        e.z += 90.0f * static_cast<float>(world().time().deltaTime);
        transform().setLocalEulerAngles(e);
    }
};

// The count is taken in whole hundreds: 1000 gives 10 groups and 1,000 spinners, 250 would give 2
// groups and 200 spinners, and anything below 100 builds nothing. The groups come on top of the
// count and carry no Spinner.
void buildTree(engine::World& world, int count) {
    // Ten parents with a hundred children each, so world placements propagate.
    for (int p = 0; p < count / 100; ++p) {
        auto& parent = engine::GameObject::create(world, "group");
        for (int i = 0; i < 100; ++i) {
            auto& o = engine::GameObject::create(world, "spinner", &parent);
            o.transform().setLocalPosition({static_cast<float>(i), 0, 0});
            o.addComponent<Spinner>();
        }
    }
}

void BM_FrameWithUpdatingObjects(benchmark::State& state) {
    engine::World world;
    buildTree(world, static_cast<int>(state.range(0)));
    for (int i = 0; i < 10; ++i) world.frame(1.0 / 60);  // starts, first allocations
    uint64_t allocations = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        // Made anew for each frame, so that its count covers this one call of frame().
        bench::AllocationScope scope;
        world.frame(1.0 / 60);
        allocations += scope.count();
        ++frames;
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameWithUpdatingObjects)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_WorldPositionOfDeepObject(benchmark::State& state) {
    engine::World world;
    engine::GameObject* o = &engine::GameObject::create(world, "root");
    for (int i = 0; i < 10; ++i) o = &engine::GameObject::create(world, "child", o);
    engine::GameObject& root = o->root();
    float x = 0;
    for (auto _ : state) {
        // The root moves in each iteration so that the read below, ten levels down, follows a
        // changed ancestor and not the same placement again.
        root.transform().setLocalPosition({x += 0.01f, 0, 0});
        benchmark::DoNotOptimize(o->transform().position());
    }
}
BENCHMARK(BM_WorldPositionOfDeepObject);

}  // namespace

BENCHMARK_MAIN();
