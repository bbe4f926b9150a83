#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/render/text.h"

using namespace engine;

namespace {

/// Text tests share the process-wide renderer; each starts from the default font and an empty
/// cache with the default capacity.
struct TextTest : ::testing::Test {
    TextRenderer& text = TextRenderer::instance();
    void SetUp() override {
        std::string error;
        if (!text.loaded() || text.path() != TextRenderer::kDefaultFontPath) {
            ASSERT_TRUE(text.load(TextRenderer::kDefaultFontPath, &error)) << error;
        }
        text.setCacheCapacity(256);
        text.clearCache();
    }

    /// Columns [first, last] that hold any ink in rows [y0, y1).
    static std::pair<int, int> inkColumns(const Image& img, int y0, int y1) {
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
    EXPECT_GT(big.size.y, small.size.y * 1.7f);
    EXPECT_GT(big.size.x, small.size.x * 1.7f);
    const Image& img = big.texture->image();
    EXPECT_EQ(img.width(), static_cast<int>(big.size.x));
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Color c = img.pixel(x, y);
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

TEST_F(TextTest, CacheAnswersRepeatsAndRendersOnlyNewTextOrStyles) {
    const uint64_t hits = text.cacheHits(), misses = text.cacheMisses();
    TextImage a = text.render("Score", {32});
    TextImage again = text.render("Score", {32});
    EXPECT_EQ(a.texture, again.texture) << "the same texture, not a new rendering";
    EXPECT_EQ(text.cacheMisses() - misses, 1u);
    EXPECT_EQ(text.cacheHits() - hits, 1u);

    text.render("Score", {40});
    text.render("Score", {32, 0, TextAlign::Left});
    text.render("Score!", {32});
    EXPECT_EQ(text.cacheMisses() - misses, 4u) << "size, alignment and text each count";
    EXPECT_EQ(text.cacheSize(), 4u);
}

TEST_F(TextTest, CacheIsBoundedAndDropsTheLeastRecentlyUsed) {
    text.setCacheCapacity(2);
    TextImage a = text.render("a", {20});
    text.render("b", {20});
    text.render("a", {20});  // a is now the most recent
    text.render("c", {20});  // b goes
    EXPECT_EQ(text.cacheSize(), 2u);
    const uint64_t misses = text.cacheMisses();
    EXPECT_EQ(text.render("a", {20}).texture, a.texture);
    EXPECT_EQ(text.cacheMisses(), misses);
    text.render("b", {20});
    EXPECT_EQ(text.cacheMisses(), misses + 1);
    EXPECT_EQ(text.cacheSize(), 2u);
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
    const Image& l = text.render(s, left).texture->image();
    const Image& c = text.render(s, centre).texture->image();
    const Image& r = text.render(s, right).texture->image();
    const int lineH = l.height() / 2;
    const auto [l0, l1] = inkColumns(l, 0, lineH);
    const auto [c0, c1] = inkColumns(c, 0, lineH);
    const auto [r0, r1] = inkColumns(r, 0, lineH);
    EXPECT_LT(l0, 5);
    EXPECT_GT(r1, r.width() - 6);
    EXPECT_NEAR((c0 + c1) * 0.5f, c.width() * 0.5f, 6);
    EXPECT_LT(l1, c0);
    EXPECT_LT(c1, r0);
}

TEST_F(TextTest, EmptyTextHasNoTextureButALineHeight) {
    TextImage empty = text.render("", {32});
    EXPECT_EQ(empty.texture, nullptr);
    EXPECT_EQ(empty.size.x, 0);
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
    EXPECT_TRUE(text.render("still works", {24}).texture);
    EXPECT_FALSE(text.load("", &error));
    EXPECT_FALSE(error.empty());
    // A FIFO or a folder given as the font is refused at once (the font library's own open of a
    // FIFO waits for a writer for good).
    const std::string fifo = "/tmp/hoopland_text_test_" + std::to_string(::getpid()) + ".ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(text.load(fifo, &error));
    EXPECT_NE(error.find("it is not a regular file"), std::string::npos) << error;
    ::unlink(fifo.c_str());
    EXPECT_FALSE(text.load("/tmp", &error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_EQ(text.path(), TextRenderer::kDefaultFontPath);
}

}  // namespace
