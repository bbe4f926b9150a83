#pragma once

#include <memory>
#include <string>

#include "engine/core/tracked.h"
#include "platform/game_services/game_services.h"
#include "platform/game_services/local_leaderboard.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace platform {

/// The desktop's game services: a local player, signed in at once; posted scores kept in the
/// local leaderboard file of the save folder; the leaderboard screen is an in-game panel that
/// lists the local scores with a close button.
class DesktopGameServices final : public GameServices {
  public:
    /// Scores are kept in `folder` (empty: in memory only).
    DesktopGameServices(engine::World& world, std::string folder);
    ~DesktopGameServices() override;

    void configureDefault() override { _configured = true; }
    void authenticate(std::function<void(bool)> callback) override;
    bool isAuthenticated() const override { return _signedIn; }
    void showLeaderboardUI(const std::string& leaderboardId) override;
    void reportScore(int64_t score, const std::string& leaderboardId,
                     std::function<void(bool)> callback) override;

    const LocalLeaderboard& leaderboard() const { return _board; }
    bool configured() const { return _configured; }
    /// The leaderboard panel while it is open; null otherwise.
    engine::GameObject* panel() const { return _panel.get(); }
    /// Rows the panel lists at most.
    static constexpr size_t kShownRows = 10;

  private:
    engine::World& _world;
    LocalLeaderboard _board;
    bool _signedIn = false;
    bool _configured = false;
    engine::Weak<engine::GameObject> _panel;
};

}  // namespace platform
