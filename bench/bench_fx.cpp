// Frame cost of CPU particles: 2,000 live particles simulated and drawn through the render system,
// and the heap allocations of a steady frame (the goal is none).

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/fx/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "support/alloc_counter.h"
#include "support/counting_backend.h"

namespace {

using namespace engine;

constexpr double kDt = 1.0 / 60.0;

using bench::CountingBackend;

struct Scene {
    World world;
    CountingBackend backend;
    ParticleSystem* ps = nullptr;
    int frame = 0;

    // Builds the emitter and runs it to a steady state, so a finished Scene is ready to be timed.
    // With draw false no backend is set, which leaves the update-only case; heavy adds noise and
    // stretched particles to the same emitter.
    explicit Scene(bool draw, bool heavy) {
        auto& cam = GameObject::create(world, "camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>();
        if (draw) world.system<RenderSystem>().setBackend(&backend);

        auto& o = GameObject::create(world, "trail");
        // Held inactive while the settings below are made; setActive(true) then switches on an
        // emitter that is fully configured.
        o.setActive(false);
        ps = &o.addComponent<ParticleSystem>();
        // Room for the 2,000 particles expected at once (1,000 a second living 2 s each), with 48
        // to spare. A higher rate or a longer life needs a higher cap too, or the cap decides the
        // load.
        ps->main.maxParticles = 2048;
        ps->main.startLifetime = 2;
        ps->main.startSpeed = FloatRange(1, 3);
        ps->main.startSize = FloatRange(0.2f, 0.5f);
        ps->main.startRotation = FloatRange(0, 360);
        ps->main.angularVelocity = FloatRange(-90, 90);
        ps->main.gravityModifier = 0.3f;
        ps->main.simulationSpace = SimulationSpace::World;
        ps->emission.rateOverTime = 1000;  // 2 s lives: 2,000 out at any time
        ps->shape.type = EmitterShape::Cone;
        ps->shape.angle = 30;
        ps->sizeOverLifetime.enabled = true;
        // Grows from half size to full size at 30% of the life (0.6 s of 2 s), then shrinks to
        // nothing.
        ps->sizeOverLifetime.size = Curve{{0, 0.5f}, {0.3f, 1}, {1, 0}};
        ps->colorOverLifetime.enabled = true;
        // The first list holds the colours over the life, the second the alpha: fading in over the
        // first tenth (0.2 s), then out until the end.
        ps->colorOverLifetime.color = Gradient(
            {{0, Color(1, 0.9f, 0.3f)}, {0.5f, Color(1, 0.3f, 0)}, {1, Color(0.3f, 0.3f, 0.3f)}},
            {{0, 0}, {0.1f, 1}, {1, 0}});
        ps->velocityOverLifetime.enabled = true;
        ps->velocityOverLifetime.drag = 0.5f;
        ps->rendering.sprite = Sprite::whole(Texture::create(Image(16, 16, Color::white()), "dot"));
        ps->rendering.blend = ParticleBlend::Additive;
        if (heavy) {
            ps->noise.enabled = true;
            ps->rendering.mode = ParticleRenderMode::Stretched;
        }
        o.setActive(true);
        // 180 steps of 1/60 s are 3 s, longer than the 2 s life, so the first particles have
        // already died and births balance deaths.
        for (int i = 0; i < 180; ++i) step();  // to a steady state
    }

    void step() {
        // The emitter circles, as an effect riding the ball does.
        const float a = static_cast<float>(frame++) * 0.05f;
        // Moved before the frame runs, so the frame already sees the new place. At 0.05 radians a
        // frame, one round of the circle takes about 126 frames, or 2.1 s.
        ps->transform().setPosition({3 * std::cos(a), 3 * std::sin(a), 0});
        world.frame(kDt);
    }
};

void run(benchmark::State& state, bool draw, bool heavy) {
    Scene scene(draw, heavy);
    // Opened after the scene is built, so setup and the 180 settling steps stay out of the count.
    // One scope spans the whole loop, hence the division by the iterations below.
    bench::AllocationScope allocations;
    for (auto _ : state) scene.step();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations.count()) / frames;
    state.counters["particles"] = scene.ps->particleCount();
    if (draw)
        state.counters["triangles_per_frame"] =
            static_cast<double>(scene.backend.triangles) / frames;
}

void BM_Particles2000_UpdateAndDraw(benchmark::State& state) {
    run(state, true, false);
}
void BM_Particles2000_UpdateOnly(benchmark::State& state) {
    run(state, false, false);
}
void BM_Particles2000_NoiseStretched(benchmark::State& state) {
    run(state, true, true);
}

}  // namespace

#define FX_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
FX_BENCH(BM_Particles2000_UpdateAndDraw);
FX_BENCH(BM_Particles2000_UpdateOnly);
FX_BENCH(BM_Particles2000_NoiseStretched);

BENCHMARK_MAIN();
