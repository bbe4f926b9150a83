#pragma once

#include <memory>

#include "engine/core/tracked.h"
#include "framework/core/services.h"

namespace engine {
class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;
}  // namespace engine

namespace Brindle::Services {

class Ads;

/// The preference key of the music setting.
struct MusicService {
    static constexpr const char* Enabled = "bg_enabled";
};

/// The soundtrack: one loop at a time on the mixer's music channel, crossfaded from the last.
/// Silent while the player switched music off (follows the setting at once, with a short fade)
/// and while a rewarded video is on screen; the loop asked for meanwhile is the one heard when
/// the music comes back. Effects are not its business: they have their own setting.
class Music : public Core::Service {
  public:
    /// Seconds of the fade when the music is switched off, and when it comes back.
    static constexpr float kOffFade = 0.05f;
    static constexpr float kOnFade = 0.6f;
    /// How far the music dips under a big moment, and for how long.
    static constexpr float kDuckDb = -5.0f;
    static constexpr float kDuckHold = 0.9f;

    Music();
    ~Music() override;

    /// Loops `clip`, crossfading from the loop playing over `seconds`. A null clip fades out.
    void play(const engine::AudioClipPtr& clip, float seconds = 1.2f);
    /// Dips the music under a big moment (a fire basket, the buzzer, a success).
    void duck();
    void mute();
    void refreshMuted();

    bool muted() const { return _muted; }
    const engine::AudioClipPtr& current() const { return _current; }

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onLoaded();
    void setMuted(bool muted);

    engine::Weak<Ads> _ads;
    engine::AudioClipPtr _current;
    bool _muted = false;
    bool _subscribed = false;
};

}  // namespace Brindle::Services
