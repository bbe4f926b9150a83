#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip;
class Mixer;

/// Where the mixed sound goes. A device pulls frames from the mixer it was made for, on its own
/// thread or on demand.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    /// "null", or "sdl" followed by the driver's name.
    virtual std::string_view name() const = 0;
    /// True when sound reaches a speaker (or the platform's audio driver).
    virtual bool producesSound() const = 0;
    /// Stops or resumes pulling from the mixer (the application went to the background).
    virtual void setPaused(bool) {}
    /// Told of every play request, on the main thread, before it reaches the mixer.
    virtual void played(const AudioClip&, float /*volume*/, float /*pitch*/, double /*gameTime*/) {}
};

/// One play request as the null device saw it.
struct PlayRecord {
    std::string clip;  // the clip's name
    float volume = 0;
    float pitch = 0;
    double time = 0;  // the world's game time (scaled seconds)
};

/// No sound out: records every play and pulls audio through the mixer only when asked, so that
/// tests can check both what was played and what it sounded like.
class NullAudioDevice : public AudioDevice {
  public:
    /// The newest plays kept; older ones are forgotten (playCount() still counts them).
    static constexpr size_t kMaxRecords = 4096;

    explicit NullAudioDevice(Mixer& mixer) : _mixer(&mixer) {}

    std::string_view name() const override { return "null"; }
    bool producesSound() const override { return false; }
    void played(const AudioClip& clip, float volume, float pitch, double gameTime) override;

    const std::deque<PlayRecord>& records() const { return _records; }
    /// Plays seen since creation or the last clear.
    size_t playCount() const { return _playCount; }
    /// Kept plays of the clip named `clip`.
    size_t count(std::string_view clip) const;
    void clearRecords();

    /// Mixes `frames` stereo frames now and returns them interleaved.
    std::vector<float> pull(size_t frames);
    /// Mixes into `interleaved` (two floats per frame).
    void pull(std::span<float> interleaved);

  private:
    Mixer* _mixer;
    std::deque<PlayRecord> _records;
    size_t _playCount = 0;
};

}  // namespace engine
