#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

/// What a track drives on its target object.
enum class AnimProperty {
    LocalPosition,
    LocalScale,
    LocalEulerAngles,  // degrees, interpolated angle to angle (not along the shortest path)
    Color,             // every Tintable component of the target (sprite renderers, UI graphics)
    Alpha,             // the alpha of those, their rgb left alone
};

enum class Interpolation {
    Linear,
    Smooth,  // eases in and out of every key (zero slope at the keys)
    Step,    // holds each key's value until the next key
};

/// One key: a time in seconds and up to four values (x, y, z of a vector; r, g, b, a of a colour;
/// the first alone for an alpha).
struct AnimKey {
    float time = 0;
    float v[4] = {0, 0, 0, 0};

    AnimKey() = default;
    AnimKey(float t, Vec3 p) : time(t), v{p.x, p.y, p.z, 0} {}
    AnimKey(float t, Color c) : time(t), v{c.r, c.g, c.b, c.a} {}
    AnimKey(float t, float a) : time(t), v{a, 0, 0, 0} {}
    Vec3 vec3() const { return {v[0], v[1], v[2]}; }
    Color color() const { return {v[0], v[1], v[2], v[3]}; }
};

/// Keys of one property of one object: the animator's own object (empty path) or a descendant
/// named by a path of names ("Rim/Sprite_Net").
struct AnimationTrack {
    std::string path;
    AnimProperty property = AnimProperty::LocalPosition;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<AnimKey> keys;  // sorted by time when the clip is added
};

/// A callback at a time of a clip. Copies of an animator share the callbacks as they were set.
struct AnimationEvent {
    float time = 0;
    std::function<void()> callback;
};

/// What a clip does when it reaches its end.
enum class ClipEnd {
    ReturnToIdle,  // one-shot: back to the idle clip, or to the rest pose without one
    Hold,          // keeps its last frame until another clip plays
    Loop,          // starts over
};

struct AnimationClip {
    std::string name;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;
    ClipEnd end = ClipEnd::ReturnToIdle;
    float speed = 1;
    /// Seconds; 0 or less takes the time of the last key or event.
    float duration = 0;

    /// The playing length in clip seconds.
    float length() const;
};

}  // namespace engine
