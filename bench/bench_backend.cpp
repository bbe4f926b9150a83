// Frame cost of the software backends (the headless runs and screenshots): 120 turning sprites
// drawn into a 450x800 surface, with and without reading the frame back, and the heap allocations
// of a steady frame; the headless renderer (our own rasterizer) against SDL's software renderer.
// Then our rasterizer's turned, tinted sprites alone at the sizes the game draws them (a ball
// down to sparks), in covered pixels per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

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

/// Sprites of `w` x `h` texels (a disc, transparent outside) drawn turned, one texel a pixel,
/// tinted, bilinear: two triangles each, as a turned quad reaches the rasterizer.
void BM_SoftTurnedSprites(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::string error;
    auto backend = SoftRenderBackend::create(540, 960, &error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return;
    }
    Image image(w, h, Color(0, 0, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            if (dx * dx + dy * dy < 0.25f) image.setPixel(x, y, Color(1, 0.6f, 0.2f, 1));
        }
    TexturePtr texture = Texture::create(std::move(image), "sprite");
    constexpr int kSprites = 200;
    std::vector<Vertex2D> vertices(4 * kSprites);
    std::vector<int> indices;
    for (int i = 0; i < kSprites; ++i) {
        const int b = 4 * i;
        for (int k : {b, b + 1, b + 2, b, b + 2, b + 3}) indices.push_back(k);
    }
    const Color tint(1, 0.9f, 0.7f, 0.9f);
    // Cleared once: a clear in every frame would cost more than the small sprites.
    backend->beginFrame(Color(0, 0, 0, 1));
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            const float a = 0.05f * static_cast<float>(frame) + 0.37f * static_cast<float>(i);
            const float c = std::cos(a), s = std::sin(a);
            const float cx = 40.0f + static_cast<float>((i * 53) % 460),
                        cy = 40.0f + static_cast<float>((i * 97) % 880);
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k) {
                const float lx = (corners[k][0] - 0.5f) * static_cast<float>(w);
                const float ly = (corners[k][1] - 0.5f) * static_cast<float>(h);
                vertices[4 * i + k] = {cx + c * lx - s * ly, cy + s * lx + c * ly, tint,
                                       corners[k][0], corners[k][1]};
            }
        }
        backend->drawTriangles(texture.get(), vertices.data(), static_cast<int>(vertices.size()),
                               indices.data(), static_cast<int>(indices.size()));
        ++frame;
    }
    backend->endFrame();
    // Covered pixels: a sprite covers w h pixels whatever its turn.
    state.SetItemsProcessed(state.iterations() * kSprites * w * h);
}

}  // namespace

BENCHMARK(BM_Software450x800_120Sprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Software450x800_120Sprites_ReadBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftware450x800_120Sprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftware450x800_120Sprites_ReadBack)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SoftTurnedSprites)
    ->Args({8, 8})
    ->Args({16, 24})
    ->Args({32, 48})
    ->Args({64, 96})
    ->Args({96, 96})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
