#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/command_line.h"
#include "app/host.h"
#include "app/replay.h"
#include "bench/support/alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "framework/core/app.h"
#include "game/content/content_cache.h"
#include "game/scene/game_content.h"
#include "game/scene/replay_state.h"
#include "game/screens/replay_notice.h"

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
    r.profile.push_back({"app_save.json", "{\"format\": 1}\n"});
    r.profile.push_back({"prefs.json", ""});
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
    EXPECT_EQ(back.stepOf(4), 0.0);       // past the end
    EXPECT_EQ(back.stepOf(1), 1.0 / 60);  // asked again from the start
    EXPECT_EQ(back.stepOf(3), 1.0 / 30);
    ASSERT_EQ(back.events.size(), 3u);
    EXPECT_EQ(back.events[1].x, 225.5);
    EXPECT_EQ(back.challengeId, "challenge_spikes_1");
    ASSERT_EQ(back.profile.size(), 2u);
    EXPECT_EQ(back.profile[0].bytes, "{\"format\": 1}\n");
    EXPECT_EQ(back.profile[1].name, "prefs.json");
    EXPECT_EQ(back.profile[1].bytes, "");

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

// A file whose checksum was made again after the edit still cannot claim more frames than a run
// keeps; and what is not a readable file is named for what it is, at once (a FIFO never blocks).
TEST(ReplayFile, ClaimsBeyondARunAndFilesThatAreNotFilesAreRefused) {
    hoopland::ReplayFile r = smallReplay();
    r.frames = 100'000'000;
    r.steps.clear();
    for (long n = 0; n < r.frames; n += 50'000'000) r.steps.push_back({50'000'000, 1.0 / 60});
    hoopland::ReplayFile back;
    std::string why;
    EXPECT_FALSE(back.parse(r.serialize(), why));
    EXPECT_NE(why.find("claims 100000000 frames, more than a run keeps"), std::string::npos) << why;

    const fs::path dir =
        fs::temp_directory_path() / ("hoopland-replay-kinds-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder.replay");
    ASSERT_EQ(::mkfifo((dir / "fifo.replay").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"folder.replay", "it is a folder"},
        {"fifo.replay", "not a regular file"},
        {"missing.replay", "there is no such file"},
    };
    for (const auto& [name, reason] : cases) {
        EXPECT_FALSE(back.load((dir / name).string(), why));
        EXPECT_NE(why.find(reason), std::string::npos) << name << ": " << why;
        EXPECT_EQ(why.find("not a replay file"), std::string::npos) << why;
    }
    // Nor is a recording written over a FIFO or a folder: refused, and left as it was.
    for (const char* name : {"fifo.replay", "folder.replay"}) {
        EXPECT_FALSE(smallReplay().save((dir / name).string(), why));
        EXPECT_NE(why.find("nothing was written"), std::string::npos) << why;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.replay"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Profile files are plain names in the save folder: a replay can never write elsewhere.
TEST(ReplayFile, ProfileNamesStayInTheFolder) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"app_save.json", true},    {"prefs.json", true},  {"a-b_9.json", true},
                          {".json", false},           {"../x.json", false},  {"a/b.json", false},
                          {"x.txt", false},           {"x.json.tmp", false}, {"x y.json", false},
                          {"a.corrupt-1.json", false}};
    for (const Case& c : cases)
        EXPECT_EQ(hoopland::ReplayFile::isProfileName(c.name), c.ok) << c.name;

    // A checksummed file that names a path outside is refused all the same.
    hoopland::ReplayFile r = smallReplay();
    std::string bytes = r.serialize();
    const size_t at = bytes.find("profile app_save.json");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 21, "profile ../evil.json");
    bytes = bytes.substr(0, bytes.rfind("sum "));
    bytes += "sum " + [&] {
        char b[24];
        std::snprintf(
            b, sizeof b, "%016llx",
            static_cast<unsigned long long>(Hoopy::Content::ContentCache::checksum(bytes)));
        return std::string(b);
    }() + "\n";
    hoopland::ReplayFile t;
    std::string why;
    EXPECT_FALSE(t.parse(bytes, why));
    EXPECT_NE(why.find("malformed"), std::string::npos) << why;
}

// What the running game notes each frame goes into reserved room: an hour of play with inputs
// allocates nothing.
TEST(ReplayFile, NotingPlayAllocatesNothing) {
    hoopland::ReplayFile r;
    r.reserveForPlay();
    std::vector<engine::InputSystem::Pending> inputs(2);
    inputs[0].pointer = true;
    inputs[0].p = {engine::PointerEvent::Type::Down, 0, {10, 20}};
    inputs[1].pointer = false;
    inputs[1].k = {engine::Key::Tab, true, true};
    const std::vector<engine::InputSystem::Pending> none;
    engine::Vec2 lastSize{-1, -1};
    r.noteFrame(1, 1.0 / 60, {450, 800}, lastSize, inputs);
    bench::AllocationScope scope;
    for (long f = 2; f <= 60 * 60 * 60; ++f)
        r.noteFrame(f, (f % 3) ? 1.0 / 60 : 1.0 / 59, {450, 800}, lastSize,
                    f % 200 ? none : inputs);
    EXPECT_EQ(scope.count(), 0u);
    ASSERT_EQ(r.events.size(), 3u + 2u * (60 * 60 * 60 / 200));
    EXPECT_EQ(r.events[0].kind, 's');
    EXPECT_EQ(r.events[2].kind, 'k');
    EXPECT_EQ(r.events[2].x, 1.0) << "Shift is kept";
}

// The key a replay carries is the play's content, not the program's build or where the assets
// are: a copy of the folder elsewhere gives the same key (so any build of one commit, and the
// browser build, play each other's replays); a changed catalogue file gives another; the
// browser's own font cut and notes count for nothing.
TEST(ReplayFile, TheContentKeyIsTheAssetsWhereverTheyAre) {
    const fs::path root =
        fs::temp_directory_path() / ("hoopland-replay-key-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path a = root / "a" / "assets", b = root / "elsewhere" / "deeper" / "assets";
    fs::create_directories(a.parent_path());
    fs::create_directories(b.parent_path());
    fs::copy(Hoopy::defaultAssetsDir(), a, fs::copy_options::recursive);
    fs::copy(Hoopy::defaultAssetsDir(), b, fs::copy_options::recursive);
    const uint64_t key = Hoopy::replayContentHash(a.string());
    EXPECT_EQ(key, Hoopy::replayContentHash(Hoopy::defaultAssetsDir()));
    EXPECT_EQ(key, Hoopy::replayContentHash(b.string()));
    fs::create_directories(b / "fonts");
    std::ofstream(b / "fonts" / "Font.ttf") << "glyphs";
    std::ofstream(b / "README.md") << "notes";
    EXPECT_EQ(key, Hoopy::replayContentHash(b.string()));
    std::ofstream(b / "settings.json", std::ios::app) << " ";
    EXPECT_NE(key, Hoopy::replayContentHash(b.string()));
    fs::remove_all(root);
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

    int run(hoopland::Options o, uint64_t hashDelta = 0,
            std::function<void(engine::World&, long frame)> beforeFrame = {}, bool window = false) {
        o.headless = !window;
        o.logLevel = "warning";
        hoopland::Content content = hoopland::gameContent();
        const std::string cache = (_dir / "cache").string();
        content.editBoot = [cache](Hoopy::BootOptions& b) { b.cacheDir = cache; };
        content.contentHash = [hashDelta] {
            return Hoopy::replayContentHash(Hoopy::defaultAssetsDir()) + hashDelta;
        };
        content.stateText = [this](engine::World& w) {
            return _lastState = Hoopy::replayStateText(w);
        };
        if (beforeFrame) {
            content.beforeFrame = [beforeFrame, frame = 0L](engine::World& w, double) mutable {
                beforeFrame(w, ++frame);
            };
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = hoopland::run(o, content);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return rc;
    }

    std::string file() const { return (_dir / "game.replay").string(); }

    /// The game's "Save replay" notice of the running game.
    static Hoopy::ReplayNotice* notice() {
        Brindle::Core::App* app = Brindle::Core::App::AppInstance();
        engine::GameObject* game = app ? app->gameObject().find("HoopyGame") : nullptr;
        engine::GameObject* o =
            game ? game->find("Screens/Session/SessionLayer/ReplayNotice") : nullptr;
        return o ? o->getComponent<Hoopy::ReplayNotice>() : nullptr;
    }
    /// Presses "Save replay" the way its buttons do.
    static void pressSaveReplay(engine::World& w) { Hoopy::saveReplay(w, notice()); }

    /// The replays saved into a profile folder, by name.
    static std::vector<fs::path> savedReplays(const fs::path& profile) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(profile / "replays", ec), end; !ec && it != end;
             it.increment(ec))
            out.push_back(it->path());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream b;
        b << in.rdbuf();
        return b.str();
    }
    /// A player's profile far from a fresh one: stars, another ball bought and chosen, games
    /// played, a challenge done, less motion on.
    fs::path playerProfile() {
        const fs::path p = _dir / "player";
        fs::create_directories(p);
        std::ofstream(p / "app_save.json") << R"({"format": 1, "values": {
  "app_currencies-stars": {"float": 1234.0},
  "app_slots-ball": {"string": "ball_3"},
  "app_unlocks-ball_1": {"bool": true},
  "app_unlocks-ball_3": {"bool": true},
  "app_completed_missions-challenge_spikes_2": {"bool": true},
  "app_stats-games_played": {"float": 7.0},
  "app_stats-highscore": {"float": 12.0},
  "app_toggles-app_first_launch": {"bool": false},
  "app_toggles-launched": {"bool": true}
}}
)";
        std::ofstream(p / "prefs.json") << R"({"format": 1, "values": {
  "Hoopy.HoopyApp_reduced_motion_enabled": 1,
  "Hoopy.HoopyApp_sfx_enabled": 0
}}
)";
        return p;
    }

    fs::path _dir;
    std::string _lastState, out, err;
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
        // A clumsy player loses soon and takes the revive; the challenge (five baskets) is still
        // on at its last frame.
        {"", 2400, "total_revives=0x1p+0"},
        {"challenge_spikes_2", 900, "challenge=SpikesChallenge"},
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
        const std::string recorded = _lastState;
        EXPECT_NE(recorded.find(c.mustShow), std::string::npos) << recorded;

        hoopland::Options rep;
        rep.replayPath = file();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("replay " + std::to_string(i + 1));
            EXPECT_EQ(run(rep), 0) << out << err;
            EXPECT_NE(out.find("replay: identical"), std::string::npos) << out << err;
            EXPECT_EQ(_lastState, recorded);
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
    EXPECT_NE(out.find("replay: differs at frame " + std::to_string(r.digests[2].frame)),
              std::string::npos)
        << out;
}

// A game played on the player's own profile (another ball, stars, a challenge done, less
// motion) and saved from the running game replays identically, twice, on a throwaway copy of
// that profile, with a revive and in a challenge; the player's files are never written.
TEST_F(ReplayRun, ASavedGameReplaysIdenticallyOnACopyOfItsProfile) {
    struct Case {
        std::string challenge;
        long frames, saveAt;
        std::string mustShow;
    };
    const Case cases[] = {
        // A clumsy player loses soon and takes the revive.
        {"", 2400, 2300, "total_revives=0x1p+0"},
        {"challenge_spikes_2", 900, 850, "challenge=SpikesChallenge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenge.empty() ? "game" : c.challenge);
        const fs::path profile = playerProfile();
        std::error_code ec;
        fs::remove_all(profile / "replays", ec);
        hoopland::Options live;
        live.keepReplay = true;
        live.saveDir = profile.string();
        live.autoplay = true;
        live.autoplaySkillMs = 300;
        live.challengeId = c.challenge;
        live.frames = c.frames;
        live.seed = 11;
        _lastState.clear();
        ASSERT_EQ(run(live, 0,
                      [&](engine::World& w, long f) {
                          if (f == c.saveAt) pressSaveReplay(w);
                      }),
                  0)
            << out << err;
        // A kept run takes the state once: when the replay is saved, after frame saveAt.
        const std::string recorded = _lastState;
        EXPECT_NE(recorded.find(c.mustShow), std::string::npos) << recorded;
        const std::vector<fs::path> saved = savedReplays(profile);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_TRUE(saved[0].filename().string().starts_with("hoopland-")) << saved[0];
        EXPECT_EQ(saved[0].extension(), ".replay");
        hoopland::ReplayFile r;
        std::string why;
        ASSERT_TRUE(r.load(saved[0].string(), why)) << why;
        EXPECT_EQ(r.frames, c.saveAt);
        ASSERT_EQ(r.profile.size(), 2u) << "app_save.json and prefs.json";

        const std::string playerFiles =
            bytesOf(profile / "app_save.json") + bytesOf(profile / "prefs.json");
        hoopland::Options rep;
        rep.replayPath = saved[0].string();
        rep.saveDir = profile.string();  // asked for, and still played on a copy
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("replay " + std::to_string(i + 1));
            EXPECT_EQ(run(rep), 0) << out << err;
            EXPECT_NE(out.find("replay: identical"), std::string::npos) << out << err;
            EXPECT_EQ(_lastState, recorded);
        }
        EXPECT_EQ(bytesOf(profile / "app_save.json") + bytesOf(profile / "prefs.json"), playerFiles)
            << "a replay never writes the player's files";

        // The profile is what makes it this game: the same inputs on a fresh one play another.
        r.profile.clear();
        ASSERT_TRUE(r.save(file(), why)) << why;
        rep.replayPath = file();
        EXPECT_EQ(run(rep), 1);
        EXPECT_NE(out.find("replay: differs at frame " + std::to_string(c.saveAt)),
                  std::string::npos)
            << out;
    }
}

// A save that cannot be written says why on the screen and loses nothing: the next save holds
// the whole game so far and replays identically.
TEST_F(ReplayRun, AFailedSaveSaysWhyAndLosesNothing) {
    const fs::path profile = playerProfile();
    std::error_code ec;
    fs::remove_all(profile / "replays", ec);
    std::ofstream(profile / "replays") << "a file where the folder goes";
    hoopland::Options live;
    live.keepReplay = true;
    live.saveDir = profile.string();
    live.autoplay = true;
    live.frames = 600;
    live.seed = 5;
    // Then a link out of the folder in its place: nothing is written through it.
    const fs::path elsewhere = profile.parent_path() / ("elsewhere-" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    std::string failed, throughLink;
    ASSERT_EQ(run(live, 0,
                  [&](engine::World& w, long f) {
                      if (f == 200) pressSaveReplay(w);
                      if (f == 201) {
                          ASSERT_NE(notice(), nullptr);
                          failed = notice()->message();
                          fs::remove(profile / "replays");
                          fs::create_directory_symlink(elsewhere, profile / "replays");
                      }
                      if (f == 300) pressSaveReplay(w);
                      if (f == 301) {
                          ASSERT_NE(notice(), nullptr);
                          throughLink = notice()->message();
                          fs::remove(profile / "replays");
                      }
                      if (f == 400) pressSaveReplay(w);
                  }),
              0)
        << out << err;
    EXPECT_TRUE(failed.starts_with("Replay not saved: ")) << failed;
    EXPECT_NE(failed.find("replays"), std::string::npos) << "names the folder: " << failed;
    EXPECT_TRUE(throughLink.starts_with("Replay not saved: ")) << throughLink;
    EXPECT_NE(throughLink.find("symbolic link"), std::string::npos) << throughLink;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written through the link";
    fs::remove_all(elsewhere, ec);
    const std::vector<fs::path> saved = savedReplays(profile);
    ASSERT_EQ(saved.size(), 1u);
    hoopland::ReplayFile r;
    std::string why;
    ASSERT_TRUE(r.load(saved[0].string(), why)) << why;
    EXPECT_EQ(r.frames, 400);
    hoopland::Options rep;
    rep.replayPath = saved[0].string();
    EXPECT_EQ(run(rep), 0) << out << err;
    EXPECT_NE(out.find("replay: identical"), std::string::npos) << out << err;
}

// A window run keeps its replay unasked and steps real, uneven time: the saved file carries
// each step, and a headless replay of it is identical.
TEST_F(ReplayRun, AWindowRunKeepsItsReplayWithItsRealSteps) {
    const fs::path profile = playerProfile();
    hoopland::Options live;
    live.saveDir = profile.string();
    live.autoplay = true;
    live.frames = 240;
    ASSERT_EQ(run(
                  live, 0,
                  [&](engine::World& w, long f) {
                      if (f == 200) pressSaveReplay(w);
                  },
                  true),
              0)
        << out << err;
    const std::vector<fs::path> saved = savedReplays(profile);
    ASSERT_EQ(saved.size(), 1u) << out << err;
    hoopland::ReplayFile r;
    std::string why;
    ASSERT_TRUE(r.load(saved[0].string(), why)) << why;
    EXPECT_EQ(r.frames, 200);
    hoopland::Options rep;
    rep.replayPath = saved[0].string();
    EXPECT_EQ(run(rep), 0) << out << err;
    EXPECT_NE(out.find("replay: identical"), std::string::npos) << out << err;
}

// --state-out writes what a player sees at the last frame, as one line of JSON in world units; a
// path that cannot be written fails the run and names the path.
TEST_F(ReplayRun, StateOutWritesTheLastFrameAsJson) {
    hoopland::Options o;
    o.frames = 240;
    o.noDraw = true;
    o.seed = 3;
    o.taps = {2.0};
    o.saveDir = (_dir / "state").string();
    o.stateOut = (_dir / "state.json").string();
    ASSERT_EQ(run(o), 0) << out << err;
    std::ifstream in(o.stateOut);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    for (const char* part :
         {"{\"frame\": 240, \"screen\": \"play\", ",
          "\"session\": {\"state\": \"playing\", \"score\": 0, \"challenge\": \"\"}",
          "\"ball\": {\"x\": ", "\"vx\": ", "\"vy\": ", "\"radius\": 0.5000}",
          "\"view\": {\"left\": -4.5000, \"right\": 4.5000, \"bottom\": -8.0000, \"top\": 8.0000}",
          "\"stars\": 200, \"best\": 1}"}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1) << "one line";

    o.stateOut = (_dir / "no-such-folder" / "state.json").string();
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err.find(o.stateOut), std::string::npos) << err;
}

}  // namespace
