#include "framework/game/game.h"

#include "framework/game/game_hook.h"

namespace Brindle::Game {

Game::Game() = default;
Game::~Game() = default;

void Game::preInitialize() { registerDefaultHooks(); }

void Game::registerDefaultHooks() {}

void Game::addHook(std::unique_ptr<GameHook> hook) { _gameHooks.push_back(std::move(hook)); }

}  // namespace Brindle::Game
