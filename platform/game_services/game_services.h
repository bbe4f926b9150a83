#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

/// The platform's game services: the local player's sign-in and the game's leaderboards.
/// Callbacks run on the main thread.
class GameServices {
  public:
    virtual ~GameServices() = default;

    /// Initialises the platform with a default client configuration and makes it the active
    /// game-services platform.
    virtual void configureDefault() = 0;
    /// Signs the local player in; `callback` gets whether that worked.
    virtual void authenticate(std::function<void(bool)> callback) = 0;
    virtual bool isAuthenticated() const = 0;
    /// Opens the platform's leaderboard screen.
    virtual void showLeaderboardUI(const std::string& leaderboardId) = 0;
    /// Posts `score` to the leaderboard; `callback` gets whether the platform took it.
    virtual void reportScore(int64_t score, const std::string& leaderboardId,
                             std::function<void(bool)> callback) = 0;
    /// A normal game ended with `score`, whether or not it is a best. An online board queues
    /// the game's replay for its service; a local one has nothing to do.
    virtual void gameFinished(int64_t) {}
};

}  // namespace platform
