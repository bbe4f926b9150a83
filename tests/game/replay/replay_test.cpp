#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/host.h"
#include "app/replay.h"
#include "game/scene/game_content.h"
#include "game/scene/replay_state.h"

namespace {

namespace fs = std::filesystem;

hoopland::ReplayFile smallReplay() {
    hoopland::ReplayFile r;
    r.contentHash = 0x1234abcdULL;
    r.seed = 7;
    r.startTicks = 639000000000000000LL;
    r.width = 450;
    r.height = 800;
    r.autoplay = true;
    r.challengeId = "challenge_spikes_1";
    r.frames = 3;
    r.addStep(1.0 / 60);
    r.addStep(1.0 / 60);
    r.addStep(1.0 / 30);
    r.events.push_back({1, 's', 450, 450, 800});
    r.events.push_back({2, 'd', 0, 225.5, 256.25});
    r.events.push_back({3, 'u', 0, 225.5, 256.25});
    r.digests.push_back({3, 0xfeedULL, 2});
    return r;
}

// A whole file reads back as written; every shorter cut and a changed byte is an error with
// a reason, never a crash or a half-read replay.
TEST(ReplayFile, RoundTripAndEveryCutFails) {
    const hoopland::ReplayFile r = smallReplay();
    const std::string bytes = r.serialize();
    hoopland::ReplayFile back;
    std::string error;
    ASSERT_TRUE(back.parse(bytes, error)) << error;
    EXPECT_EQ(back.serialize(), bytes);
    EXPECT_EQ(back.stepOf(2), 1.0 / 60);
    EXPECT_EQ(back.stepOf(3), 1.0 / 30);
    ASSERT_EQ(back.events.size(), 3u);
    EXPECT_EQ(back.events[1].x, 225.5);
    EXPECT_EQ(back.challengeId, "challenge_spikes_1");

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        hoopland::ReplayFile t;
        std::string why;
        EXPECT_FALSE(t.parse(bytes.substr(0, cut), why));
        EXPECT_FALSE(why.empty());
    }
    // One changed digit in an input's position.
    std::string edited = bytes;
    const size_t at = edited.find("e 2 d");
    ASSERT_NE(at, std::string::npos);
    edited[at + 2] = '3';
    std::string why;
    EXPECT_FALSE(back.parse(edited, why));
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
}

TEST(ReplayFile, RefusesOtherFormatsWithTheirReason) {
    struct Case {
        std::string bytes, reasonPart;
    };
    std::string future = smallReplay().serialize();
    future.replace(0, future.find('\n'), "hoopland-replay 2");
    const Case cases[] = {
        {"", "not a replay file"},
        {"PNG\x89 garbage\n", "not a replay file"},
        {future, "format version 2; this build reads version 1"},
        {"hoopland-replay x\n", "damaged header"},
    };
    for (const Case& c : cases) {
        hoopland::ReplayFile t;
        std::string why;
        EXPECT_FALSE(t.parse(c.bytes, why));
        EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
    }
}

TEST(ReplayCommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string errorPart;
    };
    const Case cases[] = {
        {{"--headless", "--replay", "/tmp/x.replay"}, true, ""},  // the file knows its length
        {{"--record", "a", "--replay", "b"}, false, "one at a time"},
        {{"--record", ""}, false, "--record: empty path"},
        {{"--replay"}, false, "--replay needs a value"},
        {{"--record", "a", "--remote-config", "http://x"}, false, "without remote configuration"},
    };
    for (const Case& c : cases) {
        hoopland::Options o;
        std::string error;
        EXPECT_EQ(hoopland::parseCommandLine(c.args, o, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

/// Runs the whole game headless through the program's host, as the command line would.
class ReplayRun : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = fs::temp_directory_path() / ("hoopland-replay-test-" + std::to_string(::getpid()));
        fs::create_directories(_dir / "cache");
        // The game's art is made once per process, in the loading screen's steps: a first run
        // leaves every later one with the same boot, frame for frame.
        static bool warmed = false;
        if (!warmed) {
            hoopland::Options warm;
            warm.frames = 120;
            warm.saveDir = (_dir / "warm").string();
            ASSERT_EQ(run(warm), 0) << out << err;
            warmed = true;
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }

    int run(hoopland::Options o, uint64_t hashDelta = 0) {
        o.headless = true;
        o.logLevel = "warning";
        hoopland::Content content = hoopland::gameContent();
        const std::string cache = (_dir / "cache").string();
        content.editBoot = [cache](Hoopy::BootOptions& b) { b.cacheDir = cache; };
        content.contentHash = [hashDelta] { return Hoopy::replayContentHash(Hoopy::defaultAssetsDir()) + hashDelta; };
        content.stateText = [this](engine::World& w) { return lastState = Hoopy::replayStateText(w); };
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = hoopland::run(o, content);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return rc;
    }

    std::string file() const { return (_dir / "game.replay").string(); }

    fs::path _dir;
    std::string lastState, out, err;
};

// A bot game lost and revived, and a challenge, each replay identically twice in a row; a build
// whose content differs refuses them.
TEST_F(ReplayRun, RevivedGameAndChallengeReplayIdentically) {
    struct Case {
        std::string challenge;
        long frames;
        std::string mustShow;
    };
    const Case cases[] = {
        // A clumsy player loses soon and takes the revive.
        {"", 2400, "total_revives=0x1p+0"},
        {"challenge_spikes_1", 900, "challenge=SpikesChallenge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenge.empty() ? "game" : c.challenge);
        hoopland::Options rec;
        rec.autoplay = true;
        rec.autoplaySkillMs = 300;
        rec.challengeId = c.challenge;
        rec.frames = c.frames;
        rec.seed = 11;
        rec.recordPath = file();
        ASSERT_EQ(run(rec), 0) << out << err;
        ASSERT_TRUE(fs::exists(file()));
        const std::string recorded = lastState;
        EXPECT_NE(recorded.find(c.mustShow), std::string::npos) << recorded;

        hoopland::Options rep;
        rep.replayPath = file();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("replay " + std::to_string(i + 1));
            EXPECT_EQ(run(rep), 0) << out << err;
            EXPECT_NE(out.find("replay: identical"), std::string::npos) << out << err;
            EXPECT_EQ(lastState, recorded);
        }

        EXPECT_EQ(run(rep, 1), 1);
        EXPECT_NE(err.find("recorded by another build or content"), std::string::npos) << err;
        EXPECT_EQ(out.find("replay: identical"), std::string::npos);
    }
}

// A replay whose recorded state was changed (with a valid checksum) names the frame.
TEST_F(ReplayRun, ADifferentStateNamesItsFrame) {
    hoopland::Options rec;
    rec.autoplay = true;
    rec.frames = 240;
    rec.seed = 3;
    rec.recordPath = file();
    ASSERT_EQ(run(rec), 0) << out << err;
    hoopland::ReplayFile r;
    std::string why;
    ASSERT_TRUE(r.load(file(), why)) << why;
    ASSERT_GE(r.digests.size(), 4u);
    r.digests[2].hash ^= 1;
    ASSERT_TRUE(r.save(file(), why)) << why;
    hoopland::Options rep;
    rep.replayPath = file();
    EXPECT_EQ(run(rep), 1);
    EXPECT_NE(out.find("replay: differs at frame " + std::to_string(r.digests[2].frame)), std::string::npos) << out;
}

}  // namespace
