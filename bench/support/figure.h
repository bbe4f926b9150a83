#pragma once

// A figure with a goal, printed on a line of its own that scripts/bench gathers into its table:
//   FIGURE<TAB>name<TAB>value<TAB>goal<TAB>met|MISSED<TAB>detail
#include <cstdio>

namespace bench {

/// `atMost`: the goal is value <= goal (otherwise value >= goal).
inline void figure(const char* name, double value, double goal, const char* detail,
                   bool atMost = true, const char* unit = "") {
    const bool met = atMost ? value <= goal : value >= goal;
    std::printf("FIGURE\t%s\t%.3g%s\t%s %.3g%s\t%s\t%s\n", name, value, unit,
                atMost ? "<=" : ">=", goal, unit, met ? "met" : "MISSED", detail);
    std::fflush(stdout);
}

}  // namespace bench
