#include "engine/audio/audio_clip.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace engine {

AudioClipPtr AudioClip::make(std::string name, std::vector<float> samples, int sampleRate) {
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate)
        throw std::invalid_argument(fmt::format("audio clip '{}': sample rate {} is outside 1..{}",
                                                name, sampleRate, kMaxSampleRate));
    return std::make_shared<const AudioClip>(Token{}, std::move(name), std::move(samples),
                                             sampleRate);
}

AudioClip::AudioClip(Token, std::string name, std::vector<float> samples, int sampleRate)
    : _name(std::move(name)), _samples(std::move(samples)), _sampleRate(sampleRate) {
    for (float& s : _samples)
        if (!std::isfinite(s)) s = 0.0f;
    const float guard = _samples.empty() ? 0.0f : _samples.back();
    // Clips live as long as the run (a minute of music is 5 MB): exactly their size, never the
    // doubled capacity a push onto a full vector would leave, nor whatever their maker reserved.
    if (_samples.capacity() != _samples.size() + 1) {
        std::vector<float> exact;
        exact.reserve(_samples.size() + 1);
        exact.assign(_samples.begin(), _samples.end());
        _samples.swap(exact);
    }
    _samples.push_back(guard);
}

float AudioClip::peak() const {
    float p = 0.0f;
    for (float s : samples()) p = std::max(p, std::abs(s));
    return p;
}

}  // namespace engine
