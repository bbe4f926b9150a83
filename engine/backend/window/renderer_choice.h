#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// How the window's frames reach the screen: through SDL's accelerated renderer (OpenGL and
/// friends), or drawn by our own rasterizer and copied into the window's surface.
enum class RendererRequest { Auto, Soft, Gpu };

/// "auto", "soft" or "gpu"; false for anything else.
bool parseRendererRequest(std::string_view text, RendererRequest& out);

/// What the machine tells us about its graphics, gathered without loading any OpenGL library
/// (loading one to ask would cost the memory the soft path exists to save).
struct DisplayFacts {
    std::string videoDriver;              // SDL's: "x11", "wayland", "dummy", ...
    bool softwareGlForced = false;        // LIBGL_ALWAYS_SOFTWARE or a software GALLIUM_DRIVER
    std::string softwareGlReason;         // which of them, for the log
    std::optional<bool> directRendering;  // X11 only: the server offers DRI2, DRI3 or NV-GLX
    bool gpuDevice = false;               // a render node (/dev/dri/renderD*) or /dev/nvidia0
};

struct RendererChoice {
    bool soft = false;
    std::string reason;  // one clause for the log line
};

/// The presentation `request` leads to on a machine with `facts`. A forced "gpu" is honoured
/// here; falling back when no accelerated renderer can be made is the caller's part.
RendererChoice chooseRenderer(RendererRequest request, const DisplayFacts& facts);

/// The facts of this process's environment; `videoDriver` from SDL once video is up, and
/// `directRendering` from the X server when the X11 driver is in use.
DisplayFacts probeDisplayFacts();

}  // namespace engine
