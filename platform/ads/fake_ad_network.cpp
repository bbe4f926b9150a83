/*
 * Scripts an ad network without playing anything: a show is recorded and opens at once, then stays
 * open until finishVideo ends it. Shows that cannot open are only counted.
 */
#include "platform/ads/fake_ad_network.h"

namespace platform {

void FakeAdNetwork::init(const std::string& key) {
    appKey = key;
    _initialized = !key.empty();
}

void FakeAdNetwork::setAvailable(bool available) {
    _available = available;
    if (_initialized) emitAvailability(available);
}

void FakeAdNetwork::showRewardedVideo(const std::string& placement) {
    if (!isRewardedVideoAvailable() || _showing) {
        ++refusedShows;
        return;
    }
    _showing = true;
    _placement = placement.empty() ? kDefaultPlacement : placement;
    shows.push_back(_placement);
    emitOpened();
}

bool FakeAdNetwork::finishVideo(bool rewarded) {
    if (!_showing) return false;
    // Cleared before the events, so a listener can show another video from inside them.
    _showing = false;
    if (rewarded) emitRewarded(AdPlacement{_placement});
    emitClosed();
    return true;
}

}  // namespace platform
