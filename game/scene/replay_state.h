#pragma once

#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace Hoopy {

/// A text of the game state a replay compares: the session's score and instance values, the
/// player's statistics and stars, the ball's and the baskets' positions. Floats are written
/// exactly (hexadecimal), so that the smallest drift shows.
std::string replayStateText(engine::World& world);

/// Normal games (not challenges) the session has finished since the game started, and the
/// last one's score: what a leaderboard's verifier takes from a replayed run.
void replayFinishedGames(engine::World& world, int& games, int& lastScore);

/// A hash of what the game's behaviour is made of: the build and every file of the assets
/// folder (settings and catalogue), so that a replay is refused by a game it would not match.
uint64_t replayContentHash(const std::string& assetsDir);

}  // namespace Hoopy
