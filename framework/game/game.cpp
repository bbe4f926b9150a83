/*
 * Keeps the hooks of a game root: it creates them in the creation step and takes them off their
 * session when the root is destroyed.
 */
#include "framework/game/game.h"

#include "framework/game/game_hook.h"
#include "framework/game/log_hook.h"
#include "framework/game/simple_analytics.h"

namespace Brindle::Game {

Game::Game() = default;
Game::~Game() = default;

void Game::preInitialize() {
    registerDefaultHooks();
}

void Game::onDestroy() {
    for (auto& hook : _gameHooks) hook->removeListeners();
}

void Game::registerDefaultHooks() {
    addHook(std::make_unique<GameHooks::SimpleAnalytics>(*this));
    addHook(std::make_unique<LogHook>(*this));
}

void Game::addHook(std::unique_ptr<GameHook> hook) {
    // A null hook is dropped here, which lets onDestroy() dereference each entry unchecked.
    if (hook) _gameHooks.push_back(std::move(hook));
}

}  // namespace Brindle::Game
