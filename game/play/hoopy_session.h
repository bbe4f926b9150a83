#pragma once

#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/prefab.h"
#include "engine/core/routine.h"
#include "framework/core/act.h"
#include "framework/game/session.h"
#include "game/play/score_info.h"

namespace Brindle::Services {
class Leaderboards;
class Sound;
}  // namespace Brindle::Services
namespace Hoopy::Virtuals {
class Challenge;
}

namespace Hoopy {

class BallBehaviour;
class BallManager;
class HoopyChallenge;
class HoopyGame;
class HoopyScreen;
class SessionUI;
class TapCapture;
class Timer;
class TutorialAnimation;

/// The basketball session: turns every ball score into points and a combo, runs the countdown
/// with its slow-motion grace and the buzz-killer rescue, loses, revives, reports a challenge's
/// success, spawns and counts collectible stars, and at the end credits the stars and records
/// the statistics and the best score.
class HoopySession : public Brindle::Game::Session {
  public:
    HoopySession();
    ~HoopySession() override;

    /// Game-time seconds of the grace between a timeout and the loss.
    static constexpr double kTimeoutGrace = 2.0;
    /// The time scale of the grace.
    static constexpr float kTimeoutTimeScale = 0.6f;
    static constexpr const char* kLoseInvokeName = "NotifyLose";
    /// A new best that is saved and not posted to the leaderboard yet (a 64-bit integer entry).
    static constexpr const char* kBestToPostKey = "hoopy_session-bestToPost";
    /// A star stays at least this far inside the view's side edges.
    static constexpr float kStarEdgeMargin = 0.75f;

    Brindle::Core::Act<ScoreInfo> onScore;
    Brindle::Core::Act<> onTimeout;
    Brindle::Core::Act<> onLose;
    Brindle::Core::Act<> onRevive;
    Brindle::Core::Act<> onSuccess;

    /// The tap: starts a normal game when none runs, then jumps the ball.
    void OnTapInput();
    /// A challenge (or the timeout) reports a loss; ignored once the challenge is won.
    void NotifyLose();
    /// The revive screen granted a revive: the session plays on.
    void NotifyRevive();
    /// The ball picked up the star.
    void NotifyStarCollected();
    /// The ball scored.
    void NotifyBallScore(const BallScoreInfo& shot);
    /// Length of the next countdown: 8 s at 0 points down to 2.5 s from 100 points on.
    float CalculateTimerDuration() const;

    bool started() const { return _started; }
    /// The countdown is a fixed one: it runs from the first tap and no basket restarts it.
    bool fixedCountdown() const;
    BallBehaviour* ball() const;
    BallManager* ballManager() const { return _ballManager.get(); }
    Timer* timer() const { return _timer.get(); }
    TapCapture* input() const { return _input.get(); }
    HoopyGame* game() const { return _game.get(); }
    engine::GameObject* lastStar() const { return _lastStar.get(); }
    HoopyChallenge* hoopyChallenge() const { return _hoopyChallenge.get(); }
    /// Normal games (not challenges) finished since the game started, and the last one's score.
    int normalGamesFinished() const { return _normalGamesFinished; }
    int lastNormalScore() const { return _lastNormalScore; }

    // Set in the scene (the screens' builder sets the first three).
    engine::Weak<SessionUI> _sessionUi;
    engine::Weak<HoopyScreen> _hoopyScreen;
    engine::Weak<TutorialAnimation> _sessionTips;
    /// The play area's tap capture; when unset the session finds the one below the game root.
    engine::Weak<TapCapture> _input;
    engine::AudioClipPtr _collectStarSound;
    engine::Prefab _starTemplate;
    /// The challenge runner; a challenge session without one runs without a runner.
    engine::Prefab _challengeRunnerTemplate;

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDestroy() override;
    /// A game in play pauses when the application goes to the background; it waits on the
    /// pause screen for the player to come back and resume.
    void onApplicationPause(bool paused) override;
    void onSessionReset() override;
    void onSessionStart() override;
    void onSessionPause() override;
    void onSessionResume() override;
    void onSessionFinish() override;
    /// A star left outside a view made narrower (a resized window) comes back inside it.
    void lateUpdate() override;

  private:
    void InvalidateConfig();
    void CheckChallenge();
    void Timeout();
    void StopTimeout();
    void onSessionLose();
    void onSessionSuccess();
    void SpawnStar(bool first);
    void RecordStats();
    void startTips();
    void showWaitHint();
    void startFixedCountdown();
    engine::Routine tipCo();
    bool timerFlag() const;

    engine::Weak<HoopyGame> _game;
    engine::Weak<BallManager> _ballManager;
    engine::Weak<Timer> _timer;
    Brindle::Services::Sound* _sound = nullptr;
    Brindle::Services::Leaderboards* _leaderboards = nullptr;
    /// A new best waits for the session-end save before it is posted: the leaderboard's file and
    /// the save are written one after the other, and a process that dies between them must not
    /// leave the save's best below the posted one.
    int _bestToPost = 0;
    int _normalGamesFinished = 0;
    int _lastNormalScore = 0;
    bool _leftoverChecked = false;
    void postBest(int64_t best);
    bool _started = false;
    engine::Weak<BallBehaviour> _ball;
    const Virtuals::Challenge* _challenge = nullptr;
    engine::Weak<HoopyChallenge> _hoopyChallenge;
    bool _isSessionBall = true;
    bool _timerEnabled = true;
    float _timerDuration = -1;
    bool _refreshTimerOnScore = true;
    bool _inverseBallDirection = false;
    engine::Weak<engine::GameObject> _lastStar;
    /// Collected stars kept for the next one: a basket then builds no objects.
    std::vector<engine::Weak<engine::GameObject>> _spareStars;
    void releaseStar(engine::GameObject& star);
    engine::RoutineId _tipRoutine;
    bool _subscribedInput = false;
    /// The tap hint shows over a revived ball until its first tap.
    bool _reviveHint = false;
    bool _startingByTap = false;
    engine::Vec3 _tipsPosition;
    bool _tipsPositionKept = false;
};

}  // namespace Hoopy
