/*
 * Ties a hook to a session in two steps: the constructor waits for the game's announcement, then
 * the announced session gets handlers registered under the hook's own address. The subscription
 * count tells how many rounds of handlers to take off again.
 */
#include "framework/game/game_hook.h"

#include "framework/game/game.h"
#include "framework/game/session.h"

namespace Brindle::Game {

GameHook::GameHook(Game& g) : game(&g) {
    g.subscribeSessionReady(this, [this](ISession* const& session) { onSession(session); });
}

GameHook::~GameHook() {
    // The game is not told: hooks die inside its destructor, with its event.
    removeListeners();
}

void GameHook::onSession(ISession* session) {
    addListeners(session);
    // Runs after every announcement, even a null one or one that made the hook leave its session,
    // so listenSession() may be null inside it.
    sessionInit();
}

void GameHook::addListeners(ISession* session) {
    if (!session) return;
    if (!_listenSession) {
        _listenSession = session;
        auto* tracked = dynamic_cast<engine::Tracked*>(session);
        // For a session that is no engine object the weak reference stays empty, which alone would
        // read as destroyed; this flag tells the two cases apart.
        _sessionTracked = tracked != nullptr;
        _sessionLife.reset(tracked);
        subscribe(*session);
    } else if (_listenSession == session) {
        subscribe(*session);
    } else {
        removeListeners();
    }
}

void GameHook::subscribe(ISession& session) {
    session.subscribeStart(this, [this](const Core::MapRef& m) { sessionStart(m); });
    session.subscribeFinish(this, [this](const Core::MapRef& m) { sessionFinish(m); });
    session.subscribePause(this, [this](const Core::MapRef& m) { sessionPause(m); });
    // One count stands for a start, a finish and a pause handler together. The same session
    // announced twice gives 2, and removeListeners() then unsubscribes each event twice.
    ++_subscriptions;
}

bool GameHook::sessionAlive() const {
    return _listenSession && (!_sessionTracked || _sessionLife);
}

void GameHook::removeListeners() {
    if (sessionAlive()) {
        for (; _subscriptions > 0; --_subscriptions) {
            _listenSession->unsubscribeStart(this);
            _listenSession->unsubscribeFinish(this);
            _listenSession->unsubscribePause(this);
        }
    }
    _subscriptions = 0;
    _listenSession = nullptr;
    _sessionLife.reset();
    _sessionTracked = false;
}

}  // namespace Brindle::Game
