// Generated art and sounds kept between runs: a second build takes them from the cache and has
// the very same pixels and samples; a cache file cut short or altered is never trusted.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "content_fixture.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "game/content/content_cache.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Hoopy::Content::ContentCache;
using Hoopy::Content::Library;

using test::TempFolder;

/// The cache's folder in a test's own folder; the cache makes it when it first writes.
fs::path cacheIn(const TempFolder& dir) {
    return dir.file("cache");
}

/// Every picture and sound of `a` equals the one of `b`, byte for byte.
void expectSameContent(const Library& a, const Library& b) {
    // The ASSERTs here end only this helper, not the calling test. Names are compared first
    // because the loops look up the names of `a` in `b` as well.
    ASSERT_EQ(a.spriteNames(), b.spriteNames());
    ASSERT_EQ(a.clipNames(), b.clipNames());
    for (const std::string& n : a.spriteNames()) {
        const auto sa = a.sprite(n), sb = b.sprite(n);
        const engine::Image &ia = sa->texture->image(), &ib = sb->texture->image();
        // The sizes must agree before the memcmp, which reads as many bytes from `ib` as `ia`
        // holds.
        ASSERT_EQ(ia.width(), ib.width()) << n;
        ASSERT_EQ(ia.height(), ib.height()) << n;
        EXPECT_EQ(std::memcmp(ia.data(), ib.data(), ia.byteSize()), 0) << n;
        EXPECT_EQ(sa->rect.w, sb->rect.w) << n;
        EXPECT_EQ(sa->pivot, sb->pivot) << n;
        EXPECT_EQ(sa->pixelsPerUnit, sb->pixelsPerUnit) << n;
        EXPECT_EQ(sa->borderLeft + sa->borderTop, sb->borderLeft + sb->borderTop) << n;
        EXPECT_EQ(sa->texture->linearFilter, sb->texture->linearFilter) << n;
    }
    for (const std::string& n : a.clipNames()) {
        const auto ca = a.clip(n), cb = b.clip(n);
        // The same guard as for the pictures: the sample comparison takes its length from `ca`
        // alone.
        ASSERT_EQ(ca->sampleCount(), cb->sampleCount()) << n;
        EXPECT_EQ(ca->sampleRate(), cb->sampleRate()) << n;
        EXPECT_EQ(std::memcmp(ca->samples().data(), cb->samples().data(),
                              ca->sampleCount() * sizeof(float)),
                  0)
            << n;
    }
    EXPECT_EQ(a.effectNames(), b.effectNames());
}

// Two separate Library objects are pointed at one folder, so the second has the file written by
// the first to draw on. Both must name the folder before buildAll.
TEST(ContentCache, ASecondBuildReusesEverythingAndMatchesTheFirst) {
    TempFolder dir;
    Library first;
    first.setCacheFolder(cacheIn(dir).string());
    first.buildAll(content_test::catalogue());
    const Library::BuildStats made = first.lastBuild();
    // A floor rather than the exact count, so adding or dropping a few pieces of content does not
    // break the test.
    EXPECT_GT(made.generated, 50);
    EXPECT_EQ(made.reused, 0);
    EXPECT_FALSE(made.cacheRejected);
    ASSERT_TRUE(fs::exists(ContentCache::fileIn(cacheIn(dir).string())));

    Library second;
    second.setCacheFolder(cacheIn(dir).string());
    second.buildAll(content_test::catalogue());
    EXPECT_EQ(second.lastBuild().generated, 0);
    // Every piece the first build generated must come back as reused; together with zero
    // generated, this shows that nothing was remade or left out.
    EXPECT_EQ(second.lastBuild().reused, made.generated);
    expectSameContent(first, second);
}

// Each build keeps a file of its own, so two builds never remake each other's content; the
// files of the builds written longest ago (and the old shared file) are removed.
TEST(ContentCache, EachBuildHasItsFileAndOnlyTheLatestOthersAreKept) {
    TempFolder dir;
    // This test puts files in the folder before any cache has written there, so it has to make the
    // folder itself.
    fs::create_directories(cacheIn(dir));
    const std::string mine = ContentCache::fileIn(cacheIn(dir).string());
    EXPECT_NE(fs::path(mine).filename(), "content.cache");
    const auto write = [&](const std::string& name, int ageSeconds) {
        const fs::path p = cacheIn(dir) / name;
        std::ofstream(p) << "x";
        // The age is set by hand: files written one right after another would have nearly equal
        // times, and the order of pruning could not be foretold.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    };
    write("content.cache", 500);
    // The ages are 10, 110, 210, 310 and 410 seconds, so a0 is the newest and a4 the oldest. With
    // three to keep, a0 to a2 stay and a3 and a4 go.
    for (int i = 0; i < 5; ++i)
        write("content-00000000000000a" + std::to_string(i) + ".cache", 100 * i + 10);
    // Older than all five numbered files, yet it must stay, because its name does not end in
    // .cache.
    write("content-notes.txt", 1000);
    // The oldest file of all, so only its being this build's own file can save it.
    write(fs::path(mine).filename().string(), 2000);
    // The limit of 3 counts the files of other builds; this build's own file is kept on top of
    // them.
    ContentCache::pruneOthers(cacheIn(dir).string(), 3);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(cacheIn(dir)))
        left.push_back(e.path().filename().string());
    // A directory iterator gives entries in no fixed order, so both lists are sorted before they
    // are compared.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {
        "content-00000000000000a0.cache", "content-00000000000000a1.cache",
        "content-00000000000000a2.cache", "content-notes.txt", fs::path(mine).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "this build's file stays however old; other files are not touched";
}

TEST(ContentCache, AFileCutShortOrAlteredIsRebuiltNeverTrusted) {
    TempFolder dir;
    const std::string file = ContentCache::fileIn(cacheIn(dir).string());
    Library reference;
    reference.setCacheFolder(cacheIn(dir).string());
    reference.buildAll(content_test::catalogue());
    // Taken from the undamaged build: every rebuild below must generate this many pieces and bring
    // the file back to the size read next.
    const int pieces = reference.lastBuild().generated;
    const uintmax_t size = fs::file_size(file);

    struct Damage {
        const char* name;
        std::function<void()> apply;
    };
    // XOR with a nonzero value changes the byte whatever it was, so the damage is never a no-op.
    // The length stays the same, so the size alone cannot reveal it. The second seek is needed
    // because a file stream must be repositioned between reading and writing.
    auto flipByteAt = [&](uintmax_t at) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(at));
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(c ^ 0x5a);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(&c, 1);
    };
    const Damage damages[] = {
        {"a pixel altered", [&] { flipByteAt(size / 2); }},
        {"the header altered", [&] { flipByteAt(9); }},
        {"cut in half", [&] { fs::resize_file(file, size / 2); }},
        {"cut before its checksum", [&] { fs::resize_file(file, size - 3); }},
        {"emptied", [&] { fs::resize_file(file, 0); }},
    };
    // Each round damages the file that the round before left whole again, so the order of the
    // cases does not matter as long as every rebuild rewrites the file.
    for (const Damage& d : damages) {
        d.apply();
        // A new capture for each round, so a warning from an earlier case cannot satisfy the check
        // below.
        engine::log::Capture logs;
        Library rebuilt;
        rebuilt.setCacheFolder(cacheIn(dir).string());
        rebuilt.buildAll(content_test::catalogue());
        EXPECT_TRUE(rebuilt.lastBuild().cacheRejected) << d.name;
        // Zero, even where a single byte changed: the file is rejected as a whole, and pieces the
        // damage did not touch are not picked out of it.
        EXPECT_EQ(rebuilt.lastBuild().reused, 0) << d.name;
        EXPECT_EQ(rebuilt.lastBuild().generated, pieces) << d.name;
        EXPECT_TRUE(logs.contains("cannot be trusted")) << d.name << ": " << logs.text();
        expectSameContent(reference, rebuilt);
        // The file was written anew, whole: the next build trusts it again.
        EXPECT_EQ(fs::file_size(file), size) << d.name;
        Library again;
        again.setCacheFolder(cacheIn(dir).string());
        again.buildAll(content_test::catalogue());
        EXPECT_EQ(again.lastBuild().reused, pieces) << d.name;
    }
}

}  // namespace
