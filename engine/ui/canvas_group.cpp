/*
 * Clamps a group's opacity and walks from a node up through its parents to work out how opaque it
 * is and whether its widgets may react.
 */
#include "engine/ui/canvas_group.h"

#include "engine/ui/rect_transform.h"

namespace engine::ui {

void CanvasGroup::setAlpha(float a) {
    _alpha = clamp01(a);
}

float CanvasGroup::effectiveAlpha() const {
    float a = 1;
    for (const RectTransform* r = rectTransform(); r; r = r->parentRect()) {
        if (const CanvasGroup* g = r->group(); g && g->enabled()) {
            a *= g->alpha();
            if (g->ignoreParentGroups) break;
        }
        // Tested after the group, so one on the canvas root still counts, while groups beyond the
        // canvas do not; drawNode() carries no opacity into nested canvases either.
        if (r->ownCanvas()) break;
    }
    // Without a RectTransform the group still dims by its own opacity.
    return rectTransform() ? a : _alpha;
}

bool groupsAllowInteraction(const RectTransform* rect) {
    for (const RectTransform* r = rect; r; r = r->parentRect()) {
        if (const CanvasGroup* g = r->group(); g && g->enabled()) {
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
        if (r->ownCanvas()) break;
    }
    return true;
}

}  // namespace engine::ui
