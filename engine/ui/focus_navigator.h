#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "engine/input/input.h"
#include "engine/render/render_system.h"

namespace engine::ui {

class Button;
class UiSystem;

/// Keyboard and gamepad navigation of the UI. The focus moves over the buttons a tap could reach
/// right now (interactable, on screen and not covered by anything above them), in reading order:
/// rows from the top, left to right within a row. Tab, Down and Right step forwards, Shift+Tab,
/// Up and Left backwards (Left and Right belong to a pager while the focus sits inside one);
/// Enter or Space presses the focused button; Escape or Pause presses the screen's Back button.
/// When the focused button goes away (another screen), the focus starts again on the Main button
/// of what is shown, else on the first one. The ring around the focused button shows once a key
/// was used and hides at the next pointer press, so that touch and mouse players never see it.
class FocusNavigator : public OverlayDrawer {
  public:
    explicit FocusNavigator(UiSystem& ui);

    void onKey(const KeyEvent& k);
    /// A pointer went down: the ring hides until the next key.
    void pointerUsed() { _ringShown = false; }

    /// The reachable buttons in focus order (lays the canvases out first).
    void reachable(std::vector<Button*>& out);
    /// The focused button, moved to the shown screen's Main button first when it went away;
    /// null when nothing can take the focus.
    Button* focused();
    void setFocus(Button* b);
    /// Steps the focus forwards (+1) or backwards (-1), wrapping around.
    void step(int direction);
    /// Presses the focused button; false when there was none.
    bool pressFocused();
    /// Presses the first reachable Back button; false when the screen has none.
    bool pressBack();

    bool ringShown() const { return _ringShown; }
    void setRingShown(bool v) { _ringShown = v; }
    /// Where the ring goes now, in output pixels (top-left origin); false when none is drawn.
    bool ringRect(Rect& pixels);

    static constexpr Color kRingColor = Color::rgb8(0xFF, 0xE2, 0x7A);
    /// The ring, in output pixels per unit (at least one pixel; more on large outputs): a light
    /// band drawn inwards from ringRect's edge, a dark edge outside it, and the gap the band keeps
    /// from what it rings.
    static constexpr float kRingBand = 5, kRingEdge = 3, kRingGap = 3;
    static float ringUnit(Vec2 outputSize);
    int overlayOrder() const override { return 1 << 20; }  // over every canvas
    void drawOverlay(RenderBackend& backend, Vec2 outputSize) override;

  private:
    bool isReachable(Button& b);
    bool insideKeyboardPager(Button& b) const;

    UiSystem& _ui;
    Weak<Button> _focused;
    bool _ringShown = false;
    std::vector<Button*> _scratch;
    std::vector<Vertex2D> _vertices;
    std::vector<int> _indices;
};

}  // namespace engine::ui
