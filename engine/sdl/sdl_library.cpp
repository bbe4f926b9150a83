// The SDL functions the engine calls, defined here and passed on to the SDL library, which is
// opened on the first call. A headless run calls none of them, so it starts without SDL and the
// forty libraries SDL brings (X11, Wayland, sound servers); a window run opens SDL when its
// platform starts, as before. The browser build links SDL itself and leaves this file out.
//
// Each definition must match SDL's own declaration (the compiler checks it against the header).
// A program that calls a function missing from this table fails to link: add it here.
#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/shared_library.h"

// clang-format off
#define HOOPLAND_SDL_FUNCTIONS(X) \
    X(SDL_RWops *, SDL_AllocRW, (void), (), nullptr) \
    X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), void()) \
    X(int, SDL_ConvertPixels, (int width, int height, Uint32 src_format, const void * src, int src_pitch, Uint32 dst_format, void * dst, int dst_pitch), (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch), -1) \
    X(SDL_Surface *, SDL_ConvertSurfaceFormat, (SDL_Surface * src, Uint32 pixel_format, Uint32 flags), (src, pixel_format, flags), nullptr) \
    X(SDL_Surface *, SDL_CreateRGBSurfaceWithFormat, (Uint32 flags, int width, int height, int depth, Uint32 format), (flags, width, height, depth, format), nullptr) \
    X(SDL_Surface *, SDL_CreateRGBSurfaceWithFormatFrom, (void *pixels, int width, int height, int depth, int pitch, Uint32 format), (pixels, width, height, depth, pitch, format), nullptr) \
    X(SDL_Renderer *, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags), nullptr) \
    X(SDL_Renderer *, SDL_CreateSoftwareRenderer, (SDL_Surface * surface), (surface), nullptr) \
    X(SDL_Texture *, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h), nullptr) \
    X(SDL_Window *, SDL_CreateWindow, (const char *title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags), nullptr) \
    X(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer), void()) \
    X(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture), void()) \
    X(void, SDL_DestroyWindow, (SDL_Window * window), (window), void()) \
    X(void, SDL_FlushEvent, (Uint32 type), (type), void()) \
    X(void, SDL_FreeRW, (SDL_RWops * area), (area), void()) \
    X(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), void()) \
    X(void, SDL_GameControllerClose, (SDL_GameController *gamecontroller), (gamecontroller), void()) \
    X(SDL_Joystick *, SDL_GameControllerGetJoystick, (SDL_GameController *gamecontroller), (gamecontroller), nullptr) \
    X(const char *, SDL_GameControllerName, (SDL_GameController *gamecontroller), (gamecontroller), nullptr) \
    X(SDL_GameController *, SDL_GameControllerOpen, (int joystick_index), (joystick_index), nullptr) \
    X(char *, SDL_GetClipboardText, (void), (), nullptr) \
    X(const char *, SDL_GetCurrentAudioDriver, (void), (), nullptr) \
    X(const char *, SDL_GetCurrentVideoDriver, (void), (), nullptr) \
    X(const char *, SDL_GetPixelFormatName, (Uint32 format), (format), nullptr) \
    X(char *, SDL_GetPrefPath, (const char *org, const char *app), (org, app), nullptr) \
    X(int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo * info), (renderer, info), -1) \
    X(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int *w, int *h), (renderer, w, h), -1) \
    X(void, SDL_GetWindowSize, (SDL_Window * window, int *w, int *h), (window, w, h), void()) \
    X(void, SDL_GetWindowSizeInPixels, (SDL_Window * window, int *w, int *h), (window, w, h), void()) \
    X(SDL_Surface *, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr) \
    X(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1) \
    X(SDL_bool, SDL_IsGameController, (int joystick_index), (joystick_index), SDL_FALSE) \
    X(SDL_JoystickID, SDL_JoystickInstanceID, (SDL_Joystick *joystick), (joystick), -1) \
    X(int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1) \
    X(SDL_AudioDeviceID, SDL_OpenAudioDevice, (const char *device, int iscapture, const SDL_AudioSpec *desired, SDL_AudioSpec *obtained, int allowed_changes), (device, iscapture, desired, obtained, allowed_changes), 0) \
    X(int, SDL_OpenURL, (const char *url), (url), -1) \
    X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on), void()) \
    X(int, SDL_PollEvent, (SDL_Event * event), (event), -1) \
    X(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void()) \
    X(SDL_RWops *, SDL_RWFromConstMem, (const void *mem, int size), (mem, size), nullptr) \
    X(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1) \
    X(int, SDL_RenderFlush, (SDL_Renderer * renderer), (renderer), -1) \
    X(int, SDL_RenderGeometry, (SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Vertex *vertices, int num_vertices, const int *indices, int num_indices), (renderer, texture, vertices, num_vertices, indices, num_indices), -1) \
    X(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer), void()) \
    X(int, SDL_RenderReadPixels, (SDL_Renderer * renderer, const SDL_Rect * rect, Uint32 format, void *pixels, int pitch), (renderer, rect, format, pixels, pitch), -1) \
    X(int, SDL_RenderSetClipRect, (SDL_Renderer * renderer, const SDL_Rect * rect), (renderer, rect), -1) \
    X(int, SDL_SetClipboardText, (const char *text), (text), -1) \
    X(SDL_bool, SDL_SetHint, (const char *name, const char *value), (name, value), SDL_FALSE) \
    X(int, SDL_SetRenderDrawBlendMode, (SDL_Renderer * renderer, SDL_BlendMode blendMode), (renderer, blendMode), -1) \
    X(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a), -1) \
    X(int, SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode), (texture, blendMode), -1) \
    X(int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode), -1) \
    X(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface), void()) \
    X(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect * rect, const void *pixels, int pitch), (texture, rect, pixels, pitch), -1) \
    X(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), -1) \
    X(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0) \
    X(void, SDL_free, (void *mem), (mem), void())
// clang-format on

namespace engine {
namespace {

// The table of SDL entry points: openSdl fills it and the forwarders at the end read it.
// SDL_GetError and SDL_SetError stand outside the list because the common forwarder does not suit
// them: the first has no constant to return on failure, the second takes variable arguments.
struct SdlApi {
// Turns a list entry into a null function pointer named after the function. The SDL_OpenURL entry
// becomes `int(SDLCALL* SDL_OpenURL)(const char *url) = nullptr;`. The last two columns of the
// list, args and failed, matter only to the forwarders.
#define HOOPLAND_SDL_SLOT(R, name, params, args, failed) R(SDLCALL* name) params = nullptr;
    HOOPLAND_SDL_FUNCTIONS(HOOPLAND_SDL_SLOT)
#undef HOOPLAND_SDL_SLOT
    const char*(SDLCALL* SDL_GetError)(void) = nullptr;
    int(SDLCALL* SDL_SetError)(const char* fmt, ...) = nullptr;
};

// Every SDL2 library keeps this ABI name.
constexpr const char* kSoname = "libSDL2-2.0.so.0";

// Fills the whole table or reports failure: the first function that cannot be taken ends the
// attempt. An installed SDL that lacks a single listed function therefore counts as no SDL at all,
// and in return the forwarders need to check the table pointer only, not each slot.
bool openSdl(SdlApi& api, std::string& error) {
    SharedLibrary lib;
    if (!lib.open(kSoname, error)) return false;
// Each entry becomes its own early return. `#name` makes the symbol's text from the same word that
// names the slot, as in `lib.take(api.SDL_free, "SDL_free", error)`, so slot and symbol cannot
// drift apart.
#define HOOPLAND_SDL_TAKE(R, name, params, args, failed) \
    if (!lib.take(api.name, #name, error)) return false;
    HOOPLAND_SDL_FUNCTIONS(HOOPLAND_SDL_TAKE)
#undef HOOPLAND_SDL_TAKE
    return lib.take(api.SDL_GetError, "SDL_GetError", error) &&
           lib.take(api.SDL_SetError, "SDL_SetError", error);
}

// The one loader that sdl() and missingReason() share. As a function-local static it is built on
// first use, so an SDL call made while other files' statics are still being set up finds it ready,
// and the language makes that first construction happen once even with several threads.
LazyLibrary<SdlApi>& library() {
    static LazyLibrary<SdlApi> lib("no window, sound or pictures", openSdl);
    return lib;
}

// The table, or null when SDL could not be had. Null is passed for the reason because the
// forwarders have no use for it; missingReason asks for it with a string.
const SdlApi* sdl() {
    return library().get(nullptr);
}

// Why SDL could not be had, for SDL_GetError: callers report it as SDL's own error.
const char* missingReason() {
    // SDL_GetError hands out a bare pointer that its caller does not free, so the text has to
    // outlive this call. One string per thread keeps a thread from changing the text another is
    // still reading.
    thread_local std::string why;
    // Called for the reason alone; the result is dropped because SDL_GetError comes here after
    // sdl() has already returned null.
    library().get(&why);
    return why.c_str();
}

}  // namespace
}  // namespace engine

extern "C" {

// Defines the public function itself. For SDL_OpenURL the body ends in `return api ?
// api->SDL_OpenURL(url) : -1;`. The failed column has to fit the return type: null for pointers,
// SDL_FALSE for SDL_bool, and 0 for SDL_OpenAudioDevice, whose valid device ids are above 0.
// Functions returning void use `void()`, an expression of type void, so that both arms of the
// conditional agree and the `return` stays legal.
#define HOOPLAND_SDL_FORWARD(R, name, params, args, failed) \
    R SDLCALL name params {                                 \
        const engine::SdlApi* api = engine::sdl();          \
        return api ? api->name args : failed;               \
    }
// These stand at global scope with C linkage, under the names SDL's header declares, so engine
// code includes that header and calls SDL in the usual way.
HOOPLAND_SDL_FUNCTIONS(HOOPLAND_SDL_FORWARD)
#undef HOOPLAND_SDL_FORWARD

const char* SDLCALL SDL_GetError(void) {
    // When SDL is missing, a caller that got -1 from SDL_InitSubSystem and then asks for the error
    // gets the loader's reason here, through its ordinary error path.
    const engine::SdlApi* api = engine::sdl();
    return api ? api->SDL_GetError() : engine::missingReason();
}

// The arguments behind `...` cannot be handed on to another variadic function, so the message is
// formatted here and passed on as one finished string.
int SDLCALL SDL_SetError(const char* fmt, ...) {
    const engine::SdlApi* api = engine::sdl();
    // SDL's own SDL_SetError returns -1 too, so `return SDL_SetError(...)` means failure either
    // way. The message is dropped, and SDL_GetError goes on giving the reason SDL is missing.
    if (!api) return -1;
    // Longer messages are cut to 1023 characters, since vsnprintf keeps the last byte for the
    // terminator.
    char text[1024];
    va_list list;
    va_start(list, fmt);
    std::vsnprintf(text, sizeof text, fmt, list);
    va_end(list);
    // The text goes in as an argument, not as the format: a percent sign left in it, as in "50%
    // done", would otherwise be read as a conversion with no argument behind it.
    return api->SDL_SetError("%s", text);
}

}  // extern "C"
