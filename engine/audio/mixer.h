#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

struct MixerSettings {
    int sampleRate = AudioClip::kDefaultSampleRate;
    /// Voices heard at once; a new one beyond this drops the oldest.
    size_t maxVoices = 32;
    /// Play requests that may wait for the mixing side; beyond this the oldest waiting is dropped.
    size_t queueCapacity = 64;
    /// Output peaks are held at or below this level (linear, 0..1).
    float limiterThreshold = 0.9f;
    /// Seconds for the limiter's gain reduction to recover after a loud peak.
    double limiterRelease = 0.08;
};

/// Mixes one-shot voices into interleaved stereo float frames.
///
/// Threads: play(), stopAll(), setMasterGain() and releaseFinished() belong to one thread (the
/// main thread); mix() to one other (the device's callback), or to the same one. The two meet
/// only in a short exchange under a lock that the mixing side merely tries: when the main thread
/// holds it, the requests wait for the next mix instead of stalling the callback. mix() does no
/// heap allocation, and it never drops the last reference to a clip: finished clips are handed
/// back and released by the main thread.
class Mixer {
  public:
    static constexpr int kChannels = 2;
    /// Frames over which a dropped voice fades out instead of clicking.
    static constexpr int kFadeFrames = 64;

    explicit Mixer(const MixerSettings& settings = {});
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    /// Starts `clip` once at `volume` (linear, clamped to 0..16) and playback `rate` (1 = as
    /// recorded, 2 = an octave up and half as long; clamped to 1/64..64). A null or empty clip,
    /// or a zero volume, is ignored.
    void play(AudioClipPtr clip, float volume = 1.0f, float rate = 1.0f);
    /// Ends every voice, those still waiting included.
    void stopAll();
    /// Gain applied to the sum before the limiter (clamped to 0..16); changes ramp over one block.
    void setMasterGain(float gain);
    float masterGain() const { return _masterTarget.load(std::memory_order_relaxed); }
    /// Drops the clips the mixing side has finished with (called once a frame; play() also does).
    void releaseFinished();

    /// Fills `frames` interleaved stereo frames (2 floats each). Mixing side only.
    void mix(float* out, size_t frames);
    void mix(std::span<float> interleaved) { mix(interleaved.data(), interleaved.size() / 2); }

    /// Voices sounding after the last mix (those fading out included).
    size_t activeVoices() const { return _activeVoices.load(std::memory_order_relaxed); }
    /// Requests not yet taken by the mixing side.
    size_t pendingRequests() const;
    /// How hard the output limiter has worked since the mixer was made: frames mixed, frames
    /// whose peak it turned down, and the times it began to (a run of limited frames is one).
    struct LimiterStats {
        uint64_t frames = 0;
        uint64_t limitedFrames = 0;
        uint64_t engagements = 0;
    };
    LimiterStats limiterStats() const;
    const MixerSettings& settings() const { return _settings; }
    int sampleRate() const { return _settings.sampleRate; }

  private:
    struct Request {
        AudioClipPtr clip;
        float volume = 0;
        uint64_t step = 0;  // 32.32 fixed point
    };
    struct Voice {
        AudioClipPtr clip;  // kept by the voice; handed back when it ends
        const float* data = nullptr;
        // Positions in samples as 32.32 fixed point: exact frame counts, cheap stepping.
        uint64_t end = 0;
        uint64_t pos = 0;
        uint64_t step = 0;
        float gain = 0;
        int fade = -1;  // frames left of a fade-out, -1 when not fading
        uint64_t order = 0;
        bool active = false;
        bool sounded = false;  // has produced output; a silent one can be cut without a fade
    };

    void exchange();
    void startVoice(Request& r);
    void retire(Voice& v);
    void renderVoice(Voice& v, float* mono, size_t n);
    Voice* oldestVoice(bool fading);

    MixerSettings _settings;
    float _releaseCoef;

    // Shared under _mutex.
    mutable std::mutex _mutex;
    std::vector<Request> _queue;  // ring of queueCapacity
    size_t _queueHead = 0;
    size_t _queueCount = 0;
    std::vector<AudioClipPtr> _retired;  // fixed capacity; filled by the mixing side
    size_t _retiredCount = 0;
    bool _stopRequested = false;

    // Main thread only.
    std::vector<AudioClipPtr> _releasing;

    // Mixing side only.
    std::vector<Voice> _voices;  // maxVoices plus room for fading ones
    std::vector<float> _block;
    uint64_t _nextOrder = 1;
    float _masterCurrent = 1.0f;
    float _envelope = 0.0f;

    bool _limiting = false;

    std::atomic<float> _masterTarget{1.0f};
    std::atomic<uint64_t> _statFrames{0}, _statLimited{0}, _statEngagements{0};
    std::atomic<size_t> _activeVoices{0};
};

}  // namespace engine
