/*
 * Fits a UI tree to the output, draws it and finds what lies under a point. Drawing and raycasts
 * both resize and lay the tree out first, because the scale and rectangles they read come from
 * there. The two tree walks visit parents before children and siblings in list order, under the
 * same activity, opacity and mask rules, so the last hit found is the one painted on top. Enabling
 * and disabling pair up the registrations with the render system and the UI system.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

struct DrawState {
    DrawContext& ctx;
    const Mat4& worldToCanvas;
    float scale;
    float outputHeight;
};

/// Output-pixel bounds (top-left origin) of a local rectangle.
Rect pixelBounds(const Mat4& localToCanvas, const Rect& r, float scale, float outputHeight) {
    // All four corners are needed because the matrix may rotate the rectangle. The result is the
    // box around them, so a rotated mask clips drawing to its bounding box.
    const Vec3 c[4] = {localToCanvas.transformPoint({r.x, r.y, 0}),
                       localToCanvas.transformPoint({r.x + r.w, r.y, 0}),
                       localToCanvas.transformPoint({r.x + r.w, r.y + r.h, 0}),
                       localToCanvas.transformPoint({r.x, r.y + r.h, 0})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    // Canvas y points up and pixel y down, so the upper edge y1 gives the top. With scale 0.5 and
    // output height 960, y from 100 to 300 becomes top 810 and height 100.
    return {x0 * scale, outputHeight - y1 * scale, (x1 - x0) * scale, (y1 - y0) * scale};
}

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

/// The opacity below `rt` after its group, or a negative value when the subtree is not drawn.
float groupAlpha(const RectTransform& rt, float alpha) {
    // Under an opacity of 0.5, a group of 0.4 gives 0.2, or 0.4 when it ignores its parents.
    if (const CanvasGroup* g = rt.group(); g && g->enabled())
        alpha = g->ignoreParentGroups ? g->alpha() : alpha * g->alpha();
    return alpha;
}

void drawNode(RectTransform& rt, float alpha, DrawState& st, const Rect* clip) {
    GameObject& go = rt.gameObject();
    if (!go.activeInHierarchy()) return;
    alpha = groupAlpha(rt, alpha);
    if (alpha <= CanvasGroup::kHiddenAlpha) return;

    const Mat4 m = st.worldToCanvas * go.transform().localToWorld();
    const Rect& r = rt.layoutRect();
    // Drawn before the children, which paint over it, and before this node's own mask is set,
    // which therefore clips only the children.
    if (Graphic* g = rt.graphic(); g && g->isActiveAndEnabled())
        g->draw({st.ctx, m, r, alpha, st.scale});

    const auto& children = rt.childEntries();
    if (children.empty()) return;
    Rect maskClip;
    const Rect* childClip = clip;
    if (const RectMask* mask = rt.mask(); mask && mask->isActiveAndEnabled()) {
        maskClip = pixelBounds(m, r, st.scale, st.outputHeight);
        if (clip) maskClip = intersect(maskClip, *clip);
        // An empty mask hides all children. Leaving here is fine for the clip state, as setClip()
        // has not been called yet.
        if (!(maskClip.w > 0 && maskClip.h > 0)) return;
        childClip = &maskClip;
        st.ctx.setClip(childClip);
    }
    for (const auto& e : children)
        if (RectTransform* c = e.rect.get(); c && !c->ownCanvas())
            drawNode(*c, alpha, st, childClip);
    // Siblings drawn after this node must get the clip they were handed, not this node's mask.
    if (childClip != clip) st.ctx.setClip(clip);
}

void raycastNode(RectTransform& rt, Vec2 p, float alpha, const Mat4& worldToCanvas,
                 RectTransform*& best) {
    GameObject& go = rt.gameObject();
    if (!go.activeInHierarchy()) return;
    if (const CanvasGroup* g = rt.group(); g && g->enabled() && !g->blocksRaycasts) return;
    alpha = groupAlpha(rt, alpha);
    if (alpha <= CanvasGroup::kHiddenAlpha) return;

    const Graphic* g = rt.graphic();
    const bool target = g && g->raycastTarget && g->isActiveAndEnabled();
    const RectMask* mask = rt.mask();
    const bool masks = mask && mask->isActiveAndEnabled();
    if (target || masks) {
        // Only targets and masks need the point in local space (one matrix inverse each).
        const Mat4 m = worldToCanvas * go.transform().localToWorld();
        bool inside = false;
        // A transform flattened to zero scale has no inverse. The point then counts as outside, so
        // a mask in that state also shuts out its children.
        if (std::fabs(m.determinant3()) > 1e-12f)
            inside = rt.layoutRect().contains(m.inverse().transformPoint({p.x, p.y, 0}).xy());
        // Recorded without returning: children and later siblings are drawn over this node and may
        // replace it.
        if (target && inside) best = &rt;
        if (masks && !inside) return;
    }
    for (const auto& e : rt.childEntries())
        if (RectTransform* c = e.rect.get(); c && !c->ownCanvas())
            raycastNode(*c, p, alpha, worldToCanvas, best);
}

}  // namespace

// Copies only the settings. Size, caches and the registered flag start from their defaults, so a
// clone registers itself when it is enabled.
Canvas::Canvas(const Canvas& o)
    : Cloneable(o), OverlayDrawer(o), _reference(o._reference), _sortOrder(o._sortOrder) {}

Canvas::~Canvas() = default;

void Canvas::setReferenceResolution(Vec2 r) {
    if (!(r.x > 0 && r.y > 0) || r == _reference) return;
    _reference = r;
    const Vec2 out = _output;
    // resize() ignores an output size it already has, so the stored one is cleared to force a new
    // scale.
    _output = {0, 0};
    resize(out);
}

void Canvas::resize(Vec2 out) {
    // A zero, negative, NaN or infinite size keeps the last good scale, which screenToCanvas()
    // divides by.
    if (!(out.x > 0 && out.y > 0) || !std::isfinite(out.x) || !std::isfinite(out.y)) return;
    if (out == _output) return;
    // For a 1080 x 1920 reference, an output of 1080 x 2400 gives ratios 1 and 1.25, so the scale
    // is 1 and the canvas 1080 x 2400 units.
    const float s = std::min(out.x / _reference.x, out.y / _reference.y);
    if (!(s > 0) || !std::isfinite(s)) return;
    _output = out;
    _scale = s;
    _size = out / s;
    if (RectTransform* rt = rectTransform()) rt->setSizeDelta(_size);
}

void Canvas::layout() {
    resize(world().screenSize());
    if (RectTransform* rt = rectTransform()) rt->layoutActiveTree();
}

const Mat4& Canvas::worldToCanvas() const {
    const Transform& t = transform();
    // The inverse is recomputed only when the transform's version has moved on since the last
    // call.
    if (t.version() != _worldVersion) {
        _worldToCanvas = t.worldToLocal();
        _worldVersion = t.version();
    }
    return _worldToCanvas;
}

RectTransform* Canvas::raycast(Vec2 p) {
    layout();
    return raycastLaidOut(p);
}

RectTransform* Canvas::raycastScreen(Vec2 screen) {
    // The layout may change the scale, so convert after it.
    layout();
    return raycastLaidOut(screenToCanvas(screen));
}

// Expects a tree that is already laid out; both public raycasts see to that before calling.
RectTransform* Canvas::raycastLaidOut(Vec2 p) {
    RectTransform* rt = rectTransform();
    if (!rt || !isActiveAndEnabled()) return nullptr;
    RectTransform* best = nullptr;
    raycastNode(*rt, p, 1.0f, worldToCanvas(), best);
    return best;
}

void Canvas::draw(RenderBackend& backend, Vec2 outputSize) {
    _lastDrawCalls = 0;
    RectTransform* rt = rectTransform();
    if (!rt) return;
    resize(outputSize);
    rt->layoutActiveTree();
    Mat4 toPixels;
    // Maps canvas units to top-left pixels: x * scale and output height - y * scale. It uses
    // _output, so a size that resize() rejected draws with the last accepted one.
    toPixels.m[0][0] = _scale;
    toPixels.m[1][1] = -_scale;
    toPixels.m[1][3] = _output.y;
    {
        DrawContext ctx(backend, toPixels, _buffers);
        DrawState st{ctx, worldToCanvas(), _scale, _output.y};
        drawNode(*rt, 1.0f, st, nullptr);
        // Flushed before the count is read, so that pending geometry is included in it.
        ctx.flush();
        _lastDrawCalls = ctx.drawCalls();
    }
    backend.setClip(nullptr);
}

void Canvas::awake() {
    RectTransform* rt = rectTransform();
    if (!rt) rt = &gameObject().addComponent<RectTransform>();
    UIBehaviour::awake();
    rt->setPivot({0, 0});
    rt->setAnchors({0, 0}, {0, 0});
    rt->setCanvasRoot(true);
    rt->setSizeDelta(_size);
}

void Canvas::onEnable() {
    if (_registered) return;
    _registered = true;
    // Makes the resize() below run even if the screen size equals the stored one, so the root's
    // size is written again.
    _output = {0, 0};
    resize(world().screenSize());
    world().system<RenderSystem>().addOverlay(*this);
    UiSystem::of(world()).addCanvas(*this);
}

void Canvas::onDisable() {
    if (!_registered) return;
    _registered = false;
    // Looked up with findSystem() because either system may already be gone when the world is torn
    // down.
    if (auto* rs = world().findSystem<RenderSystem>()) rs->removeOverlay(*this);
    if (auto* ui = world().findSystem<UiSystem>()) ui->removeCanvas(*this);
}

}  // namespace engine::ui
