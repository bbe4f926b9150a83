// Writes every generated sprite, the assembled basket and a mock-up of the play screen as PNG
// files into a folder, to look at the art:
//   build/test/tests/contact_sheet FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../game/content_fixture.h"
#include "game/content/contact_sheet.h"

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage; 1 means the folder or a picture could not be written.
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "usage: contact_sheet FOLDER\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code ec;
    // A folder that already exists is no error, so the tool can be run again into the same place.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "contact_sheet: cannot make %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    auto& lib = content_test::library();
    std::vector<std::string> balls, rest;
    // Split by name prefix: "ball/ball_1" goes to the balls sheet, and names without "ball/" go to
    // the other.
    for (const std::string& n : lib.spriteNames())
        (n.starts_with("ball/") ? balls : rest).push_back(n);
    struct Sheet {
        const char* file;
        engine::Image image;
    };
    // All four pictures are drawn here, before the first is saved.
    const Sheet sheets[] = {
        {"balls.png", Hoopy::Content::contactSheet(lib, balls, 10, 160)},
        {"sprites.png", Hoopy::Content::contactSheet(lib, rest, 8, 200)},
        {"basket.png", Hoopy::Content::basketPreview(lib, "ball/ball_1")},
        {"scene.png", Hoopy::Content::scenePreview(lib, "ball/ball_1")},
    };
    int failed = 0;
    // A failed write does not stop the rest. Written paths go to stdout and errors to stderr, so
    // the output can be used as a file list.
    for (const Sheet& s : sheets) {
        const std::string path = (out / s.file).string();
        if (s.image.savePng(path)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "contact_sheet: cannot write %s\n", path.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
