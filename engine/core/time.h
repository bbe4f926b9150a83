#pragma once

#include <cstdint>

namespace engine {

/// The frame clock. Game durations are scaled time: it stops while the time scale is 0.
struct Time {
    double time = 0;          // scaled seconds since start
    double unscaledTime = 0;  // real seconds since start
    double deltaTime = 0;     // scaled seconds of this frame (the fixed step inside fixed steps)
    double unscaledDeltaTime = 0;  // real seconds of this frame
    double fixedDeltaTime = 1.0 / 60.0;
    double fixedTime = 0;                 // scaled time of the last fixed step
    double maximumDeltaTime = 1.0 / 3.0;  // a long stall never becomes one huge step
    float timeScale = 1.0f;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

}  // namespace engine
