#pragma once

#include "engine/core/math.h"
#include "engine/core/prefab.h"

namespace engine {
class GameObject;
}

namespace Brindle::Utils {

/// Random numbers, visual bounds and template copies shared by several parts of the game.
class Help {
  public:
    /// Uniform in [from, to], both ends included, from the engine's random source.
    static float rand(float from, float to);
    /// A whole number from 1 to 100 is drawn; true when it is at most `truePrecent`.
    static bool rand(float truePrecent);
    /// World bounds of what the object draws; see the rules in the .cpp.
    static engine::Bounds getBounds(engine::GameObject& object, bool recursive = true);
    /// Builds `prefab` under `parent`, keeping its world placement (keepPos) or its local one.
    static engine::GameObject& instantiate(const engine::Prefab& prefab, engine::GameObject& parent,
                                           bool activate = true, bool keepPos = true);
    /// Copies a scene object under `parent` in the same way.
    static engine::GameObject& instantiate(engine::GameObject& templateObject,
                                           engine::GameObject& parent, bool activate = true,
                                           bool keepPos = true);
};

/// Sets one coordinate of an object's world position, keeping the other two.
struct TransformExtensions {
    static void setX(engine::GameObject& o, float x);
    static void setY(engine::GameObject& o, float y);
    static void setZ(engine::GameObject& o, float z);
};

}  // namespace Brindle::Utils
