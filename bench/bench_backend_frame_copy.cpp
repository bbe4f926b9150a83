// A whole 540x960 frame copied into the window's pixel format, ours against SDL's converter:
// the software window pays this once per presented frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <cstdint>
#include <vector>

#include "engine/backend/window/frame_copy.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;

// A repeatable noise frame: the generator starts at 1 and wraps modulo 2^32, so each case converts
// the same pixels. The OR touches only the stored value, not the generator's state: the first
// state is 0x3C88596C and the first pixel 0xFF88596C.
std::vector<uint32_t> frame() {
    std::vector<uint32_t> f(static_cast<size_t>(kWidth) * kHeight);
    uint32_t x = 1;
    for (auto& p : f) p = (x = x * 1664525u + 1013904223u) | 0xFF000000u;
    return f;
}

void BM_FrameCopy(benchmark::State& state, uint32_t format, bool sdl) {
    const std::vector<uint32_t> src = frame();
    std::vector<uint32_t> dst(src.size());
    for (auto _ : state) {
        // SDL reports success as 0, ours as true. Pitches are in bytes: 540 * 4 = 2160 a row.
        const bool ok = sdl ? SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_RGBA32, src.data(),
                                                kWidth * 4, format, dst.data(), kWidth * 4) == 0
                            : engine::convertRgba32(kWidth, kHeight, src.data(), kWidth * 4, format,
                                                    dst.data(), kWidth * 4);
        // A failed conversion would otherwise be timed as a very fast one.
        if (!ok) {
            state.SkipWithError("the conversion failed");
            break;
        }
        // Nothing reads dst, so these two keep the compiler from dropping the writes.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK_CAPTURE(BM_FrameCopy, xrgb_ours, SDL_PIXELFORMAT_RGB888, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameCopy, xrgb_sdl, SDL_PIXELFORMAT_RGB888, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameCopy, argb_ours, SDL_PIXELFORMAT_ARGB8888, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameCopy, argb_sdl, SDL_PIXELFORMAT_ARGB8888, true)
    ->Unit(benchmark::kMicrosecond);
// On a little-endian machine this is the source's own layout, so no channel has to move.
BENCHMARK_CAPTURE(BM_FrameCopy, abgr_ours, SDL_PIXELFORMAT_ABGR8888, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameCopy, abgr_sdl, SDL_PIXELFORMAT_ABGR8888, true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
