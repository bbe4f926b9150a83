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
    /// Voices of one clip heard at once (0: no limit); a new one beyond this fades out the oldest
    /// of that clip, so a burst of one sound cannot pile up into a roar.
    size_t maxVoicesPerClip = 4;
    /// Play requests that may wait for the mixing side; beyond this the oldest waiting is dropped.
    size_t queueCapacity = 64;
    /// Output peaks are held at or below this level (linear, 0..1).
    float limiterThreshold = 0.9f;
    /// Seconds for the limiter's gain reduction to recover after a loud peak.
    double limiterRelease = 0.08;
};

/// Mixes one-shot voices, and a looping music channel under them, into interleaved stereo float
/// frames.
///
/// The music channel streams one loop at a time, crossfading into the next; its level has a
/// gain of its own (the music setting) and a duck that dips it under big moments.
///
/// Threads: play(), stopAll(), setMasterGain(), the music calls, fadeOutEffects() and
/// releaseFinished() belong to one thread (the main thread); mix() to one other (the device's
/// callback), or to the same one. The two meet only in a short exchange under a lock that the
/// mixing side merely tries: when the main thread holds it, the requests wait for the next mix
/// instead of stalling the callback. mix() does no heap allocation, and it never drops the last
/// reference to a clip: finished clips are handed back and released by the main thread.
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
    /// Ends every voice, those still waiting included (the music goes on).
    void stopAll();
    /// Fades every effect voice out over `seconds` and drops those still waiting: sound
    /// switched off stops what is playing without a click. The music goes on.
    void fadeOutEffects(float seconds);

    /// Loops `loop` on the music channel, crossfading from what plays there over `seconds`; the
    /// loop playing already goes on undisturbed. A null loop fades the music out.
    void playMusic(AudioClipPtr loop, float seconds = 1.0f);
    /// The music channel's level (linear, clamped to 0..16), reached by a straight ramp over
    /// `seconds`.
    void setMusicGain(float gain, float seconds = 0.05f);
    /// Dips the music to `gain` (linear, 0..1) within a few milliseconds, holds it there for
    /// `holdSeconds` and lets it recover over kDuckRelease. A new duck restarts the hold.
    void duckMusic(float gain, float holdSeconds);
    static constexpr double kDuckAttack = 0.02;
    static constexpr double kDuckRelease = 0.5;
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
    /// Under the lock: retired clips and requests not mixed yet move to `_releasing`, to be
    /// freed outside it.
    void takeWaitingClipsLocked();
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
        int fadeLength = kFadeFrames;
        uint64_t order = 0;
        bool active = false;
        bool sounded = false;  // has produced output; a silent one can be cut without a fade
    };

    /// One side of the music crossfade.
    struct Deck {
        AudioClipPtr clip;
        const float* data = nullptr;
        size_t count = 0;
        uint64_t end = 0, pos = 0, step = 0;
        float gain = 0, delta = 0;
        uint32_t rampLeft = 0;
        bool fadingOut = false;
    };

    void exchange();
    void takeMusicRequest();
    void renderMusic(float* mono, size_t n);
    void retireDeck(Deck& d);
    void fadeVoice(Voice& v, int frames);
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
    int _fadeRequest = -1;  // frames of a fade-out of every effect, -1 when none asked
    bool _musicPending = false;
    AudioClipPtr _musicClip;
    uint32_t _musicFade = 0;
    bool _musicGainPending = false;
    float _musicGainValue = 1.0f;
    uint32_t _musicGainFrames = 0;
    bool _duckPending = false;
    float _duckValue = 1.0f;
    uint32_t _duckHold = 0;

    // Main thread only.
    std::vector<AudioClipPtr> _releasing;

    // Mixing side only.
    std::vector<Voice> _voices;  // maxVoices plus room for fading ones
    std::vector<float> _block;
    std::vector<float> _musicBlock;
    Deck _decks[3];  // the loop asked for and up to two fading out
    int _front = 0;  // the deck of the loop asked for last
    float _musicGain = 1.0f, _musicGainDelta = 0.0f, _musicGainValueMix = 1.0f;
    uint32_t _musicGainLeft = 0;
    float _duck = 1.0f, _duckTarget = 1.0f;
    uint32_t _duckHoldLeft = 0;
    float _duckAttackCoef = 0, _duckReleaseCoef = 0;
    uint64_t _nextOrder = 1;
    float _masterCurrent = 1.0f;
    float _envelope = 0.0f;

    bool _limiting = false;

    std::atomic<float> _masterTarget{1.0f};
    std::atomic<uint64_t> _statFrames{0}, _statLimited{0}, _statEngagements{0};
    std::atomic<size_t> _activeVoices{0};
};

}  // namespace engine
