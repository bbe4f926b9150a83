#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace engine::log {
namespace {
Level g_level = Level::Info;
int g_errors = 0;
std::mutex g_mutex;
Sink g_sink;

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
    g_level = level;
}
Level level() {
    return g_level;
}
bool enabled(Level l) {
    return l >= g_level && l != Level::Off;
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
    std::lock_guard lock(g_mutex);
    if (l == Level::Error) ++g_errors;
    if (!enabled(l)) return;
    if (g_sink) {
        g_sink(l, message);
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", tag(l), static_cast<int>(message.size()), message.data());
}

int errorCount() {
    return g_errors;
}
void resetErrorCount() {
    g_errors = 0;
}

Sink setSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    Sink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

Capture::Capture() : _previousLevel(g_level) {
    g_level = Level::Debug;
    _previous = setSink([this](Level, std::string_view m) {
        _text.append(m);
        _text.push_back('\n');
    });
}

Capture::~Capture() {
    setSink(std::move(_previous));
    g_level = _previousLevel;
}

int Capture::count(std::string_view s) const {
    int n = 0;
    for (size_t p = _text.find(s); p != std::string::npos; p = _text.find(s, p + s.size())) ++n;
    return n;
}

}  // namespace engine::log
