#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class World;

/// A set of root objects loaded together. Objects of a scene whose loading is still held back
/// are not active in the hierarchy: nothing of them runs until the scene is activated.
class Scene {
  public:
    Scene(World& world, std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return _name; }
    int buildIndex() const { return _buildIndex; }
    World& world() const { return *_world; }
    bool activated() const { return _activated; }

    size_t rootCount() const { return _roots.size(); }
    GameObject* root(size_t i) const { return i < _roots.size() ? _roots[i].get() : nullptr; }
    /// Snapshot of the root objects, in order.
    std::vector<GameObject*> rootObjects() const;
    /// The first root object with this name.
    GameObject* findRoot(const std::string& name) const;

    /// Makes the scene's objects live: every active root runs its lifecycle.
    void activate();

  private:
    friend class GameObject;
    friend class World;
    World* _world;
    std::string _name;
    int _buildIndex;
    bool _activated = false;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

/// Builds a scene in steps; the loader runs one step per frame and reports progress.
struct SceneRecipe {
    std::string name;
    /// Each step adds to the scene; the list is built fresh per load.
    std::function<std::vector<std::function<void(Scene&)>>()> steps;
};

/// A scene load in progress: progress goes to 0.9 while building and stays there until
/// activation is allowed; then the scene activates and the operation is done.
class AsyncOperation {
  public:
    float progress() const { return _progress; }
    bool isDone() const { return _done; }
    bool allowSceneActivation = true;
    Scene* scene() const { return _scene; }

  private:
    friend class World;
    float _progress = 0;
    bool _done = false;
    Scene* _scene = nullptr;
    std::vector<std::function<void(Scene&)>> _steps;
    size_t _next = 0;
    bool _unload = false;
};

}  // namespace engine
