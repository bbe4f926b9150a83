/*
 * Records a run of the game as text and reads it back: header values, the save files it started
 * from, the time steps, the inputs and the state digests. During play noteFrame collects inputs
 * and steps, with equal steps merged into runs; serialize writes one item per line and closes with
 * a checksum, and save puts that on disk. load reads the bytes and hands them to parse, which
 * checks version, checksum, each line and then the order of the whole. stepOf gives back the step
 * of a frame, and readProfile and writeProfile carry the save files in and out of a folder.
 */
#include "app/replay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/io/atomic_file.h"
#include "game/content/content_cache.h"

namespace hoopland {
namespace {

// Opens the first line, followed by a space and the format version; parse looks for it before
// anything else.
constexpr const char* kMagic = "hoopland-replay";
// Far beyond any real run; keeps a damaged count from reserving the machine away.
constexpr size_t kMaxBytes = 64u << 20;

// Padded to 16 digits, the exact length parse demands of the checksum.
std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%016" PRIx64, v);
    return b;
}

std::string exact(double v) {
    char b[48];
    std::snprintf(b, sizeof b, "%a", v);
    return b;
}

// The sign is refused by hand because strtoull accepts "-1" and wraps it to a huge value. errno
// must be cleared first, as it is the only sign of an overflow, and the end test refuses trailing
// characters.
bool parseU64(const std::string& s, uint64_t& out, int base = 10) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(s.c_str(), &end, base);
    return errno == 0 && end == s.c_str() + s.size();
}

// Unlike parseU64 this lets a minus sign through, for the start ticks, event ids and scores.
bool parseI64(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end == s.c_str() + s.size();
}

// Two lower-case digits per byte, so "Az" becomes 417a. Empty input gives a dash, since parse
// splits lines at spaces and an empty word would vanish from the count.
std::string toHex(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, because a negative char shifted right would index before the digit table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The inverse of toHex: only lower-case digits in pairs, or the lone dash for no bytes. On failure
// out may hold the bytes decoded so far.
bool fromHex(const std::string& text, std::string& out) {
    out.clear();
    if (text == "-") return true;
    if (text.size() % 2) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// A profile file bigger than this is not a save of this game.
constexpr uintmax_t kMaxProfileFile = 8u << 20;

bool parseNum(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The last comparison refuses NaN, the one value that is not equal to itself; limits on size
    // are left to the caller.
    return end == s.c_str() + s.size() && out == out;
}

}  // namespace

// Only exactly equal steps merge. Three frames of 1/60 and one of 1/30 become the runs {3, 1/60}
// and {1, 1/30}.
void ReplayFile::addStep(double dt) {
    if (!steps.empty() && steps.back().dt == dt)
        ++steps.back().count;
    else
        steps.push_back({1, dt});
}

namespace {
char pointerKind(engine::PointerEvent::Type t) {
    switch (t) {
        case engine::PointerEvent::Type::Down:
            return 'd';
        case engine::PointerEvent::Type::Move:
            return 'm';
        case engine::PointerEvent::Type::Up:
            return 'u';
    }
    return 'd';
}
}  // namespace

// Call it once per frame in rising order, counting from 1: each call adds one step, and parse
// refuses events that go backwards. It does not touch frames, which must equal the number of steps
// when the file is written.
void ReplayFile::noteFrame(long frame, double dt, engine::Vec2 size, engine::Vec2& lastSize,
                           const std::vector<engine::InputSystem::Pending>& inputs) {
    // The size event goes in ahead of the frame's inputs, so their positions are read against the
    // new size. lastSize belongs to the caller and carries over between frames.
    if (size.x != lastSize.x || size.y != lastSize.y) {
        events.push_back({frame, 's', static_cast<int>(size.x), size.x, size.y});
        lastSize = size;
    }
    for (const engine::InputSystem::Pending& e : inputs) {
        if (e.pointer)
            events.push_back(
                {frame, pointerKind(e.p.type), e.p.pointerId, e.p.position.x, e.p.position.y});
        else
            events.push_back(
                {frame, e.k.down ? 'k' : 'K', static_cast<int>(e.k.key), e.k.shift ? 1.0 : 0.0, 0});
    }
    addStep(dt);
}

// Room for 262144 step runs and 65536 events, so the vectors need not move their contents during
// play. Even if no two steps were equal, that is about 73 minutes at 60 frames a second.
void ReplayFile::reserveForPlay() {
    steps.reserve(size_t(1) << 18);
    events.reserve(size_t(1) << 16);
}

// Frames count from 1. With the runs {3, a} and {1, b}, frame 3 gives a, frame 4 gives b and frame
// 5 gives 0. A cursor remembers the last run found, which makes reading in order cheap; it moves
// even though the method is const, so calls from two threads must not overlap.
double ReplayFile::stepOf(long frame) const {
    // Only the last run ever grows, and the cursor never passes it, so the frames counted before
    // the cursor's run stay right.
    if (stepRun >= steps.size() || frame <= stepRunStart) stepRun = 0, stepRunStart = 0;
    for (; stepRun < steps.size(); stepRunStart += steps[stepRun++].count) {
        if (frame <= stepRunStart + steps[stepRun].count) return steps[stepRun].dt;
        // Stops on the last run instead of stepping past it, since addStep may still lengthen that
        // run.
        if (stepRun + 1 == steps.size()) return 0;
    }
    return 0;
}

// Each line is a key and words split by spaces, and parse counts the words, so the challenge id
// and the screen must hold no spaces and are written as a dash when empty.
std::string ReplayFile::serialize() const {
    std::ostringstream o;
    o << kMagic << ' ' << kFormatVersion << '\n';
    o << "content " << hex(contentHash) << '\n';
    o << "seed " << seed << '\n';
    o << "start " << startTicks << '\n';
    o << "size " << width << ' ' << height << '\n';
    o << "autoplay " << (autoplay ? 1 : 0) << ' ' << skillMs << '\n';
    o << "challenge " << (challengeId.empty() ? "-" : challengeId) << '\n';
    o << "screen " << (screen.empty() ? "-" : screen) << '\n';
    o << "frames " << frames << '\n';
    for (const ProfileFile& p : profile) o << "profile " << p.name << ' ' << toHex(p.bytes) << '\n';
    for (const Steps& s : steps) o << "dt " << s.count << ' ' << exact(s.dt) << '\n';
    for (const Event& e : events)
        o << "e " << e.frame << ' ' << e.kind << ' ' << e.id << ' ' << exact(e.x) << ' '
          << exact(e.y) << '\n';
    for (const Digest& d : digests)
        o << "state " << d.frame << ' ' << hex(d.hash) << ' ' << d.score << '\n';
    std::string body = o.str();
    // The sum covers every byte before it: a cut or an edit anywhere shows.
    body += "sum " + hex(Hoopy::Content::ContentCache::checksum(body)) + "\n";
    return body;
}

// Starts from a fresh object, so nothing of an earlier recording survives; after a failure the
// fields hold whatever was read until then.
bool ReplayFile::parse(const std::string& bytes, std::string& error) {
    *this = ReplayFile();
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line.rfind(std::string(kMagic) + " ", 0) != 0)
        return error = "not a replay file", false;
    {
        // Checked ahead of the checksum, so a file of another format version is named as such and
        // not called damaged.
        uint64_t version = 0;
        if (!parseU64(line.substr(std::string(kMagic).size() + 1), version))
            return error = "damaged header line: " + line.substr(0, 64), false;
        if (version != static_cast<uint64_t>(kFormatVersion))
            return error = "replay format version " + std::to_string(version) +
                           "; this build reads version " + std::to_string(kFormatVersion),
                   false;
    }
    // The last match is the closing line. The required final newline also ensures a byte after
    // "sum ", so the length computed below cannot wrap under zero.
    const size_t sumAt = bytes.rfind("\nsum ");
    if (sumAt == std::string::npos || bytes.empty() || bytes.back() != '\n')
        return error = "cut short (no closing checksum)", false;
    {
        uint64_t sum = 0;
        // Skips the 5 characters of "\nsum " and drops the final newline. In a well-formed file
        // sumAt is 22 before the end, which leaves 22 - 6 = 16 digits.
        const std::string sumText = bytes.substr(sumAt + 5, bytes.size() - sumAt - 6);
        if (!parseU64(sumText, sum, 16) || sumText.size() != 16)
            return error = "damaged checksum line", false;
        // Covers everything up to and including the newline before "sum", the same bytes that
        // serialize summed.
        if (sum !=
            Hoopy::Content::ContentCache::checksum(std::string_view(bytes).substr(0, sumAt + 1)))
            return error = "damaged or edited (the checksum does not match)", false;
    }
    // The checksum matched: what follows was written by a recorder, but is still read with care.
    int lineNo = 1;
    // Flags are needed for the content line because zero is a possible hash; a missing size line
    // shows in the width instead.
    bool sawFrames = false, sawContent = false;
    long stepFrames = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream f(line);
        std::string key;
        f >> key;
        std::vector<std::string> w;
        for (std::string t; f >> t;) w.push_back(t);
        // Sets the message and yields false, so a branch can refuse its line with a single return.
        // Only the first 64 characters are quoted.
        auto bad = [&] {
            return error =
                       "line " + std::to_string(lineNo) + " is malformed: " + line.substr(0, 64),
                   false;
        };
        auto want = [&](size_t n) { return w.size() == n; };
        uint64_t u = 0, u2 = 0;
        int64_t i = 0;
        double x = 0, y = 0;
        if (key == "sum") {
            break;
        } else if (key == "content") {
            if (!want(1) || !parseU64(w[0], contentHash, 16)) return bad();
            sawContent = true;
        } else if (key == "seed") {
            if (!want(1) || !parseU64(w[0], seed)) return bad();
        } else if (key == "start") {
            if (!want(1) || !parseI64(w[0], i)) return bad();
            startTicks = i;
        } else if (key == "size") {
            // Both sides must lie between 64 and 8192 pixels, which also keeps the casts to int in
            // range.
            if (!want(2) || !parseU64(w[0], u) || !parseU64(w[1], u2) || u < 64 || u2 < 64 ||
                u > 8192 || u2 > 8192)
                return bad();
            width = static_cast<int>(u);
            height = static_cast<int>(u2);
        } else if (key == "autoplay") {
            if (!want(2) || !parseU64(w[0], u) || u > 1 || !parseU64(w[1], u2) || u2 > 1000)
                return bad();
            autoplay = u == 1;
            skillMs = static_cast<int>(u2);
        } else if (key == "challenge" || key == "screen") {
            if (!want(1)) return bad();
            (key == "challenge" ? challengeId : screen) = w[0] == "-" ? std::string() : w[0];
        } else if (key == "frames") {
            if (!want(1) || !parseU64(w[0], u) || u < 1) return bad();
            // A run keeps at most this many frames: a longer claim can only be forged or damaged.
            if (u > kMaxFrames)
                return error = "claims " + std::to_string(u) + " frames, more than a run keeps (" +
                               std::to_string(kMaxFrames) + ")",
                       false;
            frames = static_cast<long>(u);
            sawFrames = true;
        } else if (key == "profile") {
            ProfileFile p;
            // writeProfile joins this name to a folder, so it must pass isProfileName first. A
            // name given twice is refused below, as the second file would overwrite the first.
            if (!want(2) || !isProfileName(w[0]) || !fromHex(w[1], p.bytes)) return bad();
            p.name = w[0];
            for (const ProfileFile& q : profile)
                if (q.name == p.name) return bad();
            profile.push_back(std::move(p));
        } else if (key == "dt") {
            // A run has 1 to 100000000 frames and a step above 0 and at most 1 s. The counts are
            // added up and compared with the frames line at the end.
            if (!want(2) || !parseU64(w[0], u) || u < 1 || u > 100000000 || !parseNum(w[1], x) ||
                !(x > 0) || x > 1)
                return bad();
            steps.push_back({static_cast<long>(u), x});
            stepFrames += static_cast<long>(u);
        } else if (key == "e") {
            // The kind must be exactly one character before its first letter is looked up.
            // noteFrame writes six of the eight accepted kinds; p and r are read here as well.
            if (!want(5) || !parseU64(w[0], u) || u < 1 || w[1].size() != 1 || !parseI64(w[2], i) ||
                !parseNum(w[3], x) || !parseNum(w[4], y) ||
                std::string("dmukKspr").find(w[1][0]) == std::string::npos)
                return bad();
            // The time away is a length of time, not a jump back nor centuries ahead.
            if (w[1][0] == 'r' && !(x >= 0 && x < 1e9)) return bad();
            events.push_back({static_cast<long>(u), w[1][0], static_cast<int>(i), x, y});
        } else if (key == "state") {
            if (!want(3) || !parseU64(w[0], u) || u < 1 || !parseU64(w[1], u2, 16) ||
                !parseI64(w[2], i))
                return bad();
            digests.push_back({static_cast<long>(u), u2, static_cast<int>(i)});
        } else {
            return bad();
        }
    }
    if (!sawContent || !sawFrames || width == 0) return error = "a header line is missing", false;
    // Makes sure stepOf has a step for every frame: runs of 3 and 1 need a frames line of 4.
    if (stepFrames != frames) return error = "the time steps do not cover the frames", false;
    // Several inputs may share a frame, so equal numbers pass and only a step backwards is
    // refused. The digests below must rise strictly, one at most per frame.
    for (size_t k = 0; k < events.size(); ++k) {
        if (events[k].frame > frames) return error = "an input after the last frame", false;
        if (k > 0 && events[k].frame < events[k - 1].frame)
            return error = "the inputs are out of order", false;
    }
    for (size_t k = 0; k < digests.size(); ++k)
        if (digests[k].frame > frames || (k > 0 && digests[k].frame <= digests[k - 1].frame))
            return error = "the state digests are out of order", false;
    return true;
}

// Letters, digits, _ and - followed by .json, at most 64 characters in all. "save.json" passes;
// ".json" has nothing before the ending, and "a.b.json" fails on its inner dot. Slashes are
// refused too, so a name stays inside its folder.
bool ReplayFile::isProfileName(const std::string& name) {
    constexpr std::string_view ext = ".json";
    if (name.size() <= ext.size() || name.size() > 64 || !name.ends_with(ext)) return false;
    for (size_t i = 0; i + ext.size() < name.size(); ++i) {
        const char c = name[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    }
    return true;
}

// Replaces the profile with the folder's save files; an empty folder name means none and succeeds.
// Files with other names are passed over, and after an error the profile may be partly filled.
bool ReplayFile::readProfile(const std::string& folder, std::string& error) {
    profile.clear();
    if (folder.empty()) return true;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code fileEc;
        if (isProfileName(name) && it->is_regular_file(fileEc)) names.push_back(name);
    }
    if (ec) return error = "cannot list '" + folder + "': " + ec.message(), false;
    // Sorting makes the same folder give the same recording, byte for byte.
    std::sort(names.begin(), names.end());  // the folder's own order is not defined
    for (const std::string& name : names) {
        const std::string path = engine::joinPath(folder, name);
        std::string bytes, why;
        const engine::ReadStatus status = engine::readWholeFile(path, bytes, &why, kMaxProfileFile);
        if (status == engine::ReadStatus::Missing) continue;  // gone since the listing
        if (status != engine::ReadStatus::Ok)
            return error = why.empty() ? "cannot read '" + path + "'" : why, false;
        profile.push_back({name, std::move(bytes)});
    }
    return true;
}

// Stops at the first file that fails; those written before it stay in the folder.
bool ReplayFile::writeProfile(const std::string& folder, std::string& error) const {
    for (const ProfileFile& p : profile)
        if (!engine::writeFileAtomically(engine::joinPath(folder, p.name), p.bytes, &error))
            return false;
    return true;
}

bool ReplayFile::save(const std::string& path, std::string& error) const {
    // A FIFO, folder or device given as the recording is refused, not replaced by a file.
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link is seen as a link and let through. A path
    // that does not exist makes it fail, which is the normal case of a new recording.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return error = (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file") +
                       std::string("; nothing was written"),
               false;
    return engine::writeFileAtomically(path, serialize(), &error);
}

// A file that cannot be read leaves the object as it was, since only parse resets it.
bool ReplayFile::load(const std::string& path, std::string& error) {
    // Without blocking and only a regular file: a FIFO given here would wait for a writer for good.
    std::string bytes, why;
    switch (engine::readWholeFile(path, bytes, &why, kMaxBytes)) {
        case engine::ReadStatus::Ok:
            return parse(bytes, error);
        case engine::ReadStatus::Missing:
            return error = "there is no such file", false;
        case engine::ReadStatus::Failed:
            break;
    }
    // The caller names the file: keep only the cause.
    const std::string prefix = "cannot read '" + path + "': ";
    // The prefix goes first, so that the size test below finds "larger than" at the very start of
    // the message.
    if (why.rfind(prefix, 0) == 0) why = why.substr(prefix.size());
    if (why.rfind("larger than", 0) == 0)
        return error = "too large for a replay (" + why + ")", false;
    return error = "cannot be read: " + why, false;
}

}  // namespace hoopland
