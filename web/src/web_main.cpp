// The EM_JS and EM_ASM blocks of this file are JavaScript, which the C++ formatter breaks.
// clang-format off
// The browser build's entry point: the same game and engine as the desktop, driven by the
// page's animation frames. Frames are drawn by our software rasterizer and copied into the
// page's canvas; pointer, touch and key events come from the page; the save folder lives in
// IndexedDB (mounted and loaded by the page before main runs, copied there after every write).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/replay.h"
#include "framework/utils/time_help.h"
#include "game/content/content_cache.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/core/random.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/replay_saver.h"
#include "engine/libm/hm_math.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_system.h"
#include "engine/render/text.h"
#include "framework/core/app.h"
#include "framework/storage/persisted_file.h"
#include "game/boot/boot.h"
#include "game/scene/game_content.h"
#include "game/scene/replay_state.h"
#include "game/screens/replay_notice.h"
#include "platform/remote_config/http_remote_config.h"
#include "web/src/browser_audio.h"
#include "web/src/browser_services.h"
#include "web/src/fetch_web_requests.h"

extern "C" void hoopland_keep_audio_helpers();

namespace {

constexpr const char* kSaveDir = "/save";
constexpr const char* kFontPath = "/assets/fonts/DejaVuSans-Bold.ttf";

struct WebGame {
    std::unique_ptr<Hoopy::Boot> boot;
    engine::RenderBackend* backend = nullptr;
    engine::World* world = nullptr;
    engine::Image frameImage;
    int width = 0, height = 0;
    bool hidden = false;
    bool audioStarted = false;
    bool sizeChanged = false;  // the page's size or pixel ratio changed: choose the backing again
    long frames = 0;
    bool fixedDt = false;  // ?fixeddt=1: every frame advances 1/60 s, as a headless desktop run
    long stopAt = 0;       // ?stopat=F: the game holds still after frame F (0: never)
    int stepsPerFrame = 1;  // ?steps=N: with fixeddt, N frames to an animation frame
    bool announced = false;
    double lastMs = 0;
    double startedMs = 0;  // page time when the game had started (the loading screen leaving)
    std::vector<float> frameMs;  // real time of each frame's work, for the page's figures

    // ?replay=URL: the file's inputs and steps play, its digests are compared.
    std::unique_ptr<hoopland::ReplayFile> replay;
    size_t nextEvent = 0, nextDigest = 0;
    long differsAt = 0;
    int differsRecorded = 0, differsReplayed = 0;
    double simulated = 0, away = 0;
    bool replayOver = false;

    // The replay of the page's own play, kept for the game's "Save replay" (a download).
    std::unique_ptr<hoopland::ReplayFile> kept;
    engine::Vec2 keptSize{-1, -1};
    double hiddenAtMs = 0;
    std::vector<std::pair<std::string, engine::ReplaySaver::Done>> saveRequests;  // folder, answer
};

WebGame* g_game = nullptr;

EM_JS(int, pageAsksForAutoplay, (), { return new URLSearchParams(location.search).get('autoplay') === '1' ? 1 : 0; });
EM_JS(int, pageSkill, (), {
    const s = new URLSearchParams(location.search).get('skill');
    return s !== null && /^[0-9]{1,4}$/.test(s) && Number(s) <= 1000 ? Number(s) : -1;
});
EM_JS(int, pageSeed, (), {
    const s = new URLSearchParams(location.search).get('seed');
    return s !== null && /^[0-9]{1,9}$/.test(s) ? Number(s) : -1;
});

EM_JS(int, pageFixedDt, (), { return new URLSearchParams(location.search).get('fixeddt') === '1' ? 1 : 0; });
EM_JS(int, pageSteps, (), {
    const s = new URLSearchParams(location.search).get('steps');
    return s !== null && /^[0-9]{1,2}$/.test(s) && Number(s) >= 1 && Number(s) <= 16 ? Number(s) : 1;
});
// ?leaderboard=URL: the leaderboard service to send finished games to, for a service run on
// this machine (the browser test's, a developer's). Only a local one: a link from elsewhere must
// not choose where the player's runs, and the key that signs them, go.
EM_JS(int, pageLeaderboardUrl, (char* out, int cap), {
    const u = new URLSearchParams(location.search).get('leaderboard');
    if (!u) return 0;
    let host = "";
    try { const p = new URL(u); host = /^https?:$/.test(p.protocol) ? p.hostname : ""; } catch (e) {}
    if (!['127.0.0.1', 'localhost', '[::1]'].includes(host)) {
        console.warn("hoopland: ?leaderboard=" + u.slice(0, 80) + " is not a service on this machine; the settings' board is kept");
        return 0;
    }
    const b = new TextEncoder().encode(u);
    if (b.length >= cap) return 0;
    HEAPU8.set(b, out);
    return b.length;
});
EM_JS(int, pageStopAt, (), {
    const s = new URLSearchParams(location.search).get('stopat');
    return s !== null && /^[0-9]{1,9}$/.test(s) ? Number(s) : 0;
});

double nowMs() { return emscripten_get_now(); }

// Page coordinates (CSS pixels from the canvas's top-left) to output pixels, origin bottom-left.
engine::Vec2 toOutput(double cssX, double cssY) {
    double cssW = 1, cssH = 1;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const float x = float(cssX / std::max(1.0, cssW) * g_game->width);
    const float y = float(cssY / std::max(1.0, cssH) * g_game->height);
    return {x, float(g_game->height) - y};
}

void push(engine::PointerEvent::Type type, int id, double cssX, double cssY) {
    if (!g_game || !g_game->world) return;
    g_game->world->system<engine::InputSystem>().pushPointer({type, id, toOutput(cssX, cssY)});
}

// Browsers keep audio suspended until a user activation: the end of a tap (touchend,
// pointerup, click) or a key, never touchstart or mousedown. The page calls this from those
// events' listeners, so the audio context is made, or resumed, inside one.
void startAudioOnGesture() {
    if (!g_game || !g_game->world) return;
    if (g_game->audioStarted) {
        // A context the browser suspended (a phone call, another app's sound) comes back.
        if (g_game->hidden) return;
        EM_ASM({
            const ctx = Module.hooplandAudio ? Module.hooplandAudio.ctx
                      : typeof Module.SDL2 === 'object' ? Module.SDL2.audioContext : null;
            if (ctx && ctx.state === 'suspended') ctx.resume();
        });
        return;
    }
    g_game->audioStarted = true;
    // An AudioWorklet where the browser has one; SDL's ScriptProcessorNode where not.
    auto& audio = g_game->world->system<engine::AudioSystem>();
    if (auto worklet = makeWorkletAudioDevice(audio.mixer())) {
        audio.useDevice(std::move(worklet));
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::log::warning(std::string("web: no audio: ") + SDL_GetError());
        return;
    }
    g_game->world->system<engine::AudioSystem>().useSdlDevice();
    EM_ASM({
        if (typeof Module.SDL2 === 'object' && Module.SDL2.audioContext && Module.SDL2.audioContext.state !== 'running')
            Module.SDL2.audioContext.resume();
    });
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_TRUE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        push(engine::PointerEvent::Type::Down, 0, e->targetX, e->targetY);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        push(engine::PointerEvent::Type::Up, 0, e->targetX, e->targetY);
    } else if (e->buttons & 1) {
        push(engine::PointerEvent::Type::Move, 0, e->targetX, e->targetY);
    }
    return EM_TRUE;
}

// Fingers are pointers 1, 2, ... as the desktop numbers them: a finger that lands takes the
// lowest free number, whatever the browser's identifier (phones hand out large ones, or reuse
// them), and frees it when it lifts, so the same taps make the same inputs on both. Handling the
// touch events (and so cancelling the browser's default) also stops the mouse events the
// browser would synthesize, scrolling, zooming and pull-to-refresh.
constexpr int kMaxFingers = 10;
struct FingerSlots {
    long identifier[kMaxFingers] = {};
    bool used[kMaxFingers] = {};
    int find(long id) const {
        for (int i = 0; i < kMaxFingers; ++i)
            if (used[i] && identifier[i] == id) return i;
        return -1;
    }
} g_fingers;

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        int slot = g_fingers.find(t.identifier);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            for (int k = 0; k < kMaxFingers && slot < 0; ++k)
                if (!g_fingers.used[k]) slot = k;
            if (slot < 0) continue;  // more fingers than we follow
            g_fingers.used[slot] = true;
            g_fingers.identifier[slot] = t.identifier;
            push(engine::PointerEvent::Type::Down, slot + 1, t.targetX, t.targetY);
            continue;
        }
        if (slot < 0) continue;  // never saw it land
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
            push(engine::PointerEvent::Type::Move, slot + 1, t.targetX, t.targetY);
        } else {
            g_fingers.used[slot] = false;
            push(engine::PointerEvent::Type::Up, slot + 1, t.targetX, t.targetY);
        }
    }
    return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (!g_game || !g_game->world || e->repeat) return EM_FALSE;
    engine::KeyEvent k;
    k.down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const std::string code = e->code;
    if (code == "Space") k.key = engine::Key::Space;
    else if (code == "Escape" || code == "Backspace") k.key = engine::Key::Escape;
    else return EM_FALSE;  // leave other keys (reload, devtools) to the browser
    g_game->world->system<engine::InputSystem>().pushKey(k);
    return EM_TRUE;
}

// Copies the persisted save folder to IndexedDB. The copy is one IndexedDB transaction, so
// after a reload the folder is as it was at one flush or the next, never half of one.
void flushSaves() {
    EM_ASM({
        if (!Module.hooplandFlush) return;
        Module.hooplandFlush();
    });
}

void setHidden(bool hidden) {
    if (!g_game || !g_game->world || g_game->hidden == hidden) return;
    g_game->hidden = hidden;
    auto& world = *g_game->world;
    world.system<engine::AudioSystem>().setPaused(hidden);
    if (g_game->replay) return;  // a replay plays the pauses of its file only
    if (hoopland::ReplayFile* kept = g_game->kept.get()) {
        // The game's clock moves on by the time spent away, as the wall clock did.
        const double gone = hidden ? 0 : std::max(0.0, (nowMs() - g_game->hiddenAtMs) / 1000.0);
        if (hidden) g_game->hiddenAtMs = nowMs();
        else g_game->away += gone;
        kept->events.push_back({g_game->frames + 1, hidden ? 'p' : 'r', 0, gone, 0});
    }
    // Pausing writes the save file; it then goes to IndexedDB before the tab may be dropped.
    world.broadcastApplicationPause(hidden);
    if (hidden) flushSaves();
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    setHidden(e->hidden != 0);
    return EM_FALSE;
}

void present() {
    WebGame& g = *g_game;
    if (!g.backend->readPixels(g.frameImage)) return;
    EM_ASM({
        const canvas = Module.canvas;
        if (!canvas) return;
        if (canvas.width !== $1 || canvas.height !== $2) { canvas.width = $1; canvas.height = $2; Module.hooplandImage = null; }
        const ctx = Module.hooplandContext || (Module.hooplandContext = canvas.getContext('2d'));
        if (!Module.hooplandImage) Module.hooplandImage = ctx.createImageData($1, $2);
        Module.hooplandImage.data.set(HEAPU8.subarray($0, $0 + $1 * $2 * 4));
        ctx.putImageData(Module.hooplandImage, 0, 0);
    }, g.frameImage.data(), g.frameImage.width(), g.frameImage.height());
}

uint64_t stateHash(engine::World& world, int& score) {
    const std::string text = Hoopy::replayStateText(world);
    score = 0;
    if (auto at = text.find(" score="); at != std::string::npos) score = std::atoi(text.c_str() + at + 7);
    return Hoopy::Content::ContentCache::checksum(text);
}

EM_JS(void, reportReplay, (const char* text), { window.hooplandReplayResult = UTF8ToString(text); });

// Says how the replay went, on the console as the desktop prints it, and to the page.
void finishReplay() {
    WebGame& g = *g_game;
    g.replayOver = true;
    const hoopland::ReplayFile& r = *g.replay;
    char text[160];
    if (g.differsAt)
        std::snprintf(text, sizeof text, "replay: differs at frame %ld (score %d recorded, %d now)", g.differsAt,
                      g.differsRecorded, g.differsReplayed);
    else if (g.frames < r.frames || g.nextDigest < r.digests.size())
        std::snprintf(text, sizeof text, "replay: stopped at frame %ld of %ld", g.frames, r.frames);
    else
        std::snprintf(text, sizeof text, "replay: identical");
    std::printf("%s\n", text);
    std::fflush(stdout);
    reportReplay(text);
}

// One frame of a replay, as the desktop's host plays one: only the file's inputs, its step.
void replayStep() {
    WebGame& g = *g_game;
    const hoopland::ReplayFile& r = *g.replay;
    if (g.frames >= r.frames) {
        finishReplay();
        return;
    }
    const double dt = r.stepOf(g.frames + 1);
    auto& input = g.world->system<engine::InputSystem>();
    input.clearPending();
    for (; g.nextEvent < r.events.size() && r.events[g.nextEvent].frame == g.frames + 1; ++g.nextEvent) {
        const hoopland::ReplayFile::Event& e = r.events[g.nextEvent];
        const engine::Vec2 at{float(e.x), float(e.y)};
        using T = engine::PointerEvent::Type;
        if (e.kind == 's') {
            g.world->setScreenSize({float(e.id), at.y});
        } else if (e.kind == 'p' || e.kind == 'r') {
            if (e.kind == 'r') g.away += e.x;
            g.world->broadcastApplicationPause(e.kind == 'p');
        } else if (e.kind == 'k' || e.kind == 'K') {
            input.pushKey({static_cast<engine::Key>(e.id), e.kind == 'k', e.x != 0});
        } else {
            input.pushPointer({e.kind == 'd' ? T::Down : e.kind == 'm' ? T::Move : T::Up, e.id, at});
        }
    }
    ++g.frames;
    g.world->frame(dt);
    g.simulated += dt;
    if (!g.differsAt && g.nextDigest < r.digests.size() && r.digests[g.nextDigest].frame == g.frames) {
        int score = 0;
        if (stateHash(*g.world, score) != r.digests[g.nextDigest].hash) {
            g.differsAt = g.frames;
            g.differsRecorded = r.digests[g.nextDigest].score;
            g.differsReplayed = score;
        }
        ++g.nextDigest;
    }
    if (g.frames >= r.frames) finishReplay();
}

// Hands the kept replay to the player as a file download.
EM_JS(void, pageDownload, (const char* name, const char* bytes, int length), {
    const blob = new Blob([HEAPU8.slice(bytes, bytes + length)], { type: 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = UTF8ToString(name);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
});

// A replay's file name from the time, made unique in `folder` (empty: none to look in).
std::string replayName(const std::string& folder) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = std::string("hoopland-") + stamp + ".replay";
    std::error_code ec;
    for (int n = 2; !folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / name, ec) && n < 1000; ++n)
        name = std::string("hoopland-") + stamp + "-" + std::to_string(n) + ".replay";
    return name;
}

// After a whole frame, so that the file ends on one, with the state it left. The player's own
// "Save replay" becomes a download (the page's file system is no place they can reach); any
// other folder (the leaderboard's queue) gets the file, as on the desktop.
void answerSaveRequests() {
    WebGame& g = *g_game;
    if (g.saveRequests.empty()) return;
    std::vector<std::pair<std::string, engine::ReplaySaver::Done>> requests;
    requests.swap(g.saveRequests);
    hoopland::ReplayFile copy = *g.kept;
    copy.frames = g.frames;
    int score = 0;
    const uint64_t h = stateHash(*g.world, score);
    copy.digests.push_back({g.frames, h, score});
    const std::string bytes = copy.serialize();
    const std::string playerFolder = Hoopy::playerReplaysFolder();
    for (auto& [folder, done] : requests) {
        if (folder.empty() || folder == playerFolder) {
            const std::string name = replayName({});
            pageDownload(name.c_str(), bytes.data(), int(bytes.size()));
            engine::log::info("replay: offered " + name + " as a download");
            if (done) done(true, name);
            continue;
        }
        std::string why;
        if (!engine::ensureFolder(folder, &why)) {
            engine::log::warning("replay: " + why + "; the replay is not written");
            if (done) done(false, why);
            continue;
        }
        const std::string name = replayName(folder);
        const std::string path = engine::joinPath(folder, name);
        engine::fileWriter().write(path, bytes, [done = std::move(done), name, path](bool ok, const std::string& error) {
            if (ok) engine::log::info("replay: wrote " + path);
            else engine::log::warning("replay: " + error);
            if (done) done(ok, ok ? name : error);
        });
    }
}

void step(double dt) {
    WebGame& g = *g_game;
    const double begun = nowMs();
    if (g.kept) {
        g.kept->noteFrame(g.frames + 1, dt, g.world->screenSize(), g.keptSize,
                          g.world->system<engine::InputSystem>().pending());
    }
    g.world->frame(dt);
    g.simulated += dt;
    g.frameMs.push_back(float(nowMs() - begun));
    if (g.frameMs.size() > 100000) g.frameMs.erase(g.frameMs.begin(), g.frameMs.begin() + 50000);
    ++g.frames;
    if (g.startedMs == 0) {
        Brindle::Core::App* app = Brindle::Core::App::AppInstance();
        if (app && app->alive() && app->Instance()->has(Brindle::Core::App::States::Started)) g.startedMs = nowMs();
    }
}

void chooseSize(int& w, int& h);

// A new canvas size or pixel ratio (a rotated phone, a resized window, a browser zoom, the
// window moved to another screen): the frames are drawn at the new backing size from now on.
// Runs that match a desktop run frame for frame keep theirs.
void followSize() {
    WebGame& g = *g_game;
    g.sizeChanged = false;
    if (g.fixedDt || g.stopAt > 0) return;
    auto* soft = dynamic_cast<engine::SoftRenderBackend*>(g.backend);
    if (!soft) return;
    int w = 0, h = 0;
    chooseSize(w, h);
    if (w == g.width && h == g.height) return;
    soft->resize(w, h);
    g.width = w;
    g.height = h;
}

void tick() {
    WebGame& g = *g_game;
    // A replay asked for in the last frame (or while the game is held) is written now, after it.
    if (g.kept) answerSaveRequests();
    if (g.sizeChanged) followSize();
    const double now = nowMs();
    double dt = g.lastMs > 0 ? (now - g.lastMs) / 1000.0 : 1.0 / 60.0;
    g.lastMs = now;
    const auto held = [&g] { return g.stopAt > 0 && g.frames >= g.stopAt; };
    if (g.hidden || held()) return;
    // A stalled tab (debugger, background throttling) resumes with one ordinary step.
    if (dt > 0.25) dt = 1.0 / 60.0;
    if (g.replay) {
        // A replay runs as fast as the page allows; its frames are drawn now and then.
        for (int i = 0; i < g.stepsPerFrame && !g.replayOver; ++i) replayStep();
    } else if (g.fixedDt) {
        // Fixed steps may run several to an animation frame (the browser test's fast forward).
        for (int i = 0; i < g.stepsPerFrame && !held(); ++i) step(1.0 / 60.0);
    } else {
        step(dt);
    }
    // The sound mixes ahead into the audio worklet's queue (the SDL output pulls by itself).
    pumpBrowserAudio(g.world->system<engine::AudioSystem>().device());
    const double presented = nowMs();
    present();
    // A frame's work is its step and its copy into the canvas.
    if (!g.frameMs.empty()) g.frameMs.back() += float(nowMs() - presented);
    if (g.frames > 0 && !g.announced) {
        g.announced = true;
        EM_ASM({ if (Module.hooplandFirstFrame) Module.hooplandFirstFrame(); });
    }
}

// Output size: the canvas's CSS size at the device's pixel ratio, bounded so that the software
// rasterizer keeps its frame time on phones with dense screens.
void chooseSize(int& w, int& h) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    if (cssW < 10 || cssH < 10) { cssW = 450; cssH = 800; }
    double scale = emscripten_get_device_pixel_ratio();
    const double maxH = 1280;
    if (cssH * scale > maxH) scale = maxH / cssH;
    w = std::max(90, int(std::lround(cssW * scale)));
    h = std::max(160, int(std::lround(cssH * scale)));
}

}  // namespace

extern "C" {

/// Frame work in milliseconds over the last `count` frames, for the page and the benchmark:
/// which 0 the median, 1 the slowest, 2 the 95th and 3 the 99th percentile; 4 the number of
/// frames over 33 ms.
EMSCRIPTEN_KEEPALIVE double hoopland_frame_stat(int which, int count) {
    if (!g_game || g_game->frameMs.empty()) return -1;
    std::vector<float> v(g_game->frameMs.end() - std::min<size_t>(size_t(std::max(count, 1)), g_game->frameMs.size()),
                         g_game->frameMs.end());
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    switch (which) {
        case 0: return v[v.size() / 2];
        case 2: return at(0.95);
        case 3: return at(0.99);
        case 4: return double(v.end() - std::upper_bound(v.begin(), v.end(), 33.0f));
        default: return v.back();
    }
}

/// The program's memory (the wasm heap) in bytes.
EMSCRIPTEN_KEEPALIVE double hoopland_memory_bytes() {
    return double(EM_ASM_DOUBLE({ return HEAP8.length; }));
}

EMSCRIPTEN_KEEPALIVE long hoopland_frames() { return g_game ? g_game->frames : 0; }

/// Page time (ms since navigation) at which the game had started and the home screen came in; 0 before.
EMSCRIPTEN_KEEPALIVE double hoopland_started_ms() { return g_game ? g_game->startedMs : 0; }

/// The game's state as a replay compares it (statistics, stars, the session's values), for the
/// browser test; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* hoopland_state() {
    static std::string text;
    text = g_game && g_game->world ? Hoopy::replayStateText(*g_game->world) : std::string("no-game");
    return text.c_str();
}

/// The score of the game in play, or -1 when none has started.
EMSCRIPTEN_KEEPALIVE int hoopland_score() {
    const std::string text = hoopland_state();
    if (text.find(" started=True") == std::string::npos) return -1;
    const auto at = text.find(" score=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 7);
}

/// Lets a game held by ?stopat run on to `frame` and hold there (0: run on freely), so that the
/// browser test can tap between exact frames as a scripted desktop run does.
EMSCRIPTEN_KEEPALIVE void hoopland_run_until(long frame) {
    if (g_game) g_game->stopAt = frame > 0 ? frame : 0;
}

/// The digest of the math functions' results and the one the desktop computes, for the test:
/// "ok HEX" when they are equal, "differs HEX" when not.
EMSCRIPTEN_KEEPALIVE const char* hoopland_libm_digest() {
    static char text[48];
    const unsigned long long d = hm_digest();
    std::snprintf(text, sizeof text, "%s %016llx", d == HM_DIGEST_EXPECTED ? "ok" : "differs", d);
    return text;
}

/// Saves the kept replay as the game's "Save replay" action does (for the browser test).
EMSCRIPTEN_KEEPALIVE void hoopland_save_replay() {
    if (g_game && g_game->world) Hoopy::saveReplay(*g_game->world, nullptr);
}

/// The page calls this when its size or its device pixel ratio changed.
EMSCRIPTEN_KEEPALIVE void hoopland_resized() {
    if (g_game) g_game->sizeChanged = true;
}

/// The page calls this from its user-activation events (touchend, pointerup, click, keydown).
EMSCRIPTEN_KEEPALIVE void hoopland_user_gesture() { startAudioOnGesture(); }

/// Whether the audio context runs, for the page and its test: 1 running, 0 not (yet), -1 none.
EMSCRIPTEN_KEEPALIVE int hoopland_audio_running() {
    return EM_ASM_INT({
        if (Module.hooplandAudio) return Module.hooplandAudio.node && Module.hooplandAudio.ctx.state === 'running' ? 1 : 0;
        if (typeof Module.SDL2 !== 'object' || !Module.SDL2.audioContext) return -1;
        return Module.SDL2.audioContext.state === 'running' ? 1 : 0;
    });
}

/// The page calls this on pagehide: the save is written and flushed like on hiding.
EMSCRIPTEN_KEEPALIVE void hoopland_page_hidden(int hidden) { setHidden(hidden != 0); }

}  // extern "C"

namespace {

// ?fetchtest=1 (the browser test): downloads and a remote configuration from the page's own
// server, through the same request classes as the game, with their caps; the outcomes are left
// in window.hooplandFetchTest once every one has come in.
EM_JS(int, pageFetchTest, (), { return new URLSearchParams(location.search).get('fetchtest') === '1' ? 1 : 0; });
EM_JS(int, pageOrigin, (char* out, int cap), {
    const b = new TextEncoder().encode(location.origin);
    if (b.length >= cap) return 0;
    HEAPU8.set(b, out);
    return b.length;
});
EM_JS(void, reportFetchTest, (const char* json, int len), {
    window.hooplandFetchTest = JSON.parse(new TextDecoder().decode(HEAPU8.slice(json, json + len)));
});

struct FetchTest {
    std::unique_ptr<platform::FetchWebRequests> requests;
    std::unique_ptr<platform::HttpRemoteConfig> config;
    std::vector<std::pair<std::string, std::string>> outcomes;
    int waiting = 0;
    bool cancelledRan = false;

    void record(const std::string& name, const std::string& outcome) {
        outcomes.emplace_back(name, outcome);
        if (--waiting > 0) return;
        std::string json = "{";
        for (const auto& [n, o] : outcomes) {
            json += "\"" + n + "\":\"";
            for (char c : o) {
                if (c == '"' || c == '\\') json += '\\';
                if (uint8_t(c) >= 0x20) json += c;
            }
            json += "\",";
        }
        json += std::string("\"cancelledRan\":") + (cancelledRan ? "true" : "false") + "}";
        reportFetchTest(json.data(), int(json.size()));
    }
};

void startFetchTest(engine::World& world) {
    static FetchTest t;
    char buffer[256];
    const int n = pageOrigin(buffer, int(sizeof buffer));
    const std::string origin(buffer, size_t(n > 0 ? n : 0));
    t.requests = std::make_unique<platform::FetchWebRequests>(world.mainThread());
    struct Case {
        const char* name;
        std::string url;
        size_t cap;
        long timeoutMs;
    };
    const std::vector<Case> cases = {
        {"small", origin + "/fetch-test/small.json", size_t(1) << 20, 10000},
        {"declaredOverCap", origin + "/fetch-test/big.bin", 1024, 10000},
        {"streamedOverCap", origin + "/fetch-test/stream.bin", 1024, 10000},
        {"slow", origin + "/fetch-test/slow", size_t(1) << 20, 300},
        {"missing", origin + "/fetch-test/missing?key=secret", size_t(1) << 20, 10000},
        {"otherScheme", "ftp://127.0.0.1/fetch-test/small.json", size_t(1) << 20, 10000},
    };
    t.waiting = int(cases.size()) + 1;
    for (const Case& c : cases) {
        platform::WebLimits limits;
        limits.maxBodyBytes = c.cap;
        limits.timeout = std::chrono::milliseconds(c.timeoutMs);
        const std::string name = c.name;
        t.requests->get(c.url, limits, [name](platform::WebResponse r) {
            t.record(name, r.ok ? "ok " + std::to_string(r.status) + " " + r.body : "error " + r.error);
        });
    }
    // Posts as a leaderboard run goes: a binary body with its signature header; a refusal's
    // answer in the error; a redirect not followed.
    struct PostCase {
        const char* name;
        std::string url;
    };
    const std::vector<PostCase> posts = {
        {"post", origin + "/fetch-test/echo"},
        {"postRefused", origin + "/fetch-test/refuse"},
        {"postRedirected", origin + "/fetch-test/moved"},
    };
    t.waiting += int(posts.size());
    for (const PostCase& c : posts) {
        platform::WebPost post;
        post.url = c.url;
        post.body = std::string("run\0\x01\xff", 6);
        post.headers = {{"X-Hoopland-Signature", "0123abcd"}, {"X-Hoopland-Name", "Page Player"}};
        const std::string name = c.name;
        t.requests->post(post, {}, [name](platform::WebResponse r) {
            t.record(name, r.ok ? "ok " + std::to_string(r.status) + " " + r.body : "error " + r.error);
        });
    }
    const platform::WebRequestId dropped =
        t.requests->get(origin + "/fetch-test/small.json", {}, [](platform::WebResponse) { t.cancelledRan = true; });
    t.requests->cancel(dropped);

    platform::HttpRemoteConfigOptions rc;
    rc.url = origin + "/fetch-test/config.json";
    t.config = std::make_unique<platform::HttpRemoteConfig>(world.mainThread(), rc);
    t.config->fetch(0, [](platform::FetchOutcome) {
        t.config->activate();
        const platform::FetchInfo info = t.config->lastFetch();
        t.record("remoteConfig", info.status == platform::FetchStatus::Success
                                     ? "ok " + t.config->value("greeting").text()
                                     : "error " + info.reasonText);
    });
}

}  // namespace

namespace {

EM_JS(int, pageReplayUrl, (char* out, int cap), {
    const u = new URLSearchParams(location.search).get('replay');
    if (!u) return 0;
    const b = new TextEncoder().encode(u);
    if (b.length >= cap) return -1;
    HEAPU8.set(b, out);
    return b.length;
});

// Fetches the replay named by ?replay=URL and hands its bytes to hoopland_replay_loaded.
EM_JS(void, fetchReplay, (const char* url), {
    const u = UTF8ToString(url);
    fetch(u).then((r) => { if (!r.ok) throw new Error('HTTP ' + r.status); return r.arrayBuffer(); })
        .then((buffer) => {
            const bytes = new Uint8Array(buffer);
            const at = _malloc(bytes.length + 1);
            HEAPU8.set(bytes, at);
            Module._hoopland_replay_loaded(at, bytes.length);
            _free(at);
        })
        .catch((e) => {
            const text = 'replay: ' + u + ' could not be fetched: ' + e.message;
            console.error(text);
            window.hooplandReplayResult = text;
        });
});

Hoopy::BootOptions pageBootOptions() {
    WebGame& g = *g_game;
    Hoopy::BootOptions options;
    options.display = Hoopy::BootOptions::Display::Surface;
    options.width = g.width;
    options.height = g.height;
    options.fontPath = kFontPath;
    options.services = Hoopy::BootOptions::Services::Desktop;
    options.saveDir = kSaveDir;
    char url[512];
    if (const int n = pageLeaderboardUrl(url, int(sizeof url)); n > 0) options.leaderboardUrl.assign(url, size_t(n));
    return options;
}

// Boots the game and hooks the page's events and frames to it.
bool startGame(Hoopy::BootOptions options) {
    WebGame& g = *g_game;
    std::string error;
    g.boot = std::make_unique<Hoopy::Boot>(std::move(options));
    if (!g.boot->ok() || !g.boot->prepare(error)) {
        std::fprintf(stderr, "hoopland: %s\n", g.boot->ok() ? error.c_str() : g.boot->error().c_str());
        return false;
    }
    g.backend = g.boot->backend();
    g.world = &g.boot->world();
    auto& saver = g.world->system<engine::ReplaySaver>();
    if (g.kept) {
        // The kept replay starts from the player's profile as it is now, before the game reads it.
        std::string why;
        if (!g.kept->readProfile(Brindle::Core::saveFolder(), why)) {
            engine::log::warning("replay: the profile cannot be kept (" + why + "); no replay is kept this run");
            g.kept.reset();
            saver.setUnavailableReason("the profile could not be read at start");
        } else {
            saver.setHandler([](const std::string& folder, engine::ReplaySaver::Done done) {
                g_game->saveRequests.emplace_back(folder, std::move(done));
            });
            saver.setDownloads(true);
        }
    } else {
        saver.setUnavailableReason(g.replay ? "a replay is playing" : "this run keeps no replay");
    }
    g.boot->enter();
    installBrowserServices(*g.world);
    if (pageFetchTest()) startFetchTest(*g.world);

    emscripten_set_mousedown_callback("#canvas", nullptr, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback("#canvas", nullptr, EM_TRUE, onMouse);
    emscripten_set_touchstart_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_touchend_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, onVisibility);

    // The page's requestAnimationFrame paces the frames; main returns and the runtime stays.
    emscripten_set_main_loop(tick, 0, 0);
    return true;
}

void replayRefused(const std::string& why) {
    const std::string text = "replay: " + why;
    std::fprintf(stderr, "%s\n", text.c_str());
    reportReplay(text.c_str());
}

}  // namespace

extern "C" {

/// The replay's bytes arrived: it plays on a fresh save folder of its own (its recorded
/// profile), at its size and seed, with the clock following its simulated time, as the
/// desktop's `--replay` plays it.
EMSCRIPTEN_KEEPALIVE void hoopland_replay_loaded(const char* bytes, int length) {
    WebGame& g = *g_game;
    auto replay = std::make_unique<hoopland::ReplayFile>();
    std::string why;
    if (!replay->parse(std::string(bytes, size_t(std::max(length, 0))), why)) return replayRefused(why);
    const uint64_t ours = Hoopy::replayContentHash("/assets");
    if (replay->contentHash != ours) {
        char text[160];
        std::snprintf(text, sizeof text, "recorded by another game or content (content hash %016llx, this game %016llx); refused",
                      (unsigned long long)replay->contentHash, (unsigned long long)ours);
        return replayRefused(text);
    }
    const std::string folder = "/replay-save";
    if (!engine::ensureFolder(folder, &why) || !replay->writeProfile(folder, why))
        return replayRefused("cannot set up the recorded profile: " + why);
    g.replay = std::move(replay);
    const int64_t start = g.replay->startTicks;
    Brindle::Utils::TimeHelp::setClock([start] {
        return start + static_cast<int64_t>((g_game->simulated + g_game->away) * 1e7 + 0.5);
    });
    Hoopy::BootOptions options = pageBootOptions();
    options.width = g.width = g.replay->width;
    options.height = g.height = g.replay->height;
    options.saveDir = folder;
    options.leaderboardUrl.clear();  // a replay sends nothing
    options.onlineLeaderboard = false;
    options.seed = uint32_t(g.replay->seed);
    options.autoplay = g.replay->autoplay;
    options.autoplaySkillMs = g.replay->skillMs;
    options.challengeId = g.replay->challengeId;
    options.screen = g.replay->screen;
    g.fixedDt = true;
    if (g.stepsPerFrame == 1) g.stepsPerFrame = 8;
    engine::log::info("replay: playing " + std::to_string(g.replay->frames) + " frames");
    startGame(std::move(options));
}

}  // extern "C"

int main() {
    hoopland_keep_audio_helpers();
    engine::log::setLevel(engine::log::Level::Info);
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "hoopland: SDL cannot start: %s\n", SDL_GetError());
        return 1;
    }
    // Every write into the save folder (a finished game, a purchase, a claim, a setting) goes
    // on to IndexedDB at once, as the desktop's reaches its disk: a reload or a closed tab a
    // moment later keeps it.
    engine::fileWriter().setObserver([](const std::string& path, bool ok) {
        if (ok && path.rfind(std::string(kSaveDir) + "/", 0) == 0) flushSaves();
    });
    g_game = new WebGame();
    WebGame& g = *g_game;
    chooseSize(g.width, g.height);

    // The page's address may ask for the demo player (attract mode, benchmarks, the browser
    // test), its reaction time in milliseconds and a seed: ?autoplay=1&skill=MS&seed=N; and,
    // to match a headless desktop run frame for frame, ?fixeddt=1&stopat=F (&steps=N: N frames
    // to each of the page's animation frames). ?replay=URL plays a replay file.
    g.fixedDt = pageFixedDt() != 0;
    g.stopAt = pageStopAt();
    g.stepsPerFrame = pageSteps();
    char url[2048];
    if (const int n = pageReplayUrl(url, int(sizeof url)); n != 0) {
        if (n < 0) {
            replayRefused("the replay's address is too long");
            return 1;
        }
        url[n] = 0;
        fetchReplay(url);
        return 0;
    }
    Hoopy::BootOptions options = pageBootOptions();
    if (const int seed = pageSeed(); seed >= 0) options.seed = uint32_t(seed);
    options.autoplay = pageAsksForAutoplay() != 0;
    if (const int skill = pageSkill(); skill >= 0) options.autoplaySkillMs = skill;
    // The run keeps its replay, as the desktop's window runs do: the seed it plays with, the
    // clock following its simulated time, and every input and step.
    g.kept = std::make_unique<hoopland::ReplayFile>();
    hoopland::ReplayFile& kept = *g.kept;
    kept.contentHash = Hoopy::replayContentHash("/assets");
    if (!options.seed) options.seed = engine::Random().seedValue();
    kept.seed = *options.seed;
    kept.startTicks = Brindle::Utils::TimeHelp::Current().ticks;
    kept.width = options.width;
    kept.height = options.height;
    kept.autoplay = options.autoplay;
    kept.skillMs = options.autoplaySkillMs;
    kept.reserveForPlay();
    const int64_t start = kept.startTicks;
    Brindle::Utils::TimeHelp::setClock([start] {
        return start + static_cast<int64_t>((g_game->simulated + g_game->away) * 1e7 + 0.5);
    });
    return startGame(std::move(options)) ? 0 : 1;
}
