#pragma once

#include <string>

#include "engine/core/tracked.h"
#include "engine/render/sprite.h"

namespace Brindle::Virtuals {

class ResolveContext;

/// A catalogue item (ball, challenge, mission...): data made by designers, read-only for the
/// program, shared by everyone for the whole run.
class Virtual : public engine::Tracked {
  public:
    Virtual() = default;
    ~Virtual() override = default;

    const std::string& id() const { return _id; }
    const std::string& display() const { return _display; }
    const std::string& description() const { return _description; }
    const engine::SpritePtr& icon() const { return _icon; }
    int Order() const { return _order; }

    /// After every item is loaded: turn ids named by this item into references (errors name the
    /// field through the context).
    virtual void resolve(const ResolveContext&) {}

    // Filled by the catalogue loader.
    std::string sourceFile;
    std::string _id = "Unique-ID";
    std::string _display = "Name";
    std::string _description = "Description";
    engine::SpritePtr _icon;
    int _order = 0;
};

}  // namespace Brindle::Virtuals
