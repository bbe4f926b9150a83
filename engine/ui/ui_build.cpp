/*
 * Helpers for assembling UI trees in code. The create functions make named objects with a
 * RectTransform, the add functions attach a component to a rectangle's object, and the layout
 * functions set anchors, size and position and return the same rectangle so that calls can be
 * nested. Buttons, sliders and pagers are put together from these pieces, with their references to
 * each other filled in.
 */
#include "engine/ui/ui_build.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace engine::ui {

Canvas& createCanvas(World& world, std::string name, int sortOrder) {
    GameObject& o = GameObject::create(world, std::move(name));
    o.addComponent<RectTransform>();
    Canvas& c = o.addComponent<Canvas>();
    c.setSortOrder(sortOrder);
    return c;
}

RectTransform& createChild(GameObject& parent, std::string name) {
    // A parent without a rectangle is given one, so the child has something to anchor to.
    if (!parent.getComponent<RectTransform>()) parent.addComponent<RectTransform>();
    GameObject& o = GameObject::create(parent.world(), std::move(name), &parent);
    // Added straight away, because a UIBehaviour put on the object later looks for its rectangle
    // when it wakes.
    return o.addComponent<RectTransform>();
}

RectTransform& createChild(RectTransform& parent, std::string name) {
    return createChild(parent.gameObject(), std::move(name));
}

RectTransform& createChild(Canvas& canvas, std::string name) {
    return createChild(canvas.gameObject(), std::move(name));
}

RectTransform& stretch(RectTransform& r, float left, float bottom, float right, float top) {
    r.setAnchors({0, 0}, {1, 1});
    r.setOffsetMin({left, bottom});
    // The arguments are insets, while the maximum offset counts from the parent's top right
    // corner, hence the signs. Insets of 10, 20, 30 and 40 in a parent of 400 by 300 leave 360 by
    // 240.
    r.setOffsetMax({-right, -top});
    return r;
}

RectTransform& place(RectTransform& r, Vec2 anchor, Vec2 position, Vec2 size) {
    // Using the anchor as the pivot attaches matching points: anchor {1, 1} with position {-20,
    // -20} puts the top right corner 20 units inside the parent's.
    return place(r, anchor, anchor, position, size);
}

RectTransform& place(RectTransform& r, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    // With both anchors on one point, the size delta below is the full size.
    r.setAnchors(anchor, anchor);
    r.setPivot(pivot);
    r.setSizeDelta(size);
    r.setAnchoredPosition(position);
    return r;
}

RectTransform& stretchHorizontally(RectTransform& r, float anchorY, float height, float left,
                                   float right) {
    r.setAnchors({0, anchorY}, {1, anchorY});
    // The pivot follows the anchor, so at 1 the strip hangs from the parent's top edge and at 0 it
    // stands on the bottom edge.
    r.setPivot({0.5f, anchorY});
    r.setSizeDelta({-(left + right), height});
    // Unequal margins shift the centre: left 30 and right 10 in a parent 400 wide give a width of
    // 360, moved 10 to the right.
    r.setAnchoredPosition({(left - right) * 0.5f, 0});
    return r;
}

RectTransform& stretchVertically(RectTransform& r, float anchorX, float width, float bottom,
                                 float top) {
    r.setAnchors({anchorX, 0}, {anchorX, 1});
    r.setPivot({anchorX, 0.5f});
    r.setSizeDelta({width, -(bottom + top)});
    // The same shift on the vertical axis: bottom 50 and top 10 raise the centre by 20.
    r.setAnchoredPosition({0, (bottom - top) * 0.5f});
    return r;
}

Image& addImage(RectTransform& r, SpritePtr sprite, Color color) {
    return r.gameObject().addComponent<Image>(std::move(sprite), color);
}

Text& addText(RectTransform& r, std::string text, float fontSize, Color color) {
    return r.gameObject().addComponent<Text>(std::move(text), fontSize, color);
}

CanvasGroup& addGroup(RectTransform& r, float alpha) {
    CanvasGroup& g = r.gameObject().addComponent<CanvasGroup>();
    g.setAlpha(alpha);
    return g;
}

Image& createImage(RectTransform& parent, std::string name, SpritePtr sprite, Color color) {
    return addImage(createChild(parent, std::move(name)), std::move(sprite), color);
}

Text& createText(RectTransform& parent, std::string name, std::string text, float fontSize,
                 Color color) {
    return addText(createChild(parent, std::move(name)), std::move(text), fontSize, color);
}

Button& createButton(RectTransform& parent, std::string name, SpritePtr sprite, Color color) {
    RectTransform& r = createChild(parent, std::move(name));
    Image& image = addImage(r, std::move(sprite), color);
    Button& b = r.gameObject().addComponent<Button>();
    b.targetGraphic = &image;
    return b;
}

// Nothing is visible, but the image catches the pointer across the parent's whole area.
Image& createTouchCatcher(RectTransform& parent, std::string name) {
    RectTransform& r = stretch(createChild(parent, std::move(name)));
    return addImage(r, nullptr, Color::clear());
}

Slider& createSlider(RectTransform& parent, std::string name, SpritePtr background, SpritePtr fill,
                     Color backgroundColor, Color fillColor) {
    RectTransform& r = createChild(parent, std::move(name));
    addImage(r, std::move(background), backgroundColor);
    // The slider sets the fill's anchors as fractions of this area and measures the pointer
    // against it, so insetting the area insets the whole track.
    RectTransform& area = stretch(createChild(r, "Fill Area"));
    // Stretching leaves the offsets at zero, so the anchors alone decide how far the fill reaches.
    RectTransform& fillRect = stretch(createChild(area, "Fill"));
    addImage(fillRect, std::move(fill), fillColor);
    Slider& s = r.gameObject().addComponent<Slider>();
    // Also lays the fill out at once, so it does not stay at full length until the first change.
    s.setFillRect(&fillRect);
    return s;
}

ScrollSnapPager& createPager(RectTransform& parent, std::string name) {
    RectTransform& viewport = createChild(parent, std::move(name));
    // The clear image gives the viewport a surface to drag where no page covers it, and the mask
    // below hides the neighbouring pages.
    addImage(viewport, nullptr, Color::clear());
    viewport.gameObject().addComponent<RectMask>();
    RectTransform& content = createChild(viewport, "Content");
    ScrollSnapPager& pager = viewport.gameObject().addComponent<ScrollSnapPager>();
    // Set explicitly, so the row stays the right one even if another child later comes before it.
    pager.content = &content;
    // There are no pages yet; this sets up the row's own anchors and pivot, and pages added later
    // are placed by the pager's lateUpdate.
    pager.layoutPages();
    return pager;
}

}  // namespace engine::ui
