/*
 * Measures the time between a session's start and finish callbacks on the world's clock and hands
 * it to the analytics service as one event; without an app, services or an analytics service the
 * finish callback does nothing.
 */
#include "framework/game/simple_analytics.h"

#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/game/game.h"
#include "framework/services/analytics.h"

namespace Brindle::GameHooks {

SimpleAnalytics::SimpleAnalytics(Game::Game& g) : Game::GameHook(g) {
    if (Core::App* app = g.app(); app && app->services())
        _analytics = app->services()->get<Services::Analytics>();
}

float SimpleAnalytics::now() const {
    return static_cast<float>(game->world().time().time);
}

void SimpleAnalytics::sessionStart(const Core::MapRef&) {
    // One start time is kept, so the latest start wins: a start at 12.5 and a finish at 40 report
    // 27.5.
    _sessionStartTime = now();
}

void SimpleAnalytics::sessionFinish(const Core::MapRef& session) {
    if (!_analytics) return;
    Services::Analytics::Payload payload;
    payload.set("session_duration", now() - _sessionStartTime);
    // A score stored as another type than int counts as present but reads as -1.
    if (session->has("score")) payload.set("session_score", session->get<int>("score", -1));
    _analytics->logEvent("session_finish", payload);
}

}  // namespace Brindle::GameHooks
