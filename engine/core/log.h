#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

/// Lines below this level are dropped (default Info).
void setLevel(Level level);
Level level();
bool enabled(Level level);
/// Parses "debug", "info", "warning", "error", "off"; false when unknown.
bool parseLevel(std::string_view text, Level& out);

void write(Level level, std::string_view message);
inline void debug(std::string_view m) {
    write(Level::Debug, m);
}
inline void info(std::string_view m) {
    write(Level::Info, m);
}
inline void warning(std::string_view m) {
    write(Level::Warning, m);
}
inline void error(std::string_view m) {
    write(Level::Error, m);
}

/// Number of error lines written since start (or the last reset); a headless run fails on any.
int errorCount();
void resetErrorCount();

/// Replaces where lines go (stderr by default); returns the previous sink. Tests capture with it.
using Sink = std::function<void(Level, std::string_view)>;
Sink setSink(Sink sink);

/// Captures every line written while alive (regardless of the level filter's sink), for tests.
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::string& text() const { return _text; }
    bool contains(std::string_view s) const { return _text.find(s) != std::string::npos; }
    int count(std::string_view s) const;
    void clear() { _text.clear(); }

  private:
    Sink _previous;
    Level _previousLevel;
    std::string _text;
};

}  // namespace engine::log
