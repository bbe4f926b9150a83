#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test {

/// Waits for work of another thread (a decoder, a download, the audio callback): checks `done`
/// and, while it does not hold, calls `between` (a frame, a queue drain) and pauses a
/// millisecond. The limit only ends a wait that would otherwise hang; no outcome may depend on
/// how long the wait took. Whether `done` held in the end.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& between = {},
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (between) {
            between();
            if (done()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test
