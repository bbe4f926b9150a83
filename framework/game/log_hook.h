#pragma once

#include "framework/game/game_hook.h"

namespace Brindle::Game {

/// Writes the session's start, finish and pause to the engine's log, in every build.
class LogHook : public GameHook {
  public:
    using GameHook::GameHook;

  protected:
    void sessionInit() override {}
    void sessionStart(const Core::MapRef& session) override;
    void sessionFinish(const Core::MapRef& session) override;
    void sessionPause(const Core::MapRef& session) override;
};

}  // namespace Brindle::Game
