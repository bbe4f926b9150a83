/*
 * Translates the session's events into sound effects. It subscribes once to the parent session,
 * and every handler goes through play(), which turns a missing service or clip into silence. A
 * basket can layer several clips, and a loss is heard only in one kind of challenge.
 */
#include "game/play/hoopy_sound.h"

#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/sound.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"

namespace Hoopy {

using Brindle::Core::MapRef;

void HoopySound::initialize() {
    if (Brindle::Core::App* a = app(); a && a->services()) _sound = a->services()->get<Brindle::Services::Sound>();
    HoopySession* s = getParent();
    _session.reset(s);
    // Without a parent session nothing is subscribed, and onDestroy then finds no session to
    // leave.
    if (!s) return;
    s->onStart.add(this, &HoopySound::onSessionStart);
    s->onLose.add(this, &HoopySound::onSessionLose);
    s->onScore.add(this, &HoopySound::onSessionScore);
    s->onTimeout.add(this, &HoopySound::onSessionTimeout);
    s->onSuccess.add(this, &HoopySound::onSessionSuccess);
}

// Must undo the same five subscriptions as initialize, or the session could call a destroyed
// object.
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

void HoopySound::onSessionStart(const MapRef&) { play(_startSound); }

void HoopySound::onSessionScore(const ScoreInfo& info) {
    play(_ballinSound, _ballinVolume);
    play(_scoreSound, _scoreVolume);
    // From a combo of 2 on, a third clip joins the other two. SessionUI changes to its fire look
    // at the same value.
    if (info.combo >= 2) play(_fireSound, _fireVolume);
}

void HoopySound::onSessionTimeout() { play(_timeoutSound, _timeoutVolume); }

void HoopySound::onSessionLose() {
    HoopySession* s = _session.get();
    if (!s) return;
    // The cast gives null for another kind of challenge and for no challenge at all, so both stay
    // silent.
    if (dynamic_cast<Virtuals::SpikesChallenge*>(s->Config()->get<Virtuals::Challenge*>(HoopyConfig::Challenge)))
        play(_spikesLostSound);
}

void HoopySound::onSessionSuccess() { play(_challengeSuccessSound); }

}  // namespace Hoopy
