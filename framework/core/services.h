#pragma once

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/core/object.h"

namespace Brindle::Core {

/// Base of the app-wide services (ads, analytics, sound...). Each sits on a direct child of the
/// registry's object.
class Service : public Object<App> {
  public:
    /// The short class name of the actual class by default (e.g. "Analytics").
    virtual std::string getServiceName() const { return typeName(); }
};

/// The registry of app-wide services by name. Its creation step registers and activates every
/// direct child that carries a service (in child order); others are deactivated and logged.
class Services : public Object<App> {
  public:
    /// Registers under getServiceName(); false (and nothing changed) when the name is taken.
    bool add(Service* service);
    /// The first registered service whose actual class is exactly T (a derived class does not
    /// match).
    template <class T>
    T* get() const {
        for (auto& [name, s] : _services)
            if (s && typeid(*s) == typeid(T)) return static_cast<T*>(s);
        return nullptr;
    }
    /// The service registered under `serviceName` when it is a T.
    template <class T>
    T* get(const std::string& serviceName) const {
        for (auto& [name, s] : _services)
            if (name == serviceName) return dynamic_cast<T*>(s);
        return nullptr;
    }
    size_t count() const { return _services.size(); }

  protected:
    void preInitialize() override;

  private:
    // In registration order, so that get<T>() walks services in the order they were added.
    std::vector<std::pair<std::string, Service*>> _services;
};

/// Marks the loading screen's object; adds nothing.
class Loading : public Object<App> {};

}  // namespace Brindle::Core
