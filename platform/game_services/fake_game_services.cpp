/*
 * Answers sign-ins and score reports from preset flags, holding sign-in callbacks in a list until
 * completeSignIn runs.
 */
#include "platform/game_services/fake_game_services.h"

namespace platform {

void FakeGameServices::authenticate(std::function<void(bool)> callback) {
    ++authenticateCount;
    _waiting.push_back(std::move(callback));
    if (!answerSignInLater) completeSignIn(signInSucceeds);
}

void FakeGameServices::completeSignIn(bool success) {
    // Once signed in, a later failed answer does not sign the player out.
    signedIn = signedIn || (success && !signInKeepsSignedOut);
    // Taken out first, so a callback that signs in again cannot change the list being looped over.
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& cb : waiting)
        if (cb) cb(success);
}

void FakeGameServices::reportScore(int64_t score, const std::string& leaderboardId,
                                   std::function<void(bool)> callback) {
    if (onReport) onReport(score);
    reported.emplace_back(score, leaderboardId);
    if (callback) callback(reportSucceeds);
}

}  // namespace platform
