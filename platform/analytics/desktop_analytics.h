#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/analytics/analytics_services.h"

namespace platform {

/// The desktop's analytics sink: every event of the four services is appended as one JSON line
/// to a file (analytics.jsonl in the save folder), tagged with the service that received it:
///   {"time":"2025-01-31T12:00:00Z","service":"app","event":"revive_rv","payload":{"video_button":"3"}}
/// A file that cannot be written is reported once as a warning; the game goes on.
class JsonlEventLog {
  public:
    static constexpr const char* kFileName = "analytics.jsonl";

    /// Lines go to `folder`/analytics.jsonl; an empty folder writes nothing.
    explicit JsonlEventLog(std::string folder);
    const std::string& path() const { return _path; }

    /// Appends one line made of the time, `service` and the fields of `fields` (a JSON object
    /// in text form, without braces; empty for none).
    void append(const std::string& service, const std::string& fields);

  private:
    std::string _path;
    // Shared with the writes in flight, which may answer after the log has gone.
    std::shared_ptr<bool> _warned = std::make_shared<bool>(false);
};

/// Text forms used in the lines.
std::string jsonString(const std::string& s);
std::string payloadJson(const EventPayload& payload);

class DesktopEngineAnalytics final : public EngineAnalytics {
  public:
    explicit DesktopEngineAnalytics(std::shared_ptr<JsonlEventLog> log) : _log(std::move(log)) {}
    void customEvent(const std::string& name, const EventPayload* payload) override;

  private:
    std::shared_ptr<JsonlEventLog> _log;
};

/// Ready at once: init completes synchronously.
class DesktopSocialAppEvents final : public SocialAppEvents {
  public:
    explicit DesktopSocialAppEvents(std::shared_ptr<JsonlEventLog> log) : _log(std::move(log)) {}
    bool isInitialized() const override { return _initialized; }
    void init(std::function<void()> onInitComplete) override;
    void activateApp() override;
    void logAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const EventPayload* parameters) override;

  private:
    std::shared_ptr<JsonlEventLog> _log;
    bool _initialized = false;
};

class DesktopAppAnalytics final : public AppAnalytics {
  public:
    explicit DesktopAppAnalytics(std::shared_ptr<JsonlEventLog> log) : _log(std::move(log)) {}
    void logEvent(const std::string& name, const Parameters* parameters) override;
    void setUserProperty(const std::string& name, const std::string& value) override;

  private:
    std::shared_ptr<JsonlEventLog> _log;
};

/// The desktop attribution: events go to the log; the deferred deep link is the one given at
/// construction (from the settings), answered at once to every request. The API key is never
/// written anywhere.
class DesktopAttribution final : public Attribution {
  public:
    DesktopAttribution(std::shared_ptr<JsonlEventLog> log, DeepLinkData deferredDeepLink);
    ~DesktopAttribution() override;
    AttributionClient& getInstance(const std::string& apiKey) override;
    std::string shortName() const override { return "Attribution"; }

  private:
    class Client;
    std::shared_ptr<JsonlEventLog> _log;
    DeepLinkData _deepLink;
    std::map<std::string, std::unique_ptr<Client>> _clients;
};

}  // namespace platform
