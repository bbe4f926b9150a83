/*
 * Builds a scene, looks up its roots and starts them once on activation.
 */
#include "engine/core/scene.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

Scene::Scene(World& world, std::string name, int buildIndex)
    : _world(&world), _name(std::move(name)), _buildIndex(buildIndex) {}

Scene::~Scene() = default;

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    out.reserve(_roots.size());
    for (auto& r : _roots) out.push_back(r.get());
    return out;
}

GameObject* Scene::findRoot(const std::string& name) const {
    for (auto& r : _roots)
        if (r->name() == name) return r.get();
    return nullptr;
}

void Scene::activate() {
    if (_activated) return;
    // Set before the walk, so a nested call returns at once.
    _activated = true;
    // A copied list keeps the loop valid if activation changes _roots.
    for (GameObject* r : rootObjects())
        if (r->activeSelf() && r->alive()) r->activateTree();
}

}  // namespace engine
