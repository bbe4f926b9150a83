#pragma once

#include <cstddef>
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

/// The newest play records in order, oldest first, in storage kept for reuse: recording a play
/// allocates nothing once the log has filled (steady frames must not allocate).
class PlayLog {
  public:
    explicit PlayLog(size_t capacity) : _capacity(capacity) {}
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const PlayRecord& operator[](size_t i) const { return _slots[(_first + i) % _slots.size()]; }
    const PlayRecord& front() const { return (*this)[0]; }
    const PlayRecord& back() const { return (*this)[_size - 1]; }
    /// A slot for a new record (the oldest one's when full), filled by the caller.
    PlayRecord& push();
    void clear() {
        _first = 0;
        _size = 0;
    }

    class const_iterator {
      public:
        using value_type = PlayRecord;
        using difference_type = std::ptrdiff_t;
        const_iterator(const PlayLog* log, size_t i) : _log(log), _i(i) {}
        const PlayRecord& operator*() const { return (*_log)[_i]; }
        const PlayRecord* operator->() const { return &(*_log)[_i]; }
        const_iterator& operator++() {
            ++_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return _i == o._i; }

      private:
        const PlayLog* _log;
        size_t _i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, _size}; }

  private:
    size_t _capacity;
    std::vector<PlayRecord> _slots;
    size_t _first = 0, _size = 0;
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

    const PlayLog& records() const { return _records; }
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
    PlayLog _records{kMaxRecords};
    size_t _playCount = 0;
};

}  // namespace engine
