/*
 * Pins down what the software render backend draws, pixel by pixel. A typical test draws a frame
 * into a small surface, reads it back and compares it with the source texels, a worked-out colour,
 * SDL's software renderer or the rasterizer driven by hand. The later tests are about shortcuts
 * that must not change the picture: scaled copies kept from one frame to the next, rows drawn
 * eight pixels at a time, and frames drawn over a background that has not changed. Since equal
 * pixels cannot tell whether a scaled copy was used, prescaledBuilds is checked next to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/soft/soft_raster.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "engine/backend/soft/soft_texture_cache.h"
#include "engine/render/paint.h"
#include "soft_test_support.h"

using namespace engine;
using namespace soft_test;

namespace {

TEST(SoftBackend, DrawsAtItsOwnSizeCopyTexelsUnchanged) {
    const Image tex = noise(37, 23);
    auto t = Texture::create(tex, "noise");
    struct Case {
        const char* name;
        float x, y;
        bool mirrored;
        int rx, ry, rw, rh;  // the texture region drawn
    };
    // A sprite drawn at its own size must not be blurred even when it sits between pixels. The
    // offsets fall on both sides of a pixel centre: 3.4 starts at pixel 3, as ceil(2.9) is 3,
    // while 3.6 starts at pixel 4, as ceil(3.1) is 4.
    const Case cases[] = {
        {"whole, on pixel corners", 3, 4, false, 0, 0, 37, 23},
        {"whole, between pixels (left and up of centres)", 3.4f, 4.45f, false, 0, 0, 37, 23},
        {"whole, between pixels (right and down of centres)", 3.6f, 4.7f, false, 0, 0, 37, 23},
        {"mirrored", 10, 2, true, 0, 0, 37, 23},
        {"a region of it", 20.25f, 30, false, 5, 3, 16, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = soft(64, 48);
        const Rgba bg{10, 20, 30, 255};
        b->beginFrame(color8(bg));
        // The region in texels becomes a fraction of the 37 x 23 texture; the last case runs from
        // 5/37 to 21/37 across. Mirroring swaps u0 and u1 in the call below and leaves the
        // rectangle alone.
        const float u0 = static_cast<float>(c.rx) / 37, u1 = static_cast<float>(c.rx + c.rw) / 37;
        const float v0 = static_cast<float>(c.ry) / 23, v1 = static_cast<float>(c.ry + c.rh) / 23;
        quad(*b, t.get(), c.x, c.y, c.x + c.rw, c.y + c.rh, Color::white(), c.mirrored ? u1 : u0,
             v0, c.mirrored ? u0 : u1, v1);
        b->endFrame();
        const Image img = frame(*b);
        // Pixels whose centres the rectangle covers: the first at or after its corner.
        const int ox = static_cast<int>(std::ceil(c.x - 0.5f)),
                  oy = static_cast<int>(std::ceil(c.y - 0.5f));
        int wrong = 0;
        for (int y = 0; y < c.rh; ++y)
            for (int x = 0; x < c.rw; ++x) {
                // A mirrored sprite reads its row from the far end: with a width of 37, screen
                // column 0 shows texel 36.
                const int tx = c.rx + (c.mirrored ? c.rw - 1 - x : x), ty = c.ry + y;
                wrong += at(img, ox + x, oy + y) == at(tex, tx, ty) ? 0 : 1;
            }
        EXPECT_EQ(wrong, 0);
        // The pixels just outside each side keep the background. A sprite that came out one pixel
        // too wide would pass the count above but fail here.
        EXPECT_EQ(at(img, ox - 1, oy + 1), bg) << "left of the sprite";
        EXPECT_EQ(at(img, ox + c.rw, oy + 1), bg) << "right of the sprite";
        EXPECT_EQ(at(img, ox + 1, oy - 1), bg) << "above the sprite";
        EXPECT_EQ(at(img, ox + 1, oy + c.rh), bg) << "below the sprite";
    }
}

TEST(SoftBackend, BlendsLikeStraightAlphaOverAndAddedLight) {
    struct Case {
        const char* name;
        Rgba surface;
        BlendMode mode;
        bool textured;
        Rgba texel, vertex, expected;
    };
    // The expected values are worked out by hand. Alpha mode adds the source, scaled by its alpha,
    // to what the rest lets through: a half red texel over blue gives 255 * 128 / 255 = 128 red
    // and 255 * 127 / 255 = 127 blue. Additive mode adds the scaled source and leaves the
    // surface's alpha alone: 100 + 100 * 128 / 255 is about 150. Texel and vertex alphas multiply,
    // so 128 and 128 make about 64.
    const Case cases[] = {
        {"over an opaque surface",
         {0, 0, 0, 255},
         BlendMode::Alpha,
         true,
         {255, 255, 255, 255},
         {255, 0, 0, 128},
         {128, 0, 0, 255}},
        {"over a transparent surface",
         {0, 0, 0, 0},
         BlendMode::Alpha,
         true,
         {255, 255, 255, 255},
         {255, 255, 255, 128},
         {128, 128, 128, 128}},
        {"a translucent texel",
         {0, 0, 255, 255},
         BlendMode::Alpha,
         true,
         {255, 0, 0, 128},
         {255, 255, 255, 255},
         {128, 0, 127, 255}},
        {"vertex colour tints the texel",
         {0, 0, 0, 255},
         BlendMode::Alpha,
         true,
         {200, 100, 50, 255},
         {128, 255, 0, 255},
         {100, 100, 0, 255}},
        {"vertex alpha times texel alpha",
         {0, 0, 0, 255},
         BlendMode::Alpha,
         true,
         {255, 255, 255, 128},
         {255, 255, 255, 128},
         {64, 64, 64, 255}},
        {"untextured over",
         {0, 0, 0, 255},
         BlendMode::Alpha,
         false,
         {},
         {255, 0, 0, 128},
         {128, 0, 0, 255}},
        {"added light scaled by its alpha",
         {100, 50, 0, 255},
         BlendMode::Additive,
         true,
         {255, 255, 255, 255},
         {100, 100, 100, 128},
         {150, 100, 50, 255}},
        {"added light saturates and keeps alpha",
         {200, 0, 0, 0},
         BlendMode::Additive,
         true,
         {255, 255, 255, 255},
         {255, 255, 0, 255},
         {255, 255, 0, 0}},
        {"added translucent texel",
         {0, 0, 0, 255},
         BlendMode::Additive,
         true,
         {255, 0, 0, 128},
         {255, 255, 255, 255},
         {128, 0, 0, 255}},
        {"untextured added light",
         {100, 50, 0, 255},
         BlendMode::Additive,
         false,
         {},
         {100, 100, 100, 128},
         {150, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tex = solid(color8(c.texel), 4, 4);
        // The untextured cases pass null and leave `texel` unused, which is why it is empty in the
        // table.
        const Texture* t = c.textured ? tex.get() : nullptr;
        auto b = soft(48, 24);
        b->beginFrame(color8(c.surface));
        b->setBlendMode(c.mode);
        quad(*b, t, 2, 2, 18, 18, color8(c.vertex));          // a screen-aligned rectangle
        turnedQuad(*b, t, 34, 10, 14, 20, color8(c.vertex));  // general triangles
        b->endFrame();
        const Image img = frame(*b);
        // Both shapes are read at their centres, far from any edge, so the blending is tested and
        // not the coverage. The tolerance of 1 leaves room for rounding in either path.
        EXPECT_TRUE(near(at(img, 10, 10), c.expected, 1)) << "rectangle: " << str(at(img, 10, 10));
        EXPECT_TRUE(near(at(img, 34, 10), c.expected, 1)) << "triangles: " << str(at(img, 34, 10));
        EXPECT_EQ(at(img, 22, 20), c.surface) << "untouched between them";
    }
}

TEST(SoftBackend, BeginFrameClearsAndGoesBackToAlphaBlending) {
    auto b = soft(8, 8);
    b->beginFrame(Color::black());
    // Leaves additive mode on at the end of the first frame, so that the second one has something
    // to reset.
    b->setBlendMode(BlendMode::Additive);
    b->endFrame();
    b->beginFrame(color8({0, 0, 200, 255}));
    quad(*b, nullptr, 0, 0, 8, 8, color8({255, 0, 0, 128}));
    b->endFrame();
    // Half red over blue 200 keeps 200 * 127 / 255, about 100, of the blue. With additive mode
    // still on, the blue would have stayed at 200.
    EXPECT_TRUE(near(at(frame(*b), 4, 4), {128, 0, 100, 255}, 1)) << str(at(frame(*b), 4, 4));
}

TEST(SoftBackend, SharedEdgesAreDrawnOnce) {
    // Half-white over black everywhere: a pixel drawn twice would be 191, a missed one 0.
    const Color half{1, 1, 1, 0.5f};
    const Rgba once{128, 128, 128, 255}, bg{0, 0, 0, 255};
    auto white = solid(Color::white());
    struct Case {
        const char* name;
        std::vector<Vertex2D> v;
        std::vector<int> idx;
        double area;
    };
    auto square = [&](float x0, float y0, float x1, float y1, bool uvAcross) {
        // UVs that run across the axes (u down, v right) rule out the rectangle shortcut.
        const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        // With uvAcross the two lists are swapped when the vertices are built, so u follows the
        // screen's y. The square's outline stays the same, but it has to be drawn as two general
        // triangles.
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        std::vector<Vertex2D> v;
        for (int i = 0; i < 4; ++i)
            v.push_back({xs[i], ys[i], half, uvAcross ? vs[i] : us[i], uvAcross ? us[i] : vs[i]});
        return v;
    };
    auto fan = [&](float cx, float cy, float r, int n) {
        std::vector<Vertex2D> v{{cx, cy, half, 0.5f, 0.5f}};
        std::vector<int> idx;
        for (int i = 0; i < n; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
            v.push_back({cx + r * std::cos(a), cy + r * std::sin(a), half, 0.5f, 0.5f});
            // Vertex 0 is the centre and the rim starts at 1. The remainder closes the ring: with
            // seven slices, the last one uses 0, 7 and 1.
            idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
        }
        return std::pair{v, idx};
    };
    // Half the diagonal of a square with sides of 12, about 8.49. The diamond's area is therefore
    // 2 * h * h = 144.
    const float h = 12 / std::sqrt(2.0f);
    std::vector<Vertex2D> diamond{{16.5f, 16.5f - h, half, 0, 0},
                                  {16.5f + h, 16.5f, half, 1, 0},
                                  {16.5f, 16.5f + h, half, 1, 1},
                                  {16.5f - h, 16.5f, half, 0, 1}};
    auto [fanV, fanIdx] = fan(16.5f, 16.5f, 12, 7);
    // Each area is worked out from geometry, so it does not depend on the rasterizer. The fan's is
    // seven triangles of r * r * sin(2 * pi / 7) / 2, about 394 pixels. The positions ending in .5
    // are chosen to put shared edges right on pixel centres, where a careless rule draws a pixel
    // twice or not at all.
    const Case cases[] = {
        {"rectangle", square(4, 4, 28, 28, false), {0, 1, 2, 0, 2, 3}, 24.0 * 24},
        {"square as triangles, diagonal through pixel centres",
         square(3.5f, 3.5f, 27.5f, 27.5f, true),
         {0, 1, 2, 0, 2, 3},
         24.0 * 24},
        {"the other diagonal, other winding",
         square(3.5f, 3.5f, 27.5f, 27.5f, true),
         {0, 3, 1, 1, 3, 2},
         24.0 * 24},
        {"upright diamond: the shared edge runs along pixel centres",
         diamond,
         {0, 1, 2, 0, 2, 3},
         2.0 * h * h},
        {"a fan of seven", fanV, fanIdx, 0.5 * 7 * 144 * std::sin(2 * kPi / 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Texture* t :
             {static_cast<const Texture*>(white.get()), static_cast<const Texture*>(nullptr)}) {
            SCOPED_TRACE(t ? "textured" : "untextured");
            auto b = soft(33, 33);
            b->beginFrame(Color::black());
            b->drawTriangles(t, c.v.data(), static_cast<int>(c.v.size()), c.idx.data(),
                             static_cast<int>(c.idx.size()));
            b->endFrame();
            const Image img = frame(*b);
            int covered = 0, other = 0;
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x) {
                    const Rgba p = at(img, x, y);
                    covered += p == once ? 1 : 0;
                    other += p == once || p == bg ? 0 : 1;
                }
            // A pixel both triangles claimed would be 191, neither of the two allowed colours, and
            // would be counted here.
            EXPECT_EQ(other, 0) << "every pixel drawn once or not at all";
            // Centres inside the shape: its area, give or take pixels along its outline.
            EXPECT_NEAR(covered, c.area, 24) << "no holes along the shared edges";
        }
    }
}

TEST(SoftBackend, TexturedTrianglesCoverTheSamePixelsAsPlainOnes) {
    // Sampling walks each row on its own (taps near the texture's border are kept inside it);
    // however it splits a row, the pixels drawn are those of the triangle.
    auto tex = Texture::create(noise(16, 16, 9), "noise");
    uint32_t seed = 12345;
    // A small random generator of its own, so the same triangles come up on each run and a failing
    // number can be tried again. The multiplication wraps around at 32 bits by design; the upper
    // 24 bits divided by 2^24 give a fraction from 0 up to but not including 1.
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
    };
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        // UVs inside the texture, or reaching beyond it by up to half its size.
        const float reach = k % 2 ? 0.5f : 0.0f;
        // Corners may lie up to 8 pixels outside the 64 x 64 surface on any side, so clipping to
        // its edges is covered too.
        Vertex2D v[3];
        for (Vertex2D& p : v)
            p = {next(-8, 72), next(-8, 72), Color::white(), next(-reach, 1 + reach),
                 next(-reach, 1 + reach)};
        // Turned off for every third triangle, while the UV reach changes with every second one.
        // Any six triangles in a row therefore try both filters with and without UVs beyond the
        // texture.
        tex->linearFilter = k % 3 != 0;
        // Records which pixels were touched, whatever their colour. The frame starts out fully
        // transparent, so a non-zero alpha means that something was drawn there; this needs an
        // opaque texture and opaque vertices.
        auto mask = [&](const Texture* t) {
            auto b = soft(64, 64);
            b->beginFrame(Color::clear());
            b->drawTriangles(t, v, 3, nullptr, 0);
            b->endFrame();
            const Image img = frame(*b);
            std::vector<bool> m;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) m.push_back(at(img, x, y).a != 0);
            return m;
        };
        EXPECT_EQ(mask(tex.get()), mask(nullptr));
    }
}

TEST(SoftBackend, ClipsToWholePixelsOfTheClipRectangle) {
    auto red = solid({1, 0, 0, 1});
    const Rgba bg{0, 0, 0, 255}, r{255, 0, 0, 255};
    struct Case {
        const char* name;
        bool turned;
    };
    for (const Case& c : {Case{"rectangle", false}, Case{"triangles", true}}) {
        SCOPED_TRACE(c.name);
        auto b = soft(20, 12);
        b->beginFrame(color8(bg));
        // The rectangle spans 3.5 to 13.5 and 2.2 to 7.2, and each pixel it touches counts. That
        // is wider than the rule for drawn shapes, which goes by pixel centres and would leave out
        // column 13 and row 7.
        const Rect clip{3.5f, 2.2f, 10, 5};  // pixels 3..13 x 2..7
        b->setClip(&clip);
        if (c.turned)
            turnedQuad(*b, red.get(), 10, 6, 40, 30, Color::white());
        else
            quad(*b, red.get(), -5, -5, 30, 30, Color::white());
        // A clip with no width hides everything that follows. It must not be mistaken for having
        // no clip at all, which is what setClip(nullptr) means.
        const Rect empty{5, 5, 0, 4};
        b->setClip(&empty);
        quad(*b, nullptr, 0, 0, 20, 12, {0, 1, 0, 1});  // shows nowhere
        b->endFrame();
        const Image img = frame(*b);
        int wrong = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 3 && x < 14 && y >= 2 && y < 8;
                wrong += at(img, x, y) == (inside ? r : bg) ? 0 : 1;
            }
        EXPECT_EQ(wrong, 0);

        // No clip after setClip(nullptr), nor in the next frame.
        b->setClip(nullptr);
        quad(*b, nullptr, 0, 0, 2, 2, {0, 1, 0, 1});
        EXPECT_EQ(at(frame(*b), 0, 0), (Rgba{0, 255, 0, 255}));
        b->setClip(&clip);
        // Starting a frame drops the clip set one line above. The blue square at (18, 10) lies
        // entirely outside that clip, so it would stay hidden if the clip were still in force.
        b->beginFrame(color8(bg));
        quad(*b, nullptr, 18, 10, 20, 12, {0, 0, 1, 1});
        EXPECT_EQ(at(frame(*b), 19, 11), (Rgba{0, 0, 255, 255}));
    }
}

TEST(SoftBackend, TurnedSpritesHaveSmoothEdges) {
    // A white square inside a transparent margin, drawn twice its size and turned.
    Image img(32, 32, Color::clear());
    // The white part is 28 texels wide, so drawn at twice its size it covers 56 x 56 pixels. The
    // two transparent texels around it let bilinear sampling fade the edge inside the texture,
    // away from the quad's own hard outline.
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x) img.setPixel(x, y, Color::white());
    auto tex = Texture::create(std::move(img), "square");
    auto count = [&](bool linear) {
        tex->linearFilter = linear;
        auto b = soft(96, 96);
        b->beginFrame(Color::black());
        turnedQuad(*b, tex.get(), 48, 48, 64, 30, Color::white());
        b->endFrame();
        const Image out = frame(*b);
        int between = 0, lit = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                const int v = at(out, x, y).r;
                // Counts greys clearly between black and white. Nearest sampling picks either a
                // white or a transparent texel, so it can produce none of these.
                between += v > 25 && v < 230 ? 1 : 0;
                lit += v > 0 ? 1 : 0;
            }
        return std::pair{between, lit};
    };
    const auto [smooth, litSmooth] = count(true);
    const auto [hard, litHard] = count(false);
    // The square's outline is about 4 x 56 pixels long; bilinear taps ramp across it.
    EXPECT_GT(smooth, 150) << "intermediate values along the edges";
    EXPECT_EQ(hard, 0) << "nearest texels give hard edges only";
    // Both filters must light about as many pixels as the square's area, 56 * 56 = 3136. Smoothing
    // the edge may not make the sprite grow or shrink noticeably.
    EXPECT_NEAR(litSmooth, 56 * 56, 400);
    EXPECT_NEAR(litHard, 56 * 56, 400);
}

TEST(SoftBackend, QuarterTurnedSpritesShowEveryTexelOnce) {
    // Turned a quarter at a time on whole pixels, every pixel centre falls on a texel centre:
    // bilinear and nearest sampling both give that texel, however the rows are split into
    // runs sampled several pixels at a time and ends clamped to the texture.
    constexpr int W = 37, H = 23;
    // The two sides differ and neither is a multiple of four, so swapping width and height shows
    // up at once and each row ends in an incomplete block.
    const Image tex = noise(W, H, 7);
    auto t = Texture::create(tex, "noise");
    const int ox = 5, oy = 6;
    for (int turn = 1; turn <= 3; ++turn) {
        for (bool linear : {true, false}) {
            SCOPED_TRACE(std::to_string(turn * 90) +
                         (linear ? " degrees, bilinear" : " degrees, nearest"));
            t->linearFilter = linear;
            // Texture point (s, t) on screen, and the texel under the pixel at (x, y) from the
            // sprite's top-left.
            auto screen = [&](float s, float tt) -> std::pair<float, float> {
                // A quarter turn clockwise on a screen whose y grows downwards: the texture's
                // top-left corner lands at (23, 0), the sprite's top right, and its top-right
                // corner at (23, 37).
                if (turn == 1) return {H - tt, s};
                if (turn == 2) return {W - s, H - tt};
                return {tt, W - s};
            };
            auto texel = [&](int x, int y) -> std::pair<int, int> {
                // The same turn run backwards, from pixel to texel. Pixel (22, 0), the sprite's
                // top right, gives (0, 23 - 1 - 22) = (0, 0), the texture's top left. A change to
                // one of these two functions needs the matching change in the other.
                if (turn == 1) return {y, H - 1 - x};
                if (turn == 2) return {W - 1 - x, H - 1 - y};
                return {W - 1 - y, x};
            };
            const int sw = turn == 2 ? W : H, sh = turn == 2 ? H : W;  // on screen
            auto b = soft(64, 64);
            const Rgba bg{10, 20, 30, 255};
            b->beginFrame(color8(bg));
            Vertex2D v[4];
            const float corners[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
            for (int k = 0; k < 4; ++k) {
                const auto [x, y] = screen(corners[k][0], corners[k][1]);
                // The position is turned but the UVs stay those of the unturned corner; it is this
                // pairing that rotates the picture.
                v[k] = {ox + x, oy + y, Color::white(), corners[k][0] / W, corners[k][1] / H};
            }
            const int idx[6] = {0, 1, 2, 0, 2, 3};
            b->drawTriangles(t.get(), v, 4, idx, 6);
            b->endFrame();
            const Image img = frame(*b);
            int wrong = 0;
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    const auto [tx, ty] = texel(x, y);
                    wrong += at(img, ox + x, oy + y) == at(tex, tx, ty) ? 0 : 1;
                }
            EXPECT_EQ(wrong, 0);
            // One pixel beyond the left, right and bottom sides, in that order. Corners on whole
            // pixels must not spill into the next column or row.
            EXPECT_EQ(at(img, ox - 1, oy), bg);
            EXPECT_EQ(at(img, ox + sw, oy + sh - 1), bg);
            EXPECT_EQ(at(img, ox, oy + sh), bg);
        }
    }
}

TEST(SoftBackend, ShrunkTexturesAreAveragedFromHalvedCopies) {
    // One-texel checks: any draw that skips texels shows stripes or noise instead of grey.
    Image checks(256, 256, Color::black());
    paint::checker(checks, 1, Color::white());
    auto tex = Texture::create(std::move(checks), "checks");
    struct Case {
        const char* name;
        float degrees;
    };
    for (const Case& c : {Case{"upright", 0}, Case{"turned", 10}, Case{"turned a lot", 55}}) {
        SCOPED_TRACE(c.name);
        auto b = soft(48, 48);
        // The red clear colour shares no shade with the checks or their average, so a hole in the
        // quad cannot pass as grey.
        b->beginFrame({1, 0, 0, 1});
        // 256 texels go into 32 pixels, eight for each pixel in both directions. A bilinear sample
        // reads four neighbouring texels, far too few to average such a block, so the smaller
        // copies have to be used.
        turnedQuad(*b, tex.get(), 24, 24, 32, c.degrees, Color::white());
        b->endFrame();
        const Image img = frame(*b);
        int off = 0;
        // Looks at the 10 x 10 pixels in the middle, which stay inside the quad at each of the
        // three angles. Black and white in equal parts average to 127.5, hence 128 with a little
        // room for rounding.
        for (int y = 19; y < 29; ++y)
            for (int x = 19; x < 29; ++x)
                off += near(at(img, x, y), {128, 128, 128, 255}, 4) ? 0 : 1;
        EXPECT_EQ(off, 0) << "grey: " << str(at(img, 24, 24));
    }
}

TEST(SoftBackend, EachQuadOfABatchPicksItsOwnCopy) {
    Image checks(64, 64, Color::black());
    paint::checker(checks, 1, Color::white());
    auto tex = Texture::create(checks, "checks");
    const Color w = Color::white();
    // A full-size copy and an eight-times smaller one in one call, in either order.
    const Vertex2D big[4] = {
        {0, 0, w, 0, 0}, {64, 0, w, 1, 0}, {64, 64, w, 1, 1}, {0, 64, w, 0, 1}};
    // The same 64 texels squeezed into 8 pixels, starting at x = 70 so that the two quads do not
    // touch.
    const Vertex2D small[4] = {
        {70, 10, w, 0, 0}, {78, 10, w, 1, 0}, {78, 18, w, 1, 1}, {70, 18, w, 0, 1}};
    for (bool smallFirst : {false, true}) {
        SCOPED_TRACE(smallFirst ? "small first" : "big first");
        std::vector<Vertex2D> v;
        // Trying both orders catches a backend that picks one copy for the whole call from its
        // first quad: that would either blur the big quad or leave stripes in the small one.
        for (const Vertex2D* q : {smallFirst ? small : big, smallFirst ? big : small})
            v.insert(v.end(), q, q + 4);
        // The second quad uses vertices 4 to 7, so both travel in a single call.
        const int idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        auto b = soft(80, 64);
        b->beginFrame({1, 0, 0, 1});
        b->drawTriangles(tex.get(), v.data(), 8, idx, 12);
        b->endFrame();
        const Image img = frame(*b);
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) wrong += at(img, x, y) == at(checks, x, y) ? 0 : 1;
        EXPECT_EQ(wrong, 0) << "the full-size quad keeps its texels";
        // The outermost ring of the 8 x 8 quad is left out, and its inner 6 x 6 pixels are
        // compared.
        for (int y = 11; y < 17; ++y)
            for (int x = 71; x < 77; ++x)
                EXPECT_TRUE(near(at(img, x, y), {128, 128, 128, 255}, 4))
                    << x << "," << y << str(at(img, x, y));
    }
}

TEST(SoftBackend, VertexColoursBlendAcrossTriangles) {
    auto b = soft(40, 8);
    b->beginFrame(Color::black());
    const Color k = Color::black(), w = Color::white();
    const Vertex2D v[4] = {{0, 0, k, 0, 0}, {40, 0, w, 1, 0}, {40, 8, w, 1, 1}, {0, 8, k, 0, 1}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    b->drawTriangles(nullptr, v, 4, idx, 6);
    auto tex = solid({1, 0, 0, 1});
    b->endFrame();
    Image img = frame(*b);
    for (int y : {1, 4, 6})
        for (int x = 0; x < 40; ++x) {
            // Colour is taken at the pixel's centre: column 0 gives 0.5 / 40 * 255, about 3, and
            // column 39 gives about 252, so neither end reaches pure black or white. Rows from
            // both triangles are checked, since a seam along the diagonal would show as a jump.
            const int expected = static_cast<int>(std::lround((x + 0.5) / 40 * 255));
            ASSERT_NEAR(at(img, x, y).r, expected, 2) << x << "," << y;
        }
    // Textured: the texel times the interpolated colour.
    b->beginFrame(Color::black());
    b->drawTriangles(tex.get(), v, 4, idx, 6);
    b->endFrame();
    img = frame(*b);
    EXPECT_NEAR(at(img, 20, 4).r, std::lround(20.5 / 40 * 255), 2);
    // The vertices carry green too, but the red texel has none. Zero here shows that the two
    // colours are multiplied and that the vertex colour does not simply replace the texel.
    EXPECT_EQ(at(img, 20, 4).g, 0);
}

TEST(SoftBackend, AgreesWithSdlSoftwareRendererOnUnscaledDraws) {
    const Image n = noise(24, 16, 3);
    Image translucent = noise(20, 20, 5);
    // Writes the alpha bytes, which are the fourth of each pixel. The cast keeps the low eight
    // bits, so the values jump about: index 3 gives 21, and index 39 gives 273 - 256 = 17.
    for (size_t i = 3; i < translucent.byteSize(); i += 4)
        translucent.data()[i] = static_cast<uint8_t>(i * 7);
    auto opaque = Texture::create(n, "noise");
    auto glass = Texture::create(translucent, "glass");
    auto white = solid(Color::white());
    // Takes the base class, so both renderers get exactly the same calls in the same order. The
    // overlapping quads matter: a later one blends with the result of an earlier one, and small
    // differences could add up.
    auto draw = [&](RenderBackend& b) {
        b.beginFrame(Color::rgb8(30, 60, 90));
        quad(b, opaque.get(), 4, 4, 28, 20, Color::white());
        quad(b, glass.get(), 20, 10, 40, 30, Color::white());
        quad(b, glass.get(), 44, 10, 64, 30, {1, 0.8f, 0.4f, 0.7f});
        quad(b, white.get(), 10, 30, 50, 50, {1, 1, 1, 0.5f});
        quad(b, nullptr, 30, 40, 60, 60, {0, 1, 0, 0.6f});
        b.setBlendMode(BlendMode::Additive);
        quad(b, white.get(), 0, 50, 40, 64, {0.6f, 0.2f, 0.1f, 0.5f});
        b.setBlendMode(BlendMode::Alpha);
        const Rect clip{8, 0, 20, 64};
        b.setClip(&clip);
        quad(b, opaque.get(), 0, 24, 24, 40, Color::white());
        b.setClip(nullptr);
        b.endFrame();
    };
    std::string error;
    auto sdl = SdlRenderBackend::createSoftware(64, 64, &error);
    ASSERT_TRUE(sdl) << error;
    auto ours = soft(64, 64);
    draw(*sdl);
    draw(*ours);
    // SDL truncates where we round: translucent texels under a tint come out up to 3 lower there.
    const Image a = frame(*sdl), b = frame(*ours);
    int off = 0, worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgba p = at(a, x, y), q = at(b, x, y);
            // The largest difference in any of the four channels. The worst one of the whole frame
            // is kept for the failure message, which then tells a rounding change from a real
            // fault in the drawing.
            const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                    std::abs(p.a - q.a)});
            worst = std::max(worst, d);
            off += d > 3 ? 1 : 0;
        }
    EXPECT_EQ(off, 0) << "largest difference " << worst;
}

TEST(SoftBackend, KeepsTextureCopiesPerVersionAndDropsThemWithTheirTexture) {
    auto b = soft(16, 16);
    auto tex = solid({1, 0, 0, 1}, 4, 4);
    b->beginFrame(Color::black());
    quad(*b, tex.get(), 0, 0, 16, 16, Color::white());
    turnedQuad(*b, tex.get(), 8, 8, 4, 30, Color::white());
    quad(*b, tex.get(), 0, 0, 1, 1, Color::white());  // shrunk: a halved copy, same entry
    b->endFrame();
    // Two counters with different meanings: textureCopies goes up whenever a texture's pixels are
    // taken over anew, while cachedTextureCount says how many textures are held at the moment.
    // Three draws of one texture, two of them on other paths, still make 1 and 1.
    EXPECT_EQ(b->textureCopies(), 1u);
    EXPECT_EQ(b->cachedTextureCount(), 1u);

    // Changes the pixels of a texture that the backend already holds. The next draw has to notice
    // this, or it would go on showing red.
    tex->update(Image(4, 4, {0, 0, 1, 1}));
    b->beginFrame(Color::black());
    quad(*b, tex.get(), 0, 0, 16, 16, Color::white());
    b->endFrame();
    EXPECT_EQ(b->textureCopies(), 2u);
    EXPECT_EQ(at(frame(*b), 8, 8), (Rgba{0, 0, 255, 255})) << "the new pixels are drawn";

    // Four by four becomes two by eight. The number of pixels stays at 16, so memory kept from the
    // old shape would be just large enough to hide a mistake.
    tex->update(Image(2, 8, {0, 1, 0, 1}));  // another size
    b->beginFrame(Color::black());
    quad(*b, tex.get(), 0, 0, 16, 16, Color::white());
    b->endFrame();
    EXPECT_EQ(at(frame(*b), 3, 12), (Rgba{0, 255, 0, 255}));

    tex.reset();
    // Checked right after the reset, with no frame in between. The backend must not keep a texture
    // alive that the game has let go.
    EXPECT_EQ(b->cachedTextureCount(), 0u) << "a texture that went away frees its copy";

    // Also when the last reference goes on another thread.
    auto other = solid(Color::white());
    b->beginFrame(Color::black());
    quad(*b, other.get(), 0, 0, 4, 4, Color::white());
    b->endFrame();
    EXPECT_EQ(b->cachedTextureCount(), 1u);
    // Moving the pointer into the thread makes the last reference end there, and `mutable` is what
    // allows the lambda to reset it. The join makes sure this has happened before the next frame
    // begins.
    std::thread([t = std::move(other)]() mutable { t.reset(); }).join();
    b->beginFrame(Color::black());
    EXPECT_EQ(b->cachedTextureCount(), 0u);

    // Empty textures and empty calls are skipped.
    auto empty = Texture::create(Image(), "empty");
    // An image without pixels can be drawn without harm, and it must not take up a place in the
    // cache either.
    quad(*b, empty.get(), 0, 0, 16, 16, Color::white());
    b->drawTriangles(nullptr, nullptr, 0, nullptr, 0);
    b->endFrame();
    EXPECT_EQ(b->cachedTextureCount(), 0u);
    EXPECT_EQ(at(frame(*b), 8, 8), (Rgba{0, 0, 0, 255}));
}

TEST(SoftBackend, SkipsWhatCannotBeDrawnAndDrawsTheRest) {
    auto b = soft(16, 16);
    b->beginFrame(Color::black());
    const Color g{0, 1, 0, 1};
    const float nan = std::nanf("");
    // Twelve vertices for four triangles, of which just the last can be drawn. Placing it after
    // the broken ones shows that a triangle which is skipped does not end the whole call.
    const Vertex2D v[] = {
        {nan, 0, g, 0, 0},    {16, 0, g, 1, 0},    {16, 16, g, 1, 1},    // not a number
        {-1e30f, 0, g, 0, 0}, {1e30f, 0, g, 1, 0}, {0, 1e30f, g, 1, 1},  // far beyond any surface
        {0, 0, g, 0, 0},      {8, 8, g, 0, 0},     {16, 16, g, 0, 0},    // no area
        {0, 0, g, 0, 0},      {4, 0, g, 0, 0},     {0, 4, g, 0, 0},      // a real one
    };
    // After the four triangles come one with the indices 99 and -3, outside the twelve vertices,
    // and then two indices that lack a third. Neither may be read as a triangle.
    const int idx[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 99, -3, 9, 10};  // then bad indices
    b->drawTriangles(nullptr, v, 12, idx, 17);
    b->drawTriangles(nullptr, v, 12, nullptr, 0);  // the same, without indices
    auto tex = solid(Color::white());
    // The positions are fine here and only the texture coordinates are broken, in the first vertex
    // of one triangle and in the last of the other. Any pixel drawn would be counted below.
    const Vertex2D badUv[6] = {{0, 0, g, nan, 0}, {16, 0, g, 1, 0},  {16, 16, g, 1, 1},
                               {0, 0, g, 0, 0},   {16, 16, g, 1, 1}, {0, 16, g, 0, nan}};
    b->drawTriangles(tex.get(), badUv, 6, nullptr, 0);   // UVs that are not numbers
    quad(*b, tex.get(), 0, 0, 16, 16, g, nan, 0, 1, 1);  // shared corners: a rectangle
    b->endFrame();
    const Image img = frame(*b);
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) lit += at(img, x, y).g > 0 ? 1 : 0;
    // The triangle's long edge is where x + y = 4. Centres strictly inside it are three in the
    // first row, two in the next and one in the third. Those exactly on the edge, such as (3.5,
    // 0.5), are not drawn.
    EXPECT_EQ(lit, 6) << "only the real triangle: the centres left of its long edge";
    EXPECT_EQ(at(img, 0, 0), (Rgba{0, 255, 0, 255}));

    // A rectangle reaching far beyond the surface is clipped to it, its UVs kept.
    auto halves = Texture::create(Image(2, 1, Color::white()), "halves");
    // Nearest sampling keeps the border between the two texels sharp; a bilinear one stretched
    // this far would be a slow ramp with no clear halves.
    halves->linearFilter = false;
    auto img2 = halves->image();
    img2.setPixel(1, 0, {1, 0, 0, 1});
    halves->update(img2);
    b->beginFrame(Color::black());
    // The rectangle runs from -3e7 to 3e7 + 16, so its middle is at x = 8 and the two texels meet
    // there. If it were clipped without moving its UVs along, the border would end up somewhere
    // else.
    quad(*b, halves.get(), -3e7f, -3e7f, 3e7f + 16, 3e7f, Color::white());
    b->endFrame();
    const Image big = frame(*b);
    EXPECT_EQ(at(big, 7, 5), (Rgba{255, 255, 255, 255})) << "left half";
    EXPECT_EQ(at(big, 8, 5), (Rgba{255, 0, 0, 255})) << "right half";
}

TEST(SoftBackend, BadSizesAreClearErrors) {
    std::string error;
    EXPECT_EQ(SoftRenderBackend::create(0, 100, &error), nullptr);
    // The message must name the size that was asked for, since that is what helps whoever passed
    // it.
    EXPECT_NE(error.find("0x100"), std::string::npos) << error;
    EXPECT_EQ(SoftRenderBackend::create(100, -2, &error), nullptr);
    EXPECT_NE(error.find("100x-2"), std::string::npos) << error;
    auto b = soft(30, 20);
    EXPECT_EQ(b->outputSize(), (Vec2{30, 20}));
    b->beginFrame(Color::rgb8(1, 2, 3, 4));
    b->endFrame();
    const Image img = frame(*b);
    EXPECT_EQ(img.width(), 30);
    EXPECT_EQ(img.height(), 20);
    // Reads the very last pixel, which shows that the clear reaches the far corner. The alpha of 4
    // leaves the colours as given and does not scale them down.
    EXPECT_EQ(at(img, 29, 19), (Rgba{1, 2, 3, 4}));
}

}  // namespace

namespace {

/// What the rasterizer draws for `texture` over [x0, x1) x [y0, y1), straight from its texels.
std::vector<uint32_t> directDraw(const Texture& texture, int w, int h, float x0, float y0, float x1,
                                 float y1, uint32_t clear, SoftColor tint = {},
                                 BlendMode blend = BlendMode::Alpha) {
    // A cache of its own, apart from the backend's, so the result cannot come from a copy kept
    // over frames. The level belongs to the cache and is used until the end of the function, so
    // the cache has to stay alive that long.
    SoftTextureCache cache;
    SoftTextureCache::Entry* e = cache.find(texture);
    const SoftTextureLevel& level = cache.level(*e, 0, 0);
    // The cast comes before the multiplication, so the pixel count is worked out in size_t and not
    // in int.
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, clear);
    SoftRasterizer r;
    r.setTarget(px.data(), w, h);
    r.setClip({0, 0, w, h});
    r.setBlendMode(blend);
    // The rasterizer takes texture positions in texels, from 0 to the level's width and height,
    // and not as fractions from 0 to 1 like the vertices given to the backend.
    SoftRect rect{
        x0,  y0, x1, y1, 0, 0, static_cast<float>(level.width), static_cast<float>(level.height),
        tint};
    r.drawRect(rect, &level, true);
    return px;
}

// Packs each pixel's four bytes into one word, so that whole frames can be compared with ==. The
// words depend on the machine's byte order: on a little-endian one, red is in the lowest byte and
// alpha in the highest. The check inside is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::vector<uint32_t> frameOf(SoftRenderBackend& b) {
    Image img;
    EXPECT_TRUE(b.readPixels(img));
    std::vector<uint32_t> px(static_cast<size_t>(img.width()) * img.height());
    std::memcpy(px.data(), img.data(), px.size() * 4);
    return px;
}

}  // namespace

TEST(SoftBackend, LargeScaledBackgroundsAreResampledOnceAndLookTheSame) {
    constexpr int W = 54, H = 96;
    auto b = soft(W, H);
    TexturePtr bg = Texture::create(noise(27, 48, 7), "bg");
    const Rgba red{255, 0, 0, 255};
    // The same red as above written as a packed pixel: 255 in the lowest byte for red and 255 in
    // the highest for alpha. The two have to be changed together.
    const uint32_t clear = 0xff0000ffu;
    auto frame = [&](float x0, float y0, float x1, float y1) {
        b->beginFrame(color8(red));
        quad(*b, bg.get(), x0, y0, x1, y1, Color::white());
        b->endFrame();
        return frameOf(*b);
    };
    // Fractional edges, and the covered part alone (the rest keeps the clear colour). The first
    // frame draws directly; once it stays put it is resampled, then copied.
    const auto expected = directDraw(*bg, W, H, -0.3f, 0.2f, 54.4f, 96.6f, clear);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(frame(-0.3f, 0.2f, 54.4f, 96.6f), expected) << "frame " << f;
    // The count matters as much as the pixels. 0 would mean that the copy was never made and the
    // frames above proved nothing about it; 3 would mean that it was made afresh for each frame.
    EXPECT_EQ(b->prescaledBuilds(), 1u) << "an unmoved background is resampled once";

    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(frame(10.5f, 30, 54, 96), directDraw(*bg, W, H, 10.5f, 30, 54, 96, clear))
            << "moved " << f;
    // Another rectangle makes the first copy useless, so one more is built once the background has
    // come to rest in its new place.
    EXPECT_EQ(b->prescaledBuilds(), 2u);
    // Moving every frame: drawn directly each time, never resampled.
    for (int f = 0; f < 4; ++f) {
        // Shifts the left edge by a whole pixel each frame, which also changes the scale because
        // the right edge stays where it is. A copy built here would be out of date by the next
        // frame.
        const float x = 3.0f + static_cast<float>(f);
        EXPECT_EQ(frame(x, 0, 54, 96), directDraw(*bg, W, H, x, 0, 54, 96, clear))
            << "moving " << f;
    }
    EXPECT_EQ(b->prescaledBuilds(), 2u);

    // New pixels in the same texture, with a rectangle that was used before. A copy looked up by
    // texture and place alone would bring the old picture back.
    bg->update(noise(27, 48, 8));
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(frame(10.5f, 30, 54, 96), directDraw(*bg, W, H, 10.5f, 30, 54, 96, clear))
            << "new pixels " << f;
    EXPECT_EQ(b->prescaledBuilds(), 3u);

    // A frame without any draw is still cleared.
    b->beginFrame(color8(red));
    b->endFrame();
    // Nothing is drawn, so a backend that leaves the clearing to the first draw would still show
    // the background of the frame before.
    EXPECT_EQ(frameOf(*b), std::vector<uint32_t>(W * H, clear));
}

TEST(SoftBackend, SmallScaledSpritesThatStayPutAreKeptTooAndLookTheSame) {
    constexpr int W = 300, H = 300;
    auto b = soft(W, H);
    TexturePtr icon = Texture::create(noise(30, 30, 5), "icon");
    const Rgba under{30, 60, 90, 255};
    // The colour of `under` as a packed pixel, with red in the lowest byte. `faded` is likewise
    // the twin of the 170 / 255 alpha used in the lambda below.
    const uint32_t clear = 30u | 60u << 8 | 90u << 16 | 255u << 24;
    const SoftColor faded{255, 255, 255, 170};
    auto frame = [&](float x0, float y0, float x1, float y1) {
        b->beginFrame(color8(under));
        quad(*b, icon.get(), x0, y0, x1, y1, Color(1, 1, 1, 170.0f / 255.0f));
        b->endFrame();
        return frameOf(*b);
    };
    // A button-sized sprite, far below the share of the screen a background takes.
    const auto expected = directDraw(*icon, W, H, 20.5f, 30.25f, 70.2f, 80.6f, clear, faded);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(frame(20.5f, 30.25f, 70.2f, 80.6f), expected) << "frame " << f;
    // The sprite covers about 50 x 50 of the 300 x 300 pixels, less than 3 percent, and gets a
    // copy all the same: staying put is what counts, not filling the screen.
    EXPECT_EQ(b->prescaledBuilds(), 1u);
    // Too few pixels to be worth a copy.
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(frame(5, 5, 25.5f, 24.5f),
                  directDraw(*icon, W, H, 5, 5, 25.5f, 24.5f, clear, faded))
            << f;
    // About 20 x 20 pixels this time. The count does not move, so sprites this small are drawn
    // directly each time even if they stay put.
    EXPECT_EQ(b->prescaledBuilds(), 1u);

    // More sprites than kept copies: whatever is kept or not, every frame looks like the first,
    // which draws each one directly.
    std::vector<uint32_t> first;
    for (int f = 0; f < 4; ++f) {
        b->beginFrame(color8(under));
        // Twenty sprites in five columns and four rows, all from one texture. Each is a pixel
        // wider than the one before, so no two can share a scaled copy. The later ones are wider
        // than the column spacing of 58 and overlap their neighbour, which makes the order of
        // drawing visible through the 0.9 alpha.
        for (int k = 0; k < 20; ++k) {
            const float x = 3.5f + static_cast<float>(k % 5) * 58.0f,
                        y = 2.25f + static_cast<float>(k / 5) * 70.0f;
            quad(*b, icon.get(), x, y, x + 45.5f + static_cast<float>(k), y + 41.0f,
                 Color(1, 1, 1, 0.9f));
        }
        b->endFrame();
        if (f == 0)
            first = frameOf(*b);
        else
            EXPECT_EQ(frameOf(*b), first) << "frame " << f;
    }
    // At least one copy beyond the first was built, so the equal frames above did test a mix of
    // kept and direct drawing.
    EXPECT_GT(b->prescaledBuilds(), 1u);
}

TEST(SoftBackend, ResampledOverlaysKeepTheirTintAndBlending) {
    constexpr int W = 40, H = 60;
    // See-through texels of every alpha, and opaque ones under a colour.
    Image glow = noise(10, 15, 3);
    // Gives every fourth pixel, starting with the first, a varied alpha: index 3 becomes 21, index
    // 19 becomes 133. The cast keeps the low eight bits.
    for (size_t i = 3; i < glow.byteSize(); i += 16) glow.data()[i] = static_cast<uint8_t>(i * 7);
    // Makes every eighth pixel, starting with the second, fully transparent. These are other
    // pixels than the ones changed above, so neither loop undoes the other.
    for (size_t i = 7; i < glow.byteSize(); i += 32) glow.data()[i] = 0;
    TexturePtr see = Texture::create(glow, "glow"),
               solidNoise = Texture::create(noise(10, 15, 4), "n");
    struct Case {
        const char* name;
        const Texture* texture;
        Rgba tint;
        BlendMode blend;
    };
    const Case cases[] = {
        {"see-through, plain", see.get(), {255, 255, 255, 255}, BlendMode::Alpha},
        {"see-through, faded", see.get(), {255, 255, 255, 90}, BlendMode::Alpha},
        {"opaque, coloured", solidNoise.get(), {200, 120, 40, 255}, BlendMode::Alpha},
        {"added light", see.get(), {255, 220, 180, 160}, BlendMode::Additive},
    };
    const Rgba under{30, 60, 90, 255};
    const uint32_t clear = 30u | 60u << 8 | 90u << 16 | 255u << 24;
    for (const Case& c : cases) {
        auto b = soft(W, H);
        for (int f = 0; f < 3; ++f) {  // the third frame draws from the kept copy
            b->beginFrame(color8(under));
            b->setBlendMode(c.blend);
            quad(*b, c.texture, 2.25f, -1.5f, 37.6f, 58.2f, color8(c.tint));
            b->endFrame();
            // The same tint in the rasterizer's own type. The expected picture is drawn straight
            // from the texels with it, so a copy that lost the tint, or had it applied twice,
            // would differ.
            const SoftColor tint{static_cast<uint8_t>(c.tint.r), static_cast<uint8_t>(c.tint.g),
                                 static_cast<uint8_t>(c.tint.b), static_cast<uint8_t>(c.tint.a)};
            EXPECT_EQ(frameOf(*b), directDraw(*c.texture, W, H, 2.25f, -1.5f, 37.6f, 58.2f, clear,
                                              tint, c.blend))
                << c.name << ", frame " << f;
        }
        // Each case has a backend of its own, so the count starts from zero: one build for three
        // frames, whatever the tint or the blending.
        EXPECT_EQ(b->prescaledBuilds(), 1u) << c.name;
    }
}

namespace {

/// See-through texels of every alpha, with runs of empty and of opaque ones (each path skips or
/// copies those in blocks of its own width).
Image mixedAlpha(int w, int h, uint32_t seed) {
    Image img = noise(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.data() + (static_cast<size_t>(y) * w + x) * 4;
            // Runs of five pixels that shift by one run on each row. In row 0, pixels 0 to 4 are
            // empty, 5 to 9 opaque and 10 to 19 mixed, and then it starts over. Runs of five do
            // not line up with blocks of four or eight, so a block often holds more than one kind.
            const int band = (x / 5 + y) % 4;
            p[3] = band == 0   ? 0
                   : band == 1 ? 255
                               : static_cast<uint8_t>((x * 37 + y * 11 + seed) & 0xff);
        }
    return img;
}

/// One frame of every kind of draw, over a busy background, at widths around multiples of eight.
std::vector<uint32_t> everyKindOfDraw() {
    // 61 is seven blocks of eight and five pixels more, so even a row across the whole surface has
    // a remainder to draw.
    constexpr int W = 61, H = 70;
    auto b = soft(W, H);
    TexturePtr backdrop = Texture::create(noise(W, H, 9), "backdrop");
    TexturePtr see = Texture::create(mixedAlpha(23, 11, 5), "see");
    TexturePtr seeNearest = Texture::create(mixedAlpha(23, 11, 6), "see-nearest");
    // Nearest sampling goes with a texture here and not with a draw call, hence a second
    // see-through texture next to the bilinear one.
    seeNearest->linearFilter = false;
    TexturePtr opaque = Texture::create(noise(19, 13, 7), "opaque");
    const Color tints[] = {Color(1, 1, 1, 1), Color(1, 1, 1, 0.45f), Color(0.9f, 0.5f, 0.2f, 0.8f),
                           Color(0.3f, 0.8f, 1, 1)};
    b->beginFrame(Color(0.1f, 0.2f, 0.3f, 1));
    quad(*b, backdrop.get(), 0, 0, W, H, Color(1, 1, 1, 1));
    float y = 0.5f;
    // Widths just below, at and just above 8, 16 and 32 pixels, where a row changes from whole
    // blocks to a remainder, plus some shorter than one block. With two modes, four tints and
    // seven draws each, this makes 12 * 2 * 4 * 7 = 672 draws.
    for (const int w : {1, 3, 7, 8, 9, 15, 16, 17, 23, 31, 33, 47}) {
        TexturePtr exact = Texture::create(mixedAlpha(w, 3, static_cast<uint32_t>(w)), "exact");
        for (BlendMode mode : {BlendMode::Alpha, BlendMode::Additive}) {
            b->setBlendMode(mode);
            for (const Color& tint : tints) {
                const float x = static_cast<float>(w % 7) + 0.3f;
                // Solid, at its own size, scaled up and down, mirrored, nearest, opaque; some
                // reach past the surface's edges.
                quad(*b, nullptr, x, y, x + w, y + 2, tint);
                quad(*b, exact.get(), x + 1, y + 1, x + 1 + w, y + 4, tint);
                quad(*b, see.get(), x - 3, y, x + w * 1.7f, y + 9.5f, tint);
                quad(*b, see.get(), x + 2, y + 2, x + 2 + w * 0.6f, y + 5, tint, 1, 0, 0, 1);
                quad(*b, seeNearest.get(), x, y + 3, x + w * 1.3f, y + 8, tint);
                quad(*b, opaque.get(), W - w * 1.4f, y, W + 2.0f, y + 6, tint);
                turnedQuad(*b, see.get(), x + w / 2.0f, y + 5, w + 4.0f, 17.0f + w, tint);
                // Moves down by an uneven step and wraps around at 62, so the draws start at
                // changing fractions of a row and pile up on each other. What is underneath then
                // varies as well, which blending needs for a real test.
                y = std::fmod(y + 3.7f, H - 8.0f);
            }
        }
    }
    b->setBlendMode(BlendMode::Alpha);
    b->endFrame();
    return frameOf(*b);
}

TEST(SoftBackend, EightPixelRowsDrawWhatFourPixelRowsDraw) {
    // Without the wide path both frames would be drawn the same way, and comparing them would show
    // nothing.
    if (!SoftRasterizer::wideRows())
        GTEST_SKIP() << "this processor draws four pixels at a time only";
    const std::vector<uint32_t> wide = everyKindOfDraw();
    // The switch is static and holds for the whole process. It is turned back on before the first
    // ASSERT, which could leave the test early and keep later tests on the narrow path.
    SoftRasterizer::setWideRows(false);
    const std::vector<uint32_t> narrow = everyKindOfDraw();
    SoftRasterizer::setWideRows(true);
    ASSERT_EQ(wide.size(), narrow.size());
    // `first` starts past the end, so the smallest differing index replaces it whatever it is.
    size_t differing = 0, first = wide.size();
    for (size_t i = 0; i < wide.size(); ++i)
        if (wide[i] != narrow[i]) {
            ++differing;
            first = std::min(first, i);
        }
    // Turns the index back into a position with the surface width of 61 used in everyKindOfDraw:
    // index 130 is x 8, y 2. A change of that width has to be repeated here.
    EXPECT_EQ(differing, 0u) << "first at x " << first % 61 << ", y " << first / 61;
}

}  // namespace

namespace {

TEST(SoftBackend, FramesOverAKeptBackgroundLookLikeFramesDrawnAfresh) {
    constexpr int W = 48, H = 64;
    TexturePtr back = Texture::create(noise(12, 16, 21), "back");
    TexturePtr other = Texture::create(noise(12, 16, 22), "other");
    TexturePtr band = Texture::create(noise(6, 4, 23), "band");
    TexturePtr sprite = Texture::create(mixedAlpha(9, 7, 24), "sprite");
    // Frame by frame: which background (none, one, the other), a full-width opaque band or not,
    // a clip, and a look at the surface half way through.
    struct Step {
        const Texture* background;
        bool band;
        bool clipped;
        bool readHalfWay;
    };
    // The order is the test. The same background comes back with and without the band, goes
    // missing for a frame, returns, is drawn through a clip that covers part of it, and gives way
    // to another one. Each change is a moment where something left from the frame before could
    // show through.
    const Step steps[] = {
        {back.get(), false, false, false}, {back.get(), true, false, false},
        {back.get(), true, false, false},  {back.get(), false, false, true},
        {back.get(), true, false, false},  {nullptr, false, false, false},
        {back.get(), false, false, false}, {back.get(), true, true, false},
        {other.get(), true, false, false}, {other.get(), false, false, false},
        {back.get(), false, false, true},  {back.get(), true, false, false},
    };
    auto draw = [&](SoftRenderBackend& b, int f, bool readHalfWay) {
        const Step& s = steps[f];
        b.beginFrame(Color(0.2f, 0.1f, 0.4f, 1));
        if (s.clipped) {
            const Rect clip{3, 5, 40, 50};
            b.setClip(&clip);
        }
        // Scales 12 x 16 texels up to exactly the 48 x 64 surface, so without a clip the
        // background hides all that was there before.
        if (s.background) quad(b, s.background, 0, 0, W, H, Color(1, 1, 1, 1));
        b.setClip(nullptr);
        // Something that moves, over rows the frame before drew into and rows it did not.
        const float x = static_cast<float>(f * 7 % 37), y = static_cast<float>(f * 11 % 53);
        // The remainders move the sprite to another place each frame. Wherever the last frame drew
        // it, the background has to be restored this time.
        quad(b, sprite.get(), x, y, x + 9, y + 7, Color(1, 1, 1, 1));
        // The pixels read here are thrown away. The read itself matters: it asks for the surface
        // while the frame is still unfinished, and the draws that follow must come out as if
        // nobody had looked.
        if (readHalfWay) frameOf(b);
        // An opaque band over full rows, 40 to 51, drawn after the background and the sprite. The
        // rows below it are fully hidden, so this is where a backend could be tempted to skip
        // work.
        if (s.band) quad(b, band.get(), 0, 40, W, 52, Color(1, 1, 1, 1));
        turnedQuad(b, sprite.get(), W - x, H - y, 10, 30.0f * f, Color(1, 0.6f, 0.3f, 0.8f));
        b.endFrame();
        return frameOf(b);
    };
    // Lives through all the frames and so carries over whatever it keeps. Its counterpart in the
    // loop is new for each frame and has nothing to carry over, which makes its picture the one to
    // match.
    auto kept = soft(W, H);
    for (int f = 0; f < static_cast<int>(std::size(steps)); ++f) {
        const std::vector<uint32_t> got = draw(*kept, f, steps[f].readHalfWay);
        auto fresh = soft(W, H);
        // The fresh frame is drawn without the look half way through, so the comparison also shows
        // that reading leaves the result unchanged.
        EXPECT_EQ(got, draw(*fresh, f, false)) << "frame " << f;
    }
    // Shows that scaled copies really were kept during the run; with none built, the frames would
    // have matched without testing them.
    EXPECT_GE(kept->prescaledBuilds(), 2u);
}

}  // namespace
