/*
 * Forwards a component's requests to its game object and, through that, to the world, which is
 * told which component each routine or delayed call belongs to. world() and transform()
 * dereference the owner, so none of the forwarding calls works before attachment, in a constructor
 * for instance.
 */
#include "engine/core/component.h"

#include "engine/core/type_name.h"
#include "engine/core/world.h"

namespace engine {

// Only the enabled flag is carried over; owner and lifecycle flags start fresh, so a copy gets its
// own awake.
Component::Component(const Component& o) : Tracked(o), _enabled(o._enabled) {}

Component::~Component() = default;

Transform& Component::transform() const {
    return _gameObject->transform();
}
World& Component::world() const {
    return _gameObject->world();
}

bool Component::isActiveAndEnabled() const {
    return _gameObject && _gameObject->activeInHierarchy() && _enabled && alive();
}

std::string Component::typeName() const {
    return shortTypeName(typeid(*this));
}

RoutineId Component::startRoutine(Routine routine) {
    return world().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) {
    world().stopRoutine(id);
}
void Component::stopAllRoutines() {
    world().stopRoutinesOf(*this);
}

void Component::invoke(std::string name, double delay, std::function<void()> fn) {
    world().invoke(*this, std::move(name), delay, std::move(fn));
}
void Component::cancelInvoke(std::string_view name) {
    world().cancelInvoke(*this, name);
}
void Component::cancelAllInvokes() {
    world().cancelInvokesOf(*this);
}
bool Component::isInvoking(std::string_view name) const {
    return world().isInvoking(*this, name);
}

}  // namespace engine
