#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/ui_behaviour.h"

namespace engine::ui {

class Canvas;
class CanvasGroup;
class Graphic;
class PointerHandler;
class RectMask;

/// The placement of a UI object inside its parent's rectangle, in canvas units.
///
/// anchorMin / anchorMax are points of the parent rectangle in its normalised space ((0, 0) its
/// lower-left, (1, 1) its upper-right corner). The rectangle spans the anchors grown by sizeDelta;
/// its pivot sits at the anchors' point under the pivot plus anchoredPosition. offsetMin and
/// offsetMax are the lower-left and upper-right corners relative to the lower-left and
/// upper-right anchors; setting them changes sizeDelta and anchoredPosition to match.
///
/// The object's Transform carries the result: its local position is the pivot in the parent's
/// local space, so its local scale and z rotation turn and scale the rectangle about the pivot,
/// and transform tweens move UI objects like any other. A local position set from outside
/// (a tween, Transform::setPosition) is taken into anchoredPosition.
///
/// Canvas space is the local space of the canvas object, origin at the canvas's lower-left
/// corner. Setters lay out the object (and its children when its rectangle changed) at once.
class RectTransform : public Cloneable<RectTransform, Component> {
  public:
    RectTransform() = default;
    RectTransform(const RectTransform& o);

    Vec2 anchorMin() const { return _anchorMin; }
    Vec2 anchorMax() const { return _anchorMax; }
    Vec2 pivot() const { return _pivot; }
    Vec2 anchoredPosition() const;
    Vec2 sizeDelta() const { return _sizeDelta; }
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;

    RectTransform& setAnchorMin(Vec2 v);
    RectTransform& setAnchorMax(Vec2 v);
    RectTransform& setAnchors(Vec2 min, Vec2 max);
    RectTransform& setPivot(Vec2 v);
    RectTransform& setAnchoredPosition(Vec2 v);
    RectTransform& setSizeDelta(Vec2 v);
    RectTransform& setOffsetMin(Vec2 v);
    RectTransform& setOffsetMax(Vec2 v);
    /// Makes the rectangle this size along both axes without moving its anchors.
    RectTransform& setSize(Vec2 size);

    /// The rectangle in its own local space (relative to the pivot), in canvas units.
    Rect rect() const;
    Vec2 size() const {
        const Rect r = rect();
        return {r.w, r.h};
    }

    /// Local space to canvas space, with the scale and rotation of every transform on the way.
    Mat4 localToCanvas() const;
    Vec2 canvasToLocal(Vec2 canvasPoint) const;
    Vec2 localToCanvasPoint(Vec2 localPoint) const;
    /// Corners in canvas space: bottom-left, bottom-right, top-right, top-left.
    void canvasCorners(Vec2 out[4]) const;
    /// The axis-aligned canvas-space bounds of the corners.
    Rect canvasRect() const;
    bool containsCanvasPoint(Vec2 p) const;
    /// The pivot in canvas space; setting it moves the rectangle there.
    Vec2 canvasPosition() const;
    void setCanvasPosition(Vec2 p);

    /// The canvas this object is drawn by (its own or the nearest one above), or null.
    Canvas* canvas() const;
    /// The RectTransform of the parent object; null at the root of a UI tree.
    RectTransform* parentRect() const;

    /// Lays this object and everything below it out again.
    void layoutNow();

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    // ---- Used by the toolkit (canvas, drawing and routing) ----------------------------------

    Graphic* graphic() const { return _graphic.get(); }
    CanvasGroup* group() const { return _group.get(); }
    RectMask* mask() const { return _mask.get(); }
    /// A Canvas on this very object.
    Canvas* ownCanvas() const { return _ownCanvas.get(); }
    /// The pointer handlers on this object, in component order (entries may be null).
    const std::vector<Weak<PointerHandler>>& handlers() const { return _handlers; }
    /// Finds the UI components of this object again (when one wakes).
    void rescanComponents();

    struct ChildEntry {
        Weak<GameObject> object;
        Weak<RectTransform> rect;
    };
    /// The children of the object in order, each with its RectTransform (null when it has none).
    /// Kept between frames and rebuilt only when the children change.
    const std::vector<ChildEntry>& childEntries() const;

    /// Marks the root of a canvas: its rectangle is (0, 0) to its size and it is never moved.
    void setCanvasRoot(bool root);
    bool canvasRoot() const { return _canvasRoot; }
    /// The rectangle as the last layout left it (canvases lay out before drawing and routing).
    const Rect& layoutRect() const { return _rect; }
    /// Lays out with the parent's rectangle already known (top-down passes); returns whether
    /// the rectangle changed.
    bool applyIn(const Rect* parentRect);
    /// The layout pass of a canvas: this object's active subtree, parent rectangles top-down.
    void layoutActiveTree();

  private:
    void foldTransformMoves() const;
    void relayout(bool children);
    void layoutChildren(bool always, bool activeOnly);
    bool computeIn(const Rect* parentRect, Rect& rect, Vec2& pivotPos) const;

    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    mutable Vec2 _anchoredPosition{0, 0};
    Vec2 _sizeDelta{100, 100};
    bool _canvasRoot = false;

    // Layout results.
    Rect _rect{-50, -50, 100, 100};
    mutable Vec3 _written;  // the local position this component last gave the transform
    mutable bool _placed = false;

    // Caches (never copied).
    mutable Cached<RectTransform> _parentRt;
    mutable const GameObject* _parentObj = nullptr;
    Cached<Graphic> _graphic;
    Cached<CanvasGroup> _group;
    Cached<RectMask> _mask;
    Cached<Canvas> _ownCanvas;
    std::vector<Weak<PointerHandler>> _handlers;
    mutable std::vector<ChildEntry> _children;
    mutable bool _childrenDirty = true;
};

}  // namespace engine::ui
