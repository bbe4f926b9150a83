#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/world.h"
#include "engine/tween/tween.h"

namespace engine::tween {

namespace detail {
struct Pool;
}

/// Runs the tweens of one world at Stage::Tweens (after updates and routines), on the frame's
/// scaled time (or real time for unscaled tweens). Tween records are pooled: steady-state frames
/// allocate nothing. Created on first use through world.system<TweenSystem>(); the free
/// functions of tween.h find it through their target's world.
///
/// Within a frame, tweens run in creation order. A tween created while the tweens update (from a
/// completion callback) begins on the next frame. Callbacks may kill any tween, destroy targets
/// or create tweens: removal is deferred until the update is done.
class TweenSystem : public System {
  public:
    explicit TweenSystem(World& world);
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    /// The system of `world`, created on first use.
    static TweenSystem& of(World& world);

    void stage(Stage stage) override;

    World& world() const { return _world; }

    /// Kills every tween of `target` (see tween::killAll).
    int killAll(const Tracked& target, bool complete = false);
    /// Kills every tween of this world.
    int killAll(bool complete = false);
    bool isTweening(const Tracked& target) const;
    /// Tweens that are active (delayed ones included).
    size_t activeCount() const;
    /// Grows the pool so that `records` tweens can exist without allocating.
    void reserve(size_t records);

    detail::Pool& pool() { return *_pool; }

  private:
    friend class Tween;
    /// The system with this address and serial if it still exists.
    static TweenSystem* find(const TweenSystem* system, uint32_t serial);

    World& _world;
    uint32_t _serial;
    std::unique_ptr<detail::Pool> _pool;
};

}  // namespace engine::tween
