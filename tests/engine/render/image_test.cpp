/*
 * Checks an image's pixel blending, its bounds handling, its PNG reading and writing, and what
 * callers get when the picture library cannot be used. The file tests write under names that carry
 * the process id and delete what they made at their end. Failing calls report through an error
 * string, which is searched for the path or label the caller passed. The last test swaps the
 * library that the other PNG tests also depend on, so it has to bring a working one back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/render/sdl_image_api.h"

using namespace engine;

namespace {

// The process id keeps test processes that run side by side from overwriting each other's files.
// Within one process the name alone tells files apart, so each use needs its own.
std::string tempPath(const char* name) {
    return "/tmp/hoopland_image_test_" + std::to_string(getpid()) + "_" + name;
}

TEST(ImageTest, BlendOverUsesStraightAlpha) {
    struct Case {
        const char* what;
        Color dst, src;
        float coverage;
        Color expected;
    };
    // For "two halves of alpha" the result alpha is 0.5 + 0.5 * (1 - 0.5) = 0.75. Red is then 0.5
    // / 0.75 = 2/3 and green 0.25 / 0.75 = 1/3, because straight colours are divided by the result
    // alpha.
    const Case cases[] = {
        {"opaque over anything replaces", {0, 0, 1, 1}, {1, 0, 0, 1}, 1.0f, {1, 0, 0, 1}},
        {"half coverage mixes evenly", {0, 0, 0, 1}, {1, 1, 1, 1}, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
        // Blending into a clear pixel keeps the source colour instead of darkening it.
        {"over clear keeps the colour",
         Color::clear(),
         {1, 0.5f, 0, 0.5f},
         1.0f,
         {1, 0.5f, 0, 0.5f}},
        {"two halves of alpha",
         {0, 1, 0, 0.5f},
         {1, 0, 0, 0.5f},
         1.0f,
         {2.0f / 3, 1.0f / 3, 0, 0.75f}},
        {"zero coverage leaves it",
         {0.2f, 0.4f, 0.6f, 1},
         {1, 1, 1, 1},
         0.0f,
         {0.2f, 0.4f, 0.6f, 1}},
    };
    for (const Case& c : cases) {
        // A fresh pixel for each case, since blending changes its destination.
        Image img(1, 1, c.dst);
        img.blendPixel(0, 0, c.src, c.coverage);
        const Color got = img.pixel(0, 0);
        // The tolerance of 0.01 is wider than one step of an 8-bit channel, 1/255 or about 0.004.
        EXPECT_NEAR(got.r, c.expected.r, 0.01f) << c.what;
        EXPECT_NEAR(got.g, c.expected.g, 0.01f) << c.what;
        EXPECT_NEAR(got.b, c.expected.b, 0.01f) << c.what;
        EXPECT_NEAR(got.a, c.expected.a, 0.01f) << c.what;
    }
}

TEST(ImageTest, DegenerateSizesAndOutOfRangeAccessAreHarmless) {
    // One bad dimension makes the whole image empty, even though the height of 5 is valid.
    Image negative(-3, 5, Color::white());
    EXPECT_TRUE(negative.empty());
    EXPECT_EQ(negative.width(), 0);
    EXPECT_EQ(negative.byteSize(), 0u);

    Image img(2, 2, Color::white());
    // On a width of 2, x = -1 and x = 2 are the first columns outside on either side.
    img.setPixel(-1, 0, Color::black());
    img.setPixel(2, 0, Color::black());
    img.blendPixel(0, 5, Color::black());
    EXPECT_EQ(img.pixel(0, 0), Color::white());
    // Reads outside give clear, not the nearest pixel: a clamped read would return white here.
    EXPECT_EQ(img.pixel(-1, -1), Color::clear());
    EXPECT_EQ(img.pixel(2, 2), Color::clear());
}

TEST(ImageTest, PngRoundTripKeepsEveryPixelAndAlpha) {
    Image img(7, 3);
    // The largest values are 180, 160 and 255, with alpha running from 40 to 220, so no channel
    // overflows. Partial alpha matters: storing premultiplied colour would round the faint pixels
    // and break the exact comparison below.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            img.setPixel(x, y, Color::rgb8(x * 30, y * 80, 255 - x * 20, 40 + x * 30));
    const std::string path = tempPath("roundtrip.png");
    std::string error;
    ASSERT_TRUE(img.savePng(path, &error)) << error;
    Image back = Image::loadPng(path, &error);
    // Removed before the checks, so a failed size assertion leaves no file behind.
    std::remove(path.c_str());
    ASSERT_EQ(back.width(), 7);
    ASSERT_EQ(back.height(), 3);
    EXPECT_TRUE(back == img);
}

TEST(ImageTest, FileErrorsNameThePath) {
    std::string error;
    EXPECT_FALSE(Image().savePng(tempPath("empty.png"), &error));
    EXPECT_NE(error.find("empty.png"), std::string::npos) << error;
    EXPECT_NE(error.find("empty"), std::string::npos) << error;

    EXPECT_FALSE(Image(2, 2).savePng("/nonexistent-dir/x/out.png", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x/out.png"), std::string::npos) << error;

    Image missing = Image::loadPng("/nonexistent-dir/in.png", &error);
    EXPECT_TRUE(missing.empty());
    EXPECT_NE(error.find("/nonexistent-dir/in.png"), std::string::npos) << error;

    const char junk[] = "certainly not a picture";
    // Bytes in memory have no path, so the label passed by the caller must appear in the error
    // instead.
    Image bad = Image::decode(junk, sizeof junk, "promo banner", &error);
    EXPECT_TRUE(bad.empty());
    EXPECT_NE(error.find("promo banner"), std::string::npos) << error;
    EXPECT_TRUE(Image::decode(nullptr, 0, "nothing", &error).empty());
}

// A picture is encoded whole and then written through the atomic writer: a place that cannot
// take it is an error naming it, and a FIFO or folder there is refused at once, not waited on
// or replaced; an existing picture is replaced whole.
TEST(ImageTest, APictureIsWrittenWholeOrNotAtAll) {
    const Image img(3, 2, Color::white());
    const std::string fifo = tempPath("fifo.png"), folder = tempPath("folder.png");
    // Opening a FIFO for writing normally blocks until a reader appears, so a save that merely
    // opened the path would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The first case repeats its path as the reason, which leaves the system's wording open.
    const std::pair<std::string, const char*> cases[] = {
        {"/proc/version", "/proc/version"},
        {fifo, "it is not a regular file; nothing was written"},
        {folder, "it is a folder"},
    };
    for (const auto& [path, reason] : cases) {
        std::string error;
        EXPECT_FALSE(img.savePng(path, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    const std::string kept = tempPath("kept.png");
    std::string error;
    // The first picture differs in size and colour, so the load below can match only if the second
    // save replaced it.
    ASSERT_TRUE(Image(40, 40, Color::black()).savePng(kept, &error)) << error;
    ASSERT_TRUE(img.savePng(kept, &error)) << error;
    EXPECT_TRUE(Image::loadPng(kept, &error) == img) << error;
    std::remove(kept.c_str());
    std::remove(fifo.c_str());
    ::rmdir(folder.c_str());
}

// SDL2_image is opened when a picture is first read or written. Without it (missing, or a
// library that is not it) every such call fails with a reason naming it, and nothing crashes.
TEST(ImageTest, WithoutSdlImagePicturesFailWithItsName) {
    Image img(2, 2, Color::white());
    const std::string path = tempPath("lib.png");
    std::string error;
    // Saved while the library works: the loads below then fail because of the library and not
    // because the file is absent.
    ASSERT_TRUE(img.savePng(path, &error)) << error;
    const std::string png = [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes;
        // The int keeps EOF distinct from a byte of 0xFF. If the file did not open, the loop ends
        // at once and the bytes stay empty.
        for (int c; f && (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
        if (f) std::fclose(f);
        return bytes;
    }();
    struct Case {
        const char* soname;
        const char* reason;
    };
    // The first name cannot be opened at all; the second opens but lacks the needed functions.
    for (const Case c : {Case{"libhoopland-missing.so.0",
                              "libhoopland-missing.so.0: cannot open shared object file"},
                         Case{"libc.so.6", "libc.so.6 has no function IMG_"}}) {
        SCOPED_TRACE(c.soname);
        reopenSdlImageForTesting(c.soname);
        // The capture starts before the first picture call, because that call is what opens the
        // library and logs the warning.
        log::Capture log;
        EXPECT_FALSE(img.savePng(tempPath("other.png"), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("other.png"), std::string::npos) << error;
        EXPECT_TRUE(Image::loadPng(path, &error).empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(Image::decode(png.data(), png.size(), "banner", &error).empty());
        EXPECT_NE(error.find("banner"), std::string::npos) << error;
        // Three calls failed but one warning is expected, so the failed opening must be remembered
        // and not logged anew by each call.
        EXPECT_EQ(log.count(c.reason), 1) << "one warning of the library:\n" << log.text();
    }
    // Puts a working library back. Decoding the same bytes proves that the earlier failures do not
    // stick, and tests that run later in this process need it too.
    reopenSdlImageForTesting("");
    EXPECT_TRUE(Image::decode(png.data(), png.size(), "banner", &error) == img) << error;
    std::remove(path.c_str());
}

}  // namespace
