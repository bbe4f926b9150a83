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

/// The version of the game's play: raised by a change of code that makes the same inputs play
/// differently, so that replays of the old play are refused, not played into a mismatch.
constexpr int kPlayVersion = 1;

/// A hash of what the game's behaviour is made of: the play's version and every file of the
/// assets folder (settings and catalogue) by its path inside it, so that a replay is refused by
/// a game it would not match. Not the program's build: any build of one commit, in any folder,
/// and the browser build play each other's replays. The fonts (the browser build ships its own
/// cut of one under assets/fonts) and notes (*.md) change nothing of the play and are left out.
uint64_t replayContentHash(const std::string& assetsDir);

}  // namespace Hoopy
