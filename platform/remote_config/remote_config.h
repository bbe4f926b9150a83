#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

/// Where a remote-configuration value came from.
enum class RemoteValueSource {
    None,     // the name has no value at all
    Default,  // the default given by setDefaults
    Remote,   // fetched and activated, in this run or (kept on disk) in an earlier one
};

/// How remote values read as typed values. Text that does not parse answers "no value", so the
/// caller keeps whatever value it had before.
/// Bool: true/false, 1/0, yes/no, on/off in any letter case.
std::optional<bool> parseRemoteBool(std::string_view text);
/// A whole number, written as an integer or as an integral decimal ("30", "3e1", " 30 ").
std::optional<int64_t> parseRemoteInt64(std::string_view text);
/// A finite decimal number ("0.5", "1e-3", "30").
std::optional<double> parseRemoteDouble(std::string_view text);

/// One value as the service holds it: the text, readable as the typed forms above.
class RemoteValue {
  public:
    RemoteValue() = default;
    RemoteValue(std::string text, RemoteValueSource source)
        : _text(std::move(text)), _source(source) {}

    RemoteValueSource source() const { return _source; }
    bool hasValue() const { return _source != RemoteValueSource::None; }
    /// The text as given (empty when there is no value).
    const std::string& text() const { return _text; }
    std::optional<bool> asBool() const;
    std::optional<int64_t> asInt64() const;
    std::optional<double> asDouble() const;

  private:
    std::string _text;
    RemoteValueSource _source = RemoteValueSource::None;
};

/// Remote values by name, as text.
using RemoteValues = std::map<std::string, std::string, std::less<>>;

/// A typed default; it is held as text like every other value ("true", "42", "0.5").
using RemoteDefault = std::variant<bool, int64_t, double, std::string>;
std::string remoteDefaultText(const RemoteDefault& value);

enum class FetchStatus { NoFetchYet, Pending, Success, Failure };
enum class FetchFailureReason { None, Throttled, Error, Other };
/// How a fetch request ended, as told to its completion.
enum class FetchOutcome { Completed, Faulted, Cancelled };

const char* fetchStatusName(FetchStatus status);
const char* fetchFailureReasonName(FetchFailureReason reason);
const char* fetchOutcomeName(FetchOutcome outcome);

/// The state of the last fetch.
struct FetchInfo {
    FetchStatus status = FetchStatus::NoFetchYet;
    FetchFailureReason failureReason = FetchFailureReason::None;
    /// Why the fetch failed, for the log (empty on success).
    std::string reasonText;
    /// For a throttled failure: no fetch reaches the server before this time.
    std::chrono::system_clock::time_point throttledUntil{};
    /// When the last fetch ended.
    std::chrono::system_clock::time_point fetchTime{};
};

/// A remote-configuration service: named values from a server that override local defaults.
/// Main thread only: completions run on the main thread, in a later frame than the fetch call.
class RemoteConfigService {
  public:
    using Completion = std::function<void(FetchOutcome)>;

    virtual ~RemoteConfigService() = default;

    /// Replaces the defaults: what `value` answers for names without a remote value.
    virtual void setDefaults(const std::map<std::string, RemoteDefault>& defaults) = 0;
    /// The active value of `name`: remote, else default, else none.
    virtual RemoteValue value(std::string_view name) const = 0;
    /// Starts a fetch; a result younger than `cacheExpirationSeconds` is answered without asking
    /// the server (0: always ask). Fetched values take effect only on `activate()`. A fetch asked
    /// for while one is in flight joins it.
    virtual void fetch(int64_t cacheExpirationSeconds, Completion completion) = 0;
    virtual FetchInfo lastFetch() const = 0;
    /// Makes the last fetched values the active ones; answers whether any value changed.
    virtual bool activate() = 0;
};

/// The value bookkeeping every implementation shares: defaults, active values and the fetched
/// values waiting for activation.
class RemoteValueStore {
  public:
    void setDefaults(const std::map<std::string, RemoteDefault>& defaults);
    /// Values kept from an earlier run; they are active until the next activation.
    void setActive(RemoteValues values) { _active = std::move(values); }
    const RemoteValues& active() const { return _active; }
    void setFetched(RemoteValues values) { _fetched = std::move(values); }
    RemoteValue value(std::string_view name) const;
    /// Moves the fetched values in; false when none were waiting or they equal the active ones.
    bool activate();

  private:
    RemoteValues _defaults;
    RemoteValues _active;
    std::optional<RemoteValues> _fetched;
};

}  // namespace platform
