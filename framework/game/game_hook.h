#pragma once

namespace Brindle::Game {

class Game;

/// A plain listener object told when the session is ready and then following its transitions.
class GameHook {
public:
    explicit GameHook(Game& game) : game(&game) {}
    virtual ~GameHook() = default;

    Game* game;
};

}  // namespace Brindle::Game
