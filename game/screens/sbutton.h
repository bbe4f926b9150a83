#pragma once

#include <memory>

#include "engine/ui/button.h"
#include "framework/core/act.h"

namespace Hoopy {

/// The press-down button of the navigation: `onDown` is raised each time a pointer goes down on
/// it (while it is interactable), before it is released. Menus feel instant this way.
class SButton : public engine::ui::Button {
  public:
    SButton() = default;
    // Copies start without listeners, like the toolkit's own events.
    SButton(const SButton& o) : engine::ui::Button(o) {}

    Brindle::Core::Act<> onDown;

    void awake() override;
    std::unique_ptr<engine::Component> clone() const override {
        return std::make_unique<SButton>(*this);
    }
};

}  // namespace Hoopy
