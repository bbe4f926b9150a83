/*
 * Fans each game event out to whichever outside analytics services are installed. The three
 * logEvent overloads differ only in the payload they prepare, and all end in send, which looks the
 * services up anew for each event. UserAnalytics waits for the app's loaded signal before it
 * fetches the Analytics service, so its pointer is null until then.
 */
#include "framework/services/analytics.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/utils/format.h"
#include "framework/virtuals/catalogue.h"

namespace Brindle::Services {

std::string Analytics::AttributionAppKey() {
    Core::App* app = Core::App::AppInstance();
    if (!app || !app->appSettings().document) return {};
    // Reading can throw when an entry has the wrong shape; that costs a warning and yields an
    // empty key, so event reporting carries on.
    try {
        Virtuals::ItemReader root = app->appSettings().document->root();
        if (!root.has("attribution")) return {};
        return root.object("attribution").string("apiKey", std::string());
    } catch (const Virtuals::CatalogueError& e) {
        engine::log::warning(std::string("analytics: ") + e.what());
        return {};
    }
}

std::string Analytics::valueText(const Value& value) {
    // The final std::get throws for an alternative other than int, float or string, so a new type
    // in Value needs its own branch here.
    if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
    if (const float* f = std::get_if<float>(&value)) return floatText(*f);
    return std::get<std::string>(value);
}

void Analytics::logEvent(const std::string& name) {
    send(name, nullptr);
}

void Analytics::logEvent(const std::string& name, const Payload& payload) {
    send(name, &payload);
}

void Analytics::logEvent(const std::string& name, const std::string& payloadKey,
                         const std::optional<Value>& payloadValue) {
    Payload payload;
    // A missing value or empty key still sends the payload's address, so the services get an empty
    // payload here and a null one from the name-only overload.
    if (payloadValue && !payloadKey.empty()) payload.set(payloadKey, *payloadValue);
    send(name, &payload);
}

void Analytics::send(const std::string& name, const Payload* payload) {
    if (world().platform.editor) return;
    PlatformServices& outside = PlatformServices::of(world());
    if (platform::EngineAnalytics* e = outside.engineAnalytics()) e->customEvent(name, payload);
    if (platform::SocialAppEvents* s = outside.socialAppEvents())
        s->logAppEvent(name, std::nullopt, payload);
    if (platform::AppAnalytics* a = outside.appAnalytics()) {
        // Null and empty stay distinct: no payload passes nullptr, an empty payload passes an
        // empty list.
        if (payload) {
            platform::AppAnalytics::Parameters params;
            params.reserve(payload->size());
            for (const auto& [key, value] : *payload) params.emplace_back(key, valueText(value));
            a->logEvent(name, &params);
        } else {
            a->logEvent(name, nullptr);
        }
    }
    if (platform::Attribution* at = outside.attribution())
        at->getInstance(AttributionAppKey()).trackCustomEvent(name);
}

}  // namespace Brindle::Services

namespace Brindle::GameServices {

void UserAnalytics::initialize() {
    if (Core::App* a = app()) a->onLoaded.add(this, &UserAnalytics::onLoaded);
}

void UserAnalytics::onDestroy() {
    // The handler is removed only from an app that is still alive, since at shutdown the app may
    // be going down too.
    if (Core::App* a = app(); a && a->alive()) a->onLoaded.remove(this, &UserAnalytics::onLoaded);
}

void UserAnalytics::onLoaded() {
    if (Core::App* a = app(); a && a->services())
        _analytics = a->services()->get<Services::Analytics>();
}

}  // namespace Brindle::GameServices
