/*
 * Turns anchors, pivot, offset and size into a rectangle around the pivot plus a local position
 * for the object's Transform, and converts between local and canvas space. A changed value goes
 * through relayout to applyIn, which folds in moves made directly on the Transform, lets computeIn
 * do the arithmetic and writes the position back. _written and _placed tie the two sides together:
 * the position last written, and whether the last layout wrote one. Layout has to run from parent
 * to child, because layoutChildren hands down the stored _rect, whereas rect() works its answer
 * out afresh from the ancestors.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_mask.h"

namespace engine::ui {

namespace {

Vec2 mul(Vec2 a, Vec2 b) {
    return {a.x * b.x, a.y * b.y};
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UIBehaviour

RectTransform* UIBehaviour::rectTransform() const {
    // While the cache is empty the lookup repeats on every call, so a RectTransform added after
    // this component is still found.
    if (RectTransform* r = _rect.get()) return r;
    RectTransform* r = getComponent<RectTransform>();
    _rect = r;
    return r;
}

void UIBehaviour::awake() {
    // A component may wake after its RectTransform has already scanned the object, so it asks for
    // another scan to get into the cached graphic, group, mask, canvas and handlers.
    if (RectTransform* r = rectTransform()) r->rescanComponents();
}

// ---------------------------------------------------------------------------------------------
// RectTransform

RectTransform::RectTransform(const RectTransform& o)
    : Cloneable(o),
      _anchorMin(o._anchorMin),
      _anchorMax(o._anchorMax),
      _pivot(o._pivot),
      _anchoredPosition(o._anchoredPosition),
      _sizeDelta(o._sizeDelta),
      _canvasRoot(o._canvasRoot),
      _rect(o._rect),
      _written(o._written),
      _placed(o._placed) {}

// Takes a position set from outside into _anchoredPosition as a difference: with _written.x at 10
// and the Transform now at 15, the anchored x grows by 5. Skipped unless the last layout placed
// the object, since _written means nothing then.
void RectTransform::foldTransformMoves() const {
    if (!_placed) return;
    const Vec3 lp = transform().localPosition();
    if (lp.x == _written.x && lp.y == _written.y) return;
    if (finite(lp)) _anchoredPosition += Vec2{lp.x - _written.x, lp.y - _written.y};
    _written = lp;
}

Vec2 RectTransform::anchoredPosition() const {
    foldTransformMoves();
    return _anchoredPosition;
}

Vec2 RectTransform::offsetMin() const {
    return anchoredPosition() - mul(_sizeDelta, _pivot);
}

Vec2 RectTransform::offsetMax() const {
    return anchoredPosition() + mul(_sizeDelta, Vec2{1 - _pivot.x, 1 - _pivot.y});
}

RectTransform& RectTransform::setAnchorMin(Vec2 v) {
    if (v == _anchorMin) return *this;
    foldTransformMoves();
    _anchorMin = v;
    relayout(true);
    return *this;
}

RectTransform& RectTransform::setAnchorMax(Vec2 v) {
    if (v == _anchorMax) return *this;
    foldTransformMoves();
    _anchorMax = v;
    relayout(true);
    return *this;
}

RectTransform& RectTransform::setAnchors(Vec2 min, Vec2 max) {
    if (min == _anchorMin && max == _anchorMax) return *this;
    foldTransformMoves();
    _anchorMin = min;
    _anchorMax = max;
    relayout(true);
    return *this;
}

RectTransform& RectTransform::setPivot(Vec2 v) {
    if (v == _pivot) return *this;
    foldTransformMoves();
    _pivot = v;
    relayout(true);
    return *this;
}

RectTransform& RectTransform::setAnchoredPosition(Vec2 v) {
    // Has to come before the new value is stored. With a pending outside move of 5, setting x to
    // 30 would otherwise end at 35, because applyIn folds as well.
    foldTransformMoves();
    if (v == _anchoredPosition) return *this;
    _anchoredPosition = v;
    // Children sit relative to the pivot: moving the rectangle leaves them in place.
    relayout(false);
    return *this;
}

RectTransform& RectTransform::setSizeDelta(Vec2 v) {
    if (v == _sizeDelta) return *this;
    foldTransformMoves();
    _sizeDelta = v;
    relayout(true);
    return *this;
}

// Moves the lower-left corner and keeps the upper-right one. With pivot 0.5, sizeDelta 100 and
// position 0 the offsets are -50 and 50; setting -30 gives d = 20, sizeDelta 80 and position 10,
// so the upper offset is still 10 + 40 = 50. Reading offsetMin() also folds outside moves before
// the fields change.
RectTransform& RectTransform::setOffsetMin(Vec2 v) {
    const Vec2 d = v - offsetMin();
    if (d == Vec2{}) return *this;
    _sizeDelta -= d;
    _anchoredPosition += mul(d, Vec2{1 - _pivot.x, 1 - _pivot.y});
    relayout(true);
    return *this;
}

// The mirror case: the pivot follows by its own share of d, which keeps the lower-left corner in
// place.
RectTransform& RectTransform::setOffsetMax(Vec2 v) {
    const Vec2 d = v - offsetMax();
    if (d == Vec2{}) return *this;
    _sizeDelta += d;
    _anchoredPosition += mul(d, _pivot);
    relayout(true);
    return *this;
}

RectTransform& RectTransform::setSize(Vec2 size) {
    // The size is the anchor span plus sizeDelta, so only the difference is added. In a 400 wide
    // parent with anchors 0 to 1 and sizeDelta -20 the width is 380; asking for 300 makes
    // sizeDelta -100.
    const Vec2 current = this->size();
    return setSizeDelta(_sizeDelta + (size - current));
}

// Returns whether there is a position to write. Without a parent rectangle the size is sizeDelta
// alone and pivotPos is left untouched, so callers must not read it after false.
bool RectTransform::computeIn(const Rect* parent, Rect& rect, Vec2& pivotPos) const {
    if (!parent) {
        rect = {-_pivot.x * _sizeDelta.x, -_pivot.y * _sizeDelta.y, _sizeDelta.x, _sizeDelta.y};
        return false;
    }
    const Vec2 pmin{parent->x, parent->y}, psize{parent->w, parent->h};
    const Vec2 amin = pmin + mul(_anchorMin, psize);
    const Vec2 amax = pmin + mul(_anchorMax, psize);
    // For example, a parent with x = -200 and w = 400, anchors 0 to 1, pivot 0.5, sizeDelta -20
    // and position 0 give a width of 380, the pivot at 0 and rect.x = -190.
    const Vec2 size = amax - amin + _sizeDelta;
    pivotPos = amin + mul(amax - amin, _pivot) + _anchoredPosition;
    rect = {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
    return true;
}

// Recurses up to the canvas root or the topmost RectTransform without touching stored results, so
// it is right even before a layout pass, at a cost that grows with depth.
Rect RectTransform::rect() const {
    Rect r;
    Vec2 pos;
    RectTransform* p = _canvasRoot ? nullptr : parentRect();
    if (p) {
        const Rect pr = p->rect();
        computeIn(&pr, r, pos);
    } else {
        computeIn(nullptr, r, pos);
    }
    return r;
}

bool RectTransform::applyIn(const Rect* parent) {
    // Must precede computeIn, which reads _anchoredPosition; otherwise the write below would undo
    // a tween's move.
    foldTransformMoves();
    Rect r;
    Vec2 pos;
    const bool placed = computeIn(_canvasRoot ? nullptr : parent, r, pos);
    if (placed) {
        Transform& t = transform();
        const Vec3 lp = t.localPosition();
        // Layout owns x and y only; z stays as it was set.
        const Vec3 np{pos.x, pos.y, lp.z};
        if (!(np == lp)) t.setLocalPosition(np);
        _written = np;
    }
    // False for a canvas root or an object without a parent rectangle, which makes
    // foldTransformMoves ignore their Transform.
    _placed = placed;
    const bool changed = !(r == _rect);
    _rect = r;
    return changed;
}

void RectTransform::relayout(bool children) {
    if (!alive()) return;
    RectTransform* p = _canvasRoot ? nullptr : parentRect();
    Rect pr;
    if (p) pr = p->rect();
    const bool changed = applyIn(p ? &pr : nullptr);
    if (children && changed) layoutChildren(false, false);
}

// Expects this object's _rect to be up to date. With always set the whole subtree is visited;
// otherwise the descent stops at unchanged rectangles.
void RectTransform::layoutChildren(bool always, bool activeOnly) {
    for (const ChildEntry& e : childEntries()) {
        RectTransform* c = e.rect.get();
        // A nested canvas root does not depend on its parent's rectangle.
        if (!c || c->_canvasRoot) continue;
        if (activeOnly && !c->gameObject().activeInHierarchy()) continue;
        // Grandchildren sit relative to their parent's pivot: an unchanged rectangle leaves
        // them where they are, unless the whole subtree is being checked.
        const bool changed = c->applyIn(&_rect);
        if (always || changed) c->layoutChildren(always, activeOnly);
    }
}

void RectTransform::layoutNow() {
    relayout(false);
    layoutChildren(true, false);
}

void RectTransform::layoutActiveTree() {
    if (!gameObject().activeInHierarchy()) return;
    RectTransform* p = _canvasRoot ? nullptr : parentRect();
    Rect pr;
    if (p) pr = p->rect();
    applyIn(p ? &pr : nullptr);
    layoutChildren(true, true);
}

Mat4 RectTransform::localToCanvas() const {
    const Mat4& w = transform().localToWorld();
    if (Canvas* c = canvas()) return c->worldToCanvas() * w;
    return w;
}

Vec2 RectTransform::canvasToLocal(Vec2 p) const {
    return localToCanvas().inverse().transformPoint({p.x, p.y, 0}).xy();
}

Vec2 RectTransform::localToCanvasPoint(Vec2 p) const {
    return localToCanvas().transformPoint({p.x, p.y, 0}).xy();
}

void RectTransform::canvasCorners(Vec2 out[4]) const {
    const Mat4 m = localToCanvas();
    const Rect r = rect();
    out[0] = m.transformPoint({r.x, r.y, 0}).xy();
    out[1] = m.transformPoint({r.x + r.w, r.y, 0}).xy();
    out[2] = m.transformPoint({r.x + r.w, r.y + r.h, 0}).xy();
    out[3] = m.transformPoint({r.x, r.y + r.h, 0}).xy();
}

// All four corners count because rotation can make any of them the extreme: a 100 by 100 square
// turned by 45 degrees has bounds about 141 wide.
Rect RectTransform::canvasRect() const {
    Vec2 c[4];
    canvasCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Tests in local space, so a rotated rectangle is hit by its true shape and not its bounds. One
// scaled to nothing has no inverse and contains no point.
bool RectTransform::containsCanvasPoint(Vec2 p) const {
    const Mat4 m = localToCanvas();
    if (std::fabs(m.determinant3()) < 1e-12f) return false;
    const Vec2 local = m.inverse().transformPoint({p.x, p.y, 0}).xy();
    return rect().contains(local);
}

Vec2 RectTransform::canvasPosition() const {
    return localToCanvas().transformPoint({0, 0, 0}).xy();
}

void RectTransform::setCanvasPosition(Vec2 p) {
    Mat4 parentToCanvas = canvas() ? canvas()->worldToCanvas() : Mat4();
    if (GameObject* par = gameObject().parent())
        parentToCanvas = parentToCanvas * par->transform().localToWorld();
    if (std::fabs(parentToCanvas.determinant3()) < 1e-12f) return;
    const Vec3 local = parentToCanvas.inverse().transformPoint({p.x, p.y, 0});
    const Vec3 lp = transform().localPosition();
    // A shift of the local position equals the same shift of anchoredPosition: from local x 40 to
    // 100, an anchored x of 10 becomes 70. Going through the setter keeps the layout from moving
    // the object back.
    if (_placed) {
        setAnchoredPosition(anchoredPosition() + Vec2{local.x - lp.x, local.y - lp.y});
    } else {
        transform().setLocalPosition({local.x, local.y, lp.z});
    }
}

// The walk ends at the first parent without a RectTransform, so a canvas above such an object is
// not found.
Canvas* RectTransform::canvas() const {
    for (const RectTransform* r = this; r; r = r->parentRect())
        if (Canvas* c = r->ownCanvas()) return c;
    return nullptr;
}

RectTransform* RectTransform::parentRect() const {
    const GameObject* p = gameObject().parent();
    if (!p) return nullptr;
    // The cached result counts only for the same parent object, so reparenting triggers a new
    // lookup. _parentObj is only compared, never dereferenced.
    if (p == _parentObj)
        if (RectTransform* r = _parentRt.get()) return r;
    _parentObj = p;
    RectTransform* r = p->getComponent<RectTransform>();
    _parentRt = r;
    return r;
}

void RectTransform::setCanvasRoot(bool root) {
    if (_canvasRoot == root) return;
    // The flag is set before relayout because it decides whether the parent's rectangle is used.
    _canvasRoot = root;
    relayout(true);
}

// Starts from empty caches so that components no longer present drop out. The first live component
// of each kind wins, while handlers are all kept, in component order.
void RectTransform::rescanComponents() {
    _graphic = nullptr;
    _group = nullptr;
    _mask = nullptr;
    _ownCanvas = nullptr;
    _handlers.clear();
    GameObject& go = gameObject();
    for (size_t i = 0; i < go.componentCount(); ++i) {
        Component* c = go.componentAt(i);
        if (!c || !c->alive()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c); g && !_graphic) _graphic = g;
        if (auto* g = dynamic_cast<CanvasGroup*>(c); g && !_group) _group = g;
        if (auto* m = dynamic_cast<RectMask*>(c); m && !_mask) _mask = m;
        if (auto* k = dynamic_cast<Canvas*>(c); k && !_ownCanvas) _ownCanvas = k;
        if (auto* h = dynamic_cast<PointerHandler*>(c)) _handlers.emplace_back(h);
    }
}

const std::vector<RectTransform::ChildEntry>& RectTransform::childEntries() const {
    const GameObject& go = gameObject();
    // The size and order checks catch children added, removed or reordered. The dirty flag covers
    // what they cannot see: a RectTransform waking or being destroyed on a child object that stays
    // in place.
    bool valid = !_childrenDirty && _children.size() == go.childCount();
    for (size_t i = 0; valid && i < _children.size(); ++i)
        valid = _children[i].object.get() == go.child(i);
    if (!valid) {
        _children.clear();
        for (size_t i = 0; i < go.childCount(); ++i) {
            GameObject* ch = go.child(i);
            _children.push_back(
                {Weak<GameObject>(ch), Weak<RectTransform>(ch->getComponent<RectTransform>())});
        }
        _childrenDirty = false;
    }
    return _children;
}

void RectTransform::awake() {
    rescanComponents();
    if (RectTransform* p = parentRect()) p->_childrenDirty = true;
}

void RectTransform::onEnable() {
    relayout(false);
    // Direct children are laid out even when this rectangle did not change, since layoutActiveTree
    // passes over inactive objects and may have left them behind.
    layoutChildren(false, false);
}

void RectTransform::onDestroy() {
    if (RectTransform* p = parentRect()) p->_childrenDirty = true;
}

}  // namespace engine::ui
