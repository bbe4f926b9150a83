/*
 * Fills the map with typed values for the declared variables, in layers: the built-in default
 * first, then what the remote service already holds, then what a successful fetch brings. Defaults
 * are parsed from text, while remote values go through one shared reader, and a value that does
 * not fit its declared type is skipped. Each pass collects its results in a staging map and writes
 * them with a single putAll. The fetch finishes through a callback that first checks that the
 * configuration still exists.
 */
#include "framework/storage/config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/utc_text.h"
#include "framework/utils/format.h"
#include "platform/remote_config/remote_config.h"

namespace Brindle::Core {
namespace {

// The configuration's trace is written in every build, at debug level: a normal start stays
// quiet, and --dev or --log-level debug shows it.
void say(const std::string& line) {
    engine::log::debug(line);
}

// Letter case is ignored, so "TRUE" gives true, but "1", "yes" or " true" give nothing. The cast
// to unsigned char is needed because tolower is undefined for negative char values.
std::optional<bool> parseBool(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "true") return true;
    if (lower == "false") return false;
    return std::nullopt;
}

// from_chars does not accept a leading plus, so it is stepped over by hand: "+5" gives 5. The
// whole text must be used up, so "12abc" fails, as do an empty text, a lone "+" and a number
// outside the int range.
std::optional<int> parseInt(const std::string& text) {
    int v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || b == e) return std::nullopt;
    return v;
}

// strtof would skip leading white space by itself, so that is refused up front. The end pointer
// catches leftovers such as "1.5x", and the finite check refuses "inf", "nan" and numbers too
// large for a float.
std::optional<float> parseFloat(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

/// Parses `text` by `type` into `out`; false when it does not parse.
bool parseTyped(VarType type, const std::string& text, Map::Value& out,
                platform::RemoteDefault* asDefault) {
    switch (type) {
        case VarType::Bool:
            if (auto b = parseBool(text)) {
                out = *b;
                if (asDefault) *asDefault = *b;
                return true;
            }
            return false;
        case VarType::Int:
            if (auto i = parseInt(text)) {
                out = *i;
                // The service's defaults use wider types than the map, so an int goes over as
                // int64_t and, below, a float as double.
                if (asDefault) *asDefault = static_cast<int64_t>(*i);
                return true;
            }
            return false;
        case VarType::Float:
            if (auto f = parseFloat(text)) {
                out = *f;
                if (asDefault) *asDefault = static_cast<double>(*f);
                return true;
            }
            return false;
        case VarType::String:
            out = text;
            if (asDefault) *asDefault = text;
            return true;
    }
    return false;
}

/// The one rule for a value the remote-configuration service holds, whether it was kept from an
/// earlier run or just fetched: what the fetch accepts, the next start accepts too.
bool readRemote(VarType type, const platform::RemoteValue& rv, Map::Value& out) {
    // On false, out is left as it was and the callers skip the variable, so what it had before
    // stays in place.
    if (!rv.hasValue()) return false;
    switch (type) {
        case VarType::Bool:
            if (auto b = rv.asBool()) return out = *b, true;
            return false;
        case VarType::Int:
            if (auto i = rv.asInt64()) {
                // Keeps the low 32 bits of the 64-bit number: 5 stays 5, and 4294967301 (2^32 + 5)
                // also becomes 5.
                out = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(*i)));
                return true;
            }
            return false;
        case VarType::Float:
            // Beyond the float range the conversion would be undefined.
            if (auto d = rv.asDouble();
                d && std::abs(*d) <= double(std::numeric_limits<float>::max()))
                return out = static_cast<float>(*d), true;
            return false;
        case VarType::String:
            out = rv.text();
            return true;
    }
    return false;
}

// Shows at most eight stars, so the log does not tell the length of a longer secret: 3 characters
// give three stars, 40 give eight. Empty values and keys not marked secret come back unchanged.
std::string secretText(const std::string& key, const std::string& value,
                       const std::set<std::string>& secrets) {
    if (!secrets.count(key) || value.empty()) return value;
    return std::string(value.size() < 8 ? value.size() : 8, '*');
}

}  // namespace

Config::Config() = default;

Config::Config(std::vector<RemoteVar> remoteVars) : _remoteVars(std::move(remoteVars)) {
    if (!_remoteVars.empty())
        engine::log::warning(
            "Config: no remote-configuration service; the declared variables keep their defaults");
    setDefaults();
}

// Defaults and kept values are in the map before the fetch starts, so readers have something to
// use while it runs and if it fails.
Config::Config(std::vector<RemoteVar> remoteVars, platform::RemoteConfigService& service)
    : _remoteVars(std::move(remoteVars)), _service(&service) {
    say("Config() Init");
    setDefaults();
    fetchRemote();
}

// Clears the flag before the members go, so a fetch callback that still arrives finds it false or
// its weak pointer expired, and does nothing.
Config::~Config() {
    *_alive = false;
}

void Config::setDefaults() {
    Map staging;
    std::map<std::string, platform::RemoteDefault> defaults;
    say("Config: Setting Defaults");
    for (const RemoteVar& v : _remoteVars) {
        Value value;
        platform::RemoteDefault asDefault;
        // A default that does not parse reaches neither the map nor the service. The variable is
        // still asked for in the second loop, so a value held by the service can fill it.
        if (!parseTyped(v.Type, v.DefaultValue, value, &asDefault)) {
            say("Config: Error Setting Defaults");
            engine::log::warning("Config: the default \"" + v.DefaultValue + "\" of " + v.Name +
                                 " is no " + varTypeName(v.Type));
            continue;
        }
        staging.putValue(v.Name, value);
        defaults[v.Name] = asDefault;
        say(format("Config: Setting Default Value For: {0} / {1} as {2}",
                   {v.Name, secretText(v.Name, v.DefaultValue, _secrets), varTypeName(v.Type)}));
    }
    if (!_service) {
        putAll(staging);
        return;
    }
    // The service gets the defaults before any value is read from it.
    _service->setDefaults(defaults);
    for (const RemoteVar& v : _remoteVars) {
        const platform::RemoteValue rv = _service->value(v.Name);
        Value value;
        // An unreadable value leaves the parsed default, already staged above, as the one that
        // counts.
        if (!readRemote(v.Type, rv, value)) {
            say("Config: Error Setting Initial RemoteVar");
            continue;
        }
        staging.putValue(v.Name, value);
        say(format("Config: Setting Initial Value For: {0} / {1} as {2}",
                   {v.Name, secretText(v.Name, rv.text(), _secrets), varTypeName(v.Type)}));
    }
    putAll(staging);
}

void Config::fetchRemote() {
    // The callback holds only a weak pointer to the flag, so a pending fetch does not keep it
    // alive. Both tests come before any use of this.
    std::weak_ptr<bool> alive = _alive;
    _service->fetch(0, [this, alive](platform::FetchOutcome outcome) {
        if (auto a = alive.lock(); a && *a) FetchComplete(static_cast<int>(outcome));
    });
}

// The outcome passed in is only logged. What decides is the status the service reports for its
// last fetch: anything but Success returns early and leaves the map as it was.
void Config::FetchComplete(int taskOutcome) {
    const auto outcome = static_cast<platform::FetchOutcome>(taskOutcome);
    switch (outcome) {
        case platform::FetchOutcome::Cancelled:
            say("Config: Fetch cancelled.");
            break;
        case platform::FetchOutcome::Faulted:
            say("Config: Fetch encountered an error.");
            break;
        case platform::FetchOutcome::Completed:
            say("Config: Fetch completed.");
            break;
    }
    const platform::FetchInfo info = _service->lastFetch();
    switch (info.status) {
        case platform::FetchStatus::Pending:
            say("Config: Latest fetch call still pending.");
            return;
        case platform::FetchStatus::Failure:
            if (info.failureReason == platform::FetchFailureReason::Throttled) {
                engine::log::warning("Config: Fetch throttled until " +
                                     engine::utcText(info.throttledUntil, "%Y-%m-%d %H:%M:%S UTC"));
            } else if (info.failureReason == platform::FetchFailureReason::Error) {
                engine::log::warning(
                    "Config: Fetch failed for reason: " +
                    (info.reasonText.empty() ? std::string("unknown") : info.reasonText));
            }
            return;
        case platform::FetchStatus::Success:
            break;
        default:
            return;
    }

    // Activation comes before the values are read, so the loop sees the fetched data. Its result
    // is only logged; the variables are read again even when nothing changed.
    const bool changed = _service->activate();
    say(format("Config: Remote data loaded and ready (activated: {0}).", {changed}));

    Map staging;
    for (const RemoteVar& v : _remoteVars) {
        const platform::RemoteValue rv = _service->value(v.Name);
        const std::string shown = secretText(v.Name, rv.text(), _secrets);
        say(format("Config: Remote Key: {0} Value: {1}", {v.Name, shown}));
        Value value;
        const bool ok = readRemote(v.Type, rv, value);
        if (ok && v.Type == VarType::Int)
            say(format("Config: Remote Int: {0} = {1}", {v.Name, std::get<int>(value)}));
        // Nothing is staged for this variable, so putAll does not write to it, and the others
        // still go through.
        if (!ok) {
            say("Exception in remote config");
            continue;
        }
        staging.putValue(v.Name, value);
        say(format("Config: Setting Remote Value For: {0} / {1} as {2}",
                   {v.Name, shown, varTypeName(v.Type)}));
    }
    putAll(staging);

    say("Config ----Logging New Map-----");
    // Walks the map itself, not the staging map, so entries that are not declared variables are
    // listed too.
    forEach([&](const std::string& key, const Value& value) {
        say(format("Key:{0} Value:{1}", {key, secretText(key, valueText(value), _secrets)}));
    });
    say("Config ---------");
}

void Config::markSecret(const std::string& key) {
    _secrets.insert(key);
}

}  // namespace Brindle::Core
