/*
 * Turns the session's events into sound: one component plays effects per event and checks the
 * countdown on its updates for warning ticks, the other switches between two music loops and ducks
 * the music at big moments. Both find their service and parent session once in initialize(),
 * subscribe there and unsubscribe in onDestroy() through a weak reference. Without the service
 * they stay silent. The timeout handler stamps the start of the grace, which update() then reads
 * to space the faster ticks.
 */
#include "game/play/hoopy_sound.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/music.h"
#include "framework/services/sound.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"

namespace Hoopy {

using Brindle::Core::MapRef;

void HoopySound::initialize() {
    if (Brindle::Core::App* a = app(); a && a->services())
        _sound = a->services()->get<Brindle::Services::Sound>();
    HoopySession* s = getParent();
    _session.reset(s);
    if (!s) return;
    s->onStart.add(this, &HoopySound::onSessionStart);
    s->onLose.add(this, &HoopySound::onSessionLose);
    s->onScore.add(this, &HoopySound::onSessionScore);
    s->onTimeout.add(this, &HoopySound::onSessionTimeout);
    s->onSuccess.add(this, &HoopySound::onSessionSuccess);
}

// The removals mirror the adds in initialize() pair by pair. If the session died first, the weak
// reference is null and nothing is left to unsubscribe from.
void HoopySound::onDestroy() {
    HoopySession* s = _session.get();
    if (!s) return;
    s->onStart.remove(this, &HoopySound::onSessionStart);
    s->onLose.remove(this, &HoopySound::onSessionLose);
    s->onScore.remove(this, &HoopySound::onSessionScore);
    s->onTimeout.remove(this, &HoopySound::onSessionTimeout);
    s->onSuccess.remove(this, &HoopySound::onSessionSuccess);
}

void HoopySound::play(const engine::AudioClipPtr& clip) {
    if (_sound && clip) _sound->play(clip);
}

void HoopySound::play(const engine::AudioClipPtr& clip, float volume) {
    if (_sound && clip) _sound->play(clip, volume);
}

void HoopySound::onSessionStart(const MapRef&) {
    play(_startSound);
}

// Turns semitones into a frequency ratio, twelve to the octave. Combo 3 gives step 2, 5 semitones
// and about 1.33; combo 0 clamps to step 0 and plays at 1.0; combo 6 and above stay at 12
// semitones, which is 2.0.
float HoopySound::comboPitch(int combo) {
    constexpr int steps = static_cast<int>(std::size(kComboSteps));
    const int step = std::clamp(combo - 1, 0, steps - 1);
    return std::pow(2.0f, static_cast<float>(kComboSteps[step]) / 12.0f);
}

void HoopySound::onSessionScore(const ScoreInfo& info) {
    play(_ballinSound, _ballinVolume);
    // Each step of a combo rings higher than the last.
    if (_sound && _scoreSound)
        _sound->playPitched(_scoreSound, _scoreVolume, comboPitch(info.combo));
    if (info.combo >= 2) play(_fireSound, _fireVolume);
}

void HoopySound::update() {
    HoopySession* s = _session.get();
    if (!s || !_sound || !tickSound) return;
    // The tick slot the countdown is in: counting down through the warning, then on through the
    // grace (its slow motion slows the ticks too, as they follow game time).
    int slot = -1;
    float pitch = 1.0f;
    Timer* t = s->timer();
    const auto inst = s->Instance();
    // The slot stays -1 here, so _lastTick is reset and the next warning's first tick is heard.
    if (!s->started() || !inst || inst->has(HoopyInstance::Lost)) {
        // Nothing counts down.
    } else if (inst->has(HoopyInstance::TimedOut)) {
        const double since = world().time().time - _graceStart;
        // The offset of 1000 keeps grace slots apart from the countdown's 1 to 4. At 0.6 s into
        // the grace, 0.6 / 0.25 = 2.4 gives slot 1002.
        if (since < HoopySession::kTimeoutGrace)
            slot = 1000 + static_cast<int>(since / kGraceTickEvery);
        pitch = 1.19f;  // three semitones up: the time is gone
    } else if (t && t->running()) {
        // remaining() is a fraction, so the interval turns it back into seconds. With 1.3 s left,
        // 1.3 / 0.5 = 2.6 rounds up to slot 3.
        const float left = t->remaining() * t->interval();
        if (left <= kWarningSeconds && left > 0)
            slot = static_cast<int>(std::ceil(left / kTickEvery));
    }
    // A slot spans many frames, and only entering a new one makes a sound.
    if (slot >= 0 && slot != _lastTick) _sound->playPitched(tickSound, tickVolume, pitch);
    _lastTick = slot;
}

void HoopySound::onSessionTimeout() {
    play(_timeoutSound, _timeoutVolume);
    _graceStart = world().time().time;
}

void HoopySound::onSessionLose() {
    HoopySession* s = _session.get();
    if (!s) return;
    // dynamic_cast turns a null challenge into null, so only a loss in this kind of challenge
    // plays the clip.
    if (dynamic_cast<Virtuals::SpikesChallenge*>(
            s->Config()->get<Virtuals::Challenge*>(HoopyConfig::Challenge)))
        play(_spikesLostSound);
}

void HoopySound::onSessionSuccess() {
    play(_challengeSuccessSound);
}

// ---------------------------------------------------------------------------------------------

void HoopyMusic::initialize() {
    if (Brindle::Core::App* a = app(); a && a->services())
        _music = a->services()->get<Brindle::Services::Music>();
    HoopySession* s = getParent();
    _session.reset(s);
    // Comes before the session check, so the menu loop plays even without a parent session.
    if (_music) _music->play(menuMusic, crossfade);
    if (!s) return;
    s->onStart.add(this, &HoopyMusic::onSessionStart);
    s->onFinish.add(this, &HoopyMusic::onSessionFinish);
    s->onScore.add(this, &HoopyMusic::onSessionScore);
    s->onTimeout.add(this, &HoopyMusic::onBigMoment);
    s->onSuccess.add(this, &HoopyMusic::onBigMoment);
}

void HoopyMusic::onDestroy() {
    HoopySession* s = _session.get();
    if (!s) return;
    s->onStart.remove(this, &HoopyMusic::onSessionStart);
    s->onFinish.remove(this, &HoopyMusic::onSessionFinish);
    s->onScore.remove(this, &HoopyMusic::onSessionScore);
    s->onTimeout.remove(this, &HoopyMusic::onBigMoment);
    s->onSuccess.remove(this, &HoopyMusic::onBigMoment);
}

void HoopyMusic::onSessionStart(const MapRef&) {
    if (_music) _music->play(playMusic, crossfade);
}

void HoopyMusic::onSessionFinish(const MapRef&) {
    if (_music) _music->play(menuMusic, crossfade);
}

void HoopyMusic::onSessionScore(const ScoreInfo& info) {
    // The same threshold as the fire sound in HoopySound, so the music dips under it.
    if (info.combo >= 2) onBigMoment();
}

void HoopyMusic::onBigMoment() {
    if (_music) _music->duck();
}

}  // namespace Hoopy
