/*
 * Decides whether a posted body may count as a run, and whether names and install ids are well
 * formed. checkRun goes from cheap to costly: size limits, then the parse, then the rules on the
 * parsed run; the first rule broken fills `why`. No state is kept between calls.
 */
#include "server/submission.h"

#include <cinttypes>
#include <cstdio>

namespace hoopland::server {

bool checkRun(std::string_view body, uint64_t contentKey, ReplayFile& run, Refusal& why) {
    auto refuse = [&](int status, const char* code, std::string reason) {
        why = {status, code, std::move(reason)};
        return false;
    };
    if (body.empty()) return refuse(400, "empty", "the body is empty; a run is a replay file");
    // Bounds the copy that the parse takes of the body. Exactly 524288 bytes still pass.
    if (body.size() > kMaxRunBytes)
        return refuse(413, "too_large",
                      "the run is " + std::to_string(body.size()) + " bytes; at most " +
                          std::to_string(kMaxRunBytes) + " are taken");
    std::string error;
    if (!run.parse(std::string(body), error))
        return refuse(400, "malformed", "not a replay of this game: " + error);
    if (run.contentHash != contentKey) {
        // The text is always 86 characters plus its terminator, so it fits.
        char text[96];
        std::snprintf(text, sizeof text,
                      "recorded by other content or version (%016" PRIx64
                      ", this service %016" PRIx64 ")",
                      run.contentHash, contentKey);
        return refuse(422, "other_content", text);
    }
    if (run.autoplay) return refuse(422, "bot", "the run was played by the bot");
    if (!run.challengeId.empty())
        return refuse(422, "challenge", "the run is a challenge, not a normal game");
    if (run.frames > kMaxRunFrames)
        return refuse(422, "too_long",
                      "the run has " + std::to_string(run.frames) + " frames; at most " +
                          std::to_string(kMaxRunFrames) + " are replayed");
    // empty() is asked first, since back() on an empty list is undefined. A run of 600 frames
    // whose last digest is at 540 is refused.
    if (run.digests.empty() || run.digests.back().frame != run.frames)
        return refuse(422, "no_final_state", "the run has no state digest at its last frame");
    return true;
}

bool validName(std::string_view name) {
    // The length test comes first because front() and back() need at least one character.
    if (name.size() < 3 || name.size() > 16 || name.front() == ' ' || name.back() == ' ')
        return false;
    for (char c : name) {
        // Written-out ranges do not depend on the locale, and they refuse the bytes of multi-byte
        // UTF-8 letters.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool validInstallId(std::string_view id) {
    // Uppercase A to F is refused, so an id has only one spelling.
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace hoopland::server
