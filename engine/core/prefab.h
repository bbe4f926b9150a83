#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"

namespace engine {

class GameObject;
class World;

/// A template: a recipe that builds a fresh, independent object tree each time it is used.
/// The builder fills the given root (components, children, tuned values); the root is inactive
/// while it builds, so every creation step of the new tree runs together once it is activated.
struct Prefab {
    std::string name;
    std::function<void(GameObject& root)> build;
    /// The root's local placement as built (instantiation may keep it or the world one).
    Vec3 position{0, 0, 0};
    Vec3 eulerAngles{0, 0, 0};
    Vec3 scale{1, 1, 1};

    explicit operator bool() const { return static_cast<bool>(build); }
};

/// Builds `prefab` under `parent` (the active scene's root when null) and activates it unless
/// `activate` is false. `keepWorld` places the prefab's position in world space, otherwise
/// relative to the parent.
GameObject& instantiate(World& world, const Prefab& prefab, GameObject* parent,
                        bool activate = true, bool keepWorld = false);

}  // namespace engine
