#pragma once

#include "app/host.h"

namespace hoopland {

/// The leaderboard service's verifier (`hoopland --verify-worker`): prints {"key": "<content
/// hash>"} on a line, then reads runs from standard input, each as its length in bytes on a line
/// followed by the bytes, replays each headless without drawing and answers one JSON line:
/// {"ok": true, "score": S, "games": G, "frames": F} or {"ok": false, "reason": "..."}. Ends at
/// the end of its input. What the game prints itself is dropped; its log goes to standard error.
int verifyWorker(const Content& content);

}  // namespace hoopland
