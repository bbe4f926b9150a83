#pragma once

#include <optional>
#include <string>

#include "framework/core/services.h"
#include "platform/analytics/analytics_services.h"

namespace Brindle::Services {

/// The one place through which the game reports events. Each event goes to the engine's
/// analytics, the social network's app-event log and the app analytics service (with the
/// payload, when there is one), and last to the attribution service (name only). Nothing is sent
/// inside the editor.
class Analytics : public Core::Service {
  public:
    using Payload = platform::EventPayload;
    using Value = platform::EventValue;

    /// The attribution service's API key, from the build settings ("attribution" / "apiKey");
    /// empty when the settings have none. Never logged.
    static std::string AttributionAppKey();

    /// An event without a payload.
    void logEvent(const std::string& name);
    /// An event with a payload (which may be empty).
    void logEvent(const std::string& name, const Payload& payload);
    /// An event whose payload holds (`payloadKey`, `payloadValue`) when the value is given and
    /// the key is not empty, and is empty otherwise.
    void logEvent(const std::string& name, const std::string& payloadKey,
                  const std::optional<Value>& payloadValue);

    /// A value's default text form (the app analytics parameters): 3, 1.5, text.
    static std::string valueText(const Value& value);

  private:
    void send(const std::string& name, const Payload* payload);
};

}  // namespace Brindle::Services

namespace Brindle::GameServices {

/// Holds the analytics service, taken when the application has loaded.
class UserAnalytics : public Core::Service {
  public:
    Services::Analytics* analytics() const { return _analytics; }

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onLoaded();
    Services::Analytics* _analytics = nullptr;
};

}  // namespace Brindle::GameServices
