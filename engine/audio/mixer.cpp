/*
 * Sums effect voices and up to three looping music decks into a mono block, applies the master
 * gain and a peak limiter, and writes the result to both stereo channels. Main-thread calls leave
 * work behind under _mutex: play requests in a ring, and stops, fades and music changes as single
 * pending values where the latest wins. Each mix() call first runs exchange(), which takes that
 * work if the lock is free, then renders in blocks of at most 256 frames. Finished clips travel
 * the other way through _retired and _releasing, so that they are freed on the main thread after
 * the lock is released.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace engine {
namespace {

// Voices beyond the cap that may still be fading out.
constexpr size_t kFadeSlots = 8;
// Frames mixed per pass over the voices; bounds the scratch buffer.
constexpr size_t kBlockFrames = 256;
constexpr float kMaxGain = 16.0f;
constexpr double kMinRate = 1.0 / 64.0;
constexpr double kMaxRate = 64.0;
constexpr double kOne = 4294967296.0;  // 1.0 in 32.32 fixed point
// Turns the low 32 bits of a position into a fraction of a sample, 0 to 1.
constexpr float kFracScale = 1.0f / 4294967296.0f;

// NaN would pass through std::clamp unchanged and spoil the whole sum, so a non-finite gain
// becomes silence.
float sanitizeGain(float g) {
    return std::isfinite(g) ? std::clamp(g, 0.0f, kMaxGain) : 0.0f;
}

}  // namespace

// A bad sample rate throws because the steps and coefficients are divided by it; the sizes and
// limiter values are pulled into range instead. The buffers get their full size here, so the
// mixing side can write in place without allocating.
Mixer::Mixer(const MixerSettings& settings) : _settings(settings) {
    if (_settings.sampleRate <= 0 || _settings.sampleRate > AudioClip::kMaxSampleRate)
        throw std::invalid_argument(fmt::format("mixer: sample rate {} is outside 1..{}",
                                                _settings.sampleRate, AudioClip::kMaxSampleRate));
    // At least one voice: startVoice() relies on finding an oldest voice once the cap is reached.
    // The ring below needs at least one slot for its modulo.
    _settings.maxVoices = std::clamp<size_t>(_settings.maxVoices, 1, 1024);
    _settings.queueCapacity = std::clamp<size_t>(_settings.queueCapacity, 1, 4096);
    // Written as a negated range so that NaN, which fails every comparison, also falls back to the
    // default. The release test below works the same way.
    if (!(_settings.limiterThreshold > 0.0f && _settings.limiterThreshold <= 1.0f))
        _settings.limiterThreshold = 0.9f;
    if (!(_settings.limiterRelease > 0.0)) _settings.limiterRelease = 0.08;
    // Per-frame decay of the limiter's envelope: after limiterRelease seconds it has fallen to
    // 1/e, about 37 %. At 48000 Hz and 0.08 s that takes 3840 frames.
    _releaseCoef =
        static_cast<float>(std::exp(-1.0 / (_settings.limiterRelease * _settings.sampleRate)));

    _queue.resize(_settings.queueCapacity);
    _voices.resize(_settings.maxVoices + kFadeSlots);
    // Every clip outside the main thread sits in the queue or in a voice, and play() empties
    // the hand-back before it queues another: this many slots can never overflow.
    _retired.resize(_queue.size() + _voices.size() + 4);  // and the decks and a waiting loop
    // Room for the largest batch, all retired clips plus all waiting requests, so that push_back
    // does not allocate while the lock is held.
    _releasing.reserve(_retired.size() + _queue.size());
    _block.resize(kBlockFrames);
    _musicBlock.resize(kBlockFrames);
    // Share of the remaining distance covered in each frame; after kDuckAttack the duck has gone
    // about 63 % of the way to its target.
    _duckAttackCoef =
        static_cast<float>(1.0 - std::exp(-1.0 / (kDuckAttack * _settings.sampleRate)));
    // The release reaches within 1 % of full level in kDuckRelease.
    _duckReleaseCoef =
        static_cast<float>(1.0 - std::exp(-4.6 / (kDuckRelease * _settings.sampleRate)));
}

Mixer::~Mixer() = default;

void Mixer::play(AudioClipPtr clip, float volume, float rate) {
    if (!clip || clip->empty()) return;
    volume = sanitizeGain(volume);
    if (volume <= 0.0f) return;
    double r = std::isfinite(rate) ? std::clamp<double>(rate, kMinRate, kMaxRate) : 1.0;
    // Clip samples to advance per output frame: a 22050 Hz clip at rate 2 in a 44100 Hz mixer
    // gives 2 * 22050 / 44100 = 1.
    const double step = r * clip->sampleRate() / _settings.sampleRate;

    // Declared outside the locked scope, so a displaced clip is freed after the lock is released.
    AudioClipPtr dropped;
    {
        std::lock_guard lock(_mutex);
        // Must come before the new request is queued: the capacity of _retired is worked out on
        // the hand-back being emptied at each play().
        for (size_t i = 0; i < _retiredCount; ++i) _releasing.push_back(std::move(_retired[i]));
        _retiredCount = 0;
        size_t cap = _queue.size();
        if (_queueCount == cap) {  // nobody is mixing: the oldest waiting request gives way
            dropped = std::move(_queue[_queueHead].clip);
            _queueHead = (_queueHead + 1) % cap;
            --_queueCount;
        }
        // First free slot after the waiting ones, wrapping round: with 64 slots, head 62 and 5
        // waiting, it is 67 % 64 = 3.
        Request& slot = _queue[(_queueHead + _queueCount) % cap];
        slot.clip = std::move(clip);
        slot.volume = volume;
        // Never zero, since renderVoice() divides by the step.
        slot.step = std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(step * kOne)));
        ++_queueCount;
    }
    _releasing.clear();  // outside the lock: freeing a clip may take a while
}

// The caller holds _mutex and clears _releasing after letting go of it. The ring ends up empty
// with its head wherever it stopped, which is as good a start as slot 0.
void Mixer::takeWaitingClipsLocked() {
    for (size_t i = 0; i < _retiredCount; ++i) _releasing.push_back(std::move(_retired[i]));
    _retiredCount = 0;
    for (; _queueCount > 0; --_queueCount) {
        _releasing.push_back(std::move(_queue[_queueHead].clip));
        _queueHead = (_queueHead + 1) % _queue.size();
    }
}

// Waiting requests are removed here, while sounding voices end at the next exchange. A play() made
// after this call survives, because exchange() handles the stop before it starts queued requests.
void Mixer::stopAll() {
    {
        std::lock_guard lock(_mutex);
        takeWaitingClipsLocked();
        _stopRequested = true;
    }
    _releasing.clear();
}

void Mixer::fadeOutEffects(float seconds) {
    const double frames =
        std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 10.0f) * _settings.sampleRate : 0.0;
    {
        std::lock_guard lock(_mutex);
        takeWaitingClipsLocked();
        // At least one frame, because this becomes the fadeLength that renderVoice() divides by,
        // and a negative value means no request.
        _fadeRequest = std::max(1, static_cast<int>(frames));
    }
    _releasing.clear();
}

namespace {
// Non-finite, zero and negative times give 0 frames, and long ones are capped at 600 s; 0.5 s at
// 48000 Hz gives 24000. Users of the result raise 0 to 1 where they divide by it.
uint32_t framesOf(float seconds, int rate) {
    if (!std::isfinite(seconds) || seconds <= 0.0f) return 0;
    return static_cast<uint32_t>(std::min(seconds, 600.0f) * static_cast<float>(rate));
}
}  // namespace

void Mixer::playMusic(AudioClipPtr loop, float seconds) {
    // An empty loop has no samples to read, so it counts as null and fades the music out.
    if (loop && loop->empty()) loop = nullptr;
    {
        std::lock_guard lock(_mutex);
        for (size_t i = 0; i < _retiredCount; ++i) _releasing.push_back(std::move(_retired[i]));
        _retiredCount = 0;
        // A loop the mixing side has not picked up yet is replaced, and freed outside the lock
        // like the others.
        if (_musicClip) _releasing.push_back(std::move(_musicClip));
        _musicClip = std::move(loop);
        _musicFade = framesOf(seconds, _settings.sampleRate);
        // Needed beside _musicClip, because a null clip is a valid request: fade to silence.
        _musicPending = true;
    }
    _releasing.clear();
}

void Mixer::setMusicGain(float gain, float seconds) {
    std::lock_guard lock(_mutex);
    // Only the goal and the length are stored; the ramp's slope is worked out in exchange(), from
    // the level the music has reached by then.
    _musicGainValue = sanitizeGain(gain);
    _musicGainFrames = framesOf(seconds, _settings.sampleRate);
    _musicGainPending = true;
}

void Mixer::duckMusic(float gain, float holdSeconds) {
    std::lock_guard lock(_mutex);
    // A non-finite gain means no dip at all.
    _duckValue = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 1.0f;
    _duckHold = framesOf(holdSeconds, _settings.sampleRate);
    _duckPending = true;
}

void Mixer::setMasterGain(float gain) {
    // Needs no lock: the value stands alone, so relaxed order is enough, and mix() reads it once
    // per block.
    _masterTarget.store(sanitizeGain(gain), std::memory_order_relaxed);
}

void Mixer::releaseFinished() {
    {
        std::lock_guard lock(_mutex);
        if (_retiredCount == 0) return;
        for (size_t i = 0; i < _retiredCount; ++i) _releasing.push_back(std::move(_retired[i]));
        _retiredCount = 0;
    }
    _releasing.clear();
}

Mixer::LimiterStats Mixer::limiterStats() const {
    // Three separate loads: while another thread is mixing, the counts may come from different
    // mix() calls.
    return {_statFrames.load(std::memory_order_relaxed),
            _statLimited.load(std::memory_order_relaxed),
            _statEngagements.load(std::memory_order_relaxed)};
}

size_t Mixer::pendingRequests() const {
    std::lock_guard lock(_mutex);
    return _queueCount;
}

// ---------------------------------------------------------------------------------------------
// Mixing side

void Mixer::retire(Voice& v) {
    // Reached from exchange() and startVoice(), with the lock held. An inactive voice that still
    // has its clip counts as occupied, so startVoice() passes over it.
    v.active = false;
    v.data = nullptr;
    // A voice whose clip finds no room keeps it and retries at the next exchange.
    if (v.clip && _retiredCount < _retired.size()) _retired[_retiredCount++] = std::move(v.clip);
}

// The lowest order number started first. Fading and non-fading voices are searched separately;
// null when there is none of the kind asked for.
Mixer::Voice* Mixer::oldestVoice(bool fading) {
    Voice* best = nullptr;
    for (Voice& v : _voices)
        if (v.active && (v.fade >= 0) == fading && (!best || v.order < best->order)) best = &v;
    return best;
}

void Mixer::fadeVoice(Voice& v, int frames) {
    if (v.fade >= 0 && v.fade <= frames) return;  // already going sooner
    // A fade that takes over from a longer one starts from where that one has got to.
    const float level =
        v.fade >= 0 ? static_cast<float>(v.fade) / static_cast<float>(v.fadeLength) : 1.0f;
    // The level reached is folded into the gain, as the new fade starts at full. With 2400 of 4800
    // frames left, the gain halves and the shorter fade runs down from there without a jump.
    v.gain *= level;
    v.fade = frames;
    v.fadeLength = frames;
}

void Mixer::retireDeck(Deck& d) {
    // Null data takes the deck out of rendering at once. If the clip finds no room it stays, and a
    // deck with a clip but no data marks a loop still to be handed back.
    d.data = nullptr;
    d.rampLeft = 0;
    d.fadingOut = false;
    if (d.clip && _retiredCount < _retired.size()) _retired[_retiredCount++] = std::move(d.clip);
}

// Picks a deck for the loop, in order of preference: one already playing it, an empty one, one
// whose old clip can now go back, and last the quietest outgoing one. Then it ramps that deck up
// and the others down. A null loop leaves no target, so all playing decks fade out.
void Mixer::takeMusicRequest() {
    _musicPending = false;
    // Divides the ramp below, so a zero time becomes a one-frame change.
    const uint32_t fade = std::max<uint32_t>(1, _musicFade);
    Deck* target = nullptr;
    if (_musicClip) {
        for (Deck& d : _decks)
            if (d.data && d.clip.get() == _musicClip.get())
                target = &d;  // playing or fading: it goes on
        if (target) {
            // The deck already holds this clip, so the extra reference goes back. Without room it
            // stays in _musicClip until the next playMusic() frees it.
            if (_retiredCount < _retired.size()) _retired[_retiredCount++] = std::move(_musicClip);
        } else {
            for (Deck& d : _decks)
                if (!d.clip && !target) target = &d;
            if (!target)
                for (Deck& d : _decks)
                    if (!d.data && !target) {  // a loop waiting to go back: try once more
                        retireDeck(d);
                        if (!d.clip) target = &d;
                    }
            if (!target) {  // three loops in one crossfade: the quietest outgoing one gives way
                // The front deck is spared, being the loop asked for last. With all three decks in
                // use, the other two are candidates.
                for (Deck& d : _decks)
                    if (&d != &_decks[_front] && (!target || d.gain < target->gain)) target = &d;
                retireDeck(*target);
                if (target->clip) {  // no room to hand it back yet: try again next time
                    _musicPending = true;
                    return;
                }
            }
            target->clip = std::move(_musicClip);
            target->data = target->clip->guardedData();
            target->count = target->clip->sampleCount();
            target->end = static_cast<uint64_t>(target->count) << 32;
            target->pos = 0;
            const double step =
                static_cast<double>(target->clip->sampleRate()) / _settings.sampleRate;
            target->step = std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(step * kOne)));
            // Starts silent; the ramp below brings it up.
            target->gain = 0.0f;
        }
    }
    for (Deck& d : _decks) {
        if (!d.data) continue;
        const float goal = &d == target ? 1.0f : 0.0f;
        // Ramps start from the present gain, so a crossfade interrupted halfway does not jump: a
        // deck at 0.6 fading over 24000 frames changes by -0.000025 per frame.
        d.delta = (goal - d.gain) / static_cast<float>(fade);
        d.rampLeft = fade;
        d.fadingOut = goal <= 0.0f;
    }
    if (target) _front = static_cast<int>(target - _decks);
}

void Mixer::renderMusic(float* mono, size_t n) {
    bool any = false;
    for (Deck& d : _decks) {
        if (!d.data && d.clip) retireDeck(d);  // one that found no room to go back before
        any = any || d.data;
    }
    if (!any) {  // nothing to hear: the level and the duck move on all the same
        // Advances the level ramp by the whole block at once: with 100 frames left and a block of
        // 256, k is 100 and the level lands on its goal.
        const uint32_t k = static_cast<uint32_t>(std::min<size_t>(n, _musicGainLeft));
        _musicGain = k == _musicGainLeft ? _musicGainValueMix
                                         : _musicGain + _musicGainDelta * static_cast<float>(k);
        _musicGainLeft -= k;
        _duckHoldLeft -= static_cast<uint32_t>(std::min<size_t>(n, _duckHoldLeft));
        // Once the hold has run out the duck returns to full in one step, as no music is there to
        // make the jump heard.
        if (_duckHoldLeft == 0) _duck = 1.0f;
        return;
    }
    // The decks are summed apart from the effects, so that the music level and the duck touch the
    // music alone.
    float* m = _musicBlock.data();
    std::fill(m, m + n, 0.0f);
    for (Deck& d : _decks) {
        if (!d.data) continue;
        const float* s = d.data;
        uint64_t pos = d.pos;
        float g = d.gain;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(pos >> 32);
            const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
            const float next = i + 1 < d.count ? s[i + 1] : s[0];  // the loop goes on at its start
            if (d.rampLeft > 0) {
                g += d.delta;
                // The last step sets the goal exactly, removing the rounding gathered by repeated
                // additions.
                if (--d.rampLeft == 0) g = d.fadingOut ? 0.0f : 1.0f;
            }
            m[k] += g * (s[i] + (next - s[i]) * f);
            pos += d.step;
            // Subtracting the end instead of restarting at 0 keeps the fraction: in a loop of 1000
            // samples, 1000.25 becomes 0.25, so the loop length stays exact.
            if (pos >= d.end) pos -= d.end;
        }
        d.pos = pos;
        d.gain = g;
        if (d.rampLeft == 0 && d.fadingOut) retireDeck(d);
    }
    float gain = _musicGain, duck = _duck;
    for (size_t k = 0; k < n; ++k) {
        if (_musicGainLeft > 0) {
            gain += _musicGainDelta;
            if (--_musicGainLeft == 0) gain = _musicGainValueMix;
        }
        if (_duckHoldLeft > 0) {
            // Closes in on the target by a fixed share per frame: ducking from 1 to 0.2, the level
            // is near 0.49 after 20 ms. A hold shorter than the attack turns back before reaching
            // the target.
            duck += (_duckTarget - duck) * _duckAttackCoef;
            --_duckHoldLeft;
        } else {
            duck += (1.0f - duck) * _duckReleaseCoef;
        }
        mono[k] += m[k] * gain * duck;
    }
    _musicGain = gain;
    _duck = duck;
}

void Mixer::startVoice(Request& r) {
    size_t live = 0;
    // Fading voices do not count towards either cap; they live in the extra kFadeSlots.
    for (const Voice& v : _voices) live += v.active && v.fade < 0;
    if (const size_t cap = _settings.maxVoicesPerClip; cap > 0) {
        size_t same = 0;
        Voice* oldest = nullptr;
        for (Voice& v : _voices) {
            if (!v.active || v.fade >= 0 || v.clip.get() != r.clip.get()) continue;
            ++same;
            if (!oldest || v.order < oldest->order) oldest = &v;
        }
        if (same >= cap) {
            // A voice that has produced no output can be cut without a click, and retiring it
            // frees its slot at once.
            if (oldest->sounded)
                fadeVoice(*oldest, kFadeFrames);
            else
                retire(*oldest);
            // The voice just removed no longer counts, so the overall cap below does not push out
            // a second one needlessly.
            --live;
        }
    }
    if (live >= _settings.maxVoices) {
        Voice* old = oldestVoice(false);
        if (old->sounded)
            fadeVoice(*old, kFadeFrames);
        else
            retire(*old);
    }
    Voice* slot = nullptr;
    for (Voice& v : _voices)
        if (!v.active && !v.clip) {
            slot = &v;
            break;
        }
    if (!slot) {
        // All slots are taken, so the oldest fading voice is cut short. Its slot is usable only if
        // its clip could be handed back.
        if (Voice* f = oldestVoice(true)) {
            retire(*f);
            if (!f->clip) slot = f;
        }
    }
    // Cannot happen with the capacities above. Were it to, the clip stays in its queue slot and
    // the main thread releases it when it reuses the slot.
    if (!slot) return;
    slot->clip = std::move(r.clip);
    slot->data = slot->clip->guardedData();
    slot->end = static_cast<uint64_t>(slot->clip->sampleCount()) << 32;
    slot->pos = 0;
    slot->step = r.step;
    slot->gain = r.volume;
    slot->fade = -1;
    slot->fadeLength = kFadeFrames;
    slot->order = _nextOrder++;
    slot->active = true;
    slot->sounded = false;
}

void Mixer::exchange() {
    std::unique_lock lock(_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;  // the main thread is queueing: take the requests next time
    // Comes first, so that voices that ended in earlier mixes free their slots before new ones
    // need them.
    for (Voice& v : _voices)
        if (!v.active && v.clip) retire(v);
    // Stop and fade must precede the queue loop at the end: requests still in the ring were made
    // after those calls and should sound.
    if (_stopRequested) {
        for (Voice& v : _voices)
            if (v.active) retire(v);
        _stopRequested = false;
    }
    if (_fadeRequest >= 0) {
        for (Voice& v : _voices)
            if (v.active) {
                if (v.sounded)
                    fadeVoice(v, _fadeRequest);
                else
                    retire(v);
            }
        _fadeRequest = -1;
    }
    if (_musicPending) takeMusicRequest();
    if (_musicGainPending) {
        _musicGainPending = false;
        _musicGainValueMix = _musicGainValue;
        // At least one frame, as the slope divides by it.
        _musicGainLeft = std::max<uint32_t>(1, _musicGainFrames);
        _musicGainDelta = (_musicGainValue - _musicGain) / static_cast<float>(_musicGainLeft);
    }
    if (_duckPending) {
        _duckPending = false;
        _duckTarget = _duckValue;
        _duckHoldLeft = _duckHold;
    }
    for (; _queueCount > 0; --_queueCount) {
        startVoice(_queue[_queueHead]);
        _queueHead = (_queueHead + 1) % _queue.size();
    }
}

void Mixer::renderVoice(Voice& v, float* mono, size_t n) {
    const float* s = v.data;
    const uint64_t step = v.step;
    const float gain = v.gain;
    uint64_t pos = v.pos;
    // Frames left until the position passes the clip's end (pos < end while active).
    const uint64_t left = (v.end - pos + step - 1) / step;
    // The division above rounds up, so the last partial step still sounds: 10 samples at step 3
    // give 4 frames, at positions 0, 3, 6 and 9.
    size_t count = static_cast<size_t>(std::min<uint64_t>(n, left));
    if (v.fade >= 0) count = std::min(count, static_cast<size_t>(v.fade));
    if (v.fade < 0) {
        for (size_t k = 0; k < count; ++k, pos += step) {
            const size_t i = static_cast<size_t>(pos >> 32);
            const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
            mono[k] += gain * (s[i] + (s[i + 1] - s[i]) * f);  // s[i + 1] may be the guard
        }
    } else {
        // A straight ramp that carries on across blocks, as v.fade keeps the frames left. With a
        // length of 64, the gain goes from 64/64 on the first frame to 1/64 on the last.
        const float perFrame = gain / static_cast<float>(v.fadeLength);
        for (size_t k = 0; k < count; ++k, pos += step) {
            const size_t i = static_cast<size_t>(pos >> 32);
            const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
            const float g = perFrame * static_cast<float>(v.fade - static_cast<int>(k));
            mono[k] += g * (s[i] + (s[i + 1] - s[i]) * f);
        }
        // Cannot go below 0, since count was capped at v.fade; reaching 0 ends the voice below.
        v.fade -= static_cast<int>(count);
    }
    v.pos = pos;
    if (count > 0) v.sounded = true;
    if (pos >= v.end || v.fade == 0) v.active = false;  // its clip goes back at the next exchange
}

void Mixer::mix(float* out, size_t frames) {
    // Once per call, not per block, so new voices start on the first frame of this buffer.
    exchange();
    const float threshold = _settings.limiterThreshold;
    const float release = _releaseCoef;
    float* mono = _block.data();
    uint64_t limited = 0, engagements = 0;
    const uint64_t total = frames;
    while (frames > 0) {
        const size_t n = std::min(frames, kBlockFrames);
        std::fill(mono, mono + n, 0.0f);
        for (Voice& v : _voices)
            if (v.active) renderVoice(v, mono, n);
        renderMusic(mono, n);

        const float target = _masterTarget.load(std::memory_order_relaxed);
        float g = _masterCurrent;
        // Reaches the target on the block's last frame, so a gain change does not step.
        const float dg = (target - g) / static_cast<float>(n);
        float env = _envelope;
        for (size_t k = 0; k < n; ++k) {
            g += dg;
            float x = mono[k] * g;
            // Peak limiter: the gain drops at once to hold the peak at the threshold, then
            // recovers smoothly, so a loud sum is turned down instead of clipped.
            env = std::max(std::abs(x), env * release);
            const bool limiting = env > threshold;
            // With a threshold of 0.9 and a peak of 1.8, the envelope is 1.8, the factor 0.5 and
            // the output 0.9.
            if (limiting) {
                x *= threshold / env;
                ++limited;
                // Counts only the first frame of a run. _limiting outlives the block and the call,
                // so a run crossing their borders still counts once.
                engagements += !_limiting;
            }
            _limiting = limiting;
            out[2 * k] = x;
            out[2 * k + 1] = x;
        }
        // Assigned rather than taken from g, so that rounding in the ramp does not build up.
        _masterCurrent = target;
        _envelope = env > threshold ? env : 0.0f;  // below it the envelope has no effect
        out += 2 * n;
        frames -= n;
    }
    _statFrames.fetch_add(total, std::memory_order_relaxed);
    if (limited) _statLimited.fetch_add(limited, std::memory_order_relaxed);
    if (engagements) _statEngagements.fetch_add(engagements, std::memory_order_relaxed);
    size_t active = 0;
    for (const Voice& v : _voices) active += v.active;
    _activeVoices.store(active, std::memory_order_relaxed);
}

}  // namespace engine
