/*
 * Plays impacts or vibration unless muted. Support is worked out once in initialize, while the
 * mute flag is first set from the preferences in onLoaded, when the Ads service is fetched too.
 * After that a video opening mutes, and its closing reads the preference again. The device itself
 * is looked up on each call.
 */
#include "framework/services/haptics.h"

#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/services/ads.h"
#include "framework/services/platform_services.h"
#include "framework/storage/preferences.h"
#include "platform/haptics/haptic_device.h"

namespace Brindle::Services {

Haptics::~Haptics() = default;

void Haptics::initialize() {
    platform::HapticDevice* device = PlatformServices::of(world()).hapticDevice();
    _hapSupported = world().platform.kind == engine::PlatformInfo::Kind::IOS && device &&
                    device->supportsImpact();
    if (Core::App* a = app()) a->onLoaded.add(this, &Haptics::onLoaded);
}

void Haptics::onLoaded() {
    Core::App* a = app();
    _ads.reset(a->services() ? a->services()->get<Ads>() : nullptr);
    if (Ads* ads = _ads.get(); ads && ads->video()) {
        ads->video()->subscribeOpen(this, [this] { mute(); });
        // Closing re-reads the preference instead of calling unmute, so a player who turned
        // haptics off stays muted after a video.
        ads->video()->subscribeClose(this, [this] { updateMuted(); });
        _subscribed = true;
    }
    updateMuted();
}

void Haptics::onDestroy() {
    if (Core::App* a = app(); a && a->alive()) a->onLoaded.remove(this, &Haptics::onLoaded);
    if (Ads* ads = _ads.get(); _subscribed && ads && ads->video()) {
        ads->video()->unsubscribeOpen(this);
        ads->video()->unsubscribeClose(this);
    }
    _subscribed = false;
}

void Haptics::updateMuted() {
    // A preference that was never stored reads as false, which means muted. Without an app the
    // flag keeps its value.
    if (Core::App* a = app()) _muted = !a->prefs().get(HapticsService::Enabled, false);
}

void Haptics::hap(Strength strength, bool vibrateOnNotSupported) {
    if (_muted) return;
    platform::HapticDevice* device = PlatformServices::of(world()).hapticDevice();
    if (!device) return;
    if (_hapSupported)
        device->impact(static_cast<platform::HapticDevice::Impact>(strength));
    else if (vibrateOnNotSupported)
        device->vibrate();
}

void Haptics::vibrate() {
    if (_muted) return;
    if (platform::HapticDevice* device = PlatformServices::of(world()).hapticDevice())
        device->vibrate();
}

}  // namespace Brindle::Services
