#pragma once

#include "framework/game/game.h"

namespace Hoopy {

/// Stands in for the game root until the play is built.
class PlaceholderGame : public Brindle::Game::Game {
public:
    void subscribeSessionReady(const void*, std::function<void(Brindle::Game::ISession* const&)>) override {}
    void unsubscribeSessionReady(const void*) override {}
};

}  // namespace Hoopy
