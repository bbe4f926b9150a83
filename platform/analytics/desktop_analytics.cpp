/*
 * Records analytics calls as JSON lines in a local file instead of sending them to a service. Each
 * service class encodes its call as a run of JSON members and hands it to the shared log, which
 * adds the time and service name and queues the line for the background writer. Because the
 * members are joined as plain text, every string has to pass through jsonString first.
 */
#include "platform/analytics/desktop_analytics.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/utc_text.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"

namespace platform {
namespace {

std::string valueJson(const EventValue& v) {
    if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
    // The JSON library stores the float as a double, so 0.1f is written as 0.10000000149011612.
    // NaN and infinity come out as null.
    if (const float* f = std::get_if<float>(&v)) {
        nlohmann::json j = *f;
        return j.dump();
    }
    return jsonString(std::get<std::string>(v));
}

}  // namespace

// Returns the text quoted and escaped. Line breaks become escapes, which keeps each record on one
// line of the log.
std::string jsonString(const std::string& s) {
    // Replace bad UTF-8 rather than throw: event texts may come from outside.
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Joined by hand to keep the payload's own order, since the library's default object sorts its
// keys. An empty payload gives {}.
std::string payloadJson(const EventPayload& payload) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : payload) {
        if (!first) out += ",";
        first = false;
        out += jsonString(key) + ":" + valueJson(value);
    }
    return out + "}";
}

JsonlEventLog::JsonlEventLog(std::string folder)
    : _path(folder.empty() ? std::string() : engine::joinPath(folder, kFileName)) {
    // An empty folder leaves the path empty, which turns the log off: append then returns at once.
    if (_path.empty()) return;
    std::string error;
    // Done before anything is appended, or the next record would be glued to the half-written line
    // and both would be unreadable. A positive result is the number of bytes cut, a negative one a
    // failure.
    const long cut = engine::cutTornTail(_path, &error);
    if (cut > 0) {
        engine::log::warning("analytics: cut a torn last line (" + std::to_string(cut) +
                             " bytes) off " + _path);
    } else if (cut < 0) {
        engine::log::warning("analytics: " + error);
    }
}

// The fields must be encoded JSON members without outer braces, such as "activate":true; they are
// pasted in unchecked. Empty fields leave just the time and service.
void JsonlEventLog::append(const std::string& service, const std::string& fields) {
    if (_path.empty()) return;
    std::string line =
        "{\"time\":\"" + engine::utcNowIso() + "\",\"service\":" + jsonString(service);
    if (!fields.empty()) line += "," + fields;
    line += "}\n";
    // Through the game's writer: in order with the saves, and off the main thread.
    engine::fileWriter().append(
        _path, std::move(line), [warned = _warned](bool ok, const std::string& error) {
            // Only the first failed write is reported. The callback captures the flag's pointer
            // and not the log itself, as it may run later.
            if (ok || *warned) return;
            *warned = true;
            engine::log::warning("analytics: " + error + "; events are not recorded");
        });
}

void DesktopEngineAnalytics::customEvent(const std::string& name, const EventPayload* payload) {
    std::string fields = "\"event\":" + jsonString(name);
    // A null payload leaves the member out, while an empty one is written as {}.
    if (payload) fields += ",\"payload\":" + payloadJson(*payload);
    _log->append("engine", fields);
}

void DesktopSocialAppEvents::init(std::function<void()> onInitComplete) {
    _initialized = true;
    // Runs before init returns, so the caller must be ready for it by then.
    if (onInitComplete) onInitComplete();
}

void DesktopSocialAppEvents::activateApp() {
    _log->append("social", "\"activate\":true");
}

void DesktopSocialAppEvents::logAppEvent(const std::string& name, std::optional<float> valueToSum,
                                         const EventPayload* parameters) {
    std::string fields = "\"event\":" + jsonString(name);
    // Tests for presence and not for value, so a sum of zero is still recorded.
    if (valueToSum) fields += ",\"valueToSum\":" + nlohmann::json(*valueToSum).dump();
    if (parameters) fields += ",\"payload\":" + payloadJson(*parameters);
    _log->append("social", fields);
}

void DesktopAppAnalytics::logEvent(const std::string& name, const Parameters* parameters) {
    std::string fields = "\"event\":" + jsonString(name);
    if (parameters) {
        // Values are strings here, so a number passed as text stays quoted. A repeated name is
        // written twice, as nothing merges the list.
        fields += ",\"payload\":{";
        for (size_t i = 0; i < parameters->size(); ++i) {
            if (i) fields += ",";
            fields +=
                jsonString((*parameters)[i].first) + ":" + jsonString((*parameters)[i].second);
        }
        fields += "}";
    }
    _log->append("app", fields);
}

void DesktopAppAnalytics::setUserProperty(const std::string& name, const std::string& value) {
    _log->append("app", "\"userProperty\":" + jsonString(name) + ",\"value\":" + jsonString(value));
}

class DesktopAttribution::Client final : public AttributionClient {
  public:
    Client(DesktopAttribution& owner) : _owner(owner) {}
    void connect() override {
        // Repeated connects on one client leave a single record.
        if (_connected) return;
        _connected = true;
        _owner._log->append("attribution", "\"connect\":true");
    }
    void trackCustomEvent(const std::string& name) override {
        _owner._log->append("attribution", "\"event\":" + jsonString(name));
    }
    void requestDeferredDeeplink(std::function<void(const DeepLinkData&)> callback) override {
        // Answers at once with the data given at construction, even when that is empty.
        if (callback) callback(_owner._deepLink);
    }

  private:
    DesktopAttribution& _owner;
    bool _connected = false;
};

DesktopAttribution::DesktopAttribution(std::shared_ptr<JsonlEventLog> log,
                                       DeepLinkData deferredDeepLink)
    : _log(std::move(log)), _deepLink(std::move(deferredDeepLink)) {}

DesktopAttribution::~DesktopAttribution() = default;

AttributionClient& DesktopAttribution::getInstance(const std::string& apiKey) {
    // A new key creates an empty slot, filled below. Clients live on the heap, so a returned
    // reference stays valid as more keys are added.
    auto& slot = _clients[apiKey];
    if (!slot) slot = std::make_unique<Client>(*this);
    return *slot;
}

}  // namespace platform
