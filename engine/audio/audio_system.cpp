#include "engine/audio/audio_system.h"

#include <fmt/format.h>

#include "engine/audio/audio_device.h"
#include "engine/audio/detail/sdl_audio_device.h"
#include "engine/core/log.h"

namespace engine {

AudioSystem::AudioSystem(World& world, const MixerSettings& settings)
    : _world(&world),
      _mixer(std::make_unique<Mixer>(settings)),
      _device(std::make_unique<NullAudioDevice>(*_mixer)) {}

AudioSystem::~AudioSystem() {
    _device.reset();  // stops any callback before the mixer goes
}

bool AudioSystem::useSdlDevice() {
    return useSdlDevice(SdlAudioSettings{});
}

bool AudioSystem::useSdlDevice(const SdlAudioSettings& settings) {
    // One device pulls from the mixer at a time: a running SDL device stops before another
    // opens. The null device stays until the new one is open, so a failure keeps its record.
    if (!nullDevice()) _device = std::make_unique<NullAudioDevice>(*_mixer);
    try {
        auto sdl = std::make_unique<SdlAudioDevice>(*_mixer, settings);
        if (_paused) sdl->setPaused(true);
        _device = std::move(sdl);
    } catch (const AudioDeviceError& e) {
        log::warning(fmt::format("AudioSystem: {}; playing silently on the null device", e.what()));
        return false;
    }
    return true;
}

void AudioSystem::useNullDevice() {
    if (nullDevice()) return;
    _device.reset();
    _device = std::make_unique<NullAudioDevice>(*_mixer);
}

void AudioSystem::useDevice(std::unique_ptr<AudioDevice> device) {
    if (!device) return;
    if (_paused) device->setPaused(true);
    _device = std::move(device);
}

NullAudioDevice* AudioSystem::nullDevice() {
    return dynamic_cast<NullAudioDevice*>(_device.get());
}

void AudioSystem::play(const AudioClipPtr& clip, float volume, float pitch) {
    if (!clip) {
        log::warning("AudioSystem: play without a clip");
        return;
    }
    _device->played(*clip, volume, pitch, _world->time().time);
    _mixer->play(clip, volume, pitch);
}

void AudioSystem::setPaused(bool paused) {
    _paused = paused;
    _device->setPaused(paused);
}

void AudioSystem::stage(Stage stage) {
    if (stage == Stage::EndOfFrame) _mixer->releaseFinished();
}

}  // namespace engine
