/*
 * Brings the ad network up and carries its callbacks to the game. Ads::initialize starts the
 * network if it has a key, then builds the video provider and adds the receiver. The receiver
 * registers itself as the network's listener and turns each callback into an event on the parent's
 * AdNetworkEvents, the same object the provider was built with.
 */
#include "framework/services/ads.h"

#include "engine/core/log.h"
#include "framework/core/app.h"
#include "framework/services/ad_event_receiver.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "platform/ads/ad_network.h"

namespace Brindle::Services {

Ads::Ads() = default;
Ads::~Ads() = default;

void Ads::initialize() {
    platform::AdNetwork* network = PlatformServices::of(world()).adNetwork();
    const std::string appKey =
        app() ? app()->config().get<std::string>(Settings::AppKey, std::string()) : "";
    if (appKey.empty()) {
        log("Invalid Ads AppKey");
    } else if (!network) {
        engine::log::warning(
            "Ads: no ad network is installed; rewarded videos are never available");
    } else {
        network->init(appKey);
        log("Ads Initialized");
        if (_debug) {
            network->setAdaptersDebug(true);
            network->validateIntegration();
        }
    }
    // Reached on every branch above, with a null network if none is installed, so video() is
    // non-null once initialize has run.
    _video = std::make_unique<RewardedVideo>(app(), _events, network);
    addChild<AdEventReceiver>();
}

void Ads::onApplicationPause(bool paused) {
    if (platform::AdNetwork* network = PlatformServices::of(world()).adNetwork())
        network->onApplicationPause(paused);
}

AdEventReceiver::~AdEventReceiver() {
    detach();
}

void AdEventReceiver::preInitialize() {
    _network = PlatformServices::of(world()).adNetwork();
    if (_network) _network->setListener(this);
}

void AdEventReceiver::onDestroy() {
    detach();
}

void AdEventReceiver::detach() {
    // A listener set later by someone else is left in place. Both onDestroy and the destructor
    // come here; clearing _network makes the second call do nothing.
    if (_network && _network->listener() == this) _network->setListener(nullptr);
    _network = nullptr;
}

void AdEventReceiver::rewardedVideoRewarded(const platform::AdPlacement& placement) {
    // Without a parent the event is dropped, as in the three callbacks below.
    if (Ads* ads = getParent()) ads->networkEvents().rewarded.invoke(placement);
}

void AdEventReceiver::rewardedVideoAvailabilityChanged(bool available) {
    if (Ads* ads = getParent()) ads->networkEvents().availabilityChanged.invoke(available);
}

void AdEventReceiver::rewardedVideoOpened() {
    if (Ads* ads = getParent()) ads->networkEvents().opened.invoke();
}

void AdEventReceiver::rewardedVideoClosed() {
    if (Ads* ads = getParent()) ads->networkEvents().closed.invoke();
}

}  // namespace Brindle::Services
