#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/prefab.h"
#include "framework/utils/format.h"

namespace Brindle::Core {

class App;

template <class T = void>
class Object;

/// Base of every behaviour of the game. It maps the engine's lifecycle onto the framework's hooks:
/// the creation step runs `preInitialize`; the first start step runs `initialize` and `onActive`
/// once (then `Enter`); later enables and disables run `onActive` / `onDeactive`.
template <>
class Object<void> : public engine::Component {
  public:
    /// The application root registered by its creation step (no tree walk).
    App* app() const;
    /// The first ancestor (from the parent up) that carries an App.
    App* getApp() const;
    bool isInitialized() const { return _initialized; }
    /// True in development builds and inside the editor-like test harness; computed once.
    static bool isDebug();
    /// Lets tests and tools set the debug switch before it is first read (or again).
    static void setDebugOverride(bool isDev);

    void Activate() { gameObject().setActive(true); }
    void Deactivate() { gameObject().setActive(false); }
    void Reactivate() { onReactivate(); }

    /// The first ancestor (from the parent up) carrying a K; never cached.
    template <class K>
    K* getParent() const {
        for (engine::GameObject* o = gameObject().parent(); o; o = o->parent())
            if (K* k = o->getComponent<K>()) return k;
        return nullptr;
    }

    /// A copy of the scene object, under this object, keeping its own local placement, active.
    engine::GameObject& addChild(engine::GameObject& object);
    /// A fresh tree from a template, under this object, active.
    engine::GameObject& addChild(const engine::Prefab& prefab);
    /// A new empty child named after K's short class name at the local origin, carrying a new K.
    template <class K>
    K* addChild() {
        engine::GameObject& o = engine::GameObject::create(world(), shortName<K>(), &gameObject());
        return &o.addComponent<K>();
    }
    /// A fresh tree from a template under this object; its K.
    template <class K>
    K* addChild(const engine::Prefab& prefab) {
        return addChild(prefab).getComponent<K>();
    }
    /// A copy of the scene object that carries `templateComponent`; the copy's K.
    template <class K>
    K* addChild(K& templateComponent) {
        return addChild(templateComponent.gameObject()).template getComponent<K>();
    }
    /// The first K on a direct child, in child order (not this object, not grandchildren).
    template <class K>
    K* getChild() const {
        for (size_t i = 0; i < gameObject().childCount(); ++i)
            if (K* k = gameObject().child(i)->getComponent<K>()) return k;
        return nullptr;
    }
    /// Destroys every direct child, at once or at the end of the frame.
    void clearChilds(bool immediate = false);

    /// Debug-switch log: "<tag>: <message>".
    void log(std::string_view message) const;
    /// Formats only when the debug switch is on.
    template <class... A>
    void log(std::string_view fmt, const A&... args) const {
        if (isDebug()) log(std::string_view(Brindle::formatv(fmt, args...)));
    }
    /// The short class name of the actual class, e.g. "HoopyGame".
    virtual std::string getLogTag() const { return typeName(); }

  protected:
    virtual void preInitialize() {}
    virtual void firstStart() = 0;
    virtual void onReactivate() {}

    void awake() final {
        preInitialize();
        _initialized = true;
    }
    void begin() final { firstStart(); }

    template <class K>
    static std::string shortName();

    bool _initialized = false;
};

/// An Object that works for an ancestor of kind T, found by a cached parent lookup.
template <class T>
class Object : public Object<void> {
  public:
    /// The ancestor of kind T; cached after the first hit unless hasDynamicParent().
    T* getParent() const {
        if (!hasDynamicParent())
            if (T* cached = _lastParent.get()) return cached;
        for (engine::GameObject* o = gameObject().parent(); o; o = o->parent()) {
            if (T* t = o->getComponent<T>()) {
                _lastParent.reset(t);
                return t;
            }
        }
        return nullptr;
    }
    using Object<void>::getParent;

    virtual bool hasDynamicParent() const { return false; }

  protected:
    virtual void initialize() {}
    virtual void onActive() {}
    virtual void onDeactive() {}
    virtual void Enter() {}

    void firstStart() override {
        if (!_postInitialized) {
            initialize();
            onActive();
            _postInitialized = true;
        }
        Enter();
    }
    void onEnable() final {
        if (_postInitialized) onActive();
    }
    void onDisable() final {
        if (_postInitialized) onDeactive();
    }

    bool _postInitialized = false;

  private:
    mutable engine::Weak<T> _lastParent;
};

std::string shortClassName(const std::type_info& t);

template <class K>
std::string Object<void>::shortName() {
    return shortClassName(typeid(K));
}

/// Behaviours of the user interface that work for the application root.
class AppObject : public Object<App> {};

}  // namespace Brindle::Core
