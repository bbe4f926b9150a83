#include "engine/core/prefab.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

GameObject& instantiate(World& world, const Prefab& prefab, GameObject* parent, bool activate,
                        bool keepWorld) {
    // Build under an inactive root so the whole tree wakes together once complete.
    GameObject& root = GameObject::create(world, prefab.name, parent);
    root.setActive(false);
    root.transform().setLocalEulerAngles(prefab.eulerAngles);
    root.transform().setLocalScale(prefab.scale);
    if (keepWorld)
        root.transform().setPosition(prefab.position);
    else
        root.transform().setLocalPosition(prefab.position);
    if (prefab.build) prefab.build(root);
    if (activate) root.setActive(true);
    return root;
}

}  // namespace engine
