#pragma once

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/world.h"

namespace engine {

class AudioDevice;
class NullAudioDevice;
struct SdlAudioSettings;

/// The world's sound: one mixer and the device it plays through. Starts on the null device
/// (silent, recording), which suits tests and headless runs; the window build calls
/// useSdlDevice(). Nothing here ever waits for the audio hardware.
class AudioSystem : public System {
  public:
    explicit AudioSystem(World& world, const MixerSettings& settings = {});
    ~AudioSystem() override;

    /// Plays through SDL. When the device cannot be opened, logs a warning and keeps (or goes
    /// back to) the null device; returns whether SDL is in use.
    bool useSdlDevice();
    bool useSdlDevice(const SdlAudioSettings& settings);
    /// Back to the silent, recording device.
    void useNullDevice();
    /// Plays through `device`, made for this system's mixer (a platform's own output, such as
    /// the browser's audio worklet). The paused state carries over.
    void useDevice(std::unique_ptr<AudioDevice> device);

    /// Starts `clip` once, overlapping what is playing, at `volume` and `pitch` (playback rate).
    /// A null clip is ignored with a warning.
    void play(const AudioClipPtr& clip, float volume = 1.0f, float pitch = 1.0f);
    void stopAll() { _mixer->stopAll(); }
    /// Fades out every sound effect playing (sound switched off); the music goes on.
    void fadeOutEffects(float seconds) { _mixer->fadeOutEffects(seconds); }
    /// The music channel: see Mixer::playMusic, setMusicGain and duckMusic.
    void playMusic(AudioClipPtr loop, float seconds) {
        _mixer->playMusic(std::move(loop), seconds);
    }
    void setMusicGain(float gain, float seconds) { _mixer->setMusicGain(gain, seconds); }
    void duckMusic(float gain, float holdSeconds) { _mixer->duckMusic(gain, holdSeconds); }
    void setMasterGain(float gain) { _mixer->setMasterGain(gain); }
    void setPaused(bool paused);

    AudioDevice& device() { return *_device; }
    /// The null device when it is the current one (tests reach its record through this).
    NullAudioDevice* nullDevice();
    Mixer& mixer() { return *_mixer; }

    void stage(Stage stage) override;

  private:
    World* _world;
    std::unique_ptr<Mixer> _mixer;  // declared before the device: it must outlive it
    std::unique_ptr<AudioDevice> _device;
    bool _paused = false;
};

}  // namespace engine
