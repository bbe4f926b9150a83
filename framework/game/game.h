#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/core/act.h"
#include "framework/core/object.h"

namespace Brindle::Game {

class GameHook;
class ISession;

/// Base of the game root: owns the session and announces it to the game hooks, small listeners
/// that follow the session's start, pause and finish. Its creation step registers the default
/// hooks (SimpleAnalytics, then LogHook).
///
/// The derived game root declares the event `Act<ISession*> onSessionReady`, raises it once with
/// its session when it is ready, and implements the two operations below on it, e.g.
///     onSessionReady.add(owner, 0, std::move(fn));   /   onSessionReady.remove(owner, 0);
class Game : public Core::Object<Core::App> {
  public:
    Game();
    ~Game() override;

    /// Subscribes `fn` to the derived root's onSessionReady under `owner`.
    virtual void subscribeSessionReady(const void* owner,
                                       std::function<void(ISession* const&)> fn) = 0;
    /// Removes the most recent subscription of `owner`.
    virtual void unsubscribeSessionReady(const void* owner) = 0;
    const std::vector<std::unique_ptr<GameHook>>& hooks() const { return _gameHooks; }

  protected:
    void preInitialize() override;
    void initialize() override {}
    /// Takes the hooks off their session, so that a destroyed game's hooks follow none (a derived
    /// root that overrides it calls this one). The hooks themselves die with the game.
    void onDestroy() override;
    /// Creates the framework's hooks: session analytics, then the transition log.
    virtual void registerDefaultHooks();
    /// Appends a hook; the game keeps it for its whole life.
    void addHook(std::unique_ptr<GameHook> hook);

  private:
    std::vector<std::unique_ptr<GameHook>> _gameHooks;
};

}  // namespace Brindle::Game
