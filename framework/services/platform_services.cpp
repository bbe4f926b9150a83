/*
 * Stores the outside services in owning slots that start out null. Each setter moves the new
 * service in, which destroys the one held before, so pointers taken earlier from a getter become
 * invalid. How soon a replacement is noticed depends on the user: some ask for the service on
 * every call, others keep what they got at setup.
 */
#include "framework/services/platform_services.h"

#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics_services.h"
#include "platform/dialogs/rating_dialog.h"
#include "platform/dialogs/share_sheet.h"
#include "platform/game_services/game_services.h"
#include "platform/haptics/haptic_device.h"
#include "platform/remote_config/remote_config.h"
#include "platform/web/url_opener.h"
#include "platform/web/web_requests.h"

namespace Brindle::Services {

PlatformServices::PlatformServices(engine::World&) {}

// The body runs before the members are destroyed, so the network can still be called here.
PlatformServices::~PlatformServices() {
    // The ad network may still point at a receiver; objects are gone by now.
    if (_adNetwork) _adNetwork->setListener(nullptr);
}

void PlatformServices::setRemoteConfig(std::unique_ptr<platform::RemoteConfigService> s) {
    _remoteConfig = std::move(s);
}
void PlatformServices::setAdNetwork(std::unique_ptr<platform::AdNetwork> s) {
    // AdEventReceiver keeps a raw pointer to the network and registers only once, so a network
    // installed after it would get no listener.
    _adNetwork = std::move(s);
}
void PlatformServices::setEngineAnalytics(std::unique_ptr<platform::EngineAnalytics> s) {
    // Analytics::send asks for this service on every event, so a replacement takes effect with the
    // next one.
    _engineAnalytics = std::move(s);
}
void PlatformServices::setSocialAppEvents(std::unique_ptr<platform::SocialAppEvents> s) {
    _socialAppEvents = std::move(s);
}
void PlatformServices::setAppAnalytics(std::unique_ptr<platform::AppAnalytics> s) {
    _appAnalytics = std::move(s);
}
void PlatformServices::setAttribution(std::unique_ptr<platform::Attribution> s) {
    _attribution = std::move(s);
}
void PlatformServices::setGameServices(std::unique_ptr<platform::GameServices> s) {
    _gameServices = std::move(s);
}
void PlatformServices::setHapticDevice(std::unique_ptr<platform::HapticDevice> s) {
    // Haptics uses the new device on its next call, but keeps the impact support it worked out
    // from the earlier one.
    _hapticDevice = std::move(s);
}
void PlatformServices::setRatingDialog(std::unique_ptr<platform::RatingDialog> s) {
    _ratingDialog = std::move(s);
}
void PlatformServices::setShareSheet(std::unique_ptr<platform::ShareSheet> s) {
    _shareSheet = std::move(s);
}
void PlatformServices::setUrlOpener(std::unique_ptr<platform::UrlOpener> s) {
    _urlOpener = std::move(s);
}
void PlatformServices::setWebRequests(std::unique_ptr<platform::WebRequests> s) {
    _webRequests = std::move(s);
}

}  // namespace Brindle::Services
