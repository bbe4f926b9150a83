#pragma once

#include <string>
#include <vector>

namespace hoopland {

struct LayoutCheckOptions {
    /// Output sizes, in pixels; empty: the five the game is checked at.
    std::vector<std::pair<int, int>> sizes;
    std::string fontPath;
    /// Every state's PNG into this folder (empty: none), for looking at what was checked.
    std::string screenshotDir;
};

/// Opens every screen and panel of the game in each of its states (notices, rewards flying,
/// dialogs, the focus on each button) at each size, headless with the desktop's outside services
/// in a throwaway save folder, and prints what overlaps or leaves the screen, then
/// "layout: S states × Z sizes, N overlaps, M off-screen". Answers 1 when N or M is not 0, 2 when
/// the game cannot start.
int runLayoutCheck(const LayoutCheckOptions& options);

}  // namespace hoopland
