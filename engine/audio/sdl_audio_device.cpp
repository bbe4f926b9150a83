#include "engine/audio/detail/sdl_audio_device.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include <fmt/format.h>

#include "engine/audio/mixer.h"

namespace engine {

// SDL counts subsystem users, so each device holds its own share of the audio subsystem.
struct SdlAudioDevice::Subsystem {
    Subsystem() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw AudioDeviceError(fmt::format("SDL audio unavailable: {}", SDL_GetError()));
    }
    ~Subsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    Subsystem(const Subsystem&) = delete;
    Subsystem& operator=(const Subsystem&) = delete;
};

namespace {
void SDLCALL pullFromMixer(void* user, Uint8* stream, int bytes) {
    auto* mixer = static_cast<Mixer*>(user);
    mixer->mix(reinterpret_cast<float*>(stream),
               static_cast<size_t>(bytes) / (sizeof(float) * Mixer::kChannels));
}
}  // namespace

SdlAudioDevice::SdlAudioDevice(Mixer& mixer, const SdlAudioSettings& settings)
    : _subsystem(std::make_unique<Subsystem>()) {
    SDL_AudioSpec want{};
    want.freq = mixer.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::kChannels;
    want.samples = static_cast<Uint16>(std::clamp(settings.bufferFrames, 64, 8192));
    want.callback = pullFromMixer;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    const char* device = settings.device.empty() ? nullptr : settings.device.c_str();
    // No changes allowed: SDL converts to whatever the hardware wants, so the mixer's format holds.
    _id = SDL_OpenAudioDevice(device, 0, &want, &have, 0);
    if (_id == 0)
        throw AudioDeviceError(fmt::format("cannot open audio device '{}': {}",
                                           device ? device : "default", SDL_GetError()));
    _bufferFrames = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    _name = fmt::format("sdl {}", driver ? driver : "?");
    SDL_PauseAudioDevice(_id, 0);
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closing waits for a running callback to return, so the mixer is safe afterwards.
    if (_id != 0) SDL_CloseAudioDevice(_id);
}

void SdlAudioDevice::setPaused(bool paused) {
    SDL_PauseAudioDevice(_id, paused ? 1 : 0);
}

}  // namespace engine
