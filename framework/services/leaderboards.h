#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/services.h"

namespace Brindle::Services {

/// Connects the game to the platform's game services: signs the player in, posts new best
/// scores to the game's one leaderboard and opens the leaderboard screen.
class Leaderboards : public Core::Service {
  public:
    struct Settings {
        /// The configuration variable holding the leaderboard's platform id.
        static constexpr const char* LeaderboardId = "leaderboards_id";
    };

    /// Signs in with onAuth as the callback.
    void authenticate();
    void authenticate(std::function<void(bool)> callback);
    void onAuth(bool success);
    /// Opens the leaderboard screen, signing in first when needed.
    void show();
    /// Posts `score` when signed in; nothing (not even kept for later) otherwise.
    void reportScore(int64_t score);
    /// A normal game ended with `score`: an online board takes the game's replay to verify it.
    void gameFinished(int64_t score);
    void configure() { configureAndroid(); }
    /// Initialises the game-services platform with a default client configuration and makes it
    /// the active one.
    void configureAndroid();

    const std::string& leaderboardsId() const { return _leaderboardsId; }

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onLoaded();
    void show(bool afterSignIn);

    std::string _leaderboardsId;
    int64_t _lastReported = -1;  // the score posted last in this run
};

}  // namespace Brindle::Services
