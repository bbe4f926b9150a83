/*
 * Builds the service registry from the object's direct children during the creation step. Names
 * are settled by child order: the first child to claim a name keeps it, and a later claimant is
 * switched off.
 */
#include "framework/core/services.h"

namespace Brindle::Core {

bool Services::add(Service* service) {
    if (!service) return false;
    const std::string name = service->getServiceName();
    for (auto& [n, s] : _services)
        if (n == name) return false;
    // The name is stored as read now, so get(name) compares with this copy even if
    // getServiceName() later answers differently.
    _services.emplace_back(name, service);
    return true;
}

void Services::preInitialize() {
    engine::GameObject& self = gameObject();
    for (size_t i = 0; i < self.childCount(); ++i) {
        engine::GameObject* child = self.child(i);
        Service* service = child->getComponent<Service>();
        if (!service) {
            log("Invalid service: {0} is no service", child->name());
            child->setActive(false);
        } else if (add(service)) {
            child->setActive(true);
            log("Added: {0}", service->getServiceName());
        } else {
            log("Invalid service: {0}, its name is already taken", child->name());
            child->setActive(false);
        }
    }
}

}  // namespace Brindle::Core
