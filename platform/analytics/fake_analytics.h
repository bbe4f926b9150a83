#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/analytics_services.h"

namespace platform {

/// What one of the fake analytics services received.
struct AnalyticsRecord {
    std::string service;  // "engine", "social", "app", "attribution"
    std::string event;
    std::optional<EventPayload> payload;                 // engine and social
    std::optional<AppAnalytics::Parameters> parameters;  // app analytics
    std::optional<float> valueToSum;                     // social
};

/// Every event the fakes received, in order, across the four services.
struct AnalyticsJournal {
    std::vector<AnalyticsRecord> records;
    std::vector<AnalyticsRecord> of(const std::string& service) const;
    /// "service:event" per record, for order checks.
    std::vector<std::string> sequence() const;
};

class FakeEngineAnalytics final : public EngineAnalytics {
  public:
    explicit FakeEngineAnalytics(AnalyticsJournal& journal) : _journal(journal) {}
    void customEvent(const std::string& name, const EventPayload* payload) override;

  private:
    AnalyticsJournal& _journal;
};

/// Initialisation completes at once unless `completeInitLater` is set (then `completeInit`).
class FakeSocialAppEvents final : public SocialAppEvents {
  public:
    explicit FakeSocialAppEvents(AnalyticsJournal& journal) : _journal(journal) {}
    bool isInitialized() const override { return initialized; }
    void init(std::function<void()> onInitComplete) override;
    void activateApp() override { ++activations; }
    void logAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const EventPayload* parameters) override;
    void completeInit();

    bool initialized = false;
    bool completeInitLater = false;
    int initCalls = 0;
    int activations = 0;

  private:
    AnalyticsJournal& _journal;
    std::vector<std::function<void()>> _pending;
};

class FakeAppAnalytics final : public AppAnalytics {
  public:
    explicit FakeAppAnalytics(AnalyticsJournal& journal) : _journal(journal) {}
    void logEvent(const std::string& name, const Parameters* parameters) override;
    void setUserProperty(const std::string& name, const std::string& value) override;

    std::map<std::string, std::string> userProperties;
    std::vector<std::string> userPropertyOrder;

  private:
    AnalyticsJournal& _journal;
};

class FakeAttributionClient final : public AttributionClient {
  public:
    FakeAttributionClient(AnalyticsJournal& journal, std::string apiKey)
        : apiKey(std::move(apiKey)), _journal(journal) {}
    void connect() override { ++connects; }
    void trackCustomEvent(const std::string& name) override;
    void requestDeferredDeeplink(std::function<void(const DeepLinkData&)> callback) override;

    const std::string apiKey;
    int connects = 0;
    int deepLinkRequests = 0;

  private:
    AnalyticsJournal& _journal;
    friend class FakeAttribution;
    class FakeAttribution* _owner = nullptr;
};

/// The deferred deep link is answered at once with `deepLink` (nothing when unset).
class FakeAttribution final : public Attribution {
  public:
    explicit FakeAttribution(AnalyticsJournal& journal) : _journal(journal) {}
    AttributionClient& getInstance(const std::string& apiKey) override;
    std::string shortName() const override { return name; }

    /// The client made for `apiKey`, or null.
    FakeAttributionClient* client(const std::string& apiKey) const;

    std::string name = "Attribution";
    std::optional<DeepLinkData> deepLink;

  private:
    AnalyticsJournal& _journal;
    std::map<std::string, std::unique_ptr<FakeAttributionClient>> _clients;
};

}  // namespace platform
