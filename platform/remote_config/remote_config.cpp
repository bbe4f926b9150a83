/*
 * Converts remote values between text and typed form, and keeps the named texts behind them. The
 * typed getters first check that a value is present and then hand its text to a strict parser,
 * which gives no value unless the whole text fits. Typed defaults are turned into text too, so
 * they are read back through the same parsers as fetched values. In the store, fetched values stay
 * invisible to lookups until activation moves them into the active map.
 */
#include "platform/remote_config/remote_config.h"

#include <charconv>
#include <cmath>

namespace platform {
namespace {

std::string_view trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// from_chars takes no leading '+', which people do write in consoles.
std::string_view numberText(std::string_view s) {
    s = trimmed(s);
    // A sign pair such as "+-5" keeps its '+', so from_chars refuses it instead of reading -5.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only `a` is folded to lower case, so `b` must already be given in lower case.
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::optional<bool> parseRemoteBool(std::string_view text) {
    for (std::string_view word : {"true", "1", "yes", "on"}) {
        if (equalsIgnoringCase(text, word)) return true;
    }
    for (std::string_view word : {"false", "0", "no", "off"}) {
        if (equalsIgnoringCase(text, word)) return false;
    }
    return std::nullopt;
}

std::optional<int64_t> parseRemoteInt64(std::string_view text) {
    std::string_view s = numberText(text);
    if (s.empty()) return std::nullopt;
    int64_t whole = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), whole);
    // Checking the end pointer matters: for "3e1" from_chars succeeds with 3 and stops at the 'e'.
    // The text then goes on to the double parser, which gives 30.
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return whole;
    // "30.0" or "3e1" still name a whole number; "30.5" does not.
    std::optional<double> d = parseRemoteDouble(s);
    // The upper bound is exclusive because it is 2^63, one more than the largest int64_t; the
    // lower bound is exactly the smallest. Converting a double outside this range would be
    // undefined behaviour.
    if (!d || std::trunc(*d) != *d || *d < -9223372036854775808.0 || *d >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return int64_t(*d);
}

std::optional<double> parseRemoteDouble(std::string_view text) {
    std::string_view s = numberText(text);
    if (s.empty()) return std::nullopt;
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // from_chars also accepts "inf" and "nan", hence the finiteness check.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::optional<bool> RemoteValue::asBool() const {
    return hasValue() ? parseRemoteBool(_text) : std::nullopt;
}
std::optional<int64_t> RemoteValue::asInt64() const {
    return hasValue() ? parseRemoteInt64(_text) : std::nullopt;
}
std::optional<double> RemoteValue::asDouble() const {
    return hasValue() ? parseRemoteDouble(_text) : std::nullopt;
}

std::string remoteDefaultText(const RemoteDefault& value) {
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (const int64_t* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    if (const double* d = std::get_if<double>(&value)) {
        // The shortest round-trip text of a double takes at most 24 characters, so to_chars cannot
        // run out of room here.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    return std::get<std::string>(value);
}

const char* fetchStatusName(FetchStatus status) {
    switch (status) {
        case FetchStatus::NoFetchYet:
            return "no fetch yet";
        case FetchStatus::Pending:
            return "pending";
        case FetchStatus::Success:
            return "success";
        case FetchStatus::Failure:
            return "failure";
    }
    return "?";
}

const char* fetchFailureReasonName(FetchFailureReason reason) {
    switch (reason) {
        case FetchFailureReason::None:
            return "none";
        case FetchFailureReason::Throttled:
            return "throttled";
        case FetchFailureReason::Error:
            return "error";
        case FetchFailureReason::Other:
            return "other";
    }
    return "?";
}

const char* fetchOutcomeName(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::Completed:
            return "completed";
        case FetchOutcome::Faulted:
            return "faulted";
        case FetchOutcome::Cancelled:
            return "cancelled";
    }
    return "?";
}

void RemoteValueStore::setDefaults(const std::map<std::string, RemoteDefault>& defaults) {
    // Names missing from the new map lose their old default.
    _defaults.clear();
    for (const auto& [name, value] : defaults) _defaults.emplace(name, remoteDefaultText(value));
}

RemoteValue RemoteValueStore::value(std::string_view name) const {
    if (auto it = _active.find(name); it != _active.end()) {
        return RemoteValue(it->second, RemoteValueSource::Remote);
    }
    if (auto it = _defaults.find(name); it != _defaults.end()) {
        return RemoteValue(it->second, RemoteValueSource::Default);
    }
    return {};
}

bool RemoteValueStore::activate() {
    if (!_fetched) return false;
    // The comparison has to come before the move, which empties out the fetched map.
    bool changed = *_fetched != _active;
    // The whole map is replaced, so a name the server no longer sends falls back to its default.
    _active = std::move(*_fetched);
    // A moved-from optional still counts as filled; without the reset the next call would activate
    // its leftovers.
    _fetched.reset();
    return changed;
}

}  // namespace platform
