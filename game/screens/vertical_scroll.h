#pragma once

#include "engine/core/tracked.h"
#include "engine/ui/pointer.h"

namespace engine::ui {
class RectTransform;
}

namespace Hoopy {

/// A vertical drag-scroll of a content rectangle inside this viewport. The toolkit draws no
/// clipping masks, so children of the content that leave the viewport are hidden instead.
class VerticalScroll : public engine::Cloneable<VerticalScroll, engine::ui::PointerHandler> {
  public:
    engine::Weak<engine::ui::RectTransform> _content;
    /// The content's full height (its children may not say it).
    float contentHeight = 0;

    uint32_t pointerCaps() const override { return engine::ui::PointerDrag; }
    void drag(const engine::ui::PointerEventData& e) override;
    void lateUpdate() override;
    /// Scrolls to `offset` units down from the top, clamped.
    void scrollTo(float offset);
    float offset() const { return _offset; }
    float maxOffset() const;

  private:
    float _offset = 0;
};

}  // namespace Hoopy
