/*
 * Plays keyframe clips on a game object and its descendants. addClip turns a clip's tracks into
 * indices into a shared list of bindings, which hold the target and its rest pose. advance, called
 * by update, first runs the pending triggers, then falls back to the idle clip or moves the
 * current clip on, firing events before it samples the tracks. startClip is the single way into a
 * clip: it bumps _generation, and code that has just run event callbacks compares that number to
 * learn whether another clip took over.
 */
#include "engine/fx/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/tintable.h"

namespace engine {

float AnimationClip::length() const {
    // A set duration wins even when it is shorter than the last key: with duration 1 and a key at
    // 2, the clip ends at 1.
    if (duration > 0) return duration;
    float len = 0;
    for (const AnimationTrack& t : tracks)
        for (const AnimKey& k : t.keys) len = std::max(len, k.time);
    for (const AnimationEvent& e : events) len = std::max(len, e.time);
    return len;
}

namespace {

bool usesTint(AnimProperty p) {
    return p == AnimProperty::Color || p == AnimProperty::Alpha;
}

// Needs at least one key, sorted by time; sample skips tracks without keys. At or before the first
// key, a and b are both that key, so the blend returns its value unchanged.
void evaluate(const AnimationTrack& track, float t, float out[4]) {
    const std::vector<AnimKey>& keys = track.keys;
    const AnimKey* a = &keys.front();
    const AnimKey* b = a;
    float f = 0;
    if (t >= keys.back().time) {
        a = b = &keys.back();
    } else if (t > keys.front().time) {
        // Ends on the first key later than t, passing over keys at t itself. With keys at 0, 1, 1
        // and 2 and t = 1, the segment runs from the second key at 1 to the key at 2, so of two
        // keys at one time the later one counts.
        size_t i = 1;
        while (i + 1 < keys.size() && keys[i].time <= t) ++i;
        a = &keys[i - 1];
        b = &keys[i];
        const float span = b->time - a->time;
        f = span > 0 ? clamp01((t - a->time) / span) : 1.0f;
        // Smoothstep: a quarter of the way, f = 0.25 becomes 0.0625 * 2.5 = 0.156, a slow start.
        if (track.interpolation == Interpolation::Smooth) f = f * f * (3.0f - 2.0f * f);
        if (track.interpolation == Interpolation::Step) f = 0;
    }
    for (int c = 0; c < 4; ++c) out[c] = a->v[c] + (b->v[c] - a->v[c]) * f;
}

const char* propertyName(AnimProperty p) {
    switch (p) {
        case AnimProperty::LocalPosition:
            return "local position";
        case AnimProperty::LocalScale:
            return "local scale";
        case AnimProperty::LocalEulerAngles:
            return "local rotation";
        case AnimProperty::Color:
            return "colour";
        case AnimProperty::Alpha:
            return "alpha";
    }
    return "?";
}

}  // namespace

// Copies the set-up but not the playback state or the bindings, which point into the other
// animator's tree. Triggers are copied before the clips go through addClip, so a trigger that
// bears a clip's name but is mapped to another clip keeps that mapping.
Animator::Animator(const Animator& o)
    : Cloneable(o),
      retrigger(o.retrigger),
      speed(o.speed),
      useUnscaledTime(o.useUnscaledTime),
      _triggers(o._triggers),
      _idle(o._idle) {
    for (Trigger& t : _triggers) t.pending = 0;
    for (const ClipEntry& e : o._clips) addClip(e.clip);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void Animator::addClip(AnimationClip clip) {
    // The sort is stable, so keys that share a time stay in the order they were given, which
    // decides the value after a jump.
    for (AnimationTrack& t : clip.tracks)
        std::stable_sort(t.keys.begin(), t.keys.end(),
                         [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
    std::stable_sort(
        clip.events.begin(), clip.events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    ClipEntry entry;
    entry.length = clip.length();
    // One binding index per track, in track order, as sample pairs the two lists by position. This
    // must come before the clip is moved into the entry.
    for (const AnimationTrack& t : clip.tracks)
        entry.bindings.push_back(bindingFor(t.path, t.property));
    entry.clip = std::move(clip);

    const int existing = clipIndex(entry.clip.name);
    int index = existing;
    if (existing >= 0) {
        // Replacing the clip that plays stops it first, since its time and length would mean
        // nothing for the new tracks.
        if (_current == existing) stopAndReset();
        _clips[static_cast<size_t>(existing)] = std::move(entry);
    } else {
        index = static_cast<int>(_clips.size());
        _clips.push_back(std::move(entry));
    }
    // Once awake, new bindings take their rest pose right away; before that, awake resolves them
    // through bindAll.
    if (_awake)
        for (int b : _clips[static_cast<size_t>(index)].bindings)
            resolve(_bindings[static_cast<size_t>(b)]);
    // A trigger of the clip's own name plays it; mapped now, so that the first setTrigger in play
    // allocates nothing.
    const std::string& name = _clips[static_cast<size_t>(index)].clip.name;
    if (triggerIndex(name) < 0) _triggers.push_back({name, name, 0});
}

// Remapping leaves the pending mark alone, so a trigger already set plays the new clip. The clip
// name is looked up when the trigger is processed and may be added later.
void Animator::addTrigger(std::string trigger, std::string clip) {
    const int i = triggerIndex(trigger);
    if (i >= 0) {
        _triggers[static_cast<size_t>(i)].clip = std::move(clip);
        return;
    }
    _triggers.push_back({std::move(trigger), std::move(clip), 0});
}

void Animator::setIdleClip(std::string clip) {
    _idle = std::move(clip);
}

int Animator::clipIndex(std::string_view name) const {
    for (size_t i = 0; i < _clips.size(); ++i)
        if (_clips[i].clip.name == name) return static_cast<int>(i);
    return -1;
}

int Animator::triggerIndex(std::string_view name) const {
    for (size_t i = 0; i < _triggers.size(); ++i)
        if (_triggers[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer leads into _clips, so a later addClip can invalidate it.
const AnimationClip* Animator::findClip(std::string_view name) const {
    const int i = clipIndex(name);
    return i >= 0 ? &_clips[static_cast<size_t>(i)].clip : nullptr;
}

// Clips that animate the same property at the same path share one binding, and so one rest pose.
// Callers keep the index rather than a reference, because the vector may move as it grows.
int Animator::bindingFor(const std::string& path, AnimProperty property) {
    for (size_t i = 0; i < _bindings.size(); ++i)
        if (_bindings[i].property == property && _bindings[i].path == path)
            return static_cast<int>(i);
    Binding b;
    b.path = path;
    b.property = property;
    _bindings.push_back(std::move(b));
    return static_cast<int>(_bindings.size()) - 1;
}

void Animator::bindAll() {
    for (Binding& b : _bindings) resolve(b);
}

void Animator::resolve(Binding& b) {
    // A binding is looked up again when it was never found or its target has since gone; otherwise
    // the first rest pose stays, even if the object has been moved by now.
    if (b.resolved && b.target) return;
    GameObject* target = b.path.empty() ? &gameObject() : gameObject().find(b.path);
    auto warn = [&](const std::string& why) {
        if (b.warned) return;
        b.warned = true;
        log::warning("Animator on '" + gameObject().name() + "': " + why + "; its " +
                     propertyName(b.property) + " tracks are ignored");
    };
    // The binding stays unresolved, so the next start of a clip that uses it searches again; the
    // warning is not repeated.
    if (!target) {
        warn("no object at path '" + b.path + "'");
        return;
    }
    b.target = target;
    b.resolved = true;
    b.tints.clear();
    const Transform& tr = target->transform();
    switch (b.property) {
        case AnimProperty::LocalPosition: {
            const Vec3 p = tr.localPosition();
            b.rest[0] = p.x, b.rest[1] = p.y, b.rest[2] = p.z;
            break;
        }
        case AnimProperty::LocalScale: {
            const Vec3 s = tr.localScale();
            b.rest[0] = s.x, b.rest[1] = s.y, b.rest[2] = s.z;
            break;
        }
        case AnimProperty::LocalEulerAngles: {
            const Vec3 e = tr.localEulerAngles();
            b.rest[0] = e.x, b.rest[1] = e.y, b.rest[2] = e.z;
            break;
        }
        // Tints are gathered at this moment, each with its own rest colour, so components added to
        // the target later are not driven. The weak owner tells whether the raw Tintable pointer
        // may still be used.
        case AnimProperty::Color:
        case AnimProperty::Alpha:
            for (size_t i = 0; i < target->componentCount(); ++i) {
                Component* c = target->componentAt(i);
                if (auto* t = dynamic_cast<Tintable*>(c); t && c->alive())
                    b.tints.push_back({c, t, t->color()});
            }
            if (b.tints.empty()) warn("'" + target->name() + "' has nothing to tint");
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Triggers

void Animator::setTrigger(std::string_view trigger) {
    int i = triggerIndex(trigger);
    if (i < 0 && clipIndex(trigger) >= 0) {
        // A clip named after the trigger needs no mapping.
        addTrigger(std::string(trigger), std::string(trigger));
        i = static_cast<int>(_triggers.size()) - 1;
    }
    if (i < 0) {
        if (std::find(_unknownLogged.begin(), _unknownLogged.end(), trigger) ==
            _unknownLogged.end()) {
            _unknownLogged.emplace_back(trigger);
            log::warning("Animator on '" + gameObject().name() + "': no trigger or clip '" +
                         std::string(trigger) + "'; ignored");
        }
        return;
    }
    // Setting a trigger again moves it to the back of the queue: A, B, A leaves B with 2 and A
    // with 3, so B is processed first and A last.
    _triggers[static_cast<size_t>(i)].pending = ++_triggerSequence;
}

void Animator::resetTrigger(std::string_view trigger) {
    const int i = triggerIndex(trigger);
    if (i >= 0) _triggers[static_cast<size_t>(i)].pending = 0;
}

bool Animator::isTriggerPending(std::string_view trigger) const {
    const int i = triggerIndex(trigger);
    return i >= 0 && _triggers[static_cast<size_t>(i)].pending != 0;
}

void Animator::processTriggers() {
    // In the order they were set; a later trigger for another clip wins.
    for (;;) {
        // Searched afresh on each pass, since a callback run by startClip may add triggers and
        // move the vector.
        Trigger* next = nullptr;
        for (Trigger& t : _triggers)
            if (t.pending && (!next || t.pending < next->pending)) next = &t;
        if (!next) return;
        // Cleared before the clip starts, so that a trigger set again by one of its event
        // callbacks is not lost.
        next->pending = 0;
        const int ci = clipIndex(next->clip);
        if (ci < 0) {
            if (std::find(_unknownLogged.begin(), _unknownLogged.end(), next->clip) ==
                _unknownLogged.end()) {
                _unknownLogged.push_back(next->clip);
                log::warning("Animator on '" + gameObject().name() + "': trigger '" + next->name +
                             "' names no clip '" + next->clip + "'; ignored");
            }
            continue;
        }
        if (ci == _current && !_finished && retrigger == RetriggerPolicy::IgnoreWhilePlaying)
            continue;
        startClip(ci);
        if (!alive()) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Playback

void Animator::play(std::string_view clip) {
    const int ci = clipIndex(clip);
    if (ci < 0) {
        log::warning("Animator on '" + gameObject().name() + "': no clip '" + std::string(clip) +
                     "'; ignored");
        return;
    }
    startClip(ci);
}

void Animator::stopAndReset() {
    restorePose();
    _current = -1;
    _finished = false;
    _clipTime = 0;
}

std::string_view Animator::currentClip() const {
    if (_current < 0) return {};
    return _clips[static_cast<size_t>(_current)].clip.name;
}

void Animator::restorePose() {
    for (Binding& b : _bindings) {
        if (!b.resolved) continue;
        // Tints are restored from their own colours, as b.rest is filled for transform properties
        // alone. An alpha binding puts back the alpha and keeps the present rgb.
        if (usesTint(b.property)) {
            const bool alphaOnly = b.property == AnimProperty::Alpha;
            for (TintTarget& t : b.tints)
                if (t.owner)
                    t.tint->setColor(alphaOnly ? t.tint->color().withAlpha(t.rest.a) : t.rest);
        } else {
            write(b, b.rest);
        }
    }
}

void Animator::write(Binding& b, const float v[4]) {
    GameObject* target = b.target.get();
    if (!target) return;
    switch (b.property) {
        case AnimProperty::LocalPosition:
            target->transform().setLocalPosition({v[0], v[1], v[2]});
            break;
        case AnimProperty::LocalScale:
            target->transform().setLocalScale({v[0], v[1], v[2]});
            break;
        case AnimProperty::LocalEulerAngles:
            target->transform().setLocalEulerAngles({v[0], v[1], v[2]});
            break;
        case AnimProperty::Color:
            for (TintTarget& t : b.tints)
                if (t.owner) t.tint->setColor({v[0], v[1], v[2], v[3]});
            break;
        case AnimProperty::Alpha:
            for (TintTarget& t : b.tints)
                if (t.owner) t.tint->setColor(t.tint->color().withAlpha(v[0]));
            break;
    }
}

void Animator::startClip(int index) {
    ClipEntry& e = _clips[static_cast<size_t>(index)];
    // Bind first, so that a target found late takes its rest pose before anything is written.
    for (int b : e.bindings) resolve(_bindings[static_cast<size_t>(b)]);
    // Restoring covers the bindings of every clip, so properties the last clip moved and this one
    // doesn't touch return to rest.
    restorePose();
    _current = index;
    _clipTime = 0;
    _finished = false;
    // Raised before the events fire, so that a fireEvents or advance further up the call stack
    // sees that its clip was replaced.
    ++_generation;
    sample(index, 0);
    fireEvents(index, 0, 0, true);
}

void Animator::sample(int index, float t) {
    ClipEntry& e = _clips[static_cast<size_t>(index)];
    float v[4];
    for (size_t k = 0; k < e.clip.tracks.size(); ++k) {
        const AnimationTrack& track = e.clip.tracks[k];
        if (track.keys.empty()) continue;
        Binding& b = _bindings[static_cast<size_t>(e.bindings[k])];
        if (!b.resolved) continue;
        evaluate(track, t, v);
        write(b, v);
    }
}

// The window is open at `from` and closed at `to`, so steps that meet don't fire an event twice:
// one at 0.3 fires in the step 0.2 to 0.3 and not in 0.3 to 0.4. includeFrom closes the start too,
// for events at time 0 when a clip starts or wraps.
void Animator::fireEvents(int index, float from, float to, bool includeFrom) {
    const uint64_t generation = _generation;
    const size_t count = _clips[static_cast<size_t>(index)].clip.events.size();
    for (size_t i = 0; i < count; ++i) {
        // Fetched by index on each pass, because a callback may add clips and move the storage.
        const AnimationEvent& ev = _clips[static_cast<size_t>(index)].clip.events[i];
        const bool inside = (includeFrom ? ev.time >= from : ev.time > from) && ev.time <= to;
        if (!inside || !ev.callback) continue;
        // Called through a copy: the callback may replace this clip, or destroy the animator.
        const std::function<void()> fn = ev.callback;
        fn();
        if (!alive() || _generation != generation || _clips.size() <= static_cast<size_t>(index) ||
            _clips[static_cast<size_t>(index)].clip.events.size() != count)
            return;
    }
}

void Animator::advance(float dt) {
    const uint64_t before = _generation;
    processTriggers();
    // A clip started by a trigger shows its first frame now and moves on from the next update.
    if (!alive() || _generation != before) return;
    if (_current < 0 && !_idle.empty()) {
        const int idle = clipIndex(_idle);
        if (idle >= 0) {
            startClip(idle);
            return;
        }
    }
    if (_current < 0 || _finished) return;
    const float step = dt * speed * _clips[static_cast<size_t>(_current)].clip.speed;
    // Written as !(step > 0) so that NaN is turned away along with zero and negative steps: a
    // speed of 0 pauses the clip.
    if (!(step > 0) || !std::isfinite(step)) return;

    const int index = _current;
    const uint64_t generation = _generation;
    const float len = _clips[static_cast<size_t>(index)].length;
    const float from = _clipTime;
    const float t = from + step;
    if (t < len) {
        // Set before the callbacks run, so that clipTime() read in one gives the new time.
        _clipTime = t;
        fireEvents(index, from, t, false);
        if (alive() && _generation == generation) sample(index, t);
        return;
    }

    _clipTime = len;
    fireEvents(index, from, len, false);
    if (!alive() || _generation != generation) return;
    const ClipEnd end = _clips[static_cast<size_t>(index)].clip.end;
    if (end == ClipEnd::Loop) {
        // A clip without length has nothing to wrap, and fmod by zero would give NaN.
        if (len <= 0) return;
        // The overshoot carries over: with length 1, a step of 0.3 from 0.9 fires the events up to
        // 1, then wraps to 0.2 and fires those from 0 to 0.2.
        _clipTime = std::fmod(t, len);
        fireEvents(index, 0, _clipTime, true);
        if (alive() && _generation == generation) sample(index, _clipTime);
    } else if (end == ClipEnd::Hold) {
        sample(index, len);
        // _current stays set, so the held clip still counts as current and the idle clip doesn't
        // take over.
        _finished = true;
    } else {
        const int idle = _idle.empty() ? -1 : clipIndex(_idle);
        if (idle >= 0) {
            // An idle clip that itself ends with ReturnToIdle lands here too and so repeats,
            // starting from 0 without the overshoot.
            startClip(idle);
        } else {
            stopAndReset();
        }
    }
}

void Animator::awake() {
    _awake = true;
    bindAll();
}

void Animator::update() {
    const Time& t = world().time();
    // Unscaled time is capped at the maximum step, so a long stall doesn't jump a clip far ahead.
    const double dt =
        useUnscaledTime ? std::min(t.unscaledDeltaTime, t.maximumDeltaTime) : t.deltaTime;
    advance(static_cast<float>(dt));
}

}  // namespace engine
