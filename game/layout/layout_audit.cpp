/*
 * Finds broken spots in the UI by flattening each canvas into one list of boxes in output pixels
 * and then comparing those boxes. audit() sizes and lays out the canvases in drawing order and
 * sends a Walker down each tree; walk() carries opacity and clipping from parent to child, and
 * look() turns a visible graphic into an Item. The list keeps drawing order across canvases, and
 * later steps lean on it to tell what lies over what. Item pairs are then checked against the
 * allowed overlaps, and the focus ring is checked last.
 */
#include "game/layout/layout_audit.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace Hoopy::Layout {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Mat4;
using engine::Rect;
using engine::Vec3;

namespace {

/// Below this opacity a graphic is not seen.
constexpr float kSeen = 0.05f;

// One graphic that can be seen, with its box already reduced to the part that masks leave visible.
struct Item {
    GameObject* object = nullptr;
    Rect box;  // output pixels, origin bottom-left
    bool text = false;
    bool decoration = false;
    // Filled in by Text::drawnRect; stays false for images.
    bool cut = false;
    // Number of full-screen, touch-catching images met so far, this one included. Only items of
    // equal layer are compared with each other.
    int layer = 0;
    size_t order = 0;                   // drawing order
    const GameObject* toast = nullptr;  // the toast it belongs to
    bool opaque = false;                // an image nothing shows through
    std::string path;
};

// All four corners are transformed because a rotated rectangle has no fixed lowest corner. The
// answer is the upright box around them: a 10x10 square turned by 45 degrees gives a box about
// 14.1 wide. `scale` then takes canvas units to pixels.
Rect bounds(const Mat4& m, const Rect& r, float scale) {
    const Vec3 c[4] = {m.transformPoint({r.x, r.y, 0}), m.transformPoint({r.x + r.w, r.y, 0}),
                       m.transformPoint({r.x + r.w, r.y + r.h, 0}),
                       m.transformPoint({r.x, r.y + r.h, 0})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
    }
    return {x0 * scale, y0 * scale, (x1 - x0) * scale, (y1 - y0) * scale};
}

// Boxes that do not meet give a size of zero, never a negative one: spans 0..10 and 20..30 give x
// 20 and width max(0, 10 - 20) = 0.
Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The shared area must exceed `tol` in both directions. With a tolerance of 1.5, two boxes sharing
// a strip 1 wide and 50 high do not overlap.
bool overlaps(const Rect& a, const Rect& b, float tol) {
    const Rect i = intersect(a, b);
    return i.w > tol && i.h > tol;
}

/// `inner` lies inside `outer`, give or take `tol` pixels.
bool inside(const Rect& inner, const Rect& outer, float tol) {
    return inner.x >= outer.x - tol && inner.y >= outer.y - tol &&
           inner.x + inner.w <= outer.x + outer.w + tol &&
           inner.y + inner.h <= outer.y + outer.h + tol;
}

// The object itself counts as well as its ancestors, so tagging a root covers its whole branch.
bool tagged(const GameObject& o, const char* tag) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p->compareTag(tag)) return true;
    return false;
}

// The tag is inherited from ancestors, but the name is tested on the object alone: a child of a
// "Glow" object is not decoration unless its own name or a tag says so.
bool decorative(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p->compareTag(kDecorationTag)) return true;
    const std::string& name = o.name();
    return name.find("Shadow") != std::string::npos || name.find("Glow") != std::string::npos;
}

std::string where(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.w, r.h);
    return buf;
}

// `scale` and `worldToCanvas` belong to one canvas and must be set before each walk(). The lists
// and `layer` carry on from canvas to canvas, so a backdrop on one canvas also covers the canvases
// drawn before it.
struct Walker {
    engine::Vec2 screen;
    float scale = 1;
    const Mat4* worldToCanvas = nullptr;
    std::vector<Item> items;
    std::vector<std::pair<GameObject*, Rect>> panels;  // sliced images, for the texts drawn on them
    // Runs parallel to `panels`: panels[k] describes the same image as items[panelItems[k]], so
    // both must grow together.
    std::vector<size_t> panelItems;                    // their items
    std::vector<std::string> names;
    int layer = 0;
    float tol = 1.5f;

    bool fullScreen(const Rect& r) const {
        return r.x <= tol && r.y <= tol && r.x + r.w >= screen.x - tol &&
               r.y + r.h >= screen.y - tol;
    }

    // Visits a parent before its children, which puts the items in drawing order. `clip` is in
    // output pixels, or null where no mask applies.
    void walk(ui::RectTransform& rt, float alpha, const Rect* clip) {
        GameObject& go = rt.gameObject();
        if (!go.activeInHierarchy()) return;
        // Opacities multiply down the tree: a group at 0.5 inside another at 0.5 gives 0.25, while
        // one that ignores its parents stays at 0.5.
        if (const ui::CanvasGroup* g = rt.group(); g && g->enabled())
            alpha = g->ignoreParentGroups ? g->alpha() : alpha * g->alpha();
        // Leaves before the name is pushed, so each push below still meets its pop.
        if (alpha <= ui::CanvasGroup::kHiddenAlpha) return;
        names.push_back(go.name());
        const Mat4 m = *worldToCanvas * go.transform().localToWorld();
        const Rect& r = rt.layoutRect();
        if (ui::Graphic* g = rt.graphic();
            g && g->isActiveAndEnabled() && g->drawColor(alpha).a > kSeen)
            look(*g, m, r, clip);
        // Lives in this call's frame, so the pointer handed to the children stays valid for the
        // whole recursion. The mask cuts only the children; the object's own graphic was measured
        // above with the parent's clip.
        Rect childClip;
        const Rect* cc = clip;
        if (const ui::RectMask* mask = rt.mask(); mask && mask->isActiveAndEnabled()) {
            childClip = bounds(m, r, scale);
            if (clip) childClip = intersect(childClip, *clip);
            cc = &childClip;
        }
        for (const auto& e : rt.childEntries())
            if (ui::RectTransform* c = e.rect.get(); c && !c->ownCanvas()) walk(*c, alpha, cc);
        names.pop_back();
    }

    // Measures what is really drawn instead of the layout box, and adds nothing when the text is
    // empty or the drawn area has no size.
    void look(ui::Graphic& g, const Mat4& m, const Rect& r, const Rect* clip) {
        Item it;
        it.object = &g.gameObject();
        Rect local = r;
        if (auto* t = dynamic_cast<ui::Text*>(&g)) {
            if (t->text().empty()) return;
            it.text = true;
            local = t->drawnRect(r, &it.cut);
            if (local.w <= 0 || local.h <= 0) return;
        } else if (auto* img = dynamic_cast<ui::Image*>(&g)) {
            // Only the filled part counts. At width 200 and fill 0.25 the box is 50 wide; filled
            // from the right, it moves by 200 - 50 = 150.
            if (img->type == ui::Image::Type::Filled) {
                local.w *= img->fillAmount();
                if (img->fillOrigin == ui::Image::FillOrigin::Right) local.x += r.w - local.w;
            }
            if (local.w <= 0) return;
        }
        it.box = bounds(m, local, scale);
        // A masked item is judged by its visible rest, and a rest no thicker than the tolerance is
        // dropped.
        if (clip) {
            it.box = intersect(it.box, *clip);
            if (it.box.w <= tol || it.box.h <= tol) return;
        }
        for (const std::string& n : names) it.path += it.path.empty() ? n : "/" + n;
        const bool full = fullScreen(it.box);
        it.decoration = full || decorative(*it.object);
        // A dialog's backdrop: what was drawn before it is behind it.
        if (full && g.raycastTarget && !it.text) ++layer;
        // Read after the increment, so a backdrop belongs to the layer it opens.
        it.layer = layer;
        // A toast is a layer of its own.
        for (const GameObject* o = it.object; o && !it.toast; o = o->parent())
            if (o->compareTag(kToastTag)) it.toast = o;
        it.order = items.size();
        // Asked with opacity 1 and not with the one walked down, so a panel in a fading group
        // still counts as opaque.
        it.opaque = !it.text && g.drawColor(1).a >= 0.9f;
        // Must come before the push below: items.size() is then still the index this item will
        // get, and `it` has not been moved from.
        if (auto* img = dynamic_cast<ui::Image*>(&g);
            img && img->type == ui::Image::Type::Sliced && !full)
            panels.emplace_back(it.object, it.box), panelItems.push_back(items.size());
        items.push_back(std::move(it));
    }

    /// The panel a text is drawn on: the nearest sliced image above it (its own object excluded).
    const std::pair<GameObject*, Rect>* panelOf(const Item& t) const {
        const std::pair<GameObject*, Rect>* best = nullptr;
        // Counts the objects between text and panel; a direct parent has depth 0 and wins over a
        // panel further up. The answer points into `panels` and is valid only while nothing is
        // added there.
        int bestDepth = 1 << 30;
        for (const auto& p : panels) {
            if (!t.object->isChildOf(*p.first)) continue;
            int depth = 0;
            for (GameObject* o = t.object->parent(); o && o != p.first; o = o->parent()) ++depth;
            if (depth < bestDepth) bestDepth = depth, best = &p;
        }
        return best;
    }
};

/// `t`, a text, lies on an opaque panel drawn after the plain image `art`: the panel hides the art.
bool coveredArt(const Walker& w, const Item& t, const Item& art) {
    if (!t.text || art.text || art.object->getComponent<ui::Button>()) return false;
    for (size_t k = 0; k < w.panels.size(); ++k) {
        const Item& p = w.items[w.panelItems[k]];
        // The text must lie wholly inside the panel: a part sticking out would still meet the art.
        if (p.opaque && p.order > art.order && t.object->isChildOf(*p.object) &&
            inside(t.box, p.box, w.tol))
            return true;
    }
    return false;
}

/// One of the two (a text or a button) lies wholly on the other, plain art drawn before it: a
/// label or button placed on a card.
bool sitsOn(const Item& a, const Item& b, float tol) {
    // Drawing order picks the roles, so the caller may pass the two in either order.
    const Item& base = a.order < b.order ? a : b;
    const Item& top = a.order < b.order ? b : a;
    if (base.text || base.object->getComponent<ui::Button>()) return false;
    return inside(top.box, base.box, tol);
}

// Siblings are not related, so two labels in one panel are still compared.
bool related(const Item& a, const Item& b) {
    return a.object == b.object || a.object->isChildOf(*b.object) || b.object->isChildOf(*a.object);
}

}  // namespace

std::vector<Finding> audit(engine::World& world, const AuditOptions& options) {
    std::vector<Finding> out;
    Walker w;
    w.tol = options.tolerance;
    w.screen = world.screenSize();
    auto& uiSystem = ui::UiSystem::of(world);
    std::vector<ui::Canvas*> canvases = uiSystem.canvasesTopFirst();
    // `layer` and `order` only make sense if the canvases are walked from the bottom one up.
    std::reverse(canvases.begin(), canvases.end());  // drawing order
    for (ui::Canvas* c : canvases) {
        ui::RectTransform* root = c->rectTransform();
        if (!root) continue;
        // Size and layout come first; the scale, the matrix and the boxes read afterwards then
        // describe the same layout.
        c->resize(w.screen);
        root->layoutActiveTree();
        w.scale = c->scale();
        w.worldToCanvas = &c->worldToCanvas();
        w.walk(*root, 1.0f, nullptr);
    }
    const std::vector<Item>& items = w.items;
    const engine::Rect screen{0, 0, w.screen.x, w.screen.y};
    // The walk is over and the lists no longer change, so references and pointers into them hold
    // from here on.
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& a = items[i];
        if (a.decoration) continue;
        // Cut by the screen's edge (wholly outside is not seen at all).
        if (overlaps(a.box, screen, w.tol) && !inside(a.box, screen, w.tol) &&
            !tagged(*a.object, kSweepTag))
            out.push_back({Finding::Kind::OffScreen,
                           a.path + " " + where(a.box) + " is cut by the screen's edge"});
        if (a.cut) out.push_back({Finding::Kind::OffScreen, a.path + " is cut off by its own box"});
        if (a.text) {
            if (const auto* p = w.panelOf(a); p && !inside(a.box, p->second, w.tol))
                out.push_back({Finding::Kind::Overlap,
                               a.path + " " + where(a.box) + " sticks out of its panel " +
                                   p->first->name() + " " + where(p->second)});
        }
        // Starting at i + 1 visits each pair once, so an overlap is reported a single time.
        for (size_t j = i + 1; j < items.size(); ++j) {
            const Item& b = items[j];
            // Outside toasts both pointers are null and equal. Two items of the same toast are
            // still compared with each other.
            if (b.decoration || b.layer != a.layer || b.toast != a.toast || related(a, b)) continue;
            // Asked both ways, since either one may be the text.
            if (coveredArt(w, a, b) || coveredArt(w, b, a)) continue;
            if (sitsOn(a, b, w.tol)) continue;
            // Two plain images may lie on each other (art on art); a text or a button may not.
            if (!a.text && !b.text) {
                const bool buttonA = a.object->getComponent<ui::Button>() != nullptr;
                const bool buttonB = b.object->getComponent<ui::Button>() != nullptr;
                if (!buttonA && !buttonB) continue;
            }
            if (overlaps(a.box, b.box, w.tol))
                out.push_back({Finding::Kind::Overlap, a.path + " " + where(a.box) + " overlaps " +
                                                           b.path + " " + where(b.box)});
        }
    }
    // The focus ring must not cross a text.
    ui::FocusNavigator& focus = uiSystem.focus();
    engine::Rect ring;
    if (focus.ringRect(ring)) {
        ui::Button* b = focus.focused();
        const float unit = ui::FocusNavigator::ringUnit(w.screen);
        const float outer = ui::FocusNavigator::kRingEdge * unit,
                    inner = ui::FocusNavigator::kRingBand * unit;
        // The ring is measured from the top, the items from the bottom: on a screen 1000 high, a
        // ring at y 100 and 50 high lands at 1000 - 100 - 50 = 850.
        const Rect px{ring.x, w.screen.y - ring.y - ring.h, ring.w,
                      ring.h};  // to bottom-left origin
        // The ring is a band between two boxes. A text crosses it when it reaches into the outer
        // box without lying wholly in the inner one, as the button's own label may.
        const Rect outside{px.x - outer, px.y - outer, px.w + 2 * outer, px.h + 2 * outer};
        const Rect within{px.x + inner, px.y + inner, px.w - 2 * inner, px.h - 2 * inner};
        int layer = 0;
        // The ring takes the highest layer found among the focused button's graphics. With none
        // found it stays 0 and no text is skipped for its layer.
        for (const Item& it : items)
            if (b && (it.object == &b->gameObject() || it.object->isChildOf(b->gameObject())))
                layer = std::max(layer, it.layer);
        for (const Item& it : items) {
            // Texts of lower layers lie behind a backdrop and cannot be seen to touch the ring.
            if (!it.text || it.decoration || it.layer < layer) continue;
            if (overlaps(it.box, outside, w.tol) && !inside(it.box, within, w.tol))
                out.push_back(
                    {Finding::Kind::Overlap, "the focus ring " + where(outside) + " around " +
                                                 (b ? b->gameObject().name() : std::string("?")) +
                                                 " crosses " + it.path + " " + where(it.box)});
        }
    }
    return out;
}

}  // namespace Hoopy::Layout
