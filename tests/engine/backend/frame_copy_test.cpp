#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/backend/window/frame_copy.h"

using namespace engine;

namespace {

struct Case {
    uint32_t format;
    bool native;   // converted by our own loops
    bool padding;  // the fourth byte is unused: only the colour counts there
};

// Every width around the four-pixel steps and their scalar tails, a window's width, and pitches
// with slack on either side, unaligned ones included.
const Case kCases[] = {
    {SDL_PIXELFORMAT_RGB888, true, true},     {SDL_PIXELFORMAT_ARGB8888, true, false},
    {SDL_PIXELFORMAT_BGR888, true, true},     {SDL_PIXELFORMAT_ABGR8888, true, false},
    {SDL_PIXELFORMAT_RGB565, false, false},   {SDL_PIXELFORMAT_RGB24, false, false},
    {SDL_PIXELFORMAT_BGRA8888, false, false},
};
const int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 17, 540};
const int kSrcSlack[] = {0, 4, 12};
const int kDstSlack[] = {0, 3, 8};

TEST(FrameCopy, MatchesSdlPixelForPixelInEveryFormatWidthAndPitch) {
    std::mt19937 rng(13);
    for (const Case& c : kCases) {
        const std::string name = SDL_GetPixelFormatName(c.format);
        EXPECT_EQ(convertsNatively(c.format), c.native) << name;
        const int bpp = SDL_BYTESPERPIXEL(c.format);
        for (int w : kWidths) {
            const int h = 3;
            for (int ss : kSrcSlack) {
                const int srcPitch = w * 4 + ss;
                std::vector<uint8_t> src(static_cast<size_t>(srcPitch) * h);
                for (auto& b : src) b = static_cast<uint8_t>(rng());
                // The extremes of alpha, where a blender would differ.
                src[3] = 0;
                if (w > 1) src[7] = 255;
                for (int ds : kDstSlack) {
                    const int dstPitch = w * bpp + ds;
                    const std::string where = name + " width " + std::to_string(w) +
                                              " source pitch " + std::to_string(srcPitch) +
                                              " target pitch " + std::to_string(dstPitch);
                    // Both start alike so that anything written outside the pixels shows.
                    std::vector<uint8_t> ours(static_cast<size_t>(dstPitch) * h + 16, 0xA5),
                        sdl = ours;
                    ASSERT_EQ(SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, src.data(), srcPitch,
                                                c.format, sdl.data(), dstPitch),
                              0)
                        << where << ": " << SDL_GetError();
                    ASSERT_TRUE(
                        convertRgba32(w, h, src.data(), srcPitch, c.format, ours.data(), dstPitch))
                        << where;
                    if (!c.padding) {
                        ASSERT_EQ(ours, sdl) << where;
                        continue;
                    }
                    // SDL leaves or zeroes the padding byte depending on the format; it is no
                    // part of the pixel. Everything else matches to the byte.
                    for (size_t i = 0; i < ours.size(); ++i) {
                        const size_t y = i / dstPitch, x = i % dstPitch;
                        const bool pad = y < static_cast<size_t>(h) &&
                                         x < static_cast<size_t>(w) * 4 && x % 4 == 3;
                        if (!pad) {
                            ASSERT_EQ(ours[i], sdl[i]) << where << " at byte " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(FrameCopy, NothingToCopyIsNoWorkAndAnUnknownFormatIsRefusedLikeSdl) {
    uint8_t src[16] = {}, dst[16] = {};
    EXPECT_TRUE(convertRgba32(0, 4, src, 0, SDL_PIXELFORMAT_RGB888, dst, 0));
    EXPECT_FALSE(convertsNatively(SDL_PIXELFORMAT_UNKNOWN));
    const bool sdl = SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_RGBA32, src, 4,
                                       SDL_PIXELFORMAT_UNKNOWN, dst, 4) == 0;
    EXPECT_EQ(convertRgba32(1, 1, src, 4, SDL_PIXELFORMAT_UNKNOWN, dst, 4), sdl);
}

}  // namespace
