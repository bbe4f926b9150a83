/*
 * Keeps the tree of game objects and turns changes to it into lifecycle calls on their components.
 * Creating, reparenting, cloning and setActive all meet in activateTree and deactivateTree, which
 * compare an object's own flag with its parent chain and walk downwards. Ownership moves through
 * detach and adopt, or through a scene's root list. Destruction disables the tree first, then runs
 * destroy hooks, ends the handles and hands the memory to the world. Hooks may change the tree
 * while it is walked, so state flags are set before each hook and checked again after it.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

GameObject::GameObject(World& world, std::string name)
    : _world(&world), _name(std::move(name)), _transform(*this) {
    ++_world->_objectCount;
}

GameObject::~GameObject() {
    // Children go first so that nothing below outlives its parent's memory.
    _children.clear();
    // Left to the language, members are destroyed in reverse order of declaration, which would
    // free the components before the children.
    _components.clear();
    --_world->_objectCount;
}

GameObject& GameObject::create(World& world, std::string name, GameObject* parent) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<GameObject> o(new GameObject(world, std::move(name)));
    GameObject& ref = *o;
    if (parent) {
        parent->adopt(std::move(o), static_cast<int>(parent->_children.size()));
    } else {
        Scene& s = world.activeScene();
        ref._scene = &s;
        s._roots.push_back(std::move(o));
    }
    ref._transform.markDirty();
    // A new object's own flag is true, so the parent chain alone decides. It has no components
    // yet; those added later are woken by attach.
    if (ref.parentChainActive()) ref.activateTree();
    return ref;
}

GameObject& GameObject::createIn(Scene& scene, std::string name) {
    std::unique_ptr<GameObject> o(new GameObject(scene.world(), std::move(name)));
    GameObject& ref = *o;
    ref._scene = &scene;
    scene._roots.push_back(std::move(o));
    if (ref.parentChainActive()) ref.activateTree();
    return ref;
}

void GameObject::setLayer(int layer) {
    if (layer < 0 || layer > 15) {
        log::error("GameObject '" + _name + "': layer " + std::to_string(layer) +
                   " is outside 0..15");
        return;
    }
    _layer = layer;
}

// The parent's cached state already includes all its ancestors, so one step up is enough. A root
// depends on its scene having been activated.
bool GameObject::parentChainActive() const {
    if (_parent) return _parent->_activeInHierarchy;
    return _scene && _scene->_activated;
}

void GameObject::setActive(bool active) {
    if (_destroyed || _activeSelf == active) return;
    _activeSelf = active;
    // Under an inactive parent only the flag is stored; activateTree reads it when the parent
    // wakes.
    if (!parentChainActive()) return;
    if (active)
        activateTree();
    else
        deactivateTree();
}

// The flag is set before any hook runs, so a component added from awake is woken at once by
// attach; the loop then reaches it and finds nothing left to do. Loops go by index because such
// additions may reallocate the vectors. Disabled components are awoken too, only their onEnable
// waits.
void GameObject::activateTree() {
    if (_activeInHierarchy || _destroyed) return;
    _activeInHierarchy = true;
    for (size_t i = 0; i < _components.size(); ++i) {
        // A hook may have deactivated this object again; the rest of the walk is then dropped.
        if (!_activeInHierarchy) return;
        Component* c = _components[i].get();
        if (!c->alive()) continue;
        if (!c->_awoken) {
            c->_awoken = true;
            c->awake();
        }
        if (_activeInHierarchy && c->alive() && c->_enabled && !c->_enabledState)
            enableComponent(*c);
    }
    for (size_t i = 0; i < _children.size(); ++i) {
        if (!_activeInHierarchy) return;
        GameObject* ch = _children[i].get();
        if (ch->_activeSelf && !ch->_destroyed) ch->activateTree();
    }
}

// Routines stop before the onDisable hooks run. If a hook reactivates the object, the flag turns
// true again and the remaining components and children are left as they are.
void GameObject::deactivateTree() {
    if (!_activeInHierarchy) return;
    _activeInHierarchy = false;
    _world->stopRoutinesOfObject(*this);
    for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        if (c->alive() && c->_enabledState && !_activeInHierarchy) disableComponent(*c);
    }
    for (size_t i = 0; i < _children.size(); ++i) {
        GameObject* ch = _children[i].get();
        if (ch->_activeInHierarchy && !_activeInHierarchy) ch->deactivateTree();
    }
}

// The state is marked before onEnable so that a component disabling itself inside the hook gets
// its onDisable. The check afterwards then keeps it out of the update list.
void GameObject::enableComponent(Component& c) {
    World& w = c.world();
    c._enabledState = true;
    c.onEnable();
    if (!c.alive() || !c._enabledState) return;
    // The first enabling goes through the pending starts, so that begin comes before the first
    // update; later ones register for updates directly.
    if (!c._started)
        w.schedulePendingStart(c);
    else
        w.registerUpdater(c);
}

void GameObject::disableComponent(Component& c) {
    World& w = c.world();
    // Cleared before the hook, so a nested disable finds nothing to do and onDisable runs once.
    c._enabledState = false;
    w.unregisterUpdater(c);
    c.onDisable();
}

void Component::setEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    if (!_gameObject || !_gameObject->_activeInHierarchy || !alive()) return;
    if (enabled) {
        // Reached when an earlier component's awake enables this one before activateTree gets to
        // it. Waking it here keeps awake ahead of onEnable.
        if (!_awoken) {
            _awoken = true;
            awake();
        }
        if (_enabled && !_enabledState && alive()) GameObject::enableComponent(*this);
    } else if (_enabledState) {
        GameObject::disableComponent(*this);
    }
}

// On an active object awake and onEnable run in here, before addComponent returns its reference.
// On an inactive one nothing runs until activateTree.
void GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->_gameObject = this;
    _components.push_back(std::move(c));
    if (_activeInHierarchy) {
        raw->_awoken = true;
        raw->awake();
        // Tested again because awake may have deactivated the object, or disabled, enabled or
        // destroyed the component.
        if (_activeInHierarchy && raw->alive() && raw->_enabled && !raw->_enabledState)
            enableComponent(*raw);
    }
}

void GameObject::destroyComponent(Component& c) {
    auto it = std::find_if(_components.begin(), _components.end(),
                           [&](auto& p) { return p.get() == &c; });
    // A component of another object is ignored, as is a nested call from the component's own
    // onDisable or onDestroy.
    if (it == _components.end() || c._destroyed) return;
    c._destroyed = true;
    if (c._enabledState) disableComponent(c);
    if (c._awoken) c.onDestroy();
    // Done after onDestroy, so routines and delayed calls started by that hook are dropped too.
    _world->stopRoutinesOf(c);
    _world->cancelInvokesOf(c);
    c.endLife();
    // Find again: onDestroy may have added components.
    it = std::find_if(_components.begin(), _components.end(),
                      [&](auto& p) { return p.get() == &c; });
    std::unique_ptr<Component> owned = std::move(*it);
    _components.erase(it);
    // Ownership goes to the world rather than ending here: the component may be inside one of its
    // own hooks, and callers such as enableComponent still read it afterwards.
    _world->buryComponent(std::move(owned));
}

// Takes one name per round: "a/b" looks for "a" with "b" left over, then for "b" below it. The
// first living child of a name wins without backtracking, so if two children are called "a" and
// only the second holds "b", the result is null. An empty path gives null as well.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& ch : cur->_children)
            if (!ch->_destroyed && ch->_name == part) {
                next = ch.get();
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

// Requires the object to be in its parent's list or its scene's roots. The scene pointer is left
// unchanged, so the caller must place the object again or bury it.
std::unique_ptr<GameObject> GameObject::detach() {
    auto& list = _parent ? _parent->_children : _scene->_roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    std::unique_ptr<GameObject> self = std::move(*it);
    list.erase(it);
    _parent = nullptr;
    return self;
}

// Sets links and scene only; activation and the transform are left to the caller.
void GameObject::adopt(std::unique_ptr<GameObject> child, int index) {
    GameObject* c = child.get();
    c->_parent = this;
    index = std::clamp(index, 0, static_cast<int>(_children.size()));
    _children.insert(_children.begin() + index, std::move(child));
    c->setSceneRecursive(_scene);
}

void GameObject::setSceneRecursive(Scene* s) {
    _scene = s;
    for (auto& ch : _children) ch->setSceneRecursive(s);
}

bool GameObject::isChildOf(const GameObject& ancestor) const {
    for (GameObject* p = _parent; p; p = p->_parent)
        if (p == &ancestor) return true;
    return false;
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->_parent) o = o->_parent;
    return *o;
}

void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
    if (_destroyed) return;
    if (newParent == this || (newParent && newParent->isChildOf(*this))) {
        log::error("GameObject '" + _name +
                   "': cannot become a child of itself or of its own descendant");
        return;
    }
    // Only a non-null parent returns early. A root given null again goes on and ends up last among
    // the roots.
    if (newParent == _parent && newParent) return;
    // Must be read before detach clears the parent, which the world placement depends on.
    const Mat4 world = _transform.localToWorld();
    Scene* targetScene = newParent ? newParent->_scene : (_scene ? _scene : &_world->activeScene());
    std::unique_ptr<GameObject> self = detach();
    if (newParent) {
        newParent->adopt(std::move(self), static_cast<int>(newParent->_children.size()));
    } else {
        setSceneRecursive(targetScene);
        targetScene->_roots.push_back(std::move(self));
    }
    if (worldPositionStays)
        _transform.keepWorld(world);
    else
        _transform.markDirty();

    // Hooks run only if the effective state changes; a move between two active parents triggers
    // none.
    const bool shouldBeActive = _activeSelf && parentChainActive();
    if (_activeInHierarchy && !shouldBeActive)
        deactivateTree();
    else if (!_activeInHierarchy && shouldBeActive)
        activateTree();
}

int GameObject::siblingIndex() const {
    const auto& list = _parent ? _parent->_children : _scene->_roots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::setSiblingIndex(int index) {
    auto& list = _parent ? _parent->_children : _scene->_roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    std::unique_ptr<GameObject> self = std::move(*it);
    list.erase(it);
    // Clamped after removal: with four siblings the list now holds three, so any index above 3
    // becomes 3 and appends.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, std::move(self));
}

// Copies without running any lifecycle hook, recording each object and component in the map for
// the later remap.
GameObject& GameObject::cloneInto(GameObject* parent, CloneMap& map) const {
    std::unique_ptr<GameObject> o(new GameObject(*_world, _name));
    GameObject& copy = *o;
    copy._tag = _tag;
    copy._layer = _layer;
    copy._activeSelf = _activeSelf;
    copy._transform.setLocalPosition(_transform.localPosition());
    copy._transform.setLocalEulerAngles(_transform.localEulerAngles());
    copy._transform.setLocalScale(_transform.localScale());
    map.add(this, &copy);
    if (parent) {
        copy._activeSelf = _activeSelf;
        parent->adopt(std::move(o), static_cast<int>(parent->_children.size()));
    } else {
        Scene& s = _world->activeScene();
        copy._scene = &s;
        s._roots.push_back(std::move(o));
    }
    for (auto& c : _components) {
        if (!c->alive()) continue;
        std::unique_ptr<Component> cc = c->clone();
        if (!cc) {
            log::error("GameObject '" + _name + "': component " + c->typeName() +
                       " cannot be copied; left out");
            continue;
        }
        map.add(c.get(), cc.get());
        // Set directly instead of through attach, which could call awake on a half-built tree.
        cc->_gameObject = &copy;
        copy._components.push_back(std::move(cc));
    }
    for (auto& ch : _children)
        if (!ch->_destroyed) ch->cloneInto(&copy, map);
    return copy;
}

// A separate pass after copying, because a reference may point to an object copied later than its
// holder.
static void remapTree(GameObject& o, const CloneMap& map) {
    for (size_t i = 0; i < o.componentCount(); ++i) o.componentAt(i)->remapReferences(map);
    for (size_t i = 0; i < o.childCount(); ++i) remapTree(*o.child(i), map);
}

GameObject& GameObject::clone(GameObject* parent, bool worldPositionStays, bool activate) {
    CloneMap map;
    // The copy is built inactive so that its components wake together once it is complete.
    const bool wasActive = _activeSelf;
    _activeSelf = false;
    GameObject& copy = cloneInto(parent, map);
    _activeSelf = wasActive;
    copy._activeSelf = false;
    remapTree(copy, map);
    if (worldPositionStays) copy._transform.keepWorld(_transform.localToWorld());
    // Waking comes last, so awake sees remapped references and the final placement. The original's
    // own active flag is not carried over: an inactive original yields an active copy when
    // `activate` is true.
    copy.setActive(activate);
    return copy;
}

void GameObject::destroy() {
    // The pending flag puts the object in the world's queue only once.
    if (_destroyed || _destroyPending) return;
    _destroyPending = true;
    _world->_deferredDestroys.emplace_back(this);
}

// Calls onDestroy on parents before children, but ends lives from the bottom up: during a child's
// hook its ancestors' handles still work. Components that were never awoken get no onDestroy.
void GameObject::runDestroy() {
    _destroyed = true;
    for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        if (!c->alive()) continue;
        c->_destroyed = true;
        if (c->_awoken) c->onDestroy();
    }
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->runDestroy();
    for (auto& c : _components) {
        _world->stopRoutinesOf(*c);
        _world->cancelInvokesOf(*c);
        c->endLife();
    }
    _world->notifyDestroyed(*this);
    endLife();
}

// The pending flag makes a destroy() call from one of the hooks return without queueing the
// object.
void GameObject::destroyImmediate() {
    if (_destroyed) return;
    // Disable callbacks first (while the tree is intact), then destroy callbacks.
    _destroyPending = true;
    if (_activeInHierarchy) {
        _activeSelf = false;
        deactivateTree();
    }
    runDestroy();
    std::unique_ptr<GameObject> self = detach();
    _world->bury(std::move(self));
}

}  // namespace engine
