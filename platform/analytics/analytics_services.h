#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

/// One value of an event's payload.
using EventValue = std::variant<int, float, std::string>;

/// An event's payload: named values in the order they were added (a key added again keeps its
/// place and takes the new value).
class EventPayload {
  public:
    using Entry = std::pair<std::string, EventValue>;

    EventPayload() = default;
    EventPayload(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) set(e.first, e.second);
    }

    void set(const std::string& key, EventValue value);
    const EventValue* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }
    bool operator==(const EventPayload&) const = default;

  private:
    std::vector<Entry> _entries;
};

/// The engine's own analytics: custom events with an optional payload.
class EngineAnalytics {
  public:
    virtual ~EngineAnalytics() = default;
    /// `payload` null: the event has none.
    virtual void customEvent(const std::string& name, const EventPayload* payload) = 0;
};

/// A social network's app-event log.
class SocialAppEvents {
  public:
    virtual ~SocialAppEvents() = default;
    virtual bool isInitialized() const = 0;
    /// Initialises the SDK; `onInitComplete` runs on the main thread once it is ready.
    virtual void init(std::function<void()> onInitComplete) = 0;
    /// Reports that the app was activated (launched or brought back).
    virtual void activateApp() = 0;
    /// `parameters` null: the event has none.
    virtual void logAppEvent(const std::string& name, std::optional<float> valueToSum,
                             const EventPayload* parameters) = 0;
};

/// An app analytics service: events with text parameters, and user properties.
class AppAnalytics {
  public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    virtual ~AppAnalytics() = default;
    /// `parameters` null: the event has none.
    virtual void logEvent(const std::string& name, const Parameters* parameters) = 0;
    virtual void setUserProperty(const std::string& name, const std::string& value) = 0;
};

/// Attribution data of the install, as the attribution service tells it: strings by key.
using DeepLinkData = std::map<std::string, std::string>;

/// One connection to the attribution service, for one API key.
class AttributionClient {
  public:
    virtual ~AttributionClient() = default;
    virtual void connect() = 0;
    virtual void trackCustomEvent(const std::string& name) = 0;
    /// Asks for the deferred deep link; `callback` runs on the main thread with what came back.
    virtual void requestDeferredDeeplink(std::function<void(const DeepLinkData&)> callback) = 0;
};

/// An install-attribution service.
class Attribution {
  public:
    virtual ~Attribution() = default;
    /// The client for `apiKey`; the same one for every call with that key.
    virtual AttributionClient& getInstance(const std::string& apiKey) = 0;
    /// The service's short name (attribution user properties are named after it).
    virtual std::string shortName() const = 0;
};

}  // namespace platform
