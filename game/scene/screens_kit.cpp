/*
 * Builds panels, labels, icons and buttons as children of a rect the caller passes in, and returns
 * a reference to the new part so that it can be wired up. Placement goes through box or fill,
 * pictures come by name from the content library, and two soft textures are painted on first use
 * and then shared. Buttons take one path: face image, button component, press behaviour. Siblings
 * made earlier lie behind later ones, so the order of creation inside a widget matters.
 */
#include "game/scene/screens_kit.h"

#include "engine/core/game_object.h"
#include "engine/render/paint.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "game/content/library.h"
#include "game/screens/sbutton.h"
#include "game/screens/ui_juice.h"

namespace Hoopy::Scenes::Kit {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

namespace {

// The panel's own art has a tight shadow; this wider, softer one lifts panels off the court.
constexpr float kShadowSpread = 44;
constexpr Vec2 kShadowOffset{0, -20};

// Painted once, on the first call. The shape is 80 by 80 and starts 48 pixels in, which gives the
// blur room to fade out before the edge. The borders of 80 keep the margin and the rounded corner
// (48 + 28 = 76) unstretched; the 16 pixels left in the middle do the stretching.
const engine::SpritePtr& softShadow() {
    static const engine::SpritePtr s = [] {
        constexpr int n = 176;
        engine::Image img(n, n);
        engine::paint::fillRoundedRect(img, {48, 48, n - 96.0f, n - 96.0f}, 28,
                                       Color(0, 0, 0, 0.55f));
        engine::paint::blur(img, 15);
        auto tex = engine::Texture::create(std::move(img), "screens/soft_shadow");
        return engine::Sprite::sliced(tex, 80, 80, 80, 80, 100, "screens/soft_shadow");
    }();
    return s;
}

// The raised disc's face sits a little above the middle of its picture (the lip is below it).
constexpr float kRoundAspect = 168.0f / 160.0f;
constexpr float kFaceLift = 0.035f;

// The pop goes on the button's own object, so the button must already be attached to one. The cast
// looks at the real type, so an SButton arriving as a plain Button still has its clickSound left
// alone.
void makePressable(ui::Button& b) {
    // The faces are tinted by the layout; pressing squeezes them instead of greying them.
    b.transition = ui::Button::Transition::None;
    auto& pop = b.gameObject().addComponent<Juice::ButtonPop>();
    // Navigation buttons have the navigation sound; the others click.
    if (!dynamic_cast<SButton*>(&b)) pop.clickSound = Content::Library::instance().clip("button");
}

// The image has to exist before the button, since it becomes the button's targetGraphic. A sliced
// face keeps its corners when the rect is wide, as the pill needs.
template <class B>
B& addButtonFace(ui::RectTransform& r, const engine::SpritePtr& face, Color color, bool sliced) {
    ui::Image& image = ui::addImage(r, face, color);
    if (sliced) image.type = ui::Image::Type::Sliced;
    B& b = r.gameObject().addComponent<B>();
    b.targetGraphic = &image;
    makePressable(b);
    return b;
}

template <class B>
B& makeRound(ui::RectTransform& parent, const std::string& name, std::string_view iconName,
             Color face, Vec2 anchor, Vec2 position, float diameter, const std::string& caption) {
    ui::RectTransform& r = box(parent, name, anchor, position, {diameter, diameter * kRoundAspect});
    B& b = addButtonFace<B>(r, sprite("button_round"), face, false);
    icon(r, "Icon", iconName, {0.5f, 0.5f}, {0, diameter * kFaceLift}, diameter * 0.5f);
    // Anchor and pivot are both at the bottom edge, so a box 60 high placed at -62 has its top 2
    // units below the disc.
    if (!caption.empty())
        // Just under the face, clear of it (and of what fills it).
        label(r, "Caption", caption, Type::Label, Palette::White, {0.5f, 0}, {0, -62},
              {diameter + 160, 60});
    return b;
}

}  // namespace

// White leaves the colour to the tint. The opacity drops from 0.9 to 0.45 over the first 35% of
// the radius (about 45 of 128 pixels), then fades slowly to zero at the rim, so no edge shows.
const engine::SpritePtr& glow() {
    static const engine::SpritePtr s = [] {
        constexpr int n = 256;
        const Vec2 c{n * 0.5f, n * 0.5f};
        engine::Image img(n, n);
        engine::paint::Gradient g(Color(1, 1, 1, 0.9f), Color(1, 1, 1, 0));
        g.add(0.35f, Color(1, 1, 1, 0.45f));
        engine::paint::fillCircle(img, c, n * 0.5f, engine::paint::Paint::radial(c, n * 0.5f, g));
        return engine::Sprite::whole(engine::Texture::create(std::move(img), "screens/glow"), 100,
                                     {0.5f, 0.5f}, "screens/glow");
    }();
    return s;
}

engine::SpritePtr sprite(std::string_view name) {
    return Content::Library::instance().sprite(name);
}

ui::RectTransform& box(ui::RectTransform& parent, const std::string& name, Vec2 anchor,
                       Vec2 position, Vec2 size) {
    return ui::place(ui::createChild(parent, name), anchor, position, size);
}

ui::RectTransform& fill(ui::RectTransform& parent, const std::string& name) {
    return ui::stretch(ui::createChild(parent, name));
}

ui::Image& panel(ui::RectTransform& parent, const std::string& name, Vec2 anchor, Vec2 position,
                 Vec2 size, Color tint) {
    ui::RectTransform& holder = box(parent, name, anchor, position, size);
    ui::RectTransform& shadowRect = fill(holder, "Shadow");
    // The negative insets push the shadow past the holder: 44 at the sides, 64 below and 24 above.
    ui::stretch(shadowRect, -kShadowSpread + kShadowOffset.x, -kShadowSpread + kShadowOffset.y,
                -kShadowSpread - kShadowOffset.x, -kShadowSpread - kShadowOffset.y);
    ui::Image& shadow = ui::addImage(shadowRect, softShadow());
    shadow.type = ui::Image::Type::Sliced;
    shadow.raycastTarget = false;

    // Made after the shadow so that it covers it. The caller gets this body; its parent rect is
    // the holder, which has to be hidden to take the shadow away too.
    ui::Image& body = ui::addImage(fill(holder, "Body"), sprite("panel"), tint);
    body.type = ui::Image::Type::Sliced;
    return body;
}

ui::Image& backdrop(ui::RectTransform& parent, const std::string& name, Color color) {
    ui::Image& image = ui::addImage(fill(parent, name), nullptr, color);
    image.raycastTarget = true;
    return image;
}

ui::Text& label(ui::RectTransform& parent, const std::string& name, const std::string& text,
                float size, Color color, Vec2 anchor, Vec2 position, Vec2 boxSize, bool shadow) {
    // The shadow is a sibling made first, so it lies behind, and it takes the suffix while the
    // front text keeps the plain name that lookups use. Its offset grows with the type size: 60
    // gives 2.7 to the right and 3.9 down.
    if (shadow) {
        ui::Text& s =
            ui::addText(box(parent, name + "Shadow", anchor, position, boxSize), text, size,
                        Color(Palette::kInk.r, Palette::kInk.g, Palette::kInk.b, 0.45f));
        s.raycastTarget = false;
        auto& follow = s.gameObject().addComponent<Juice::TextShadow>();
        ui::Text& t = ui::addText(box(parent, name, anchor, position, boxSize), text, size, color);
        follow.source = &t;
        follow.offset = {size * 0.045f, -size * 0.065f};
        t.raycastTarget = false;
        return t;
    }
    ui::Text& t = ui::addText(box(parent, name, anchor, position, boxSize), text, size, color);
    t.raycastTarget = false;
    return t;
}

ui::Image& icon(ui::RectTransform& parent, const std::string& name, std::string_view iconName,
                Vec2 anchor, Vec2 position, float size, Color tint) {
    ui::Image& image = ui::addImage(box(parent, name, anchor, position, {size, size}),
                                    sprite("icon/" + std::string(iconName)), tint);
    image.preserveAspect = true;
    image.raycastTarget = false;
    return image;
}

ui::Button& roundButton(ui::RectTransform& parent, const std::string& name,
                        std::string_view iconName, Color face, Vec2 anchor, Vec2 position,
                        float diameter, const std::string& caption) {
    return makeRound<ui::Button>(parent, name, iconName, face, anchor, position, diameter, caption);
}

SButton& roundSButton(ui::RectTransform& parent, const std::string& name, std::string_view iconName,
                      Color face, Vec2 anchor, Vec2 position, float diameter,
                      const std::string& caption) {
    return makeRound<SButton>(parent, name, iconName, face, anchor, position, diameter, caption);
}

ui::Button& pillButton(ui::RectTransform& parent, const std::string& name, const std::string& text,
                       Color face, Vec2 anchor, Vec2 position, Vec2 size, std::string_view iconName,
                       float textSize) {
    ui::RectTransform& r = box(parent, name, anchor, position, size);
    ui::Button& b = addButtonFace<ui::Button>(r, sprite("button"), face, true);
    const float lift = size.y * 0.05f;
    if (iconName.empty()) {
        label(r, "Label", text, textSize, Palette::White, {0.5f, 0.5f}, {0, lift}, size);
    } else {
        const float iconSize = size.y * 0.5f;
        // The 90 units are 20 between icon and text and 35 at each end. For 660 by 200 the icon
        // spans -295 to -195 and the text -175 to 295, centred as a pair. A button no wider than
        // half its height plus 90 leaves no width for the text.
        const float textWidth = size.x - iconSize - 90;
        icon(r, "Icon", iconName, {0.5f, 0.5f}, {-textWidth * 0.5f - 10, lift}, iconSize);
        label(r, "Label", text, textSize, Palette::White, {0.5f, 0.5f},
              {iconSize * 0.5f + 10, lift}, {textWidth, size.y});
    }
    return b;
}

ui::Button& textButton(ui::RectTransform& parent, const std::string& name, const std::string& text,
                       Color color, Vec2 anchor, Vec2 position, Vec2 size, float textSize) {
    ui::RectTransform& r = box(parent, name, anchor, position, size);
    // A clear face gives the text a generous touch area.
    ui::Button& b = addButtonFace<ui::Button>(r, nullptr, Color::clear(), false);
    label(r, "Label", text, textSize, color, {0.5f, 0.5f}, {0, 0}, size);
    return b;
}

}  // namespace Hoopy::Scenes::Kit
