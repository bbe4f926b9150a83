#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/tracked.h"
#include "engine/fx/animation_clip.h"

namespace engine {

class GameObject;
class Tintable;

/// What a trigger does when it names the clip that is already running.
enum class RetriggerPolicy {
    /// Dropped while that clip plays; once it has finished (or is holding its last frame) the
    /// trigger plays it again. Callers that fire a trigger every physics step (a body lying in a
    /// net) get one full play per contact instead of an animation frozen at its first frame.
    IgnoreWhilePlaying,
    /// Starts the clip over at every trigger.
    Restart,
};

/// A small state machine of named clips. setTrigger("name") plays the clip mapped to the trigger
/// (or, without a mapping, the clip of that name) from its start at the animator's next update,
/// showing its first frame then; a trigger for another clip cuts the running one short. Triggers
/// are consumed by that update: one the retrigger policy drops is gone, not kept for later.
/// One-shot clips return to the idle clip (or to the rest pose); an idle clip, when set, plays
/// whenever nothing else does.
///
/// Tracks drive local position, scale and Euler angles, and the colour or alpha of Tintable
/// components, on the animator's object or its descendants by path. Before a clip starts, every
/// property any clip animates is put back to its rest pose (its value when the animator woke), so a
/// clip cut short leaves nothing half-way. Driven in update on scaled time (so tweens, later in the
/// frame, win over it), or on unscaled time when asked. Unknown triggers and paths are logged once
/// and ignored. Copyable: a copy has the clips and mappings and binds to its own tree.
class Animator : public Cloneable<Animator> {
  public:
    RetriggerPolicy retrigger = RetriggerPolicy::IgnoreWhilePlaying;
    float speed = 1;
    bool useUnscaledTime = false;

    Animator() = default;
    Animator(const Animator& o);

    /// Adds or replaces (by name) a clip; its keys are sorted.
    void addClip(AnimationClip clip);
    /// Maps a trigger name to a clip name.
    void addTrigger(std::string trigger, std::string clip);
    /// The clip played whenever no other clip is running (empty: none, the rest pose holds).
    void setIdleClip(std::string clip);
    const AnimationClip* findClip(std::string_view name) const;

    /// Asks for the trigger's clip at the next update; unknown names are logged and ignored.
    void setTrigger(std::string_view trigger);
    /// Withdraws a trigger set since the last update.
    void resetTrigger(std::string_view trigger);
    bool isTriggerPending(std::string_view trigger) const;

    /// Plays a clip from its start now, whatever plays.
    void play(std::string_view clip);
    /// Stops any clip and puts the rest pose back (the idle clip resumes at the next update).
    void stopAndReset();

    /// The clip being played or held; empty when none.
    std::string_view currentClip() const;
    /// A clip is running (not finished, not holding its last frame).
    bool isPlaying() const { return _current >= 0 && !_finished; }
    bool isPlaying(std::string_view clip) const { return isPlaying() && currentClip() == clip; }
    /// Seconds into the current clip.
    float clipTime() const { return _clipTime; }

    /// Advances by `dt` seconds (the frame does this in update).
    void advance(float dt);

    void awake() override;
    void update() override;

  private:
    struct Trigger {
        std::string name;
        std::string clip;
        uint64_t pending = 0;  // order in which it was set; 0 when not set
    };
    struct TintTarget {
        Weak<Component> owner;
        Tintable* tint = nullptr;
        Color rest;
    };
    struct Binding {
        std::string path;
        AnimProperty property = AnimProperty::LocalPosition;
        float rest[4] = {0, 0, 0, 0};  // transform properties; tints keep their own
        bool resolved = false;
        bool warned = false;
        Weak<GameObject> target;
        std::vector<TintTarget> tints;
    };
    struct ClipEntry {
        AnimationClip clip;
        std::vector<int> bindings;  // per track
        float length = 0;
    };

    int clipIndex(std::string_view name) const;
    int triggerIndex(std::string_view name) const;
    int bindingFor(const std::string& path, AnimProperty property);
    void bindAll();
    void resolve(Binding& b);
    void restorePose();
    void write(Binding& b, const float v[4]);
    void startClip(int index);
    void sample(int index, float t);
    void fireEvents(int index, float from, float to, bool includeFrom);
    void processTriggers();

    std::vector<ClipEntry> _clips;
    std::vector<Trigger> _triggers;
    std::vector<Binding> _bindings;
    std::vector<std::string> _unknownLogged;
    std::string _idle;
    int _current = -1;
    float _clipTime = 0;
    bool _finished = false;
    bool _awake = false;
    uint64_t _triggerSequence = 0;
    uint64_t _generation = 0;  // grows at every clip start, so event callbacks can tell
};

}  // namespace engine
