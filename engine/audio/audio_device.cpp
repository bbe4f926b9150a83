/*
 * Keeps the null device's play history in a ring of reused slots, and renders audio only when a
 * caller pulls it through the mixer.
 */
#include "engine/audio/audio_device.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace engine {

PlayRecord& PlayLog::push() {
    if (_slots.capacity() < _capacity) _slots.reserve(_capacity);
    if (_slots.size() < _capacity && _size == _slots.size()) {
        _slots.emplace_back();
        ++_size;
        return _slots.back();
    }
    // Reached after clear(), which keeps the slots: they are handed out again with their old
    // values, so the caller must set every field.
    if (_size < _slots.size()) return const_cast<PlayRecord&>((*this)[_size++]);
    // Full: the oldest slot becomes the newest.
    PlayRecord& r = _slots[_first];
    // _size stays at capacity; only the start moves, so with 4096 slots a _first of 4095 wraps to
    // 0.
    _first = (_first + 1) % _slots.size();
    return r;
}

void NullAudioDevice::played(const AudioClip& clip, float volume, float pitch, double gameTime) {
    PlayRecord& r = _records.push();
    r.clip.assign(clip.name());  // into the slot's own storage
    r.volume = volume;
    r.pitch = pitch;
    r.time = gameTime;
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
