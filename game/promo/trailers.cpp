/*
 * Draws three short looping trailers on the CPU and keeps them as clip files in a cache folder, so
 * that later runs can reuse them. The first ensure, ready or waitUntilWritten call goes through
 * start, which picks the folder, checks the files there, clears out stale ones and hands the
 * missing ones to a single worker thread. The worker has drawFrame paint each frame, then marks
 * the finished clip as ready. The mutex guards the folder names and the ready flags, while the
 * stop flag and the encoded count are atomics. The destructor stops and joins the worker.
 */
#include "game/promo/trailers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/render/paint.h"
#include "framework/storage/persisted_file.h"
#include "platform/video/clip_file.h"

namespace Hoopy::Promo {
namespace {

using engine::Color;
using engine::Vec2;
namespace paint = engine::paint;

// Bump when the drawing or the file changes, so that old clips are not reused (and are removed).
constexpr int kVersion = 3;
constexpr const char* kCacheFolder = "cache/trailers";

struct Theme {
    Color top, bottom, ball, accent;
};
// Indexed by the wrapped theme number, in the same order as the cases in drawFrame: jump shot,
// falling stars, ball on fire.
const Theme kThemes[Trailers::Count] = {
    {Color::rgb8(0x10, 0x1A, 0x4A), Color::rgb8(0x2A, 0x3C, 0x9A), Color::rgb8(0xFF, 0x8A, 0x1F),
     Color::rgb8(0xFF, 0x43, 0x26)},
    {Color::rgb8(0x2A, 0x0E, 0x4A), Color::rgb8(0x7A, 0x2A, 0x9A), Color::rgb8(0x2E, 0xB8, 0xF0),
     Color::rgb8(0xFF, 0xC2, 0x3A)},
    {Color::rgb8(0x3A, 0x08, 0x08), Color::rgb8(0xC0, 0x38, 0x10), Color::rgb8(0xFF, 0xE2, 0x7A),
     Color::rgb8(0x2F, 0xC9, 0x74)},
};

// Image y grows downwards, so the shadow falls to the lower right and the highlight sits to the
// upper left. The seams go on last, over the shading, and never get thinner than 1.5 pixels.
void drawBall(engine::Image& img, Vec2 c, float r, Color color, float spinDeg) {
    paint::fillCircle(img, c + Vec2{r * 0.12f, r * 0.16f}, r, Color(0, 0, 0, 0.25f));
    paint::fillCircle(
        img, c, r,
        paint::Paint::radial(c - Vec2{r * 0.35f, r * 0.35f}, r * 1.6f,
                             paint::Gradient(Color::lerp(color, Color::white(), 0.35f),
                                             Color::lerp(color, Color::black(), 0.35f))));
    paint::basketballSeams(img, c, r, std::max(1.5f, r * 0.07f), Color(0.1f, 0.05f, 0.02f, 0.8f),
                           spinDeg);
}

// `rim` is the left end of the ring, not its middle; the ring runs `width` to the right from
// there.
void drawHoop(engine::Image& img, Vec2 rim, float width, Color accent) {
    paint::fillRoundedRect(img,
                           {rim.x - width * 0.1f, rim.y - width * 0.9f, width * 1.2f, width * 0.8f},
                           8, Color(1, 1, 1, 0.85f));
    paint::strokeRoundedRect(
        img, {rim.x + width * 0.15f, rim.y - width * 0.6f, width * 0.5f, width * 0.45f}, 4, 4,
        accent);
    // Five net strings hang from 0.1 to 0.9 of the ring's width. Their lower ends are pulled to
    // 0.6 of their distance from the middle, so the outer ones end at 0.26 and 0.74.
    for (int i = 0; i <= 4; ++i) {
        float x = rim.x + width * (0.1f + 0.2f * float(i));
        paint::line(
            img, {x, rim.y},
            {rim.x + width * 0.5f + (x - rim.x - width * 0.5f) * 0.6f, rim.y + width * 0.7f}, 2,
            Color(1, 1, 1, 0.8f));
    }
    // Drawn after the net so that the ring covers the tops of the strings.
    paint::line(img, {rim.x, rim.y}, {rim.x + width, rim.y}, 7, accent);
}

}  // namespace

void Trailers::drawFrame(int theme, int frame, engine::Image& img) {
    // The % operator keeps the sign of a negative number, so the second wrap is needed: -1 gives
    // -1, then 2, which is a valid index.
    const Theme& t = kThemes[((theme % Count) + Count) % Count];
    const float w = float(img.width()), h = float(img.height());
    // With 90 frames the last one is at 89/90; s never reaches 1 within a clip, because that would
    // be frame 0 of the next round.
    const float s = float(frame) / float(Frames);  // 0..1 over the clip, so it loops cleanly
    paint::fillAll(img, paint::Paint::linear({0, 0}, {0, h}, paint::Gradient(t.top, t.bottom)));
    // The floor of the court.
    paint::fillRect(img, {0, h * 0.86f, w, h * 0.14f}, Color(0, 0, 0, 0.25f));
    paint::line(img, {0, h * 0.86f}, {w, h * 0.86f}, 3, Color(1, 1, 1, 0.3f));
    const float pi = 3.14159265f;
    switch (((theme % Count) + Count) % Count) {
        case 0: {
            // A jump shot into the hoop on the right, twice per loop.
            float p = std::fmod(s * 2, 1.0f);
            Vec2 rim{w * 0.5f, h * 0.34f};
            drawHoop(img, rim, w * 0.44f, t.accent);
            // The shot ends 0.22w right of the rim's left end, which is the middle of a ring 0.44w
            // wide.
            Vec2 from{w * 0.22f, h * 0.78f}, to{rim.x + w * 0.22f, rim.y + h * 0.03f};
            // A straight path from hand to hoop with a sine arch taken off y, which lifts the
            // ball. The lift is zero at both ends and 0.36h at p = 0.5, about 230 pixels on a 640
            // pixel frame.
            Vec2 c{from.x + (to.x - from.x) * p,
                   from.y + (to.y - from.y) * p - std::sin(p * pi) * h * 0.36f};
            drawBall(img, c, w * 0.13f, t.ball, p * 720);
            break;
        }
        case 1: {
            // Stars falling around a bouncing ball.
            for (int i = 0; i < 7; ++i) {
                float x = w * (0.1f + 0.13f * float(i));
                // Stars fall one, two or three frame heights per clip depending on i % 3, and
                // start 0.17h apart. They wrap at 0.85h, just above the floor line at 0.86h.
                float y = std::fmod(s * h * (1 + float(i % 3)) + float(i) * h * 0.17f, h * 0.85f);
                auto star =
                    paint::starPoints({x, y}, w * 0.08f, w * 0.035f, 5, s * 360 * float(1 + i % 2));
                paint::fillPolygon(img, star, t.accent);
            }
            // The absolute sine gives three bounces per clip, one every 30 frames, with a sharp
            // turn at the floor as a real bounce has.
            float b = std::fabs(std::sin(s * pi * 3));
            drawBall(img, {w * 0.5f, h * 0.76f - b * h * 0.45f}, w * 0.17f, t.ball, s * 360);
            break;
        }
        default: {
            // A ball on fire weaving across the screen, with its trail.
            for (int k = 8; k >= 0; --k) {
                // Counting k down paints the oldest, smallest and faintest flame first, so the
                // newer ones lie over it. Near the clip's start q is negative: at s = 0 and k = 8
                // it is -0.096, and the fmod of q + 1 turns that into 0.904, placing the flame
                // near the top where the previous round ended.
                float q = s - float(k) * 0.012f;
                Vec2 c{w * 0.5f + std::sin(q * pi * 4) * w * 0.3f,
                       h * 0.75f - std::fmod(q + 1, 1.0f) * h * 0.6f};
                float r = w * (0.14f - 0.009f * float(k));
                paint::fillCircle(
                    img, c, r * 1.3f,
                    Color(1, 0.55f - 0.04f * float(k), 0.1f, 0.5f - 0.05f * float(k)));
            }
            Vec2 c{w * 0.5f + std::sin(s * pi * 4) * w * 0.3f, h * 0.75f - s * h * 0.6f};
            drawBall(img, c, w * 0.14f, t.ball, s * 1080);
            paint::line(img, {w * 0.2f, h * 0.12f}, {w * 0.8f, h * 0.12f}, 10, t.accent);
            break;
        }
    }
}

// Touches no files, which leaves time to call setFolder before the first use.
Trailers::Trailers(engine::World&) {}

// The flag has to be set before the join. The worker looks at it before each clip and after each
// drawn frame; without it the join would wait for all remaining clips.
Trailers::~Trailers() {
    _stop = true;
    if (_worker.joinable()) _worker.join();
}

// Has no effect once start has run, since the worker and the ready flags then belong to the folder
// already in use.
void Trailers::setFolder(std::string folder) {
    std::lock_guard lock(_mutex);
    if (!_started) _folder = std::move(folder);
}

// Gives names such as "trailer-0-v3" plus the clip extension. removeStale recognises the files by
// the "trailer-" prefix, so the two must change together. Reads `_folder`, so callers hold the
// mutex.
std::string Trailers::fileOf(int index) const {
    return _folder + "/trailer-" + std::to_string(index) + "-v" + std::to_string(kVersion) +
           platform::kClipExtension;
}

// Does nothing once a folder is set or found to be unavailable. `_saveFolder` is filled only here,
// and start uses that to tell the default cache from a folder given through setFolder.
void Trailers::chooseFolder() {
    if (!_folder.empty() || _noFolder) return;
    _saveFolder = Brindle::Core::saveFolder();
    if (_saveFolder.empty()) {
        _noFolder = true;  // no save folder: nothing is cached, and nothing written anywhere else
        return;
    }
    _folder = _saveFolder + "/" + kCacheFolder;
}

std::string Trailers::path(int index) {
    index = ((index % Count) + Count) % Count;
    std::lock_guard lock(_mutex);
    chooseFolder();
    if (_noFolder) return {};
    return fileOf(index);
}

void Trailers::ensure() {
    start();
}

bool Trailers::ready(int index) {
    index = ((index % Count) + Count) % Count;
    // Must come before the lock: start takes the same mutex, which is not recursive.
    start();
    std::lock_guard lock(_mutex);
    return _ready[size_t(index)];
}

// The mutex must not be held here, because the worker needs it to finish. With nothing to write
// there is no thread, and after one join a further call returns at once.
void Trailers::waitUntilWritten() {
    start();
    if (_worker.joinable()) _worker.join();
}

void Trailers::removeStale() {
    // Trailers of older versions (and pieces of writes cut short) would stay in the cache forever.
    std::error_code ec;
    std::vector<std::string> current;
    for (int i = 0; i < Count; ++i)
        current.push_back(std::filesystem::path(fileOf(i)).filename().string());
    // With an error code the iterator becomes the end iterator when the folder can't be opened, so
    // the loop is simply skipped.
    for (const auto& entry : std::filesystem::directory_iterator(_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("trailer-", 0) != 0 || !entry.is_regular_file(ec)) continue;
        // A damaged clip with a current name stays; the worker replaces it.
        if (std::find(current.begin(), current.end(), name) != current.end()) continue;
        // A piece being written right now by another copy of the game is left to it.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
            const auto age =
                std::filesystem::file_time_type::clock::now() - entry.last_write_time(ec);
            // A piece whose age can't be read is kept too.
            if (ec || age < std::chrono::hours(1)) continue;
        }
        std::filesystem::remove(entry.path(), ec);
    }
}

void Trailers::start() {
    std::vector<int> missing;
    {
        std::lock_guard lock(_mutex);
        if (_started) return;
        // Set before anything can fail, so a missing or refused folder is not tried again in this
        // run.
        _started = true;
        chooseFolder();
        if (_noFolder) {
            engine::log::info(
                "Trailers: no save folder to keep them in; the house ad shows none this run");
            return;
        }
        std::error_code ec;
        if (!_saveFolder.empty()) {
            // Made step by step inside the save folder, never through a link: a "cache" that
            // points elsewhere would have clips written, and other files removed, out there.
            std::string why;
            if (!engine::ensureOwnFolders(_saveFolder, kCacheFolder, &why)) {
                engine::log::warning("Trailers: " + why +
                                     "; not using it, so the house ad shows no trailers this run");
                _noFolder = true;
                return;
            }
        } else {
            std::filesystem::create_directories(_folder, ec);
        }
        for (int i = 0; i < Count; ++i) {
            // Clips are renamed into place when whole; one cut short or padded since is written
            // again.
            std::string why;
            if (platform::checkClipFile(fileOf(i), &why)) {
                _ready[size_t(i)] = true;
                continue;
            }
            // A file that isn't there is normal on a first run, so only one that exists but fails
            // the check is logged.
            if (std::filesystem::exists(fileOf(i), ec))
                engine::log::info("Trailers: " + why + ", writing it again");
            missing.push_back(i);
        }
        // Runs before the worker exists, so it can't collide with this run's own writes.
        removeStale();
    }
    if (missing.empty()) return;
    if (!writesClips()) return;
    // `missing` is copied because start returns while the thread is still running; `this` stays
    // valid because the destructor joins.
    _worker = std::thread([this, missing] {
#if defined(__linux__)
        // Named, so that a look at the process (top -H, the soak) tells when first-run work is
        // done.
        pthread_setname_np(pthread_self(), "trailers");
#endif
        for (int i : missing) {
            if (_stop) return;
            std::string file, error;
            {
                // Held only to build the name. Encoding happens without the lock, so path and
                // ready don't wait for a whole clip.
                std::lock_guard lock(_mutex);
                file = fileOf(i);
            }
            bool ok = platform::writeClipFile(
                file, Width, kHeight, kFps, Frames,
                [&](int f, engine::Image& img) {
                    drawFrame(i, f, img);
                    return !_stop.load();
                },
                &error);
            // Checked before `ok`, so that a write broken off by shutdown is neither logged as a
            // failure nor marked as ready.
            if (_stop) return;
            if (!ok) {
                engine::log::warning("Trailers: " + error);
                // A failed clip stays not ready for the rest of this run, and the next one is
                // still tried.
                continue;
            }
            ++_encoded;
            // The flags share bits in a vector<bool>, so even writes to different indices need the
            // lock.
            std::lock_guard lock(_mutex);
            _ready[size_t(i)] = true;
        }
    });
}

bool Trailers::writesClips() {
#ifdef __EMSCRIPTEN__
    // The browser build has neither threads nor a video encoder: no trailers are written there.
    return false;
#else
    return true;
#endif
}

// Compares exact strings, so another spelling of the same location gives -1. The empty check
// matters because path returns an empty string when there is nowhere to keep trailers, and an
// empty `file` would then match trailer 0.
int Trailers::themeOf(const std::string& file) {
    for (int i = 0; i < Count; ++i)
        if (!file.empty() && path(i) == file) return i;
    return -1;
}

}  // namespace Hoopy::Promo
