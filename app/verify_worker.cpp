/*
 * Checks recorded runs by playing them again, one after another, for a parent process that talks
 * to it over pipes. Each pass of the loop takes a length-prefixed run, parses it, compares its
 * content hash, writes it to one reused temporary file and hands that path to run(), whose report
 * becomes the answer line. Setup comes first and in order: the real output is saved before
 * descriptor 1 is redirected, and the key line precedes every answer.
 */
#include "app/verify_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/replay.h"
#include "engine/io/atomic_file.h"

namespace hoopland {
namespace {

// Far more than any run the service takes; a longer length is a broken stream.
constexpr size_t kMaxRun = 8u << 20;

bool readRun(std::FILE* in, std::string& bytes) {
    char line[32];
    if (!std::fgets(line, sizeof line, in)) return false;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(line, &end, 10);
    // The digits must be followed directly by the newline: "12\n" gives 12, while "\n", "12 \n"
    // and a line too long for the buffer all end the reading.
    if (end == line || *end != '\n' || n > kMaxRun) return false;
    bytes.resize(static_cast<size_t>(n));
    return n == 0 || std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
}

}  // namespace

int verifyWorker(const Content& content) {
    // The answers get a stream of their own; what the game prints goes to standard error.
    std::fflush(stdout);
    const int answersFd = ::dup(1);
    // From here descriptor 1 leads to /dev/null, so a stray print cannot land between two answer
    // lines.
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 1), ::close(null);
    std::FILE* answers = answersFd >= 0 ? ::fdopen(answersFd, "w") : nullptr;
    if (!answers || !content.contentHash) return 1;
    char key[32];
    std::snprintf(key, sizeof key, "%016" PRIx64, content.contentHash());
    std::fprintf(answers, "%s\n", nlohmann::json{{"key", key}}.dump().c_str());
    std::fflush(answers);

    // Every file a replay writes is in a folder removed after it: syncing them buys nothing.
    engine::setDurableWrites(false);
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place, so folder holds the real name afterwards.
    std::string folder = (fs::temp_directory_path() / "hoopland-verify-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const std::string file = engine::joinPath(folder, "run.replay");
    std::string bytes;
    while (readRun(stdin, bytes)) {
        nlohmann::json answer;
        std::string why;
        ReplayFile parsed;
        if (!parsed.parse(bytes, why)) {
            answer = {{"ok", false}, {"reason", "not a replay: " + why}};
        } else if (parsed.contentHash != content.contentHash()) {
            answer = {{"ok", false}, {"reason", "recorded by other content or version"}};
        } else if (!engine::writeFileAtomically(file, bytes, &why)) {
            answer = {{"ok", false}, {"reason", "the verifier cannot write its copy: " + why}};
        } else {
            Options o;
            o.headless = true;
            o.noDraw = true;
            o.replayPath = file;
            o.logLevel = "error";
            RunReport report;
            run(o, content, &report);
            if (report.identical)
                answer = {{"ok", true},
                          {"score", report.lastScore},
                          {"games", report.normalGames},
                          {"frames", report.frames}};
            else
                answer = {
                    {"ok", false},
                    {"reason", report.why.empty()
                                   ? "the run is not a replay this game can play"
                                   : "the replay " + report.why + ": it is not what the game did"}};
        }
        std::fprintf(answers, "%s\n", answer.dump().c_str());
        // A pipe is fully buffered: without this flush a caller waiting for its answer before
        // sending the next run would wait for good.
        std::fflush(answers);
    }
    std::error_code ec;
    // The overload with an error code keeps a failed cleanup from throwing.
    fs::remove_all(folder, ec);
    return 0;
}

}  // namespace hoopland
