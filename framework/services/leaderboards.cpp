/*
 * Signs the player in once the application has loaded, then opens the leaderboard screen and posts
 * scores through the game services held by the world's registry. The sign-in and posting callbacks
 * defined here hold only a weak reference to the service, so an answer that arrives after it is
 * destroyed does nothing. Showing the board signs in on demand, while reporting a score skips a
 * player who is not signed in.
 */
#include "framework/services/leaderboards.h"

#include "engine/core/log.h"
#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "platform/game_services/game_services.h"

namespace Brindle::Services {
namespace {
// Looked up anew on every call, never kept, so a replaced service is picked up at once; null when
// none is installed.
platform::GameServices* outside(engine::World& w) {
    return PlatformServices::of(w).gameServices();
}
}  // namespace

void Leaderboards::initialize() {
    if (Core::App* a = app()) a->onLoaded.add(this, &Leaderboards::onLoaded);
}

void Leaderboards::onDestroy() {
    // The application may already be going down with this service, so the handler is removed only
    // from one that is still alive.
    if (Core::App* a = app(); a && a->alive()) a->onLoaded.remove(this, &Leaderboards::onLoaded);
}

void Leaderboards::onLoaded() {
    authenticate();
    _leaderboardsId = app()->config().get<std::string>(Settings::LeaderboardId, std::string());
    // Sign-in has already started here; an empty id only skips the configuration step.
    if (_leaderboardsId.empty()) {
        log("Missing Config: LeaderboardId");
        return;
    }
    configureAndroid();
}

void Leaderboards::authenticate() {
    engine::Weak<Leaderboards> self(this);
    authenticate([self](bool success) {
        if (Leaderboards* l = self.get()) l->onAuth(success);
    });
}

void Leaderboards::authenticate(std::function<void(bool)> callback) {
    if (platform::GameServices* gs = outside(world())) {
        gs->authenticate(std::move(callback));
    } else {
        engine::log::warning("Leaderboards: no game services are installed; signing in fails");
        // Answers at once, inside the call, so a caller waiting for the result still gets one. An
        // empty std::function would throw when called, hence the test.
        if (callback) callback(false);
    }
}

void Leaderboards::onAuth(bool success) {
    log("onAuth() success:{0}", success);
}

void Leaderboards::configureAndroid() {
    if (platform::GameServices* gs = outside(world())) gs->configureDefault();
}

void Leaderboards::show() {
    show(false);
}

void Leaderboards::show(bool afterSignIn) {
    log("Showing Leaderboards, ID: {0}", _leaderboardsId);
    platform::GameServices* gs = outside(world());
    // Signed out, show() runs show(false), signs in, then show(true), which either opens the
    // screen or gives up.
    if (gs && gs->isAuthenticated()) {
        gs->showLeaderboardUI(_leaderboardsId);
        return;
    }
    // A sign-in that reports success without leaving the player signed in must not loop:
    // one retry per show.
    if (afterSignIn) return;
    engine::Weak<Leaderboards> self(this);
    authenticate([self](bool success) {
        if (Leaderboards* l = self.get(); l && success) l->show(true);
    });
}

void Leaderboards::reportScore(int64_t score) {
    platform::GameServices* gs = outside(world());
    if (!gs || !gs->isAuthenticated()) return;
    // The result screen posts a new best before its leaderboard opens; the session's own post of
    // that same best when it ends adds no second entry.
    if (score == _lastReported) return;
    // Set only once the player is known to be signed in, so a score refused above can still be
    // posted later. Only the last score is compared: 50, 50 posts once, but 50, 70, 50 posts three
    // times.
    _lastReported = score;
    log("reportScore(){0}", score);
    engine::Weak<Leaderboards> self(this);
    gs->reportScore(score, _leaderboardsId, [self](bool success) {
        if (Leaderboards* l = self.get()) l->log("reportScore(): success:{0}", success);
    });
}

}  // namespace Brindle::Services

namespace Brindle::Services {

// Unlike reportScore, this passes every finished game on, with no test for sign-in or for a
// repeated score.
void Leaderboards::gameFinished(int64_t score) {
    if (platform::GameServices* gs = outside(world())) gs->gameFinished(score);
}

}  // namespace Brindle::Services
