/*
 * Filters log lines by one global level and passes them, under a mutex, to a replaceable sink or
 * to stderr. The sink runs with that mutex held, so it must not log or call setSink itself.
 * Capture swaps in its own sink and restores the earlier one, so nested captures must end in
 * reverse order.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace engine::log {
namespace {
Level gLevel = Level::Info;
int gErrors = 0;
std::mutex gMutex;
Sink gSink;

const char* tag(Level l) {
    switch (l) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
        default:
            return "";
    }
}
}  // namespace

void setLevel(Level level) {
    gLevel = level;
}
Level level() {
    return gLevel;
}
bool enabled(Level l) {
    // Off ranks highest, so as the current level it blocks everything; the second test rejects Off
    // as a line's own level.
    return l >= gLevel && l != Level::Off;
}

bool parseLevel(std::string_view t, Level& out) {
    if (t == "debug")
        out = Level::Debug;
    else if (t == "info")
        out = Level::Info;
    else if (t == "warning" || t == "warn")
        out = Level::Warning;
    else if (t == "error")
        out = Level::Error;
    else if (t == "off")
        out = Level::Off;
    else
        return false;
    return true;
}

void write(Level l, std::string_view message) {
    std::lock_guard lock(gMutex);
    // Counted before the filter, so errors hidden by the level still show in errorCount.
    if (l == Level::Error) ++gErrors;
    if (!enabled(l)) return;
    if (gSink) {
        gSink(l, message);
        return;
    }
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "[%s] %.*s\n", tag(l), static_cast<int>(message.size()), message.data());
}

int errorCount() {
    return gErrors;
}
void resetErrorCount() {
    gErrors = 0;
}

Sink setSink(Sink sink) {
    std::lock_guard lock(gMutex);
    Sink old = std::move(gSink);
    gSink = std::move(sink);
    return old;
}

Capture::Capture() : _previousLevel(gLevel) {
    gLevel = Level::Debug;
    _previous = setSink([this](Level, std::string_view m) {
        _text.append(m);
        _text.push_back('\n');
    });
}

Capture::~Capture() {
    setSink(std::move(_previous));
    gLevel = _previousLevel;
}

int Capture::count(std::string_view s) const {
    int n = 0;
    // Continues behind each match, so overlaps are not counted: "aa" occurs twice in "aaaa".
    for (size_t p = _text.find(s); p != std::string::npos; p = _text.find(s, p + s.size())) ++n;
    return n;
}

}  // namespace engine::log
