#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

/// A system library opened at run time. It is looked up the way the dynamic linker finds the
/// program's own libraries at start (its cache and the system folders; never the working
/// folder), and it stays open for the rest of the process, so functions taken from it never
/// dangle.
class SharedLibrary {
  public:
    /// False with `error` set (naming `soname`) when it cannot be opened.
    bool open(const std::string& soname, std::string& error);

    /// Fills `slot` with the function `name`; false with `error` naming both when it is missing.
    template <class Fn>
    bool take(Fn*& slot, const char* name, std::string& error) const {
        void* p = find(name, error);
        slot = reinterpret_cast<Fn*>(p);
        return p != nullptr;
    }

  private:
    void* find(const char* name, std::string& error) const;
    void* _handle = nullptr;
    std::string _soname;
};

/// The warning line of a library that could not be opened.
void logLibraryUnavailable(const std::string& line);

/// Opens a set of libraries on first use, from any thread, and remembers the outcome: a library
/// that is missing is tried once, logged once at warning level, and the feature it backs stays
/// off for the run.
template <class Api>
class LazyLibrary {
  public:
    /// `consequence`: what goes off without it ("video is off"), for the log line. `open` fills
    /// the table or answers false with the reason.
    LazyLibrary(std::string consequence, std::function<bool(Api&, std::string&)> open)
        : _consequence(std::move(consequence)), _open(std::move(open)) {}

    /// The table, or nullptr with `why` set when the library cannot be had.
    const Api* get(std::string* why) {
        if (const Api* ready = _ready.load(std::memory_order_acquire)) return ready;
        std::lock_guard lock(_mutex);
        if (!_tried) {
            _tried = true;
            // A fresh table each time: one handed out earlier may still be read by a worker.
            auto table = std::make_unique<Api>();
            std::string error;
            if (_open(*table, error)) {
                _tables.push_back(std::move(table));
                _ready.store(_tables.back().get(), std::memory_order_release);
            } else {
                _error = error + "; " + _consequence;
                logLibraryUnavailable(_error);
            }
        }
        if (why) *why = _error;
        return _ready.load(std::memory_order_acquire);
    }

    /// Tests: the next get() opens again, after `change` (run under the lock) has altered what it
    /// opens. A worker still using the old table keeps valid functions: libraries stay open.
    void reset(const std::function<void()>& change = {}) {
        std::lock_guard lock(_mutex);
        if (change) change();
        _tried = false;
        _error.clear();
        _ready.store(nullptr, std::memory_order_release);
    }

  private:
    std::string _consequence;
    std::function<bool(Api&, std::string&)> _open;
    std::mutex _mutex;
    bool _tried = false;
    std::string _error;
    std::vector<std::unique_ptr<Api>> _tables;
    std::atomic<const Api*> _ready{nullptr};
};

}  // namespace engine
