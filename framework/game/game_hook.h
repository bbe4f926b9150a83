#pragma once

#include "engine/core/tracked.h"
#include "framework/core/map.h"

namespace Brindle::Game {

class Game;
class ISession;

/// A plain listener object, made for one game root: told when the game announces its session,
/// it then follows that session's start, finish and pause (not resume or reset).
///
/// The game announces its session once. Should a second announcement come, the hook subscribes
/// its handlers once more for the same session, and for another session it leaves the one it
/// follows and follows none (a later announcement is then taken like the first).
class GameHook {
  public:
    /// Subscribes to the game's onSessionReady.
    explicit GameHook(Game& game);
    /// Leaves the session it follows, when that still exists.
    virtual ~GameHook();
    GameHook(const GameHook&) = delete;
    GameHook& operator=(const GameHook&) = delete;

    /// The game root the hook belongs to.
    Game* game;

    /// The session the hook follows; null before the first announcement.
    ISession* listenSession() const { return _listenSession; }

  protected:
    virtual void sessionInit() = 0;
    /// `session` is the session's Instance at that moment.
    virtual void sessionStart(const Core::MapRef& session) = 0;
    virtual void sessionFinish(const Core::MapRef& session) = 0;
    virtual void sessionPause(const Core::MapRef& session) = 0;

  private:
    friend class Game;
    void onSession(ISession* session);
    void addListeners(ISession* session);
    void subscribe(ISession& session);
    void removeListeners();
    bool sessionAlive() const;

    ISession* _listenSession = nullptr;
    // When the session is an engine object, this tells whether it still exists.
    engine::Weak<engine::Tracked> _sessionLife;
    bool _sessionTracked = false;
    int _subscriptions = 0;
};

}  // namespace Brindle::Game
