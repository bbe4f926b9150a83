#include "app/host.h"

#include "app/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "engine/audio/audio_system.h"
#include "engine/backend/sdl/sdl_platform.h"
#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "engine/backend/window/soft_window_backend.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/render_system.h"
#include "engine/render/text.h"

namespace hoopland {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

/// Scripted taps: a pointer down and up at the middle of the screen at each given time.
class TapScript {
public:
    explicit TapScript(std::vector<double> times) : _times(std::move(times)) {}
    void step(engine::World& w, double now) {
        auto& input = w.system<engine::InputSystem>();
        const engine::Vec2 mid = w.screenSize() * 0.5f;
        while (_next < _times.size() && _times[_next] <= now + 1e-9) {
            input.pushPointer({engine::PointerEvent::Type::Down, 0, mid});
            input.pushPointer({engine::PointerEvent::Type::Up, 0, mid});
            ++_next;
        }
    }

private:
    std::vector<double> _times;
    size_t _next = 0;
};

}  // namespace

int run(const Options& o, const Content& content) {
    const auto started = Clock::now();
    engine::log::Level level = engine::log::Level::Info;
    engine::log::parseLevel(o.logLevel, level);
    engine::log::setLevel(level);
    engine::log::resetErrorCount();

    std::string error;
    engine::PlatformOptions po;
    po.video = !o.headless;
    po.audio = !o.headless;
    auto platform = engine::SdlPlatform::create(po, &error);
    if (!platform) {
        std::fprintf(stderr, "hoopland: %s\n", error.c_str());
        return 1;
    }

    // Headless runs draw with our own rasterizer; a window presents as --renderer chooses.
    engine::WindowBackend window;
    std::unique_ptr<engine::SoftRenderBackend> surface;
    engine::RenderBackend* backend = nullptr;
    if (o.headless) {
        surface = engine::SoftRenderBackend::create(o.width, o.height, &error);
        backend = surface.get();
    } else {
        engine::WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        window = engine::createWindowBackend(wo, o.renderer, &error);
        backend = window.backend.get();
    }
    if (!backend) {
        std::fprintf(stderr, "hoopland: %s\n", error.c_str());
        return 1;
    }

    const std::string fontPath = o.fontPath.empty() ? engine::TextRenderer::kDefaultFontPath : o.fontPath;
    if (!engine::TextRenderer::instance().load(fontPath, &error)) {
        std::fprintf(stderr, "hoopland: %s (set another font with --font PATH)\n", error.c_str());
        return 1;
    }

    int exitCode = 0;
    {
        engine::World world;
        world.platform.development = world.platform.development || o.dev;
        world.platform.devTools = o.dev;
        if (o.seed) world.random().seed(*o.seed);
        world.setScreenSize(backend->outputSize());
        world.system<engine::InputSystem>();
        world.system<engine::RenderSystem>().setBackend(o.noDraw ? nullptr : backend);
        if (!o.headless) world.system<engine::AudioSystem>().useSdlDevice();
        platform->setWorld(&world);
        platform->setBackend(window.view);
        platform->onPause = [&] {
            world.system<engine::AudioSystem>().setPaused(true);
            world.broadcastApplicationPause(true);
        };
        platform->onResume = [&] {
            world.system<engine::AudioSystem>().setPaused(false);
            world.broadcastApplicationPause(false);
        };

        if (!content.prepare(world, o, error)) {
            std::fprintf(stderr, "hoopland: %s\n", error.c_str());
            return 1;
        }
        world.loadScene(0);

        std::map<long, std::vector<std::string>> shots;
        std::vector<std::string> lastFrameShots;
        for (const ScreenshotRequest& r : o.screenshots) {
            if (r.frame < 0) lastFrameShots.push_back(r.path);
            else shots[r.frame].push_back(r.path);
        }
        TapScript taps(o.taps);
        engine::FramePacer pacer(o.headless ? 0 : world.targetFrameRate);
        // Headless runs step a fixed 1/60 s unless told otherwise: as fast as the machine allows.
        const double fixedDt = o.fixedDt > 0 ? o.fixedDt : (o.headless ? 1.0 / 60.0 : 0.0);
        double simulated = 0;
        long frame = 0;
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
            const double dt = fixedDt > 0 ? fixedDt : real;
            world.setScreenSize(backend->outputSize());
            if (content.beforeFrame) content.beforeFrame(world, dt);
            taps.step(world, simulated);
            ++frame;
            const bool last = o.frames > 0 && frame == o.frames;
            auto it = shots.find(frame);
            const bool shoot = it != shots.end() || (last && !lastFrameShots.empty());
            if (shoot && window.view) window.view->captureNextFrame();
            const auto frameBegun = Clock::now();
            world.frame(dt);
            frameMs.add(secondsSince(frameBegun) * 1000.0);
            simulated += dt;
            if (it != shots.end()) writeShots(it->second);
            if (last && !lastFrameShots.empty()) writeShots(lastFrameShots);
        }
        if (o.frames < 0 && !lastFrameShots.empty()) writeShots(lastFrameShots);
        for (auto& [f, paths] : shots)
            if (f > frame) engine::log::error("screenshot: frame " + std::to_string(f) + " was never reached");

        world.broadcastApplicationQuit();
        if (shotFailed) exitCode = 1;
        if (o.headless) {
            std::printf("hoopland: %ld frames, %.2f s simulated, %.2f s wall", frame, simulated, secondsSince(started));
            if (frameMs.count() > 0) {
                std::printf("; frames: median %.2f ms, slowest %.2f ms, %ld over 16.7 ms", frameMs.median(),
                            frameMs.slowest(), frameMs.over());
            }
            std::printf("\n");
            if (engine::log::errorCount() > 0) exitCode = 1;
        }
    }
    return exitCode;
}

}  // namespace hoopland
