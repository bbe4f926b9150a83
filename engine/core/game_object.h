#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/tracked.h"
#include "engine/core/transform.h"

namespace engine {

class Component;
class Scene;
class World;
class CloneMap;

/// A node of the scene graph: name, tag, layer, active state, ordered children, a transform and
/// owned components. Parents own their children. Destroying is deferred to the end of the frame
/// unless immediate; weak handles to a destroyed object read null at once.
class GameObject : public Tracked {
  public:
    /// A new active object under `parent`, or a root of the world's active scene when null.
    static GameObject& create(World& world, std::string name, GameObject* parent = nullptr);
    /// A new root object of `scene`.
    static GameObject& createIn(Scene& scene, std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return _name; }
    void setName(std::string n) { _name = std::move(n); }
    const std::string& tag() const { return _tag; }
    void setTag(std::string t) { _tag = std::move(t); }
    bool compareTag(std::string_view t) const { return _tag == t; }
    /// Physics and drawing layer, 0..15.
    int layer() const { return _layer; }
    void setLayer(int layer);

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void setActive(bool active);

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }
    World& world() const { return *_world; }
    Scene* scene() const { return _scene; }

    // Hierarchy.
    GameObject* parent() const { return _parent; }
    size_t childCount() const { return _children.size(); }
    GameObject* child(size_t i) const {
        return i < _children.size() ? _children[i].get() : nullptr;
    }
    /// The first direct child with this name, or a path "a/b/c" of names.
    GameObject* find(std::string_view path) const;
    /// Moves under `parent` (null: to the root of the current scene), at the end of its children.
    /// With `worldPositionStays` the world placement is kept, otherwise the local one.
    void setParent(GameObject* parent, bool worldPositionStays = true);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling() { setSiblingIndex(1 << 30); }
    void setAsFirstSibling() { setSiblingIndex(0); }
    /// The topmost ancestor (this object when it is a root).
    GameObject& root();
    bool isChildOf(const GameObject& ancestor) const;

    // Components.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    /// The first component that is a T (or derives from it), or null.
    template <class T>
    T* getComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) return t;
        return nullptr;
    }
    template <class T>
    void getComponents(std::vector<T*>& out) const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
    }
    /// Depth-first, this object first.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : _children)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return;
        getComponents<T>(out);
        for (auto& ch : _children) ch->getComponentsInChildren<T>(out, includeInactive);
    }
    /// This object or the nearest ancestor carrying a T.
    template <class T>
    T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->_parent)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    size_t componentCount() const { return _components.size(); }
    Component* componentAt(size_t i) const {
        return i < _components.size() ? _components[i].get() : nullptr;
    }
    /// Removes and destroys one component at once.
    void destroyComponent(Component& c);

    /// Copies this object and its whole tree (components included) under `parent`.
    /// The copy's root is left inactive when `activate` is false.
    GameObject& clone(GameObject* parent, bool worldPositionStays = false, bool activate = true);

    /// Destroys at the end of the frame.
    void destroy();
    /// Destroys at once: the lifecycle ends now and handles read null; memory is released later.
    void destroyImmediate();
    bool destroyPending() const { return _destroyPending; }

  private:
    friend class Scene;
    friend class World;
    friend class Component;
    friend class Transform;

    GameObject(World& world, std::string name);
    void attach(std::unique_ptr<Component> c);
    void activateTree();
    void deactivateTree();
    void runDestroy();
    void setSceneRecursive(Scene* s);
    std::unique_ptr<GameObject> detach();
    void adopt(std::unique_ptr<GameObject> child, int index);
    GameObject& cloneInto(GameObject* parent, CloneMap& map) const;
    bool parentChainActive() const;
    static void enableComponent(Component& c);
    static void disableComponent(Component& c);

    World* _world;
    Scene* _scene = nullptr;
    GameObject* _parent = nullptr;
    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _destroyPending = false;
    bool _destroyed = false;
    Transform _transform;
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
};

template <class T>
T* Component::getComponent() const {
    return _gameObject->getComponent<T>();
}

/// Destroys `o` at the end of the frame; null is ignored.
inline void destroy(GameObject* o) {
    if (o) o->destroy();
}

}  // namespace engine
