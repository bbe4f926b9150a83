#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remote_config/remote_config.h"

namespace engine {
class MainThreadQueue;
}

namespace platform {

struct HttpRemoteConfigOptions {
    /// Where the values come from: an http or https URL answering a JSON object of
    /// name → string, number or boolean. Empty: every fetch fails (logged).
    std::string url;
    /// Folder in which activated values are kept for the next run; empty: not kept.
    std::string folder;
    std::string fileName = "remote_config.json";
    std::chrono::milliseconds timeout{10000};
    size_t maxBodyBytes = 256 * 1024;
};

/// The desktop remote-configuration service: an HTTP GET on a worker thread, whose completion is
/// handed to the main thread through the queue (so it runs in a later frame). Activated values
/// are written to disk and are the next run's initial values.
///
/// Failures: HTTP 429 is a throttled failure ending at its Retry-After (seconds or an HTTP date);
/// any other HTTP error, a time-out, a connection failure, a body over the size cap or one that
/// is not a JSON object is an error failure with a reason text.
class HttpRemoteConfig final : public RemoteConfigService {
  public:
    HttpRemoteConfig(engine::MainThreadQueue& queue, HttpRemoteConfigOptions options);
    /// Cancels a fetch in flight and waits for its thread, which stops at once; its completion
    /// is never called.
    ~HttpRemoteConfig() override;
    HttpRemoteConfig(const HttpRemoteConfig&) = delete;
    HttpRemoteConfig& operator=(const HttpRemoteConfig&) = delete;

    /// Applies to fetches started afterwards.
    void setTimeout(std::chrono::milliseconds timeout);
    void setUrl(std::string url);

    void setDefaults(const std::map<std::string, RemoteDefault>& defaults) override;
    RemoteValue value(std::string_view name) const override;
    void fetch(int64_t cacheExpirationSeconds, Completion completion) override;
    FetchInfo lastFetch() const override;
    bool activate() override;

    /// Path of the file that keeps activated values (empty when none is kept).
    const std::string& storePath() const;

  private:
    struct Core;
    std::shared_ptr<Core> _core;
};

/// Reads an answer of the service: a JSON object of values (strings as they are, booleans as
/// "true"/"false", numbers and nested values as JSON text). False with `error` set ("not valid
/// JSON: ...", "nested deeper than ...") when it is none; `warnings` gets the entries ignored.
bool parseRemoteAnswer(const std::string& body, RemoteValues& values,
                       std::vector<std::string>& warnings, std::string& error);

/// The end of a throttling period from a Retry-After header: delay seconds or an HTTP date.
std::optional<std::chrono::system_clock::time_point> parseRetryAfter(
    std::string_view header, std::chrono::system_clock::time_point now);

}  // namespace platform
