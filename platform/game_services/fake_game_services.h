#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/game_services/game_services.h"

namespace platform {

/// Game services for tests: sign-in answers `signInSucceeds` at once (or waits for
/// `completeSignIn` when `answerSignInLater` is set); every call is recorded.
class FakeGameServices final : public GameServices {
  public:
    void configureDefault() override { ++configureCount; }
    void authenticate(std::function<void(bool)> callback) override;
    bool isAuthenticated() const override { return signedIn; }
    void showLeaderboardUI(const std::string& leaderboardId) override {
        shown.push_back(leaderboardId);
    }
    void reportScore(int64_t score, const std::string& leaderboardId,
                     std::function<void(bool)> callback) override;

    /// Answers the sign-ins waiting for an answer.
    void completeSignIn(bool success);

    bool signedIn = false;
    bool signInSucceeds = true;
    bool answerSignInLater = false;
    /// A sign-in that answers success but leaves the player signed out (a broken platform).
    bool signInKeepsSignedOut = false;
    bool reportSucceeds = true;
    int configureCount = 0;
    int authenticateCount = 0;
    std::vector<std::string> shown;
    std::vector<std::pair<int64_t, std::string>> reported;
    /// Called with each reported score before it is recorded.
    std::function<void(int64_t)> onReport;

  private:
    std::vector<std::function<void(bool)>> _waiting;
};

}  // namespace platform
