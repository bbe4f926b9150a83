// Frame cost of the world renderers: 300 sprites in four textures, sorted, batched and handed to a
// backend that keeps nothing, with the heap allocations of a steady frame (the goal is none); the
// cached text lookup a HUD makes every frame; and the start-up cost of one generated ball picture.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/paint.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text.h"
#include "support/alloc_counter.h"
#include "support/counting_backend.h"

namespace {

using namespace engine;
namespace pt = engine::paint;

using bench::CountingBackend;

struct SpriteScene {
    World world;
    CountingBackend backend;
    std::vector<SpriteRenderer*> sprites;
    int frame = 0;

    // The MainCamera tag and the backend are set before the first step, since the warm-up steps at
    // the end of this constructor already run whole frames.
    explicit SpriteScene(int count) {
        auto& cam = GameObject::create(world, "camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>();
        world.system<RenderSystem>().setBackend(&backend);
        TexturePtr textures[4];
        for (int i = 0; i < 4; ++i)
            textures[i] = Texture::create(Image(64, 64, Color::white()),
                                          std::string("t").append(std::to_string(i)));
        for (int i = 0; i < count; ++i) {
            auto& sr = GameObject::create(world, "s").addComponent<SpriteRenderer>();
            // Integer division splits the sprites into four equal runs: with 300, sprites 0 to 74
            // get texture 0, 75 to 149 texture 1, and 299 gets 3. The index stays below 4 because
            // i is below count.
            sr.sprite = Sprite::whole(textures[i * 4 / count], 64);
            // Orders in runs of one texture, as a scene's layers tend to be.
            sr.sortingOrder = i * 4 / count;
            // One sprite in ten, 30 of 300, is sliced instead; it keeps its run's texture and
            // order, so it adds geometry without mixing textures inside a layer.
            if (i % 10 == 0) {
                sr.drawMode = SpriteDrawMode::Sliced;
                sr.sprite = Sprite::sliced(textures[i * 4 / count], 8, 8, 8, 8, 64);
                sr.size = {2, 1};
            }
            sprites.push_back(&sr);
        }
        // Ten frames run before any measurement, so that first-frame work and buffer growth stay
        // out of the steady figures.
        for (int i = 0; i < 10; ++i) step();
    }

    void step() {
        const float t = static_cast<float>(frame++) * 0.02f;
        for (size_t i = 0; i < sprites.size(); ++i) {
            // Each sprite is one radian further along the path than the one before, so positions
            // and angles differ between sprites and change every frame. Time advances by a fixed
            // 0.02, which makes every run draw the same sequence.
            const float a = t + static_cast<float>(i);
            sprites[i]->transform().setLocalPosition({4 * std::cos(a), 7 * std::sin(a * 0.7f), 0});
            sprites[i]->transform().setLocalEulerAngles({0, 0, a * 30});
        }
        world.frame(1.0 / 60.0);
    }
};

void BM_Sprites300_Frame(benchmark::State& state) {
    SpriteScene scene(300);
    // The backend's totals already include the warm-up frames, so they are noted here and
    // subtracted below.
    const int64_t calls0 = scene.backend.calls, tris0 = scene.backend.triangles;
    bench::AllocationScope allocations;
    for (auto _ : state) scene.step();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations.count()) / frames;
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(scene.backend.calls - calls0) / frames;
    state.counters["triangles_per_frame"] =
        static_cast<double>(scene.backend.triangles - tris0) / frames;
}

void BM_TextCacheHit(benchmark::State& state) {
    TextRenderer& text = TextRenderer::instance();
    const TextStyle style{64};
    // This first call fills the cache before the allocation scope opens; the timed calls repeat
    // the same text and style.
    text.render("1234", style);
    bench::AllocationScope allocations;
    for (auto _ : state) benchmark::DoNotOptimize(text.render("1234", style));
    state.counters["allocs_per_lookup"] =
        static_cast<double>(allocations.count()) / static_cast<double>(state.iterations());
}

void BM_GenerateBallPicture(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Image ball(size, size);
        // At size 128 the centre is 64 and the radius 57.6, leaving a margin of 6.4 pixels around
        // the ball.
        const float c = size * 0.5f, r = size * 0.45f;
        pt::fillCircle(
            ball, {c, c}, r,
            pt::Paint::radial({c * 0.8f, c * 0.7f}, r * 1.5f,
                              pt::Gradient(Color::rgb8(255, 160, 70), Color::rgb8(190, 70, 20))));
        // The seam argument scales with the picture, 2.56 at 128 and 5.12 at 256, while grain and
        // shadow keep the same arguments at both sizes.
        pt::basketballSeams(ball, {c, c}, r, size / 50.0f, Color::rgb8(50, 25, 10), 15);
        pt::grain(ball, 3, 0.06f, 5);
        benchmark::DoNotOptimize(pt::withDropShadow(ball, {3, 4}, 3, Color{0, 0, 0, 0.45f}));
    }
}

}  // namespace

BENCHMARK(BM_Sprites300_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextCacheHit)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GenerateBallPicture)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
