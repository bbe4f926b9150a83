#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "content_fixture.h"
#include "game/content/contact_sheet.h"

namespace {

using Hoopy::Content::basketPreview;
using Hoopy::Content::contactSheet;
using Hoopy::Content::scenePreview;

// A tool more than a test: with HOOPLAND_CONTACT_SHEET set to a folder it writes every sprite,
// the assembled basket and a mock-up of the play screen there as PNG files, to look at the art.
TEST(ContentSheet, WritesTheContactSheetsWhenAsked) {
    const char* dir = std::getenv("HOOPLAND_CONTACT_SHEET");
    if (!dir || !*dir) GTEST_SKIP() << "set HOOPLAND_CONTACT_SHEET to a folder to write the sheets";
    auto& lib = content_test::library();
    std::filesystem::create_directories(dir);
    const std::filesystem::path out(dir);
    std::vector<std::string> balls, rest;
    for (const std::string& n : lib.spriteNames())
        (n.starts_with("ball/") ? balls : rest).push_back(n);
    EXPECT_TRUE(contactSheet(lib, balls, 10, 160).savePng((out / "balls.png").string()));
    EXPECT_TRUE(contactSheet(lib, rest, 8, 200).savePng((out / "sprites.png").string()));
    EXPECT_TRUE(basketPreview(lib, "ball/ball_1").savePng((out / "basket.png").string()));
    EXPECT_TRUE(scenePreview(lib, "ball/ball_1").savePng((out / "scene.png").string()));
}

}  // namespace
