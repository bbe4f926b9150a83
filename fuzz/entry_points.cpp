// The entry points the fuzzers drive and the test suite replays the corpora through. Each writes
// the input where the game would find it, reads it the game's way, and where the game writes the
// format back checks that what it wrote reads back the same.
#include "fuzz/entry_points.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_line.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/io/prefs_store.h"
#include "framework/core/app_settings.h"
#include "framework/services/platform_setup.h"
#include "framework/virtuals/catalogue.h"
#include "game/challenges/challenge.h"
#include "game/progression/ball.h"
#include "game/progression/ball_game_mission.h"
#include "platform/game_services/local_leaderboard.h"
#include "platform/remote_config/http_remote_config.h"
#include "platform/save/save_file.h"
#include "platform/video/clip_file.h"
#include "server/submission.h"

namespace hoopland::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path& scratch() {
    static fs::path dir;
    return dir;
}

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

/// Empties the scratch folder and writes `name` there with the input.
std::string place(const char* name, const uint8_t* data, size_t size) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(scratch(), ec)) fs::remove_all(e.path(), ec);
    const fs::path path = scratch() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path.string();
}

std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

int saveFile(const uint8_t* data, size_t size) {
    place("app_save.json", data, size);
    platform::SaveFile file(scratch().string(), "app_save");
    const std::string written = file.serialize();
    if (!file.sync()) return 0;  // an unreadable file kept aside blocks writing: fine
    platform::SaveFile again(scratch().string(), "app_save");
    if (again.serialize() != written) fault("the save file does not read back as it was written");
    return 0;
}

int prefs(const uint8_t* data, size_t size) {
    place("prefs.json", data, size);
    std::vector<std::pair<std::string, std::string>> before;
    engine::PrefsStore store;
    store.open(scratch().string());
    for (const std::string& k : store.keys())
        before.emplace_back(k, std::to_string(store.getInt(k, -7)) + "|" + store.getString(k, "?"));
    if (!store.setInt("\x01fuzz", 1)) return 0;  // forces a write of everything read
    engine::PrefsStore again;
    again.open(scratch().string());
    again.deleteKey("\x01fuzz");
    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& k : again.keys())
        after.emplace_back(k, std::to_string(again.getInt(k, -7)) + "|" + again.getString(k, "?"));
    // The reader takes only valid UTF-8, so nothing is replaced on the way back out.
    if (before != after) fault("the preferences do not read back as they were written");
    return 0;
}

int leaderboard(const uint8_t* data, size_t size) {
    place(platform::LocalLeaderboard::kFileName, data, size);
    platform::LocalLeaderboard board(scratch().string());
    const std::string written = board.serialize();
    place(platform::LocalLeaderboard::kFileName, reinterpret_cast<const uint8_t*>(written.data()),
          written.size());
    platform::LocalLeaderboard again(scratch().string());
    if (again.serialize() != written) fault("the leaderboard does not read back as it was written");
    return 0;
}

int settings(const uint8_t* data, size_t size) {
    const std::string path = place("settings.json", data, size);
    try {
        Brindle::Core::AppSettings s = Brindle::Core::readAppSettings(path);
        (void)s.document->root().string("remoteConfigUrl", std::string());
        Brindle::Services::DesktopServicesSettings::read(s);
    } catch (const Brindle::Virtuals::CatalogueError&) {
    }
    return 0;
}

int catalogueItem(const uint8_t* data, size_t size) {
    const std::string path = place("item.json", data, size);
    try {
        auto item = Brindle::Virtuals::loadCatalogueFile(path);
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        items.push_back(std::move(item));
        Brindle::Virtuals::resolveCatalogue(items);
    } catch (const Brindle::Virtuals::CatalogueError&) {
    }
    return 0;
}

int remoteAnswer(const uint8_t* data, size_t size) {
    const std::string body = text(data, size);
    platform::RemoteValues values;
    std::vector<std::string> warnings;
    std::string error;
    if (platform::parseRemoteAnswer(body, values, warnings, error)) {
        for (const auto& [name, value] : values) {
            platform::parseRemoteBool(value);
            platform::parseRemoteInt64(value);
            platform::parseRemoteDouble(value);
        }
    }
    // The same bytes as the values kept from an earlier run.
    place("remote_config.json", data, size);
    engine::MainThreadQueue queue;
    platform::HttpRemoteConfigOptions options;
    options.folder = scratch().string();
    platform::HttpRemoteConfig remote(queue, options);
    return 0;
}

int commandLine(const uint8_t* data, size_t size) {
    // Arguments are separated by NUL bytes, as the kernel hands them over.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    }
    Options o;
    std::string error;
    parseCommandLine(args, o, error);
    return 0;
}

int clipFile(const uint8_t* data, size_t size) {
    // A trailer in the cache is a file anyone with the account can change.
    const std::string path = place("a.clip", data, size);
    platform::checkClipFile(path);
    platform::ClipFileReader clip;
    std::string error;
    if (!clip.open(path, 512, 512, &error)) return 0;
    platform::FrameScaler scaler(clip.width(), clip.height(), 7, 11);
    std::vector<uint8_t> out(7 * 11 * 4);
    bool whole = true;
    // Twice through (a bounded number of frames), scaled as the player scales them.
    for (int frames = 0, passes = 0; frames < 300 && passes < 2; ++frames) {
        const platform::ClipFileReader::Next next = clip.next(&error);
        if (next == platform::ClipFileReader::Next::Bad) break;
        if (next == platform::ClipFileReader::Next::End) {
            if (++passes == 2 || !clip.rewind(&error)) break;
            whole = true;
            continue;
        }
        if (whole)
            scaler.scale(clip.frame(), out.data());
        else
            scaler.scaleChanged(clip.frame(), out.data(), clip.changed());
        whole = false;
        for (const platform::ClipRect& r : clip.changed())
            if (r.x0 < 0 || r.x0 >= r.x1 || r.x1 > clip.width() || r.y0 < 0 || r.y0 >= r.y1 ||
                r.y1 > clip.height())
                fault("a changed rectangle outside the frame");
    }
    return 0;
}

// The content key the seed runs of fuzz/corpus/run_submission carry, so that the fuzzer gets
// past the key to the checks behind it.
constexpr uint64_t kSeedContentKey = 0x0123456789abcdefull;

int runSubmission(const uint8_t* data, size_t size) {
    // A body anyone on the network may post to the leaderboard service.
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    hoopland::ReplayFile run;
    hoopland::server::Refusal why;
    if (!hoopland::server::checkRun(body, kSeedContentKey, run, why)) {
        if (why.code.empty() || why.reason.empty() || why.status < 400 || why.status > 499)
            fault("a refusal without a 4xx status, code and reason");
        return 0;
    }
    // An accepted run reads back as itself.
    const std::string text = run.serialize();
    hoopland::ReplayFile again;
    std::string error;
    if (!again.parse(text, error) || again.serialize() != text)
        fault(("an accepted run does not read back: " + error).c_str());
    return 0;
}

}  // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"save_file", saveFile},           {"prefs", prefs},
        {"leaderboard", leaderboard},      {"settings", settings},
        {"catalogue_item", catalogueItem}, {"remote_config", remoteAnswer},
        {"command_line", commandLine},     {"clip_file", clipFile},
        {"run_submission", runSubmission},
    };
    return all;
}

const Target* findTarget(std::string_view name) {
    for (const Target& t : targets())
        if (name == t.name) return &t;
    return nullptr;
}

void setUp() {
    if (!scratch().empty()) return;
    engine::log::setLevel(engine::log::Level::Off);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hoopland-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) fault("no scratch folder");
    scratch() = pattern;
    Hoopy::Virtuals::registerBallType();
    Hoopy::Virtuals::registerMissionTypes();
    Hoopy::Virtuals::registerChallengeTypes();
    // The scratch folder goes when the process ends normally.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(scratch(), ec);
    });
}

}  // namespace hoopland::fuzz
