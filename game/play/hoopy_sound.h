#pragma once

#include "engine/audio/audio_clip.h"
#include "framework/core/map.h"
#include "framework/core/object.h"
#include "game/content/sound_levels.h"
#include "game/play/score_info.h"

namespace Brindle::Services {
class Music;
class Sound;
}  // namespace Brindle::Services

namespace Hoopy {

class HoopySession;

/// Plays the session's sound effects on the session's events, and the countdown's warning
/// ticks: every half second of its last two, then faster through the grace after a timeout.
class HoopySound : public Brindle::Core::Object<HoopySession> {
  public:
    /// Semitones the score sound rises at each combo step (combo 1 is as recorded); the last
    /// step holds for longer combos.
    static constexpr int kComboSteps[] = {0, 3, 5, 7, 10, 12};
    static constexpr float kWarningSeconds = 2.0f;
    static constexpr float kTickEvery = 0.5f;
    static constexpr float kGraceTickEvery = 0.25f;
    /// The score sound's pitch at `combo`.
    static float comboPitch(int combo);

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
    engine::AudioClipPtr tickSound;
    float tickVolume = Content::levels::Tick;

  protected:
    void initialize() override;
    void onDestroy() override;
    void update() override;

  private:
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onSessionLose();
    void onSessionScore(const ScoreInfo& info);
    void onSessionTimeout();
    void onSessionSuccess();
    void play(const engine::AudioClipPtr& clip);
    void play(const engine::AudioClipPtr& clip, float volume);

    Brindle::Services::Sound* _sound = nullptr;
    int _lastTick = -1;  // the countdown's last tick slot heard, -1 before the warning
    double _graceStart = 0;
    engine::Weak<HoopySession> _session;
};

/// The soundtrack of the game: the menu loop in the menus, the play loop while a session runs,
/// crossfaded at the session's start and finish; the music dips under the big moments.
class HoopyMusic : public Brindle::Core::Object<HoopySession> {
  public:
    engine::AudioClipPtr menuMusic;
    engine::AudioClipPtr playMusic;
    float crossfade = 1.2f;

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onSessionFinish(const Brindle::Core::MapRef& instance);
    void onSessionScore(const ScoreInfo& info);
    void onBigMoment();

    Brindle::Services::Music* _music = nullptr;
    engine::Weak<HoopySession> _session;
};

}  // namespace Hoopy
