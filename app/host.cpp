#include "app/host.h"

#include "app/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "app/demo.h"
#include "app/replay.h"
#include "engine/audio/audio_system.h"
#include "engine/backend/sdl/sdl_platform.h"
#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/window/soft_window_backend.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/replay_saver.h"
#include "engine/render/text.h"
#include "framework/storage/persisted_file.h"
#include "framework/utils/time_help.h"
#include "game/content/content_cache.h"
#include "game/scene/game_content.h"
#include "game/scene/play_state.h"
#include "game/scene/replay_state.h"

namespace hoopland {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

/// Scripted taps: a pointer down and up at the middle of the screen, or at a given place, at
/// each given time.
class TapScript {
  public:
    TapScript(const std::vector<double>& times, const std::vector<Options::TapAt>& placed) {
        for (double t : times) _taps.push_back({t, -1, -1});
        _taps.insert(_taps.end(), placed.begin(), placed.end());
        std::stable_sort(
            _taps.begin(), _taps.end(),
            [](const Options::TapAt& a, const Options::TapAt& b) { return a.time < b.time; });
    }
    void step(engine::World& w, double now) {
        auto& input = w.system<engine::InputSystem>();
        const engine::Vec2 mid = w.screenSize() * 0.5f;
        if (_upAt) {
            input.pushPointer({engine::PointerEvent::Type::Up, 0, *_upAt});
            _upAt.reset();
        }
        while (_next < _taps.size() && _taps[_next].time <= now + 1e-9) {
            const Options::TapAt& t = _taps[_next];
            ++_next;
            if (t.x < 0) {
                input.pushPointer({engine::PointerEvent::Type::Down, 0, mid});
                input.pushPointer({engine::PointerEvent::Type::Up, 0, mid});
                continue;
            }
            // A button is pressed in one frame and released in the next, as a finger does.
            input.pushPointer({engine::PointerEvent::Type::Down, 0, {t.x, t.y}});
            _upAt = engine::Vec2{t.x, t.y};
            break;
        }
    }

  private:
    std::vector<Options::TapAt> _taps;
    size_t _next = 0;
    std::optional<engine::Vec2> _upAt;
};

/// A recorded, replayed or kept run reads the date from a clock that follows the simulated time
/// from the recorded start (plus the time spent in the background), so that the hour of day
/// changes nothing a replay would not see. A replay plays on a fresh save folder of its own,
/// holding the recorded profile, and removed afterwards: the player's files are never touched.
class ReplayScope {
  public:
    ~ReplayScope() {
        if (_clock) Brindle::Utils::TimeHelp::setClock({});
        std::error_code ec;
        if (!_folder.empty()) std::filesystem::remove_all(_folder, ec);
    }
    void followClock(int64_t startTicks, const double* simulated, const double* away) {
        _clock = true;
        Brindle::Utils::TimeHelp::setClock([startTicks, simulated, away] {
            return startTicks + static_cast<int64_t>((*simulated + *away) * 1e7 + 0.5);
        });
    }
    bool freshFolder(const ReplayFile& replay, std::string& folder, std::string& error) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hoopland-replay-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return error = "cannot make a fresh save folder under " + pattern, false;
        _folder = folder = pattern;
        if (!replay.writeProfile(folder, error))
            return error = "cannot set up the recorded profile: " + error, false;
        return true;
    }

  private:
    std::string _folder;
    bool _clock = false;
};

// A kept replay holds at most this many frames (about 4.6 hours at 60 frames a second) and
// inputs; past them the run stops keeping one rather than grow without end.
constexpr size_t kKeptFrames = ReplayFile::kMaxFrames;
constexpr size_t kKeptEvents = 500'000;

/// "hoopland-20261225-031500.replay" at the local time now, "-2", "-3"... when taken in `folder`.
/// The options a replay file carries, each named once: copied from the file to play it back,
/// and into the file when a run is recorded. (The seed and the frame count differ each way.)
template <class Copy>
void replayedOptions(Options& o, ReplayFile& r, Copy&& copy) {
    copy(o.width, r.width);
    copy(o.height, r.height);
    copy(o.autoplay, r.autoplay);
    copy(o.autoplaySkillMs, r.skillMs);
    copy(o.challengeId, r.challengeId);
    copy(o.screen, r.screen);
}

std::string freeReplayName(const std::string& folder) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = std::string("hoopland-") + stamp + ".replay";
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::path(folder) / name, ec) && n < 1000;
         ++n)
        name = std::string("hoopland-") + stamp + "-" + std::to_string(n) + ".replay";
    return name;
}

uint64_t stateHash(const Content& content, engine::World& world, int& score) {
    const std::string text = content.stateText(world);
    score = 0;
    if (auto at = text.find(" score="); at != std::string::npos)
        score = std::atoi(text.c_str() + at + 7);
    return Hoopy::Content::ContentCache::checksum(text);
}

/// Writes `kept` into `folder` under a fresh name through the game's file writer; `done` hears
/// the name, or why it was not written.
void saveKeptReplay(const ReplayFile& kept, const std::string& folder,
                    engine::ReplaySaver::Done done) {
    if (folder.empty()) {
        if (done) done(false, "the game has no data folder to write into");
        return;
    }
    std::string why;
    // The replays folder inside the data folder is made, and used, only when it is no link: one
    // pointing elsewhere would have the replay written out there.
    const size_t slash = folder.find_last_of('/');
    const bool made =
        slash == std::string::npos || slash == 0
            ? engine::ensureFolder(folder, &why)
            : engine::ensureOwnFolders(folder.substr(0, slash), folder.substr(slash + 1), &why);
    if (!made) {
        why += "; the replay is not written";
        engine::log::warning("replay: " + why);
        if (done) done(false, why);
        return;
    }
    const std::string name = freeReplayName(folder);
    const std::string path = engine::joinPath(folder, name);
    engine::fileWriter().write(path, kept.serialize(),
                               [done, name, path](bool ok, const std::string& error) {
                                   if (ok)
                                       engine::log::info("replay: wrote " + path);
                                   else
                                       engine::log::warning("replay: " + error);
                                   if (done) done(ok, ok ? name : error);
                               });
}

}  // namespace

Content gameContent() {
    Content c;
    c.contentHash = [] { return Hoopy::replayContentHash(Hoopy::defaultAssetsDir()); };
    c.stateText = [](engine::World& w) { return Hoopy::replayStateText(w); };
    c.finishedGames = [](engine::World& w, int& games, int& last) {
        Hoopy::replayFinishedGames(w, games, last);
    };
    c.stateJson = [](engine::World&, long frame) {
        Hoopy::PlayState s;
        return Hoopy::readPlayState(s) ? Hoopy::playStateJson(s, frame) : std::string();
    };
    return c;
}

Content demoContent() {
    Content c;
    c.editBoot = [](Hoopy::BootOptions& b) {
        b.content = [](engine::World& w, std::string& err) { return prepareDemo(w, err); };
    };
    return c;
}

Hoopy::BootOptions bootOptions(const Options& o) {
    Hoopy::BootOptions b;
    b.display =
        o.headless ? Hoopy::BootOptions::Display::Surface : Hoopy::BootOptions::Display::Window;
    b.width = o.width;
    b.height = o.height;
    b.renderer = o.renderer;
    b.noDraw = o.noDraw;
    b.osEvents = true;
    b.fontPath = o.fontPath.empty() ? engine::TextRenderer::kDefaultFontPath : o.fontPath;
    b.backgroundWrites = true;
    b.services = Hoopy::BootOptions::Services::Desktop;
    b.remoteConfigUrl = o.remoteConfigUrl;
    b.leaderboardUrl = o.leaderboardUrl;
    b.onlineLeaderboard = o.recordPath.empty() && o.replayPath.empty();
    if (o.seed) b.seed = *o.seed;
    b.dev = o.dev;
    b.saveDir = o.saveDir;
    b.cacheDir = Hoopy::Content::ContentCache::userFolder();
    b.autoplay = o.autoplay;
    b.autoplaySkillMs = o.autoplaySkillMs;
    b.challengeId = o.challengeId;
    b.screen = o.screen;
    return b;
}

std::string noDisplayReason() {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return {};
    return "no display to open a window on: DISPLAY (and WAYLAND_DISPLAY) is not set. Run headless "
           "with --headless --frames N (add --screenshot PATH to see a frame), or under a virtual "
           "display with xvfb-run -a scripts/play, or set DISPLAY to a running X server "
           "(SDL_VIDEODRIVER chooses SDL's video driver yourself)";
}

int run(const Options& options, const Content& content, RunReport* report) {
    if (!options.headless) {
        if (const std::string why = noDisplayReason(); !why.empty()) {
            std::fprintf(stderr, "hoopland: %s\n", why.c_str());
            return 1;
        }
    }
    // What the run plays: the command line, or for a replay what the file says.
    Options o = options;
    const bool recording = !o.recordPath.empty();
    const bool replaying = !o.replayPath.empty();
    // A game run that is neither recorded nor replayed keeps its replay in memory, for the
    // game's "Save replay" action; remote configuration arrives when it likes, so not with it.
    // The online leaderboard sends the replay of every finished game.
    bool keeping = !recording && !replaying &&
                   (o.keepReplay || !o.headless || !o.leaderboardUrl.empty()) &&
                   content.contentHash && content.stateText && o.remoteConfigUrl.empty();
    ReplayFile replay;
    double simulated = 0;  // before the scope: its clock reads them to the end
    double away = 0;       // seconds spent in the background
    ReplayScope replayScope;
    if ((recording || replaying) && (!content.contentHash || !content.stateText)) {
        std::fprintf(stderr, "hoopland: this content cannot be recorded or replayed\n");
        return 1;
    }
    if (replaying) {
        std::string why;
        if (!replay.load(o.replayPath, why)) {
            std::fprintf(stderr, "hoopland: replay %s: %s; not played\n", o.replayPath.c_str(),
                         why.c_str());
            return 1;
        }
        const uint64_t ours = content.contentHash();
        if (replay.contentHash != ours) {
            std::fprintf(stderr,
                         "hoopland: replay %s: recorded by another build or content (content hash "
                         "%016llx, this "
                         "game %016llx); refused\n",
                         o.replayPath.c_str(), static_cast<unsigned long long>(replay.contentHash),
                         static_cast<unsigned long long>(ours));
            return 1;
        }
        o.seed = replay.seed;
        replayedOptions(o, replay, [](auto& option, const auto& recorded) { option = recorded; });
        o.frames = replay.frames;
        o.taps.clear();  // the script's taps are in the file
        o.tapsAt.clear();
    } else if (recording || keeping) {
        replay.contentHash = content.contentHash();
        // A recording draws a fresh seed; a kept run plays with the seed it would have had.
        if (!o.seed)
            o.seed =
                recording ? std::random_device{}() & 0x7fffffffu : engine::Random().seedValue();
        replay.seed = *o.seed;
        replay.startTicks = Brindle::Utils::TimeHelp::Current().ticks;
        replayedOptions(o, replay, [](const auto& option, auto& recorded) { recorded = option; });
    }
    if (keeping) {
        // Noting a frame never allocates in play.
        replay.reserveForPlay();
    }
    if (recording || replaying || keeping)
        replayScope.followClock(replay.startTicks, &simulated, &away);
    if (recording || replaying) {
        std::string why;
        if (!replayScope.freshFolder(replay, o.saveDir, why)) {
            std::fprintf(stderr, "hoopland: %s\n", why.c_str());
            return 1;
        }
    }

    const auto started = Clock::now();
    engine::log::Level level = engine::log::Level::Info;
    engine::log::parseLevel(o.logLevel, level);
    engine::log::setLevel(level);
    engine::log::resetErrorCount();

    std::string error;
    Hoopy::BootOptions bo = bootOptions(o);
    if (content.editBoot) content.editBoot(bo);
    Hoopy::Boot boot(std::move(bo));
    if (!boot.ok()) {
        std::fprintf(stderr,
                     boot.fontFailed() ? "hoopland: %s (set another font with --font PATH)\n"
                                       : "hoopland: %s\n",
                     boot.error().c_str());
        return 1;
    }
    engine::SdlPlatform* platform = boot.platform();
    engine::RenderBackend* backend = boot.backend();
    engine::WindowView* view = boot.window() ? boot.window()->view : nullptr;

    int exitCode = 0;
    {
        engine::World& world = boot.world();
        // The game hears of pauses as inputs: a recording keeps them, a replay plays its own.
        long pauseFrame = 0;  // the frame about to run, for recorded pauses
        Clock::time_point pausedAt = Clock::now();
        platform->onPause = [&] {
            world.system<engine::AudioSystem>().setPaused(true);
            pausedAt = Clock::now();
            if (replaying) return;
            if (recording || keeping) replay.events.push_back({pauseFrame + 1, 'p', 0, 0, 0});
            world.broadcastApplicationPause(true);
        };
        platform->onResume = [&] {
            world.system<engine::AudioSystem>().setPaused(false);
            if (replaying) return;
            // The game's clock moves on by the time spent away, as the wall clock did.
            const double gone = secondsSince(pausedAt);
            away += gone;
            if (recording || keeping) replay.events.push_back({pauseFrame + 1, 'r', 0, gone, 0});
            world.broadcastApplicationPause(false);
        };

        if (!boot.prepare(error)) {
            std::fprintf(stderr, "hoopland: %s\n", error.c_str());
            return 1;
        }
        // The kept replay starts from the player's profile as it is now, before the game reads it.
        std::vector<std::pair<std::string, engine::ReplaySaver::Done>> saveRequests;
        auto& saver = world.system<engine::ReplaySaver>();
        if (keeping) {
            std::string why;
            if (!replay.readProfile(Brindle::Core::saveFolder(), why)) {
                engine::log::warning("replay: the profile cannot be kept (" + why +
                                     "); no replay is kept this run");
                keeping = false;
                saver.setUnavailableReason("the profile could not be read at start");
            } else {
                saver.setHandler(
                    [&saveRequests](const std::string& folder, engine::ReplaySaver::Done done) {
                        saveRequests.emplace_back(folder, std::move(done));
                    });
            }
        } else {
            saver.setUnavailableReason(replaying   ? "a replay is playing"
                                       : recording ? "this run is being recorded"
                                                   : "this run keeps no replay");
        }
        boot.enter();

        std::map<long, std::vector<std::string>> shots;
        std::vector<std::string> lastFrameShots;
        for (const ScreenshotRequest& r : o.screenshots) {
            if (r.frame < 0)
                lastFrameShots.push_back(r.path);
            else
                shots[r.frame].push_back(r.path);
        }
        TapScript taps(o.taps, o.tapsAt);
        engine::FramePacer pacer(o.headless ? 0 : world.targetFrameRate);
        // Headless runs step a fixed 1/60 s unless told otherwise: as fast as the machine allows.
        const double fixedDt = o.fixedDt > 0 ? o.fixedDt : (o.headless ? 1.0 / 60.0 : 0.0);
        long frame = 0;
        size_t nextEvent = 0, nextDigest = 0;
        long differsAt = 0;
        int differsRecorded = 0, differsReplayed = 0;
        engine::Vec2 recordedSize{-1, -1};
        // Real time of each frame's work (update, physics, drawing), for the summary line.
        FrameStats frameMs;
        pacer.wait();

        bool shotFailed = false;
        auto writeShots = [&](const std::vector<std::string>& paths) {
            engine::Image img;
            if (!backend->readPixels(img)) {
                engine::log::error("screenshot: the frame could not be read back");
                shotFailed = true;
                return;
            }
            for (const std::string& p : paths) {
                std::string err;
                if (!img.savePng(p, &err)) {
                    engine::log::error("screenshot: " + err);
                    shotFailed = true;
                } else {
                    engine::log::info("screenshot: wrote " + p);
                }
            }
        };

        while (!platform->quitRequested() && !engine::SdlPlatform::signalReceived()) {
            if (o.frames > 0 && frame >= o.frames) break;
            if (!platform->pumpEvents()) break;
            const double real = pacer.wait();
            if (platform->paused()) continue;  // the application is in the background
            const double dt = replaying ? replay.stepOf(frame + 1) : fixedDt > 0 ? fixedDt : real;
            if (!replaying) world.setScreenSize(backend->outputSize());
            if (content.beforeFrame) content.beforeFrame(world, dt);
            taps.step(world, simulated);
            auto& input = world.system<engine::InputSystem>();
            if (replaying) {
                // What the player does now is not what was recorded: only the file's inputs count.
                input.clearPending();
                for (; nextEvent < replay.events.size() &&
                       replay.events[nextEvent].frame == frame + 1;
                     ++nextEvent) {
                    const ReplayFile::Event& e = replay.events[nextEvent];
                    const engine::Vec2 at{static_cast<float>(e.x), static_cast<float>(e.y)};
                    using T = engine::PointerEvent::Type;
                    if (e.kind == 's') {
                        world.setScreenSize({static_cast<float>(e.id), at.y});
                    } else if (e.kind == 'p' || e.kind == 'r') {
                        if (e.kind == 'r') away += e.x;
                        world.broadcastApplicationPause(e.kind == 'p');
                    } else if (e.kind == 'k' || e.kind == 'K') {
                        input.pushKey({static_cast<engine::Key>(e.id), e.kind == 'k', e.x != 0});
                    } else {
                        input.pushPointer({e.kind == 'd'   ? T::Down
                                           : e.kind == 'm' ? T::Move
                                                           : T::Up,
                                           e.id, at});
                    }
                }
            } else if (recording || keeping) {
                replay.noteFrame(frame + 1, dt, world.screenSize(), recordedSize, input.pending());
            }
            ++frame;
            pauseFrame = frame;
            const bool last = o.frames > 0 && frame == o.frames;
            auto it = shots.find(frame);
            const bool shoot = it != shots.end() || (last && !lastFrameShots.empty());
            if (shoot && view) view->captureNextFrame();
            const auto frameBegun = Clock::now();
            world.frame(dt);
            frameMs.add(secondsSince(frameBegun) * 1000.0);
            simulated += dt;
            if (recording && (frame % ReplayFile::kDigestEvery == 0 || last)) {
                int score = 0;
                const uint64_t h = stateHash(content, world, score);
                replay.digests.push_back({frame, h, score});
            } else if (replaying && !differsAt && nextDigest < replay.digests.size() &&
                       replay.digests[nextDigest].frame == frame) {
                int score = 0;
                if (stateHash(content, world, score) != replay.digests[nextDigest].hash) {
                    differsAt = frame;
                    differsRecorded = replay.digests[nextDigest].score;
                    differsReplayed = score;
                }
                ++nextDigest;
            }
            if (keeping &&
                (replay.steps.size() > kKeptFrames || replay.events.size() > kKeptEvents)) {
                keeping = false;
                replay = ReplayFile();
                saver.setHandler({});
                saver.setUnavailableReason(
                    "this game has run too long to keep a replay (it keeps about 4 hours)");
                engine::log::info("replay: the run is too long to keep its replay");
            }
            if (!saveRequests.empty()) {
                // After the frame: the file ends on a whole frame, with the state it left.
                for (auto& [folder, done] : saveRequests) {
                    if (!keeping) {
                        saver.save(folder, std::move(done));
                        continue;
                    }
                    ReplayFile kept = replay;
                    kept.frames = frame;
                    int score = 0;
                    const uint64_t h = stateHash(content, world, score);
                    kept.digests.push_back({frame, h, score});
                    saveKeptReplay(kept, folder, std::move(done));
                }
                saveRequests.clear();
            }
            if (it != shots.end()) writeShots(it->second);
            if (last && !lastFrameShots.empty()) writeShots(lastFrameShots);
        }
        saver.setHandler({});  // the requests' list goes before the world
        if (!o.stateOut.empty()) {
            const std::string json =
                content.stateJson ? content.stateJson(world, frame) : std::string();
            std::ofstream out(o.stateOut, std::ios::binary | std::ios::trunc);
            if (json.empty()) {
                engine::log::error("--state-out: the game had no state to write at frame " +
                                   std::to_string(frame));
            } else if (!out || !(out << json) || !(out.flush())) {
                engine::log::error("--state-out: cannot write " + o.stateOut);
            }
            if (json.empty() || !out) exitCode = 1;
        }
        if (o.frames < 0 && !lastFrameShots.empty()) writeShots(lastFrameShots);
        for (auto& [f, paths] : shots)
            if (f > frame)
                engine::log::error("screenshot: frame " + std::to_string(f) + " was never reached");

        if (recording) {
            // A window run ends when the player quits: its last frame gets a digest too.
            if (replay.digests.empty() || replay.digests.back().frame != frame) {
                int score = 0;
                const uint64_t h = stateHash(content, world, score);
                if (frame > 0) replay.digests.push_back({frame, h, score});
            }
            replay.frames = frame;
            std::string why;
            if (frame == 0) {
                engine::log::error("record: no frame was run; nothing written to " + o.recordPath);
            } else if (uint64_t(frame) > ReplayFile::kMaxFrames) {
                // No replay could load it.
                engine::log::error("record: the run has " + std::to_string(frame) +
                                   " frames, more than a replay holds (" +
                                   std::to_string(ReplayFile::kMaxFrames) +
                                   "); nothing written to " + o.recordPath);
            } else if (!replay.save(o.recordPath, why)) {
                engine::log::error("record: " + o.recordPath + ": " + why);
            } else {
                engine::log::info("record: wrote " + o.recordPath);
            }
        }
        if (replaying) {
            char text[160];
            if (differsAt) {
                std::snprintf(text, sizeof text, "differs at frame %ld (score %d recorded, %d now)",
                              differsAt, differsRecorded, differsReplayed);
                exitCode = 1;
            } else if (frame < replay.frames || nextDigest < replay.digests.size()) {
                std::snprintf(text, sizeof text, "stopped at frame %ld of %ld", frame,
                              replay.frames);
                exitCode = 1;
            } else {
                std::snprintf(text, sizeof text, "identical");
            }
            std::printf("replay: %s\n", text);
            std::fflush(stdout);
            if (report) {
                report->identical = exitCode == 0;
                report->why = report->identical ? std::string() : text;
                report->frames = frame;
                if (content.finishedGames)
                    content.finishedGames(world, report->normalGames, report->lastScore);
            }
        }
        boot.quit();  // the application hears of it; the last saves are waited for
        if (shotFailed) exitCode = 1;
        if (o.headless) {
            std::printf("hoopland: %ld frames, %.2f s simulated, %.2f s wall", frame, simulated,
                        secondsSince(started));
            if (frameMs.count() > 0) {
                std::printf("; frames: median %.2f ms, slowest %.2f ms, %ld over 16.7 ms",
                            frameMs.median(), frameMs.slowest(), frameMs.over());
            }
            std::printf("\n");
            if (engine::log::errorCount() > 0) exitCode = 1;
        }
    }
    return exitCode;
}

}  // namespace hoopland
