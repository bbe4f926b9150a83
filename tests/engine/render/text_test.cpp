/*
 * Tests the text renderer, which draws strings from glyph atlases, both as finished images through
 * render() and as glyph layouts through layout(). The strictest check compares its images pixel by
 * pixel with what SDL_ttf draws for the whole string. Others cover the reuse and byte budget of
 * the atlases, line breaking and alignment, empty text, and fonts that fail to load. Because all
 * tests use one process-wide renderer, the fixture resets its font, budget and atlases around each
 * of them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/render/text.h"

using namespace engine;

namespace {

/// Text tests share the process-wide renderer; each starts from the default font and no atlas.
struct TextTest : ::testing::Test {
    TextRenderer& text = TextRenderer::instance();
    // Read when the fixture is built, before the test can change it, so TearDown puts the right
    // value back even after a failed test.
    const size_t budget = TextRenderer::instance().atlasBudget();
    void TearDown() override { text.setAtlasBudget(budget); }
    void SetUp() override {
        std::string error;
        // Loads only if an earlier test left another font or none. A failed assertion here keeps
        // the test body from running.
        if (!text.loaded() || text.path() != TextRenderer::kDefaultFontPath) {
            ASSERT_TRUE(text.load(TextRenderer::kDefaultFontPath, &error)) << error;
        }
        text.setAtlasBudget(budget);
        // Empty atlases make the counts of glyphs and atlases independent of which tests ran
        // before.
        text.clearAtlases();
    }

    /// Columns [first, last] that hold any ink in rows [y0, y1).
    static std::pair<int, int> inkColumns(const Image& img, int y0, int y1) {
        // Start values for "nothing found": without ink the result is {width, -1}, with first
        // beyond last. The 0.3 threshold passes over the faint edges of antialiased glyphs.
        int first = img.width(), last = -1;
        for (int y = y0; y < y1 && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y).a > 0.3f) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }
};

TEST_F(TextTest, GlyphsAreWhiteOnClearAndScaleWithThePixelSize) {
    TextImage small = text.render("Hoop 42", {24});
    TextImage big = text.render("Hoop 42", {48});
    ASSERT_TRUE(small.texture && big.texture);
    // Twice the pixel size should about double both sides; 1.7 leaves room for rounding to whole
    // pixels.
    EXPECT_GT(big.size.y, small.size.y * 1.7f);
    EXPECT_GT(big.size.x, small.size.x * 1.7f);
    const Image& img = big.texture->image();
    EXPECT_EQ(img.width(), static_cast<int>(big.size.x));
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Color c = img.pixel(x, y);
            // Only pixels with some coverage are compared, so the colour stored in fully clear
            // ones is left open.
            if (c.a > 0) {
                ++ink;
                ASSERT_EQ(c.r, 1.0f);
                ASSERT_EQ(c.g, 1.0f);
                ASSERT_EQ(c.b, 1.0f);
            }
        }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(img.pixel(0, 0).a, 0.0f);
}

/// The string as SDL_ttf renders it whole (what text was drawn from before the atlas): white
/// glyphs, the alpha of each pixel.
Image renderWhole(const std::string& s, const TextStyle& style) {
    // A static local, so TTF_Init runs on the first call only and its result holds for the later
    // ones.
    static const bool ready = TTF_Init() == 0;
    if (!ready) return {};
    TTF_Font* font =
        TTF_OpenFont(TextRenderer::kDefaultFontPath, static_cast<int>(style.pixelSize));
    if (!font) return {};
    const int align = style.align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                      : style.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                        : TTF_WRAPPED_ALIGN_CENTER;
    TTF_SetFontWrappedAlign(font, align);
    // The wrapped variant also breaks at newlines, and with a wrap width of 0 it breaks only
    // there, so one call serves all cases.
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(
        font, s.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(style.wrapWidth));
    Image out;
    // A failed render gives a null surface, skips the conversion and returns an empty image, which
    // the caller asserts against. RGBA32 fixes the byte order as red, green, blue, alpha on every
    // platform.
    if (SDL_Surface* rgba =
            surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0) : nullptr) {
        // Rows of a surface may be padded, so the pitch goes along with the width.
        out = Image::fromRgba(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h,
                              rgba->pitch);
        SDL_FreeSurface(rgba);
    }
    // SDL accepts null here, so the failure path needs no check of its own.
    SDL_FreeSurface(surface);
    TTF_CloseFont(font);
    return out;
}

TEST_F(TextTest, AtlasTextMatchesTheWholeStringRenderer) {
    // The strings are UTF-8. The accented one is split into two literals because a hex escape
    // takes in every hex digit that follows, and the "be" after \xBC would be read as part of it.
    struct Case {
        const char* text;
        TextStyle style;
    };
    // The game's own strings at the sizes it draws them, numbers that change during play, and
    // lines that break and align.
    const Case cases[] = {
        {"0", {50}},
        {"1234567890", {50}},
        {"+3", {40}},
        {"x2 COMBO!", {36}},
        {"ON FIRE x5", {36}},
        {"CLEAN SHOT!", {48}},
        {"TAP TO PLAY", {64}},
        {"HOOPLAND", {120}},
        {"BEST 128", {30}},
        {"Swish, bank & rim: 97%", {24}},
        {"jump (again)", {33}},
        {"12:05", {28}},
        {"Clean\nShots!", {30}},
        {"Left\nand a longer line", {26, 0, TextAlign::Left}},
        {"Right\nand a longer line", {26, 0, TextAlign::Right}},
        {"Tap to jump, tap again to steer the ball into the hoop", {28, 300}},
        {"Win five games in a row", {32, 240, TextAlign::Left}},
        // Letters with marks, from glyphs outside the atlas's first 128.
        {"caf\xC3\xA9 \xC3\xBC"
         "ber",
         {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Image whole = renderWhole(c.text, c.style);
        const TextImage atlas = text.render(c.text, c.style);
        ASSERT_FALSE(whole.empty());
        ASSERT_TRUE(atlas.texture);
        const Image& mine = atlas.texture->image();
        // Sizes must agree exactly, since the loop below uses one pair of coordinates for both
        // images.
        ASSERT_EQ(mine.width(), whole.width());
        ASSERT_EQ(mine.height(), whole.height());
        // Coverage may differ by rounding where glyphs overlap; nowhere by a visible step.
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                // Four bytes per pixel with alpha as the fourth, hence the + 3. Alpha alone is
                // compared, as it holds the glyph's coverage.
                const int d = std::abs(mine.data()[(y * mine.width() + x) * 4 + 3] -
                                       whole.data()[(y * whole.width() + x) * 4 + 3]);
                sum += d;
                worst = std::max(worst, d);
            }
        // The mean catches small errors spread over the image: at 100x40 pixels the differences
        // may add up to 0.002 * 255 * 4000 = 2040. The limit on the worst pixel, about a quarter
        // of full coverage, catches a local one that the mean would hide.
        EXPECT_LE(sum / (255.0 * whole.width() * whole.height()), 0.002)
            << "mean difference of coverage";
        EXPECT_LE(worst, 64) << "largest difference of one pixel's coverage";
    }
}

TEST_F(TextTest, ChangingNumbersAllocateNoImageAndReuseTheAtlas) {
    // Laying out one digit fills the atlas with all digits and signs, so the counts taken next are
    // the baseline for every number that follows.
    text.layout("0", {50});
    const uint64_t glyphs = text.glyphsRasterised();
    const size_t atlases = text.atlasCount();
    const Texture* atlas = text.layout("1", {50}).atlas;
    for (int i = 0; i < 2000; i += 7) {
        const std::string n = "+" + std::to_string(i);
        const TextLayout l = text.layout(n, {50});
        // The same texture pointer means that the atlas was neither replaced nor joined by
        // another.
        ASSERT_EQ(l.atlas, atlas) << n;
        ASSERT_EQ(l.glyphCount, static_cast<int>(n.size())) << n;
    }
    EXPECT_EQ(text.glyphsRasterised(), glyphs)
        << "a size that shows a digit gets every digit and sign";
    EXPECT_EQ(text.atlasCount(), atlases);
    // A letter is rasterised once, then found.
    text.layout("Q", {50});
    text.layout("QQQ", {50});
    // The first Q adds one glyph; the three in the second call add none.
    EXPECT_EQ(text.glyphsRasterised(), glyphs + 1);
}

TEST_F(TextTest, AtlasesStayWithinTheirByteBudget) {
    // A gibibyte is more than these atlases need, so none is dropped while the full size is being
    // measured.
    text.setAtlasBudget(size_t{1} << 30);
    // Sizes 20 to 115 in steps of 5 make 20, each with an atlas of its own.
    for (int px = 20; px < 120; px += 5) text.layout("Hoop 42", {static_cast<float>(px)});
    const size_t all = text.atlasBytes();
    EXPECT_EQ(text.atlasCount(), 20u);
    // Lowering the budget drops atlases right away, without waiting for the next layout.
    text.setAtlasBudget(all / 4);
    EXPECT_LE(text.atlasBytes(), all / 4);
    EXPECT_LT(text.atlasCount(), 20u);
    // The size just used survives even a budget too small for it alone.
    text.setAtlasBudget(1);
    const TextLayout l = text.layout("Hoop", {64});
    EXPECT_EQ(text.atlasCount(), 1u);
    EXPECT_NE(l.atlas, nullptr);
    EXPECT_EQ(l.glyphCount, 4);
}

TEST_F(TextTest, LinesBreakAtNewlinesAndWrapWidthAndAlign) {
    const TextImage one = text.render("Clean Shots!", {30});
    const TextImage two = text.render("Clean\nShots!", {30});
    EXPECT_GT(two.size.y, one.size.y * 1.8f);
    EXPECT_LT(two.size.x, one.size.x);

    const TextImage wrapped = text.render("one two three four five six", {30, 120});
    EXPECT_LE(wrapped.size.x, 120);
    EXPECT_GT(wrapped.size.y, one.size.y * 2.5f) << "several lines";

    // A short first line over a long second one: its ink sits left, centred or right.
    const std::string s = "ab\nabcdefghij";
    const TextStyle left{30, 0, TextAlign::Left}, centre{30, 0, TextAlign::Center},
        right{30, 0, TextAlign::Right};
    const TextImage li = text.render(s, left), ci = text.render(s, centre),
                    ri = text.render(s, right);
    const Image& l = li.texture->image();
    const Image& c = ci.texture->image();
    const Image& r = ri.texture->image();
    // Two lines of equal height, so the upper half of each image holds just the short line.
    const int lineH = l.height() / 2;
    const auto [l0, l1] = inkColumns(l, 0, lineH);
    const auto [c0, c1] = inkColumns(c, 0, lineH);
    const auto [r0, r1] = inkColumns(r, 0, lineH);
    EXPECT_LT(l0, 5);
    EXPECT_GT(r1, r.width() - 6);
    EXPECT_NEAR((c0 + c1) * 0.5f, c.width() * 0.5f, 6);
    // Together with the next check this puts the three positions side by side without overlap,
    // which holds only because the second line is much wider than "ab".
    EXPECT_LT(l1, c0);
    EXPECT_LT(c1, r0);
}

TEST_F(TextTest, EmptyTextHasNoTextureButALineHeight) {
    TextImage empty = text.render("", {32});
    EXPECT_EQ(empty.texture, nullptr);
    EXPECT_EQ(empty.size.x, 0);
    // A line height without a texture lets a caller reserve the line's space; it must follow the
    // requested 32 pixels.
    EXPECT_GT(empty.size.y, 20);
    TextImage tiny = text.render("x", {0});  // a degenerate size renders at one pixel, not a crash
    EXPECT_NE(tiny.texture, nullptr);
    EXPECT_GE(tiny.size.x, 1);
    EXPECT_GE(tiny.size.y, 1);
    EXPECT_LE(tiny.size.y, 4) << "one pixel's size, not a default";
}

TEST_F(TextTest, MissingFontIsAnErrorNamingThePathAndKeepsTheCurrentFont) {
    std::string error;
    EXPECT_FALSE(text.load("/nonexistent/fonts/Missing.ttf", &error));
    EXPECT_NE(error.find("/nonexistent/fonts/Missing.ttf"), std::string::npos) << error;
    EXPECT_EQ(text.path(), TextRenderer::kDefaultFontPath);
    // The failed load must leave a font that still draws, not merely the old path.
    EXPECT_TRUE(text.render("still works", {24}).texture);
    EXPECT_FALSE(text.load("", &error));
    EXPECT_FALSE(error.empty());
    // A FIFO or a folder given as the font is refused at once (the font library's own open of a
    // FIFO waits for a writer for good).
    const std::string fifo = "/tmp/hoopland_text_test_" + std::to_string(::getpid()) + ".ttf";
    // The process id in the name keeps test runs at the same time from colliding, as mkfifo fails
    // if the path exists.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(text.load(fifo, &error));
    EXPECT_NE(error.find("it is not a regular file"), std::string::npos) << error;
    ::unlink(fifo.c_str());
    EXPECT_FALSE(text.load("/tmp", &error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_EQ(text.path(), TextRenderer::kDefaultFontPath);
}

}  // namespace
