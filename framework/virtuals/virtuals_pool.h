#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/type_name.h"
#include "framework/virtuals/virtual.h"

namespace Brindle::Virtuals {

/// A lookup by id found an item of another type than asked for.
class InvalidVirtualTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Every catalogue item loaded at start-up, in load order (folders in settings order, files in
/// name order), with typed lookups.
class VirtualsPool {
  public:
    explicit VirtualsPool(std::vector<std::unique_ptr<Virtual>> virtuals)
        : _virtuals(std::move(virtuals)) {}

    /// Every item that is a T (or derives from it), in pool order; a new list per call.
    template <class T>
    std::vector<T*> get() const {
        std::vector<T*> out;
        for (auto& v : _virtuals)
            if (auto* t = dynamic_cast<T*>(v.get())) out.push_back(t);
        return out;
    }
    /// The first item whose id equals `id` (exact); none when no item has it; an item of another
    /// type than T throws InvalidVirtualTypeError.
    template <class T>
    T* get(const std::string& id) const {
        for (auto& v : _virtuals) {
            if (v->id() != id) continue;
            if (auto* t = dynamic_cast<T*>(v.get())) return t;
            const auto& found = *v;  // typeid of a plain reference: nothing evaluated twice
            throw InvalidVirtualTypeError("virtual '" + id + "' is a " +
                                          engine::shortTypeName(typeid(found)) + ", not a " +
                                          engine::shortTypeName(typeid(T)));
        }
        return nullptr;
    }
    size_t size() const { return _virtuals.size(); }
    Virtual* at(size_t i) const { return i < _virtuals.size() ? _virtuals[i].get() : nullptr; }

  private:
    std::vector<std::unique_ptr<Virtual>> _virtuals;
};

}  // namespace Brindle::Virtuals
