#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/audio/audio_device.h"

namespace engine {

/// The device could not be opened; the message carries the driver's reason.
class AudioDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SdlAudioSettings {
    /// An output device by name; empty for the system's default.
    std::string device;
    /// Frames per callback: smaller is quicker to respond, larger is safer against dropouts.
    int bufferFrames = 512;
};

/// Float32 stereo output at the mixer's rate through SDL; SDL's audio thread pulls from the
/// mixer. Opening starts playback; destruction stops the callback before the mixer can go.
class SdlAudioDevice : public AudioDevice {
  public:
    /// Throws AudioDeviceError when the audio subsystem or the device cannot be opened.
    SdlAudioDevice(Mixer& mixer, const SdlAudioSettings& settings = {});
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    std::string_view name() const override { return _name; }
    bool producesSound() const override { return true; }
    void setPaused(bool paused) override;
    /// Frames per callback as the driver granted them.
    int bufferFrames() const { return _bufferFrames; }

  private:
    struct Subsystem;
    std::unique_ptr<Subsystem> _subsystem;  // declared first: it must outlive the device
    uint32_t _id = 0;
    int _bufferFrames = 0;
    std::string _name;
};

}  // namespace engine
