#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hoopland {

/// What the play fuzzer is asked for.
struct PlayfuzzOptions {
    int games = 100;
    uint64_t seed = 1;
    bool verbose = false;  // a line per game
};

/// Parses `[GAMES] [--seed N] [--verbose]`; false with `error` set on anything else.
bool parsePlayfuzzArgs(const std::vector<std::string>& args, PlayfuzzOptions& out,
                       std::string& error);
const char* playfuzzUsage();

/// Plays `games` games headless with random tap timings (bursts, steady taps, long pauses, no
/// taps at all), normal games and every challenge kind in turn, and checks after every frame
/// that the ball is in play or back within 3 s (a ball above the view shows its marker), that a
/// countdown that runs ends the game, that the star counter shows the stored stars, and that no
/// challenge score becomes the best. Prints each violation and "N games, M violations"; answers
/// 0 when there were none, else 1.
int runPlayfuzz(const PlayfuzzOptions& options);

}  // namespace hoopland
