/*
 * Picks between our own rasterizer and SDL's GPU renderer without loading OpenGL to find out.
 * probeDisplayFacts gathers what SDL, the environment, the X server and /dev tell, and
 * chooseRenderer turns those facts and the request into a choice with its reason, asking the
 * system nothing itself. SDL video has to be up before the probe: with no driver name the X server
 * is not asked and the driver checks match nothing.
 */
#include "engine/backend/window/renderer_choice.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// Asks the X server for the extensions a hardware OpenGL needs. libX11 is already mapped by
/// SDL's X11 driver; it is only looked up, never loaded here.
std::optional<bool> xDirectRendering() {
    // RTLD_NOLOAD gives a handle only if the library is already mapped; the handle still counts as
    // a reference, which the dlclose below returns.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return std::nullopt;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    // Stays empty when a symbol is missing or the display does not open: "unknown" must not read
    // as "no direct rendering".
    std::optional<bool> result;
    if (open && close && query) {
        if (void* display = open(nullptr)) {
            int op = 0, ev = 0, err = 0;
            result = query(display, "DRI3", &op, &ev, &err) ||
                     query(display, "DRI2", &op, &ev, &err) ||
                     query(display, "NV-GLX", &op, &ev, &err);
            close(display);
        }
    }
    dlclose(x11);
    return result;
}

bool anyGpuDevice() {
    std::error_code ec;
    if (std::filesystem::exists("/dev/nvidia0", ec)) return true;
    // With `ec` a missing /dev/dri gives an empty range instead of an exception. The name test is
    // a prefix match: "renderD128" counts, "card0" does not.
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

}  // namespace

// Case matters, and `out` keeps its old value when the text is refused.
bool parseRendererRequest(std::string_view text, RendererRequest& out) {
    if (text == "auto")
        out = RendererRequest::Auto;
    else if (text == "soft")
        out = RendererRequest::Soft;
    else if (text == "gpu")
        out = RendererRequest::Gpu;
    else
        return false;
    return true;
}

// The first rule that matches wins and supplies the reason, so an explicit request beats every
// fact. On x11 with directRendering false the answer is soft even if gpuDevice is true; with
// directRendering empty, gpuDevice decides.
RendererChoice chooseRenderer(RendererRequest request, const DisplayFacts& f) {
    if (request == RendererRequest::Soft) return {true, "asked for with --renderer soft"};
    if (request == RendererRequest::Gpu) return {false, "asked for with --renderer gpu"};
    const std::string driver = lower(f.videoDriver);
    if (driver == "dummy" || driver == "offscreen" || driver == "evdev")
        return {true, "the video driver '" + f.videoDriver + "' has no GPU"};
    if (f.softwareGlForced)
        return {true, "OpenGL is forced to software (" + f.softwareGlReason + ")"};
    if (driver == "x11" && f.directRendering && !*f.directRendering)
        return {true, "the X server offers no direct rendering, so its OpenGL would be software"};
    if (!f.gpuDevice) return {true, "no GPU device found, so OpenGL would be software"};
    return {false, "a GPU is available"};
}

DisplayFacts probeDisplayFacts() {
    DisplayFacts f;
    if (const char* d = SDL_GetCurrentVideoDriver()) f.videoDriver = d;
    if (const char* s = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        s && *s && std::string_view(s) != "0") {
        f.softwareGlForced = true;
        f.softwareGlReason = "LIBGL_ALWAYS_SOFTWARE";
    }
    // Read second, so its reason replaces the one above when both variables force software.
    if (const char* g = std::getenv("GALLIUM_DRIVER")) {
        const std::string v = lower(g);
        if (v == "llvmpipe" || v == "softpipe" || v == "swrast" || v == "lavapipe") {
            f.softwareGlForced = true;
            f.softwareGlReason = "GALLIUM_DRIVER=" + std::string(g);
        }
    }
    if (lower(f.videoDriver) == "x11") f.directRendering = xDirectRendering();
    f.gpuDevice = anyGpuDevice();
    return f;
}

}  // namespace engine
