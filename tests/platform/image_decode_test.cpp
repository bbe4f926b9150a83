/*
 * Feeds PNG bytes made on the spot, whole and damaged, to decodeDownloadedImage(). A good picture
 * comes back with its pixels; the bad inputs give an empty image and an error naming both the
 * cause and the address.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/io/io_test_support.h"
#include "platform/web/image_decode.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream iterator copies raw bytes, whitespace included; a file that cannot be opened
    // gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pngBytes(const test::TempFolder& dir, int w, int h) {
    engine::Image img(w, h, engine::Color{0, 1, 0, 1});
    // One red corner on green shows up a flipped picture or swapped colour channels.
    img.setPixel(0, 0, engine::Color{1, 0, 0, 1});
    std::string path = dir.file("p.png");
    EXPECT_TRUE(img.savePng(path));
    std::string bytes = readAll(path);
    std::remove(path.c_str());
    return bytes;
}

TEST(DownloadedImageTest, APictureDecodesToItsPixels) {
    test::TempFolder dir;
    std::string error;
    engine::Image img = platform::decodeDownloadedImage(pngBytes(dir, 30, 20), "test", &error);
    ASSERT_FALSE(img.empty()) << error;
    EXPECT_EQ(img.width(), 30);
    EXPECT_EQ(img.height(), 20);
    EXPECT_GT(img.pixel(0, 0).r, 0.9f);
    EXPECT_GT(img.pixel(5, 5).g, 0.9f);
}

TEST(DownloadedImageTest, OversizedTruncatedOrForeignBytesAreRefused) {
    test::TempFolder dir;
    std::string png = pngBytes(dir, 30, 20);
    // A header that claims 100000 x 100000 pixels: refused before decoding.
    std::string huge = png;
    // PNG keeps the width in bytes 16 to 19 and the height in 20 to 23, highest byte first:
    // 0x000186A0 = 65536 + 34304 + 160 = 100000. The header's checksum no longer fits, yet the
    // reason expected is the size, so that check comes first.
    huge[16] = 0, huge[17] = 1, huge[18] = (char)0x86, huge[19] = (char)0xA0;
    huge[20] = 0, huge[21] = 1, huge[22] = (char)0x86, huge[23] = (char)0xA0;
    struct Case {
        const char* name;
        std::string bytes;
        // Longest side allowed: with 16, the 30 x 20 picture is refused.
        int maxSide;
        const char* part;
    };
    std::vector<Case> cases = {
        {"empty", "", 4096, "empty"},
        {"html error page", "<html><body>404</body></html>", 4096, "not a PNG"},
        {"claims a huge size", huge, 4096, "outside"},
        {"over the cap", png, 16, "outside"},
        {"cut short", png.substr(0, png.size() / 2), 4096, "does not decode"},
        {"header only", png.substr(0, 30), 4096, "does not decode"},
        {"JPEG marker soup", std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12),
         4096, "not a PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        engine::Image img =
            platform::decodeDownloadedImage(c.bytes, "http://x/y.png", &error, c.maxSide);
        EXPECT_TRUE(img.empty());
        EXPECT_NE(error.find(c.part), std::string::npos) << error;
        EXPECT_NE(error.find("http://x/y.png"), std::string::npos) << error;
    }
}

}  // namespace
