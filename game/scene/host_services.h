#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/world.h"

namespace Hoopy {

/// Owns the outside-service implementations of one run (desktop ones or test fakes). As a world
/// system it is destroyed after the world's objects, so no behaviour outlives the service it uses.
class HostServices : public engine::System {
public:
    explicit HostServices(engine::World&) {}
    ~HostServices() override;

    template <class T>
    T& adopt(std::unique_ptr<T> service) {
        T& ref = *service;
        _owned.push_back(std::shared_ptr<void>(std::move(service)));
        return ref;
    }

private:
    // Released in reverse order of adoption.
    std::vector<std::shared_ptr<void>> _owned;
};

}  // namespace Hoopy
