/*
 * Keeps the mixer's music channel in step with the loop asked for, the player's setting and the
 * rewarded video. Set-up waits for the application to load, because the ad service and the
 * preferences are reached through it; from then on, video and preference events all end in
 * setMuted, which alone changes the gain.
 */
#include "framework/services/music.h"

#include <cmath>

#include "engine/audio/audio_system.h"
#include "framework/core/app.h"
#include "framework/services/ads.h"
#include "framework/storage/preferences.h"

namespace Brindle::Services {

Music::Music() = default;
Music::~Music() = default;

void Music::initialize() {
    if (Core::App* a = app()) a->onLoaded.add(this, &Music::onLoaded);
}

void Music::onLoaded() {
    Core::App* a = app();
    _ads.reset(a->services() ? a->services()->get<Ads>() : nullptr);
    if (Ads* ads = _ads.get(); ads && ads->video()) {
        ads->video()->subscribeOpen(this, [this] { mute(); });
        ads->video()->subscribeClose(this, [this] { refreshMuted(); });
    }
    a->prefs().onUpdate.add(this, &Music::refreshMuted);
    _subscribed = true;
    refreshMuted();
}

void Music::onDestroy() {
    Core::App* a = app();
    if (a && !a->alive()) a = nullptr;
    if (a) a->onLoaded.remove(this, &Music::onLoaded);
    // False when loading never finished, in which case there are no video or preference handlers
    // to remove.
    if (!_subscribed) return;
    _subscribed = false;
    if (Ads* ads = _ads.get(); ads && ads->video()) {
        ads->video()->unsubscribeOpen(this);
        ads->video()->unsubscribeClose(this);
    }
    if (a) a->prefs().onUpdate.remove(this, &Music::refreshMuted);
}

void Music::play(const engine::AudioClipPtr& clip, float seconds) {
    if (clip == _current) return;
    _current = clip;
    // The channel follows the loop asked for even while muted, so it is there when the music
    // comes back.
    world().system<engine::AudioSystem>().playMusic(clip, seconds);
}

void Music::duck() {
    if (_muted) return;
    // Decibels to linear gain: -5 dB gives 10^(-0.25), about 0.56 of the normal level.
    world().system<engine::AudioSystem>().duckMusic(std::pow(10.0f, kDuckDb / 20.0f), kDuckHold);
}

void Music::mute() {
    setMuted(true);
}

void Music::refreshMuted() {
    if (Core::App* a = app()) setMuted(!a->prefs().get(MusicService::Enabled, false));
}

void Music::setMuted(bool muted) {
    // An unchanged state sends nothing, so saving an unrelated preference does not start the fade
    // again.
    if (muted == _muted) return;
    _muted = muted;
    world().system<engine::AudioSystem>().setMusicGain(muted ? 0.0f : 1.0f,
                                                       muted ? kOffFade : kOnFade);
}

}  // namespace Brindle::Services
