/*
 * Stands in for the four analytics services and keeps what they are told in memory. Events go to
 * one shared AnalyticsJournal, held by reference, so it must outlive the fakes. Connects,
 * activations, init calls and user properties stay in fields of the fake concerned and do not
 * appear in the journal.
 */
#include "platform/analytics/fake_analytics.h"

namespace platform {
namespace {
AnalyticsRecord record(const char* service, const std::string& event) {
    AnalyticsRecord r;
    r.service = service;
    r.event = event;
    return r;
}
}  // namespace

std::vector<AnalyticsRecord> AnalyticsJournal::of(const std::string& service) const {
    std::vector<AnalyticsRecord> out;
    for (const AnalyticsRecord& r : records)
        if (r.service == service) out.push_back(r);
    return out;
}

// An event "start" sent to the app service reads "app:start".
std::vector<std::string> AnalyticsJournal::sequence() const {
    std::vector<std::string> out;
    for (const AnalyticsRecord& r : records) out.push_back(r.service + ":" + r.event);
    return out;
}

void FakeEngineAnalytics::customEvent(const std::string& name, const EventPayload* payload) {
    AnalyticsRecord r = record("engine", name);
    // Null leaves the optional unset, while an empty payload is stored, so the two can be told
    // apart.
    if (payload) r.payload = *payload;
    _journal.records.push_back(std::move(r));
}

void FakeSocialAppEvents::init(std::function<void()> onInitComplete) {
    ++initCalls;
    if (onInitComplete) _pending.push_back(std::move(onInitComplete));
    // The callback is queued first, so both ways finish through completeInit().
    if (!completeInitLater) completeInit();
}

void FakeSocialAppEvents::completeInit() {
    initialized = true;
    // Emptied before the calls: a callback that calls init() again adds to a fresh list, not to
    // the one being walked.
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& fn : pending) fn();
}

void FakeSocialAppEvents::logAppEvent(const std::string& name, std::optional<float> valueToSum,
                                      const EventPayload* parameters) {
    AnalyticsRecord r = record("social", name);
    if (parameters) r.payload = *parameters;
    r.valueToSum = valueToSum;
    _journal.records.push_back(std::move(r));
}

void FakeAppAnalytics::logEvent(const std::string& name, const Parameters* parameters) {
    AnalyticsRecord r = record("app", name);
    if (parameters) r.parameters = *parameters;
    _journal.records.push_back(std::move(r));
}

void FakeAppAnalytics::setUserProperty(const std::string& name, const std::string& value) {
    userProperties[name] = value;
    // Keeps repeats: setting one name twice gives two entries here and one, with the last value,
    // in the map.
    userPropertyOrder.push_back(name);
}

void FakeAttributionClient::trackCustomEvent(const std::string& name) {
    _journal.records.push_back(record("attribution", name));
}

void FakeAttributionClient::requestDeferredDeeplink(
    std::function<void(const DeepLinkData&)> callback) {
    ++deepLinkRequests;
    // An unset link gives no callback at all; one that is set but empty does.
    if (_owner && _owner->deepLink && callback) callback(*_owner->deepLink);
}

AttributionClient& FakeAttribution::getInstance(const std::string& apiKey) {
    auto& slot = _clients[apiKey];
    if (!slot) {
        slot = std::make_unique<FakeAttributionClient>(_journal, apiKey);
        // Without its owner the client would never answer a deep link request.
        slot->_owner = this;
    }
    return *slot;
}

FakeAttributionClient* FakeAttribution::client(const std::string& apiKey) const {
    // Uses find() rather than operator[], so that asking leaves no empty slot behind.
    auto it = _clients.find(apiKey);
    return it == _clients.end() ? nullptr : it->second.get();
}

}  // namespace platform
