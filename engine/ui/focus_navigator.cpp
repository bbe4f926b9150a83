#include "engine/ui/focus_navigator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/text.h"

namespace engine::ui {

namespace {

struct Entry {
    Button* button;
    Rect rect;  // canvas units of its canvas
    int canvasRank;
};

float centerY(const Rect& r) {
    return r.y + r.h * 0.5f;
}
float centerX(const Rect& r) {
    return r.x + r.w * 0.5f;
}

// A backdrop or play area over (nearly) the whole screen: a ring around it would say nothing.
bool coversScreen(Button& b) {
    RectTransform* rt = b.rectTransform();
    const Rect r = rt->canvasRect();
    const Vec2 size = rt->canvas()->size();
    return r.w >= 0.9f * size.x && r.h >= 0.9f * size.y;
}

Rect unite(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

/// The canvas bounds of what is drawn of a button: its own rectangle and what shows of its
/// children (the caption under a round button, a badge on its rim), so that the ring goes round
/// all of it rather than through it.
void extendByShown(const RectTransform& rt, Rect& bounds) {
    for (const auto& e : rt.childEntries()) {
        const RectTransform* c = e.rect.get();
        if (!c || !c->gameObject().activeInHierarchy()) continue;
        if (const CanvasGroup* g = c->group();
            g && g->enabled() && g->alpha() <= CanvasGroup::kHiddenAlpha)
            continue;
        if (Graphic* gr = c->graphic(); gr && gr->isActiveAndEnabled() && gr->alpha() > 0.05f) {
            Rect local = c->layoutRect();
            if (auto* t = dynamic_cast<Text*>(gr))
                local = t->text().empty() ? Rect{} : t->drawnRect(local);
            if (local.w > 0 && local.h > 0) {
                const Vec2 a = c->localToCanvasPoint({local.x, local.y});
                const Vec2 b = c->localToCanvasPoint({local.x + local.w, local.y + local.h});
                bounds = unite(bounds, {std::min(a.x, b.x), std::min(a.y, b.y),
                                        std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
            }
        }
        extendByShown(*c, bounds);
    }
}

}  // namespace

FocusNavigator::FocusNavigator(UiSystem& ui) : _ui(ui) {}

void FocusNavigator::setFocus(Button* b) {
    _focused = b;
}

bool FocusNavigator::isReachable(Button& b) {
    if (b.focusRole == Button::FocusRole::Skip || !b.isInteractable()) return false;
    RectTransform* rt = b.rectTransform();
    Canvas* canvas = rt ? rt->canvas() : nullptr;
    if (!canvas) return false;
    const Rect r = rt->canvasRect();
    const Vec2 size = canvas->size();
    // What a tap would hit there, over every canvas: the button or something inside it. The centre
    // first; a few more points for large buttons whose centre something else covers.
    // Only the part on the canvas counts (a backdrop may reach far beyond it).
    const float x0 = std::max(r.x, 0.0f), x1 = std::min(r.x + r.w, size.x);
    const float y0 = std::max(r.y, 0.0f), y1 = std::min(r.y + r.h, size.y);
    if (x0 > x1 || y0 > y1) return false;
    static constexpr float kAt[] = {0.5f, 0.2f, 0.8f};
    for (float fy : kAt)
        for (float fx : kAt) {
            const Vec2 p{x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy};
            Canvas* hitCanvas = nullptr;
            for (RectTransform* hit = _ui.events().raycast(canvas->canvasToScreen(p), &hitCanvas);
                 hit; hit = hit->parentRect())
                if (hit == rt) return true;
        }
    return false;
}

bool FocusNavigator::insideKeyboardPager(Button& b) const {
    for (RectTransform* r = b.rectTransform(); r; r = r->parentRect())
        if (auto* pager = r->gameObject().getComponent<ScrollSnapPager>();
            pager && pager->keyboardSteps)
            return pager->isActiveAndEnabled();
    return false;
}

void FocusNavigator::reachable(std::vector<Button*>& out) {
    out.clear();
    std::vector<Entry> entries;
    const auto& canvases = _ui.canvasesTopFirst();
    for (size_t i = 0; i < canvases.size(); ++i) {
        Canvas* canvas = canvases[i];
        canvas->layout();
        _scratch.clear();
        canvas->gameObject().getComponentsInChildren<Button>(_scratch);
        for (Button* b : _scratch)
            if (isReachable(*b))
                entries.push_back({b, b->rectTransform()->canvasRect(), static_cast<int>(i)});
    }
    // Rows from the top: a button joins the row of the one above it when its centre lies within
    // half the row's height; within a row, left to right.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return centerY(a.rect) > centerY(b.rect);
    });
    size_t rowStart = 0;
    for (size_t i = 1; i <= entries.size(); ++i) {
        const Rect& first = entries[rowStart].rect;
        const bool newRow = i == entries.size() || centerY(first) - centerY(entries[i].rect) >
                                                       0.5f * std::min(first.h, entries[i].rect.h);
        if (!newRow) continue;
        std::stable_sort(
            entries.begin() + static_cast<long>(rowStart), entries.begin() + static_cast<long>(i),
            [](const Entry& a, const Entry& b) { return centerX(a.rect) < centerX(b.rect); });
        rowStart = i;
    }
    // A full-screen button (the play area) comes first: it is what a screen without buttons is.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const Entry& e) { return coversScreen(*e.button); });
    for (const Entry& e : entries) out.push_back(e.button);
}

Button* FocusNavigator::focused() {
    if (Button* b = _focused.get(); b && isReachable(*b)) return b;
    std::vector<Button*> all;
    reachable(all);
    // The Main button, else the first one a ring can show (a backdrop is left to Escape).
    Button* pick = nullptr;
    for (Button* b : all)
        if (b->focusRole == Button::FocusRole::Main) {
            pick = b;
            break;
        }
    for (Button* b : all)
        if (!pick && !coversScreen(*b)) pick = b;
    if (!pick && !all.empty()) pick = all.front();
    _focused = pick;
    return pick;
}

void FocusNavigator::step(int direction) {
    Button* current = focused();
    if (!current) return;
    std::vector<Button*> all;
    reachable(all);
    const auto it = std::find(all.begin(), all.end(), current);
    if (it == all.end() || all.empty()) return;
    // Full-screen buttons take no step: a screen's backdrop is reached with Escape, and the play
    // area is where the focus starts anyway.
    const long n = static_cast<long>(all.size());
    long i = it - all.begin();
    for (long tries = 0; tries < n; ++tries) {
        i = ((i + direction) % n + n) % n;
        Button* b = all[static_cast<size_t>(i)];
        if (!coversScreen(*b) || b->focusRole == Button::FocusRole::Main) {
            _focused = b;
            return;
        }
    }
}

bool FocusNavigator::pressFocused() {
    Button* b = focused();
    return b && b->press();
}

bool FocusNavigator::pressBack() {
    std::vector<Button*> all;
    reachable(all);
    for (Button* b : all)
        if (b->focusRole == Button::FocusRole::Back) return b->press();
    return false;
}

void FocusNavigator::onKey(const KeyEvent& k) {
    if (!k.down) return;
    switch (k.key) {
        case Key::Tab:
            step(k.shift ? -1 : 1);
            break;
        case Key::Down:
            step(1);
            break;
        case Key::Up:
            step(-1);
            break;
        case Key::Left:
        case Key::Right: {
            Button* b = focused();
            if (b && insideKeyboardPager(*b)) break;  // the pager turns its page
            step(k.key == Key::Right ? 1 : -1);
            break;
        }
        case Key::Enter:
        case Key::Space:
            pressFocused();
            break;
        case Key::Escape:
        case Key::Pause:
            pressBack();
            break;
        default:
            return;
    }
    _ringShown = true;
}

float FocusNavigator::ringUnit(Vec2 outputSize) {
    return std::max(1.0f, std::min(outputSize.x / 1080.0f, outputSize.y / 1920.0f) * 1.6f);
}

bool FocusNavigator::ringRect(Rect& pixels) {
    if (!_ringShown) return false;
    Button* b = focused();
    if (!b) return false;
    if (coversScreen(*b)) return false;
    RectTransform* rt = b->rectTransform();
    Canvas* canvas = rt->canvas();
    Rect r = rt->canvasRect();
    extendByShown(*rt, r);
    // Wide enough that the band (drawn inwards, see drawOverlay) stays clear of what it rings.
    const float unit = ringUnit(canvas->outputSize());
    const float margin = (kRingBand + kRingGap) * unit / canvas->scale();
    const Vec2 topLeft = canvas->canvasToPixels({r.x - margin, r.y + r.h + margin});
    const Vec2 bottomRight = canvas->canvasToPixels({r.x + r.w + margin, r.y - margin});
    pixels = {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    return true;
}

void FocusNavigator::drawOverlay(RenderBackend& backend, Vec2 outputSize) {
    Rect r;
    if (!ringRect(r)) return;
    const float unit = ringUnit(outputSize);
    _vertices.clear();
    _indices.clear();
    // A light band over a dark one, so that the ring reads on light and dark art alike.
    auto frame = [&](Rect o, float t, Color c) {
        const Rect bars[4] = {{o.x, o.y, o.w, t},
                              {o.x, o.y + o.h - t, o.w, t},
                              {o.x, o.y + t, t, o.h - 2 * t},
                              {o.x + o.w - t, o.y + t, t, o.h - 2 * t}};
        for (const Rect& q : bars) {
            const int base = static_cast<int>(_vertices.size());
            _vertices.push_back({q.x, q.y, c, 0, 0});
            _vertices.push_back({q.x + q.w, q.y, c, 0, 0});
            _vertices.push_back({q.x + q.w, q.y + q.h, c, 0, 0});
            _vertices.push_back({q.x, q.y + q.h, c, 0, 0});
            for (int i : {0, 1, 2, 0, 2, 3}) _indices.push_back(base + i);
        }
    };
    const float outer = kRingEdge * unit, inner = kRingBand * unit;
    frame({r.x - outer, r.y - outer, r.w + 2 * outer, r.h + 2 * outer}, outer,
          Color(0.03f, 0.04f, 0.12f, 0.85f));
    frame(r, inner, kRingColor);
    backend.setClip(nullptr);
    backend.drawTriangles(nullptr, _vertices.data(), static_cast<int>(_vertices.size()),
                          _indices.data(), static_cast<int>(_indices.size()));
}

}  // namespace engine::ui
