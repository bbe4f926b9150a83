/*
 * Declares a child of the session that holds the clips and volumes for its events, with private
 * handlers that play them.
 */
#pragma once

#include "engine/audio/audio_clip.h"
#include "framework/core/map.h"
#include "framework/core/object.h"
#include "game/content/sound_levels.h"
#include "game/play/score_info.h"

namespace Brindle::Services {
class Sound;
}

namespace Hoopy {

class HoopySession;

/// Plays the session's sound effects on the session's events.
class HoopySound : public Brindle::Core::Object<HoopySession> {
public:
    // A clip may stay unset: its event is then silent. The start, challenge success and spikes
    // clips have no volume field and are played without one.
    engine::AudioClipPtr _startSound;
    engine::AudioClipPtr _ballinSound;
    float _ballinVolume = Content::levels::BallIn;
    engine::AudioClipPtr _scoreSound;
    float _scoreVolume = Content::levels::Score;
    engine::AudioClipPtr _fireSound;
    float _fireVolume = Content::levels::Fire;
    engine::AudioClipPtr _timeoutSound;
    float _timeoutVolume = Content::levels::Timeout;
    engine::AudioClipPtr _challengeSuccessSound;
    engine::AudioClipPtr _spikesLostSound;

protected:
    void initialize() override;
    void onDestroy() override;

private:
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onSessionLose();
    void onSessionScore(const ScoreInfo& info);
    void onSessionTimeout();
    void onSessionSuccess();
    void play(const engine::AudioClipPtr& clip);
    void play(const engine::AudioClipPtr& clip, float volume);

    // Stays null when the application offers no sound service, and play() then does nothing.
    Brindle::Services::Sound* _sound = nullptr;
    // Weak, because the session may be gone before this object is destroyed.
    engine::Weak<HoopySession> _session;
};

}  // namespace Hoopy
