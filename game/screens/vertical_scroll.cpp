/*
 * Moves a content rectangle by a clamped offset and hides children that do not fit the viewport.
 * Drags go through scrollTo, which keeps the offset between 0 and maxOffset; lateUpdate then
 * compares each child's canvas box with the view's.
 */
#include "game/screens/vertical_scroll.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace Hoopy {

float VerticalScroll::maxOffset() const {
    auto* view = gameObject().getComponent<engine::ui::RectTransform>();
    if (!view) return 0;
    return std::max(0.0f, contentHeight - view->rect().h);
}

void VerticalScroll::scrollTo(float offset) {
    _offset = std::clamp(offset, 0.0f, maxOffset());
    if (engine::ui::RectTransform* c = _content.get()) {
        engine::Vec2 p = c->anchoredPosition();
        p.y = _offset;
        c->setAnchoredPosition(p);
    }
}

void VerticalScroll::drag(const engine::ui::PointerEventData& e) {
    scrollTo(_offset + e.delta.y);
}

void VerticalScroll::lateUpdate() {
    engine::ui::RectTransform* c = _content.get();
    auto* view = gameObject().getComponent<engine::ui::RectTransform>();
    // Content that fits is left alone, so its children's active state stays with their owner.
    if (!c || !view || maxOffset() <= 0) return;
    const engine::Rect v = view->canvasRect();
    for (size_t i = 0; i < c->gameObject().childCount(); ++i) {
        engine::GameObject* o = c->gameObject().child(i);
        auto* r = o->getComponent<engine::ui::RectTransform>();
        if (!r) continue;
        const engine::Rect box = r->canvasRect();
        // A partly visible child is hidden whole. The half unit of slack keeps edge-aligned
        // children from being lost to rounding.
        const bool inside = box.y >= v.y - 0.5f && box.y + box.h <= v.y + v.h + 0.5f;
        if (o->activeSelf() != inside) o->setActive(inside);
    }
}

}  // namespace Hoopy
