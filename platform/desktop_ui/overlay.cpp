/*
 * Builds the canvases that stand over the game: modal overlays with a backdrop and a centred
 * panel, and toasts that remove themselves. One shared style is read while a piece is being built,
 * so setting it later changes only what is built afterwards. Callers make an overlay first, then
 * fill its panel with lines and buttons.
 */
#include "platform/desktop_ui/overlay.h"

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"

namespace platform::desktop_ui {

using namespace engine::ui;

namespace {
// The static is created on first use, so a caller may ask for the style before anyone has set one
// and gets the defaults.
Style& currentStyle() {
    static Style s;
    return s;
}

/// Removes a toast after its time (real seconds).
class ToastTimer : public engine::Component {
  public:
    float left = 2;
    void update() override {
        // Unscaled time keeps the countdown running at real speed when the game's time is slowed
        // or stopped. A toast given zero or fewer seconds goes at its first update.
        left -= static_cast<float>(world().time().unscaledDeltaTime);
        if (left <= 0) gameObject().destroy();
    }
};
}  // namespace

engine::GameObject& showToast(engine::World& world, const std::string& name,
                              const std::string& text, float seconds) {
    // One above the overlays (30001 against 30000), so a notice raised from an open dialog is not
    // hidden behind it.
    Canvas& canvas = createCanvas(world, name, kOverlaySortOrder + 1);
    RectTransform& root = *canvas.gameObject().getComponent<RectTransform>();
    // A notice, not a dialog: touches go through to the game.
    addGroup(root).blocksRaycasts = false;
    const Style& st = style();
    RectTransform& box =
        place(createChild(root, "Box"), {0.5f, 0}, {0, st.noticeBottom}, st.noticeSize);
    box.gameObject().setTag(kToastTag);
    Image& back = addImage(box, st.notice, st.noticeTint);
    back.raycastTarget = false;
    if (st.notice) back.type = Image::Type::Sliced;
    Text& t = addText(stretch(createChild(box, "Text"), 30, 10, 30, 10), text, st.noticeTextSize);
    t.setWrap(true);
    t.setOverflow(TextOverflow::Shrink);
    t.raycastTarget = false;
    canvas.gameObject().addComponent<ToastTimer>().left = seconds;
    return canvas.gameObject();
}

void setStyle(Style style) {
    currentStyle() = std::move(style);
}

const Style& style() {
    return currentStyle();
}

// Needs a canvas: an Overlay that createOverlay did not fill holds null here.
engine::GameObject& Overlay::object() const {
    return canvas->gameObject();
}

Overlay createOverlay(engine::World& world, const std::string& name, engine::Vec2 panelSize,
                      engine::Color backdrop, engine::Color panelColor) {
    Overlay o;
    o.canvas = &createCanvas(world, name, kOverlaySortOrder);
    o.root = o.canvas->gameObject().getComponent<RectTransform>();
    RectTransform& dim = stretch(createChild(*o.root, "Backdrop"));
    addImage(dim, nullptr, backdrop);  // an image catches the pointer, so nothing below is touched
    o.panel = &place(createChild(*o.root, "Panel"), {0.5f, 0.5f}, {0, 0}, panelSize);
    // A panel picture in the style wins over the caller's panelColor, which is used only without
    // one.
    if (const Style& st = style(); st.panel) {
        Image& body = addImage(*o.panel, st.panel, st.panelTint);
        body.type = Image::Type::Sliced;
    } else {
        addImage(*o.panel, nullptr, panelColor);
    }
    return o;
}

Button& addButton(RectTransform& parent, const std::string& name, const std::string& label,
                  engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                  engine::Color color) {
    Button& b = createButton(parent, name, style().button, color);
    if (style().button)
        if (auto* face = b.gameObject().getComponent<Image>()) face->type = Image::Type::Sliced;
    place(*b.gameObject().getComponent<RectTransform>(), anchor, position, size);
    RectTransform& textRect =
        stretch(createChild(*b.gameObject().getComponent<RectTransform>(), "Label"));
    // The label takes 45% of the button's height: a button 110 high gets text of size 49.5.
    Text& t = addText(textRect, label, size.y * 0.45f, engine::Color::white());
    t.raycastTarget = false;
    return b;
}

Text& addLine(RectTransform& parent, const std::string& name, const std::string& text,
              float anchorY, float fontSize, engine::Color color) {
    RectTransform& r =
        stretchHorizontally(createChild(parent, name), anchorY, fontSize * 1.6f, 40, 40);
    Text& t = addText(r, text, fontSize, color);
    t.raycastTarget = false;
    return t;
}

Text* buttonLabel(Button& button) {
    // The name must match the child made in addButton. A button without that child, or whose child
    // has no Text, gives null.
    engine::GameObject* label = button.gameObject().find("Label");
    return label ? label->getComponent<Text>() : nullptr;
}

}  // namespace platform::desktop_ui
