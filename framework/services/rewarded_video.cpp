/*
 * Passes the ad network's video events on to listeners subscribed by owner, and passes requests to
 * show a video the other way. The network's events arrive through a shared AdNetworkEvents, are
 * handled by the private methods and leave through the matching public event. Showing a video
 * returns no result: the reward comes back later as a placement name. Each opening also adds one
 * to a stat.
 */
#include "framework/services/rewarded_video.h"

#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "platform/ads/ad_network.h"

namespace Brindle::Services {
namespace {
// The subscribe and unsubscribe methods all use this one tag, so a removal names the same owner
// and tag pair as its addition and callers need to keep only their owner pointer.
constexpr unsigned kTag = 0;
constexpr const char* kTotalRvShown = "total_rv_shown";
}  // namespace

RewardedVideo::RewardedVideo(Core::App* app, AdNetworkEvents& events, platform::AdNetwork* network)
    : _app(app), _events(events), _network(network) {
    _events.rewarded.add(this, &RewardedVideo::rewarded);
    _events.availabilityChanged.add(this, &RewardedVideo::availabilityChanged);
    _events.opened.add(this, &RewardedVideo::opened);
    _events.closed.add(this, &RewardedVideo::closed);
}

// The events are held by reference and can outlive this object, so each handler added in the
// constructor is removed here; one left behind would be called on a destroyed provider.
RewardedVideo::~RewardedVideo() {
    _events.rewarded.remove(this, &RewardedVideo::rewarded);
    _events.availabilityChanged.remove(this, &RewardedVideo::availabilityChanged);
    _events.opened.remove(this, &RewardedVideo::opened);
    _events.closed.remove(this, &RewardedVideo::closed);
}

void RewardedVideo::subscribeAvailability(const void* owner, std::function<void(const bool&)> fn) {
    onAvailability.add(owner, kTag, std::move(fn));
}
void RewardedVideo::unsubscribeAvailability(const void* owner) {
    onAvailability.remove(owner, kTag);
}
void RewardedVideo::subscribeReward(const void* owner, std::function<void(const std::string&)> fn) {
    onReward.add(owner, kTag, std::move(fn));
}
void RewardedVideo::unsubscribeReward(const void* owner) {
    onReward.remove(owner, kTag);
}
void RewardedVideo::subscribeOpen(const void* owner, std::function<void()> fn) {
    onOpen.add(owner, kTag, std::move(fn));
}
void RewardedVideo::unsubscribeOpen(const void* owner) {
    onOpen.remove(owner, kTag);
}
void RewardedVideo::subscribeClose(const void* owner, std::function<void()> fn) {
    onClose.add(owner, kTag, std::move(fn));
}
void RewardedVideo::unsubscribeClose(const void* owner) {
    onClose.remove(owner, kTag);
}

// Without a network this is false, and both show() forms do nothing, so no reward follows.
bool RewardedVideo::available() const {
    return _network && _network->isRewardedVideoAvailable();
}

void RewardedVideo::show() {
    if (_network) _network->showRewardedVideo(std::string());
}

void RewardedVideo::show(const std::string& placement) {
    if (_network) _network->showRewardedVideo(placement);
}

// Listeners get the placement's name alone and compare it with their own.
void RewardedVideo::rewarded(const platform::AdPlacement& placement) {
    onReward.invoke(placement.name);
}

void RewardedVideo::availabilityChanged(bool available) {
    onAvailability.invoke(available);
}

// Listeners run first and outside the try block, so their exceptions still reach the caller, while
// one from the stats update is swallowed.
void RewardedVideo::opened() {
    onOpen.invoke();
    // Counting is a courtesy to the stats: a failing stats listener must not break the video.
    try {
        if (_app && _app->alive())
            Core::StorageExtensions::increase(_app->stats(), kTotalRvShown, 1);
    } catch (...) {
    }
}

void RewardedVideo::closed() {
    onClose.invoke();
}

}  // namespace Brindle::Services
