/*
 * Moves a row of pages sideways under a viewport and brings it to rest with one page centred.
 * Pointer events write the row's offset directly and record it in a small ring of timed samples.
 * Releasing turns those samples into a speed, picks a target page and starts a glide, which
 * lateUpdate advances with a spring until settle() ends it. Dragging and gliding exclude each
 * other: starting one clears the other. The current page changes in settle(), which raises the
 * event, or silently in layoutPages() when the pages no longer reach that far.
 */
#include "engine/ui/scroll_snap_pager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

constexpr double kVelocityWindow = 0.1;  // seconds of drag that decide the release speed
// A glide ends when distance and speed are both below these limits, so a row rushing through its
// target is not stopped there.
constexpr float kSettleDistance = 1.0f;  // canvas units
constexpr float kSettleSpeed = 60.0f;    // canvas units per second

/// A critically damped spring towards `target` (no overshoot unless it starts fast).
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The lower bound keeps omega finite when the smooth time is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // Approximates exp(-x) with a form that stays between 0 and 1 for long frames too: x = 2 gives
    // 1 / 6.8 = 0.147, where exp(-2) is 0.135.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    return target + (change + temp) * decay;
}

}  // namespace

RectTransform* ScrollSnapPager::contentRect() const {
    if (RectTransform* c = content.get()) return c;
    if (RectTransform* viewport = rectTransform())
        for (const auto& e : viewport->childEntries())
            if (RectTransform* c = e.rect.get()) return c;
    return nullptr;
}

float ScrollSnapPager::viewportWidth() const {
    RectTransform* r = rectTransform();
    return r ? r->rect().w : 0.0f;
}

float ScrollSnapPager::stride() const {
    return pageWidth > 0 ? pageWidth : viewportWidth();
}

int ScrollSnapPager::pageCount() const {
    RectTransform* c = contentRect();
    if (!c) return 0;
    int n = 0;
    for (const auto& e : c->childEntries())
        if (RectTransform* page = e.rect.get(); page && page->gameObject().activeSelf()) ++n;
    return n;
}

// Page p has its centre (p + 0.5) strides from the row's left edge, and this offset puts that
// centre in the middle of the viewport. With viewport and stride both 400, page 0 gives 0 and page
// 2 gives 200 - 1000 = -800, so later pages have smaller offsets.
float ScrollSnapPager::offsetFor(float page) const {
    return viewportWidth() * 0.5f - (page + 0.5f) * stride();
}

float ScrollSnapPager::pageAt(float offset) const {
    const float s = stride();
    return s > 0 ? (viewportWidth() * 0.5f - offset) / s - 0.5f : 0.0f;
}

float ScrollSnapPager::pagePosition() const {
    return pageAt(_offset);
}

// _offset is the master copy and is kept even without a content rectangle; the row's vertical
// position is left alone.
void ScrollSnapPager::setOffset(float x) {
    _offset = x;
    if (RectTransform* c = contentRect()) c->setAnchoredPosition({x, c->anchoredPosition().y});
}

void ScrollSnapPager::layoutPages() {
    RectTransform* c = contentRect();
    if (!c) return;
    const float s = stride();
    int i = 0;
    for (const auto& e : c->childEntries()) {
        RectTransform* page = e.rect.get();
        // Inactive children take no slot, so a page index counts active children, as pageCount()
        // does.
        if (!page || !page->gameObject().activeSelf()) continue;
        const Vec2 amin = page->anchorMin(), amax = page->anchorMax();
        // With both horizontal anchors on the row's left edge, the x position below is a plain
        // distance from that edge and the x size delta is the full width.
        page->setAnchors({0, amin.y}, {0, amax.y});
        page->setPivot({0.5f, page->pivot().y});
        page->setAnchoredPosition({(static_cast<float>(i) + 0.5f) * s, page->anchoredPosition().y});
        if (resizePages) page->setSizeDelta({s, page->sizeDelta().y});
        ++i;
    }
    const int n = i;
    c->setAnchors({0, 0}, {0, 1});
    c->setPivot({0, 0.5f});
    c->setSizeDelta({static_cast<float>(n) * s, c->sizeDelta().y});
    // Runs when the page count or stride differs from the last layout. If three pages become two
    // while page 2 is current, _current drops to 1 without onPageChanged.
    if (n != _laidOutCount || s != _laidOutStride) {
        _laidOutCount = n;
        _laidOutStride = s;
        const int last = std::max(0, n - 1);
        _current = std::clamp(_current, 0, last);
        _target = std::clamp(_target, 0, last);
        // Pages came or went, or the viewport changed width: stay on the page, not the offset.
        if (!_dragging && !_gliding) _offset = offsetFor(static_cast<float>(_current));
    }
    // Applied on each layout, so an x position written to the row from elsewhere does not last.
    setOffset(_offset);
}

// Ends the motion and reports the new page, if there is one. The event comes last, so a handler
// may call goToPage() and the glide it starts is not overwritten here.
void ScrollSnapPager::settle() {
    _gliding = false;
    _velocity = 0;
    if (_target == _current) return;
    _current = _target;
    onPageChanged.invoke(_current);
}

void ScrollSnapPager::goToPage(int page, bool animate) {
    // Laying out first makes the count and offsets below include pages added or removed since the
    // last frame.
    layoutPages();
    const int n = pageCount();
    if (n == 0) return;
    page = std::clamp(page, 0, n - 1);
    // A drag in progress gives way; its remaining events are ignored.
    _dragging = false;
    _dragPointer = -1;
    _target = page;
    // Glides advance in lateUpdate, so a pager that is not active and enabled jumps and settles at
    // once.
    if (!animate || !isActiveAndEnabled()) {
        setOffset(offsetFor(static_cast<float>(page)));
        settle();
        return;
    }
    // Already resting exactly there. After an interrupted drag the offset differs, and the row
    // glides back to the same page without an event.
    if (page == _current && !_gliding && _offset == offsetFor(static_cast<float>(page))) return;
    _gliding = true;
}

// Measured in the viewport's local space, so pointer movement has the same units as the row's
// offset.
float ScrollSnapPager::dragLocalX(const PointerEventData& e) const {
    RectTransform* r = rectTransform();
    return r ? r->canvasToLocal(e.position).x : e.position.x;
}

// The first pointer owns the drag until it ends; others are ignored. A gliding row is caught at
// its present offset.
void ScrollSnapPager::beginDrag(const PointerEventData& e) {
    if (_dragging || pageCount() == 0) return;
    _dragging = true;
    _gliding = false;
    _dragPointer = e.pointerId;
    _dragStartOffset = _offset;
    _dragStartX = dragLocalX(e);
    _sampleCount = 0;
    _sampleHead = 0;
    _samples[0] = {world().time().unscaledTime, _offset};
    _sampleCount = 1;
}

void ScrollSnapPager::drag(const PointerEventData& e) {
    if (!_dragging || e.pointerId != _dragPointer) return;
    float x = _dragStartOffset + (dragLocalX(e) - _dragStartX);
    const int n = pageCount();
    // The first page has the largest offset and the last page the smallest. With overscrollFollow
    // at 0.35, pulling 100 units beyond either end moves the row 35.
    const float hi = offsetFor(0), lo = offsetFor(static_cast<float>(std::max(0, n - 1)));
    // Beyond the first or last page the row follows only part of the way.
    if (x > hi)
        x = hi + (x - hi) * overscrollFollow;
    else if (x < lo)
        x = lo + (x - lo) * overscrollFollow;
    setOffset(x);
    const double now = world().time().unscaledTime;
    Sample& last = _samples[_sampleHead];
    // Events with the same timestamp share one sample, so the ring's slots hold distinct times.
    if (last.time == now) {
        last.offset = x;
    } else {
        _sampleHead = (_sampleHead + 1) % static_cast<int>(_samples.size());
        _samples[_sampleHead] = {now, x};
        _sampleCount = std::min(_sampleCount + 1, static_cast<int>(_samples.size()));
    }
}

void ScrollSnapPager::endDrag(const PointerEventData& e) {
    if (!_dragging || e.pointerId != _dragPointer) return;
    _dragging = false;
    _dragPointer = -1;
    // The release speed: the row's movement over the last moments of the drag, the time since
    // the last movement included (a finger that stopped before lifting does not fling).
    const double now = world().time().unscaledTime;
    const Sample& newest = _samples[_sampleHead];
    Sample oldest = newest;
    // Walks back from the newest sample to the oldest one still inside the window.
    for (int k = 1; k < _sampleCount; ++k) {
        const Sample& s = _samples[(_sampleHead - k + static_cast<int>(_samples.size())) %
                                   static_cast<int>(_samples.size())];
        if (now - s.time > kVelocityWindow) break;
        oldest = s;
    }
    // The span runs up to now: a row that went from 0 to -60 since a sample 0.05 seconds ago has a
    // speed of -1200. A span near zero counts as no speed.
    const double span = now - oldest.time;
    float velocity = span > 1e-6 ? static_cast<float>((_offset - oldest.offset) / span) : 0.0f;
    if (now - newest.time > kVelocityWindow) velocity = 0;

    const int n = pageCount();
    const float p = pagePosition();
    int target = static_cast<int>(std::lround(p));
    // A slow release takes the nearest page: 1.2 gives 1 and 1.6 gives 2. A fling takes the
    // neighbour in its direction: from 1.2, moving left gives 2 and moving right gives 1; from
    // exactly 1.0 they give 2 and 0.
    if (std::fabs(velocity) >= flingSpeed) {
        // The row moving left brings the next page in.
        target =
            velocity < 0 ? static_cast<int>(std::floor(p)) + 1 : static_cast<int>(std::ceil(p)) - 1;
    }
    _target = std::clamp(target, 0, std::max(0, n - 1));
    // The spring starts from the release speed, so the row leaves the finger without a jolt.
    _velocity = velocity;
    _gliding = true;
}

void ScrollSnapPager::lateUpdate() {
    layoutPages();
    const double now = world().time().unscaledTime;
    if (_dragging) {
        // Frames without movement count too, so that a held finger reads as slow.
        Sample& last = _samples[_sampleHead];
        if (last.time != now) {
            _sampleHead = (_sampleHead + 1) % static_cast<int>(_samples.size());
            _samples[_sampleHead] = {now, _offset};
            _sampleCount = std::min(_sampleCount + 1, static_cast<int>(_samples.size()));
        }
        return;
    }
    if (!_gliding) return;
    const float dt = static_cast<float>(world().time().unscaledDeltaTime);
    if (!(dt > 0)) return;
    // Worked out anew each frame, so a glide still ends on its page when the viewport changes
    // width midway.
    const float goal = offsetFor(static_cast<float>(_target));
    float x = smoothDamp(_offset, goal, _velocity, snapTime, dt);
    if (std::fabs(x - goal) < kSettleDistance && std::fabs(_velocity) < kSettleSpeed) {
        // Landing exactly on the goal lets the equality test in goToPage() recognise a row at
        // rest.
        setOffset(goal);
        settle();
        return;
    }
    setOffset(x);
}

void ScrollSnapPager::onEnable() {
    // No page count equals -1, so the layout below takes its changed branch and puts a row that is
    // not gliding back on the current page.
    _laidOutCount = -1;
    layoutPages();
    // keyboardSteps is read here alone, so changing it on an enabled pager takes effect at the
    // next enable.
    if (keyboardSteps && _keyListener == 0)
        _keyListener = world().system<InputSystem>().addKeyListener([this](const KeyEvent& k) {
            if (!k.down) return;
            if (k.key == Key::Left || k.key == Key::WheelBack) previousPage();
            if (k.key == Key::Right || k.key == Key::WheelForward) nextPage();
        });
}

void ScrollSnapPager::onDisable() {
    // The listener captures this pager, so it must be removed before the pager goes away.
    if (_keyListener != 0) {
        if (InputSystem* input = world().findSystem<InputSystem>())
            input->removeKeyListener(_keyListener);
        _keyListener = 0;
    }
    if (_dragging) {
        _dragging = false;
        _dragPointer = -1;
        // A drag cut short becomes a glide to the nearest page. The gliding flag also keeps the
        // layout in onEnable() from snapping the row back to the old page.
        _target = std::clamp(static_cast<int>(std::lround(pagePosition())), 0,
                             std::max(0, pageCount() - 1));
        _gliding = true;
    }
}

void ScrollSnapPager::remapReferences(const CloneMap& map) {
    content = map.remap(content);
}

}  // namespace engine::ui
