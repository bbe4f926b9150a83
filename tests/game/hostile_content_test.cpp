// A broken settings file or catalogue item stops the start with a clear error naming the file and
// the key; it never aborts the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/world.h"
#include "game/boot/boot.h"
#include "game/scene/game_content.h"

namespace fs = std::filesystem;

namespace {

// A private copy of the assets that a case may damage while the shipped files stay intact. The
// folder name carries the process id, so test processes running side by side keep apart; two of
// these objects alive in one process would share the folder.
struct CopiedAssets {
    fs::path dir = fs::temp_directory_path() / ("hoopland-assets-" + std::to_string(::getpid()));
    CopiedAssets() {
        fs::remove_all(dir);
        fs::copy(Hoopy::defaultAssetsDir(), dir, fs::copy_options::recursive);
    }
    ~CopiedAssets() {
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void replace(const fs::path& file, const std::string& from, const std::string& to) {
        std::ifstream in(dir / file);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        // The temporary stream closes at the end of this statement, so the text is completely
        // written before the boot reads it.
        std::ofstream(dir / file, std::ios::trunc) << text;
    }
};

TEST(HostileContent, BadSettingsAndItemsAreErrorsNamingFileAndKey) {
    struct Case {
        const char* name;
        fs::path file;
        std::string from, to;
        const char* want;
    };
    // 1e999 is beyond the range of a double. For the items, the first brace is replaced by a brace
    // plus a new leading key, so the original fields follow unchanged and the inserted value is
    // the only thing wrong.
    const Case cases[] = {
        {"url of the wrong type", "settings.json", R"("remoteConfigUrl": "")",
         R"("remoteConfigUrl": 5)", "field \"remoteConfigUrl\" must be a string"},
        {"huge number in the settings", "settings.json", R"("debugRewardStars": 1000)",
         R"("debugRewardStars": 1e999)", "not valid JSON"},
        {"huge number in an item", "Virtuals/Balls/ball_01.json", "{", R"({"huge": 1e999, )",
         "not valid JSON"},
        {"deep item", "Virtuals/Balls/ball_01.json", "{",
         "{\"deep\": " + std::string(60000, '[') + std::string(60000, ']') + ", ", "nested deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopiedAssets assets;
        assets.replace(c.file, c.from, c.to);
        Hoopy::BootOptions o;
        o.assetsDir = assets.dir.string();
        o.services = Hoopy::BootOptions::Services::None;
        Hoopy::Boot boot(o);
        std::string error;
        EXPECT_FALSE(boot.start(error));
        EXPECT_NE(error.find((assets.dir / c.file).string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.want), std::string::npos) << error;
    }
}

}  // namespace
