#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/routine.h"
#include "engine/core/tracked.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider2D;
struct Collision2D;

/// Maps originals to their copies while a tree is copied, so that components can point their
/// references at the copied objects instead of the originals.
class CloneMap {
  public:
    void add(const Tracked* original, Tracked* copy) { _map[original] = copy; }
    Tracked* find(const Tracked* original) const {
        auto it = _map.find(original);
        return it == _map.end() ? nullptr : it->second;
    }
    /// The copy of `original` when it was part of the copied tree, else `original` itself.
    template <class T>
    T* remap(T* original) const {
        if (!original) return nullptr;
        Tracked* c = find(original);
        return c ? dynamic_cast<T*>(c) : original;
    }
    template <class T>
    Weak<T> remap(const Weak<T>& original) const {
        return Weak<T>(remap(original.get()));
    }

  private:
    std::unordered_map<const Tracked*, Tracked*> _map;
};

/// A behaviour attached to one game object. The engine drives its lifecycle:
/// awake once when the object first becomes active in the hierarchy, onEnable right after and at
/// every re-enable, begin once before the first update (after the awakes of everything activated
/// together), update / lateUpdate / fixedUpdate while enabled, onDisable, onDestroy.
/// (`begin` is the first-start step; the name `start` is left to game code, whose sessions and
/// application root have start operations of their own.)
class Component : public Tracked {
  public:
    Component() = default;
    Component(const Component& o);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;
    World& world() const;

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool started() const { return _started; }

    template <class T>
    T* getComponent() const;

    // Lifecycle hooks.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void begin() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void fixedUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Physics callbacks, delivered after the physics step.
    virtual void onCollisionEnter2D(const Collision2D&) {}
    virtual void onCollisionExit2D(const Collision2D&) {}
    virtual void onTriggerEnter2D(Collider2D&) {}
    virtual void onTriggerStay2D(Collider2D&) {}
    virtual void onTriggerExit2D(Collider2D&) {}

    /// The application went to the background (true) or came back (false); every awake
    /// component of an active object hears it.
    virtual void onApplicationPause(bool) {}
    /// The application is quitting (before the world is torn down).
    virtual void onApplicationQuit() {}

    /// A copy of this component for a copied object tree; null when it cannot be copied.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }
    /// After a tree copy: point references into the copied tree (see CloneMap).
    virtual void remapReferences(const CloneMap&) {}

    /// Short class name, without namespaces (for logs and error messages).
    std::string typeName() const;

    // Routines: owned by this component, stopped when its object is deactivated or destroyed.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    // Delayed calls by name, on scaled time; cancelled when this component is destroyed.
    void invoke(std::string name, double delaySeconds, std::function<void()> fn);
    void cancelInvoke(std::string_view name);
    void cancelAllInvokes();
    bool isInvoking(std::string_view name) const;

  private:
    friend class GameObject;
    friend class World;

    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _enabledState = false;  // onEnable has run without a matching onDisable
    bool _started = false;
    bool _startPending = false;
    bool _destroyed = false;
    int32_t _updateSlot = -1;  // index in the world's update list while registered
};

/// Helper for components that copy by value: `class Foo : public Cloneable<Foo, Component>`.
template <class Derived, class Base = Component>
class Cloneable : public Base {
  public:
    using Base::Base;
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace engine
