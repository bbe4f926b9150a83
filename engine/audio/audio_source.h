#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace engine {

/// An object's audio player: one-shot sounds through the world's AudioSystem, overlapping each
/// other. Its pitch and volume apply to every later sound until changed.
class AudioSource : public Cloneable<AudioSource> {
  public:
    /// Playback rate of later sounds (1 = as recorded).
    float pitch = 1.0f;
    /// Loudness of later sounds, multiplied with each one-shot's own scale.
    float volume = 1.0f;
    /// While set, nothing is played.
    bool mute = false;
    /// The clip play() uses.
    AudioClipPtr clip;

    /// Plays `oneShot` once at volume × volumeScale and the current pitch. Nothing while muted;
    /// a warning and nothing when the source is not active and enabled.
    void playOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
    /// playOneShot(clip).
    void play() { playOneShot(clip); }
};

}  // namespace engine
