// Frame cost of the software backends (the headless runs and screenshots): 120 turning sprites
// drawn into a 450x800 surface, with and without reading the frame back, and the heap allocations
// of a steady frame; the headless renderer (our own rasterizer) against SDL's software renderer.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_renderer.h"
#include "support/alloc_counter.h"

namespace {

using namespace engine;

enum class Kind { Soft, Sdl };

struct Scene {
    World world;
    std::unique_ptr<RenderBackend> backend;
    std::vector<SpriteRenderer*> sprites;
    Image frameImage;
    int frame = 0;

    explicit Scene(Kind kind) {
        std::string error;
        if (kind == Kind::Soft)
            backend = SoftRenderBackend::create(450, 800, &error);
        else
            backend = SdlRenderBackend::createSoftware(450, 800, &error);
        if (!backend) return;
        auto& cam = GameObject::create(world, "camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>();
        world.system<RenderSystem>().setBackend(backend.get());
        TexturePtr textures[3];
        for (int i = 0; i < 3; ++i)
            textures[i] = Texture::create(Image(128, 128, Color(1, 0.5f, 0.2f, 0.8f)),
                                          std::string("t").append(std::to_string(i)));
        for (int i = 0; i < 120; ++i) {
            auto& sr = GameObject::create(world, "s").addComponent<SpriteRenderer>();
            sr.sprite = Sprite::whole(textures[i % 3], 128);
            sr.sortingOrder = i % 3;
            sprites.push_back(&sr);
        }
        for (int i = 0; i < 10; ++i) step(false);
    }

    void step(bool read) {
        const float t = static_cast<float>(frame++) * 0.02f;
        for (size_t i = 0; i < sprites.size(); ++i) {
            const float a = t + static_cast<float>(i);
            sprites[i]->transform().setLocalPosition({4 * std::cos(a), 7 * std::sin(a * 0.7f), 0});
            sprites[i]->transform().setLocalEulerAngles({0, 0, a * 20});
        }
        world.frame(1.0 / 60.0);
        if (read) backend->readPixels(frameImage);
    }
};

void run(benchmark::State& state, Kind kind, bool read) {
    Scene scene(kind);
    if (!scene.backend) {
        state.SkipWithError("no software backend");
        return;
    }
    bench::AllocationScope allocations;
    for (auto _ : state) scene.step(read);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations.count()) / static_cast<double>(state.iterations());
}

void BM_Software450x800_120Sprites(benchmark::State& state) {
    run(state, Kind::Soft, false);
}
void BM_Software450x800_120Sprites_ReadBack(benchmark::State& state) {
    run(state, Kind::Soft, true);
}
void BM_SdlSoftware450x800_120Sprites(benchmark::State& state) {
    run(state, Kind::Sdl, false);
}
void BM_SdlSoftware450x800_120Sprites_ReadBack(benchmark::State& state) {
    run(state, Kind::Sdl, true);
}

}  // namespace

BENCHMARK(BM_Software450x800_120Sprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Software450x800_120Sprites_ReadBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftware450x800_120Sprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftware450x800_120Sprites_ReadBack)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
