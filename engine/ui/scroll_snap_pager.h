#pragma once

#include <array>

#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace engine::ui {

class RectTransform;

/// A horizontal list of equal-width pages that snaps to one page at a time.
///
/// The pager's object is the viewport; `content` (by default its first child) holds the pages,
/// one per active child, laid out in a row from the left, pageWidth apart (the viewport's width
/// when 0); page i is shown when it is centred in the viewport. Dragging moves the row with the
/// pointer; on release it glides to the nearest page, or to the next one in the direction of a
/// fling. onPageChanged is raised once each time it comes to rest on another page than before.
/// A tap that does not move is no drag, so buttons on the pages still get their clicks.
class ScrollSnapPager : public Cloneable<ScrollSnapPager, PointerHandler> {
  public:
    ScrollSnapPager() = default;
    ScrollSnapPager(const ScrollSnapPager&) = default;

    /// The row of pages; the first child of the viewport when unset.
    Weak<RectTransform> content;
    /// Distance between page centres in canvas units; 0 takes the viewport's width.
    float pageWidth = 0;
    /// Gives every page the page width (the height is left to the page).
    bool resizePages = true;
    /// Roughly the seconds a snap takes.
    float snapTime = 0.15f;
    /// Release speed (canvas units per second) above which a release is a fling.
    float flingSpeed = 600;
    /// How much of a drag beyond the first or last page is followed.
    float overscrollFollow = 0.35f;

    /// The arrow keys and the mouse wheel step one page (while the pager is enabled).
    bool keyboardSteps = false;

    Event<int> onPageChanged;

    int pageCount() const;
    /// The page the pager last came to rest on (0 before any).
    int currentPage() const { return _current; }
    /// The page it is heading to (the current one when at rest).
    int targetPage() const { return _target; }
    /// Position as a fractional page index.
    float pagePosition() const;
    bool dragging() const { return _dragging; }
    /// Dragged or gliding.
    bool moving() const { return _dragging || _gliding; }

    /// Glides (or jumps) to a page, clamped to the pages there are. Arriving at another page
    /// than the current one raises onPageChanged (at once when not animated).
    void goToPage(int page, bool animate = true);
    void nextPage() { goToPage(_target + 1); }
    void previousPage() { goToPage(_target - 1); }

    uint32_t pointerCaps() const override { return PointerDrag; }
    void beginDrag(const PointerEventData& e) override;
    void drag(const PointerEventData& e) override;
    void endDrag(const PointerEventData& e) override;

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;
    void remapReferences(const CloneMap& map) override;

    /// Places the pages and the row now (done every frame before drawing).
    void layoutPages();

  private:
    RectTransform* contentRect() const;
    float stride() const;
    float viewportWidth() const;
    /// Row position (content anchoredPosition.x) showing fractional page `p`.
    float offsetFor(float page) const;
    float pageAt(float offset) const;
    void setOffset(float x);
    void settle();
    float dragLocalX(const PointerEventData& e) const;

    struct Sample {
        double time;
        float offset;
    };

    int _current = 0;
    int _target = 0;
    float _offset = 0;
    float _velocity = 0;
    bool _dragging = false;
    bool _gliding = false;
    int _dragPointer = -1;
    float _dragStartOffset = 0;
    float _dragStartX = 0;
    std::array<Sample, 8> _samples{};
    int _sampleCount = 0;
    int _sampleHead = 0;
    int _keyListener = 0;
    int _laidOutCount = -1;
    float _laidOutStride = -1;
};

}  // namespace engine::ui
