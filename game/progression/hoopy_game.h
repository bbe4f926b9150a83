#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/act.h"
#include "framework/game/game.h"
#include "framework/utils/time_help.h"

namespace Brindle::Core {
template <class T>
class Storage;
}
namespace Brindle::Game {
class ISession;
}
namespace Brindle::Services {
class Analytics;
class GameMission;
}  // namespace Brindle::Services
namespace Hoopy::Virtuals {
class Ball;
}

namespace Hoopy {

class HoopySession;
class Missionare;

/// The game's root: holds the one basketball session and the progression state several screens
/// share (unlocked balls and their announcement, balls ever played, completed challenges, the
/// free gift), starts challenge sessions by id and reacts to completed missions.
class HoopyGame : public Brindle::Game::Game {
  public:
    static constexpr const char* LastFreeGiftClaim = "hoopy_game-lastFreeGiftClaim";
    static constexpr const char* FreeGiftClaimedEvent = "free_gift_claimed";
    static constexpr double FreeGiftCooldownHours = 0.1666;
    static constexpr const char* PlayedBallsKey = "played_balls";
    static constexpr const char* FreeGiftAmountDefaultKey = "free_gift_amount";
    static constexpr int FreeGiftDefaultAmount = 10;
    static constexpr const char* HighscoreMissionId = "mission_highscore_100";

    HoopyGame();
    ~HoopyGame() override;

    /// Raised once, when the game root initialises, with the session.
    Brindle::Core::Act<Brindle::Game::ISession*> onSessionReady;
    /// Raised once per newly unlocked ball.
    Brindle::Core::Act<Virtuals::Ball*> onBallUnlocked;

    HoopySession* Session() const { return _session.get(); }
    Brindle::Core::Storage<bool>& PlayedBalls() const { return *_playedBalls; }
    const std::vector<Virtuals::Ball*>& UnlockedBalls() const { return _unlockedBalls; }
    Virtuals::Ball* LastUnlockedBall() const { return _lastUnlockedBall; }
    /// Challenges of the catalogue whose id is set in the completed-missions storage.
    int CompletedChallengesCount() const;

    /// Starts the session with the challenge's configuration; an unknown id starts nothing.
    void startChallenge(const std::string& challengeId);

    bool freeGiftAvailable() const;
    int freeGiftAmount() const;
    Brindle::Utils::TimeSpan sinceFreeGiftSpan() const;
    /// Gives the free gift when it is available: 10, 15, 20 ... up to 50 stars.
    void ClaimFreeGift();

    void OnMissionComplete(Brindle::Services::GameMission* const& mission);
    void InvalidateUnlockedBalls();

    void subscribeSessionReady(const void* owner,
                               std::function<void(Brindle::Game::ISession* const&)> fn) override;
    void unsubscribeSessionReady(const void* owner) override;

    // Set in the scene.
    engine::Weak<HoopySession> _session;
    engine::GameObject* _root = nullptr;

  protected:
    void preInitialize() override;
    void initialize() override;
    void onDestroy() override;

  private:
    std::vector<Virtuals::Ball*> _balls;
    std::unique_ptr<Brindle::Core::Storage<bool>> _playedBalls;
    std::vector<Virtuals::Ball*> _unlockedBalls;
    Virtuals::Ball* _lastUnlockedBall = nullptr;
    Brindle::Services::Analytics* _analytics = nullptr;
    engine::Weak<Missionare> _missionare;
    bool _unlocksSubscribed = false;
};

}  // namespace Hoopy
