// Every file of every seed corpus (and every crash the fuzzers ever found, once added there) runs
// once through the same entry points as the fuzzers, so a fault found stays mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "fuzz/entry_points.h"

namespace fs = std::filesystem;

namespace {

TEST(FuzzCorpus, EveryFileRunsThroughItsEntryPoint) {
    hoopland::fuzz::setUp();
    const fs::path root = HOOPLAND_FUZZ_CORPUS_DIR;
    for (const hoopland::fuzz::Target& t : hoopland::fuzz::targets()) {
        SCOPED_TRACE(t.name);
        const fs::path dir = root / t.name;
        ASSERT_TRUE(fs::is_directory(dir)) << "every target has a seed corpus: " << dir;
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string bytes = ss.str();
            SCOPED_TRACE(e.path().filename().string());
            EXPECT_EQ(t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++files;
        }
        EXPECT_GT(files, 0u);
    }
    engine::log::setLevel(engine::log::Level::Info);
}

}  // namespace
