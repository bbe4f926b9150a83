#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class AudioClip;
/// Clips are immutable and shared: the mixer, sources and content tables hold the same one.
using AudioClipPtr = std::shared_ptr<const AudioClip>;

/// A mono sound as float PCM at its own sample rate.
class AudioClip {
  public:
    static constexpr int kDefaultSampleRate = 44100;
    /// Highest accepted sample rate; anything above is taken for corrupt input.
    static constexpr int kMaxSampleRate = 384000;

    /// Makes a clip. Non-finite samples become silence (one bad value must not poison a mix).
    /// Throws std::invalid_argument naming the clip when the sample rate is not in
    /// 1..kMaxSampleRate.
    static AudioClipPtr make(std::string name, std::vector<float> samples,
                             int sampleRate = kDefaultSampleRate);

    const std::string& name() const { return _name; }
    int sampleRate() const { return _sampleRate; }
    size_t sampleCount() const { return _samples.size() - 1; }
    bool empty() const { return sampleCount() == 0; }
    /// Seconds of sound at normal pitch.
    double duration() const { return static_cast<double>(sampleCount()) / _sampleRate; }
    std::span<const float> samples() const { return {_samples.data(), sampleCount()}; }
    float operator[](size_t i) const { return _samples[i]; }
    /// The samples followed by one guard sample that repeats the last one (0 for an empty clip),
    /// so that interpolation may read one past the end without a branch.
    const float* guardedData() const { return _samples.data(); }

    /// Largest absolute sample value.
    float peak() const;

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

  private:
    struct Token {};

  public:
    AudioClip(Token, std::string name, std::vector<float> samples, int sampleRate);

  private:
    std::string _name;
    std::vector<float> _samples;  // sampleCount() values and the guard
    int _sampleRate;
};

}  // namespace engine
