#include "engine/audio/audio_device.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace engine {

void NullAudioDevice::played(const AudioClip& clip, float volume, float pitch, double gameTime) {
    if (_records.size() == kMaxRecords) _records.pop_front();
    _records.push_back(PlayRecord{clip.name(), volume, pitch, gameTime});
    ++_playCount;
}

size_t NullAudioDevice::count(std::string_view clip) const {
    size_t n = 0;
    for (const PlayRecord& r : _records) n += r.clip == clip;
    return n;
}

void NullAudioDevice::clearRecords() {
    _records.clear();
    _playCount = 0;
}

std::vector<float> NullAudioDevice::pull(size_t frames) {
    std::vector<float> out(frames * 2);
    _mixer->mix(out.data(), frames);
    return out;
}

void NullAudioDevice::pull(std::span<float> interleaved) {
    _mixer->mix(interleaved);
}

}  // namespace engine
