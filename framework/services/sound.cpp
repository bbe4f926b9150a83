/*
 * Gates one-shot effects behind a single muted flag and plays them through one audio source. The
 * stored preference sets the flag at load and after each preference update; a rewarded video mutes
 * on opening and hands the decision back to the preference on closing. Destroying the service
 * undoes the subscriptions.
 */
#include "framework/services/sound.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "framework/core/app.h"
#include "framework/services/ads.h"
#include "framework/storage/preferences.h"

namespace Brindle::Services {

Sound::Sound() = default;
Sound::~Sound() = default;

void Sound::initialize() {
    _audioSource = getComponent<engine::AudioSource>();
    // The scene normally brings the player; a service without one still plays.
    if (!_audioSource) _audioSource = &gameObject().addComponent<engine::AudioSource>();
    if (Core::App* a = app()) a->onLoaded.add(this, &Sound::onLoaded);
}

void Sound::onLoaded() {
    Core::App* a = app();
    _ads.reset(a->services() ? a->services()->get<Ads>() : nullptr);
    if (Ads* ads = _ads.get(); ads && ads->video()) {
        ads->video()->subscribeOpen(this, [this] { mute(); });
        ads->video()->subscribeClose(this, [this] { refreshMuted(); });
    }
    a->prefs().onUpdate.add(this, &Sound::refreshMuted);
    _subscribed = true;
    refreshMuted();
}

void Sound::onDestroy() {
    unsubscribe();
}

void Sound::unsubscribe() {
    Core::App* a = app();
    if (a && !a->alive()) a = nullptr;
    // Comes before the _subscribed check because initialize() adds this handler even if loading
    // never completes.
    if (a) a->onLoaded.remove(this, &Sound::onLoaded);
    if (!_subscribed) return;
    _subscribed = false;
    if (Ads* ads = _ads.get(); ads && ads->video()) {
        ads->video()->unsubscribeOpen(this);
        ads->video()->unsubscribeClose(this);
    }
    if (a) a->prefs().onUpdate.remove(this, &Sound::refreshMuted);
}

void Sound::play(const engine::AudioClipPtr& clip, const PlayOptions& options) {
    if (_muted || !_audioSource) return;
    // The pitch stays on the source: after a call with 1.5, a call with -1 still plays at 1.5.
    if (options.Pitch != -1) _audioSource->pitch = options.Pitch;
    _audioSource->playOneShot(clip, options.Volume);
}

void Sound::play(const engine::AudioClipPtr& clip, float volume) {
    play(clip, PlayOptions(volume, -1));
}

void Sound::play(const engine::AudioClipPtr& clip) {
    play(clip, _playOptions);
}

void Sound::playPitched(const engine::AudioClipPtr& clip, float volume, float pitch) {
    if (_muted || !_audioSource) return;
    // With 1 kept and 1.2 asked for, the source reads 1 again on return.
    const float kept = _audioSource->pitch;
    _audioSource->pitch = pitch;
    _audioSource->playOneShot(clip, volume);
    _audioSource->pitch = kept;
}

void Sound::mute() {
    setMuted(true);
}

void Sound::refreshMuted() {
    // The false fallback makes a setting that was never stored count as off.
    if (Core::App* a = app()) setMuted(!a->prefs().get(SoundService::Enabled, false));
}

void Sound::setMuted(bool muted) {
    // True only on the step from audible to muted, so muting twice starts one fade.
    const bool silenced = muted && !_muted;
    _muted = muted;
    // What plays already stops too, softly: a long sound must not outlive the switch.
    if (silenced && _audioSource)
        _audioSource->world().system<engine::AudioSystem>().fadeOutEffects(kMuteFade);
}

}  // namespace Brindle::Services
