#pragma once

#include <memory>

#include "engine/core/tracked.h"
#include "framework/core/services.h"

namespace engine {
class AudioClip;
class AudioSource;
using AudioClipPtr = std::shared_ptr<const AudioClip>;
}  // namespace engine

namespace Brindle::Services {

class Ads;

/// How one sound is played: its loudness (1 = full) and the player's pitch (-1 leaves the pitch
/// as it is; any other value stays for later sounds).
struct PlayOptions {
    PlayOptions(float volume, float pitch) : Volume(volume), Pitch(pitch) {}
    float Volume = 1;
    float Pitch = -1;
};

/// The preference key of the sound effects setting.
struct SoundService {
    static constexpr const char* Enabled = "sfx_enabled";
};

/// Plays one-shot sound effects through the audio player on the service's own object. Silent
/// while the player switched effects off (follows the setting at once) and while a rewarded
/// video is on screen; going silent fades out, over kMuteFade, every effect already playing.
class Sound : public Core::Service {
  public:
    Sound();
    ~Sound() override;

    void play(const engine::AudioClipPtr& clip, const PlayOptions& options);
    void play(const engine::AudioClipPtr& clip, float volume);
    void play(const engine::AudioClipPtr& clip);
    /// Plays `clip` once at `volume` and `pitch` (playback rate) without changing the player's
    /// pitch for later sounds: a step of a rising series.
    void playPitched(const engine::AudioClipPtr& clip, float volume, float pitch);
    void mute();
    static constexpr float kMuteFade = 0.05f;
    void refreshMuted();

    bool muted() const { return _muted; }
    engine::AudioSource* audioSource() const { return _audioSource; }

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onLoaded();
    void setMuted(bool muted);
    void unsubscribe();

    engine::Weak<Ads> _ads;
    PlayOptions _playOptions{1, -1};
    bool _muted = false;
    engine::AudioSource* _audioSource = nullptr;
    bool _subscribed = false;
};

}  // namespace Brindle::Services
