#pragma once

#include "framework/game/game_hook.h"

namespace Brindle::Services {
class Analytics;
}

namespace Brindle::GameHooks {

/// Reports every finished session to the analytics service as "session_finish", with its
/// duration in game seconds (pauses at time scale 0 do not count) and, when the session's
/// Instance holds one, its integer "score".
class SimpleAnalytics : public Game::GameHook {
  public:
    /// Looks the analytics service up in the application root's services.
    explicit SimpleAnalytics(Game::Game& game);

  protected:
    void sessionInit() override {}
    void sessionStart(const Core::MapRef& session) override;
    void sessionFinish(const Core::MapRef& session) override;
    void sessionPause(const Core::MapRef&) override {}

  private:
    float now() const;

    float _sessionStartTime = 0;
    Services::Analytics* _analytics = nullptr;
};

}  // namespace Brindle::GameHooks
