#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

/// Work handed to the main thread by other threads; drained at the start of every frame.
class MainThreadQueue {
  public:
    void post(std::function<void()> fn) {
        std::lock_guard lock(_mutex);
        _pending.push_back(std::move(fn));
    }
    /// Runs everything posted so far, in order; work posted meanwhile waits for the next drain.
    void drain() {
        {
            std::lock_guard lock(_mutex);
            _running.swap(_pending);
        }
        for (auto& fn : _running) fn();
        _running.clear();
    }
    bool empty() const {
        std::lock_guard lock(_mutex);
        return _pending.empty();
    }

  private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _pending;
    std::vector<std::function<void()>> _running;
};

}  // namespace engine
