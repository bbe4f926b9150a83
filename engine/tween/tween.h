#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "engine/core/math.h"
#include "engine/tween/ease.h"

namespace engine {
class GameObject;
class Tracked;
}  // namespace engine

namespace engine::tween {

class TweenSystem;
namespace detail {
struct Pool;
struct Record;
}  // namespace detail

/// A small copyable handle to a running tween. The tween itself lives in its world's
/// TweenSystem; the handle only names it, so it may be kept after the tween ended: a
/// default-constructed or stale handle reads inactive and ignores every call.
///
/// Settings take effect when made before the tween begins (in practice: chained right after
/// creating it). The ease, the unscaled flag and the completion callback may change at any time.
class Tween {
  public:
    Tween() = default;

    /// Seconds to wait before beginning; the start value is read when the wait is over.
    Tween& setDelay(float seconds);
    Tween& setEase(Ease ease);
    /// The duration argument becomes a speed in units per second (degrees for rotations); the
    /// duration is the distance divided by it, computed when the tween begins. A speed that is
    /// not above 0 is refused: the tween is killed and an error logged.
    Tween& setSpeedBased(bool speedBased = true);
    /// The end value is an offset added to the start value. Relative tweens apply their change
    /// as increments, so several of them on the same property add up.
    Tween& setRelative(bool relative = true);
    /// Runs once, after the final value was applied. Never runs for a killed tween (unless
    /// killed with complete = true) or one whose target was destroyed.
    Tween& onComplete(std::function<void()> fn);
    /// Runs on real time instead of game time (unaffected by the time scale).
    Tween& setUnscaled(bool unscaled = true);

    /// Ends the tween. complete = false leaves the value where it is and drops the callback;
    /// complete = true jumps to the end value and runs the callback.
    void kill(bool complete = false);
    /// True from creation (delay included) until it completes or is killed.
    bool isActive() const;

    bool operator==(const Tween&) const = default;

  private:
    friend class TweenSystem;
    friend struct detail::Pool;
    Tween(TweenSystem* system, uint32_t serial, uint32_t index, uint32_t generation)
        : _system(system), _serial(serial), _index(index), _generation(generation) {}
    detail::Record* record() const;

    TweenSystem* _system = nullptr;
    uint32_t _serial = 0;
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

/// Tweens any value through a getter and a setter, on behalf of `target`: the tween dies with
/// the target and is found by killAll / isTweening on it. T is float, Vec2, Vec3 or Color
/// (deduced from `end`, so plain lambdas may be passed).
template <class T>
Tween to(Tracked& target, std::type_identity_t<std::function<T()>> get,
         std::type_identity_t<std::function<void(T)>> set, T end, float duration);

extern template Tween to<float>(Tracked&, std::function<float()>, std::function<void(float)>, float,
                                float);
extern template Tween to<Vec2>(Tracked&, std::function<Vec2()>, std::function<void(Vec2)>, Vec2,
                               float);
extern template Tween to<Vec3>(Tracked&, std::function<Vec3()>, std::function<void(Vec3)>, Vec3,
                               float);
extern template Tween to<Color>(Tracked&, std::function<Color()>, std::function<void(Color)>, Color,
                                float);

// Transform tweens. Their target is the game object. Per-axis tweens leave the other axes free
// for other tweens or code to change meanwhile.

/// World position.
Tween move(GameObject& object, Vec3 end, float duration);
Tween moveX(GameObject& object, float end, float duration);
Tween moveY(GameObject& object, float end, float duration);
Tween moveZ(GameObject& object, float end, float duration);
/// Local position (relative to the parent).
Tween localMove(GameObject& object, Vec3 end, float duration);
Tween localMoveX(GameObject& object, float end, float duration);
Tween localMoveY(GameObject& object, float end, float duration);
Tween localMoveZ(GameObject& object, float end, float duration);
/// Local scale; the float form scales all three axes to the same value.
Tween scale(GameObject& object, Vec3 end, float duration);
Tween scale(GameObject& object, float uniformEnd, float duration);
Tween scaleX(GameObject& object, float end, float duration);
Tween scaleY(GameObject& object, float end, float duration);
/// Euler angles in degrees, interpolated angle by angle: 350 to 0 turns back through 175,
/// never the short way through 360. `rotate` works on the world angles as the transform reports
/// them (each in 0..360); under a rotated parent prefer `localRotate`.
Tween rotate(GameObject& object, Vec3 eulerEnd, float duration);
Tween localRotate(GameObject& object, Vec3 eulerEnd, float duration);

/// Shakes the local position in the x-y plane. `vibrato` is the number of shakes per second
/// (at least two over the whole duration); each shake heads the opposite way of the previous
/// one, turned by up to ±`randomness` degrees; with `fadeOut` the shakes shrink towards the
/// end. The offset never exceeds `strength` and the object ends exactly where it started.
/// Shakes run linearly unless given another ease.
Tween shakePosition(GameObject& object, float duration, float strength, int vibrato = 10,
                    float randomness = 90, bool fadeOut = true);
/// The same shake on any Vec3 value, through a getter and a setter on behalf of `target`
/// (a camera's render-only offset, say): the value ends exactly where it started.
Tween shake(Tracked& target, std::function<Vec3()> get, std::function<void(Vec3)> set,
            float duration, float strength, int vibrato = 10, float randomness = 90,
            bool fadeOut = true);
/// The same on the local scale (x and y).
Tween shakeScale(GameObject& object, float duration, float strength, int vibrato = 10,
                 float randomness = 90, bool fadeOut = true);
/// A springy bump of the local scale by `punch` that swings back and forth `vibrato` times per
/// second while dying out, ending exactly at the start scale. `elasticity` (0..1) is how far
/// each swing goes past the start scale, as a share of the swing before it.
Tween punchScale(GameObject& object, Vec3 punch, float duration, int vibrato = 10,
                 float elasticity = 1);

// Queries and bulk operations by target (a game object for transform tweens, or the target
// given to `to`).

/// Kills every tween of `target`; with `complete` each jumps to its end and runs its callback.
/// Returns how many were killed.
int killAll(const Tracked& target, bool complete = false);
/// killAll(target, true).
int completeAll(const Tracked& target);
/// True while `target` has a tween that is active (waiting for its delay included).
bool isTweening(const Tracked& target);

}  // namespace engine::tween
