#pragma once

#include <memory>
#include <vector>

#include "framework/core/act.h"
#include "framework/core/object.h"

namespace Brindle::Game {

class GameHook;
class ISession;

/// Base of the game root: owns the session and announces it to the game hooks, small listeners
/// that follow the session's start, pause and finish.
class Game : public Core::Object<Core::App> {
public:
    Game();
    ~Game() override;

    virtual void subscribeSessionReady(const void* owner, std::function<void(ISession* const&)> fn) = 0;
    virtual void unsubscribeSessionReady(const void* owner) = 0;
    const std::vector<std::unique_ptr<GameHook>>& hooks() const { return _gameHooks; }

protected:
    void preInitialize() override;
    void initialize() override {}
    /// Creates the framework's hooks: session analytics, then the transition log.
    virtual void registerDefaultHooks();
    void addHook(std::unique_ptr<GameHook> hook);

private:
    std::vector<std::unique_ptr<GameHook>> _gameHooks;
};

}  // namespace Brindle::Game
