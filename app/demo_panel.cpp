/*
 * Builds the showcase's user interface in code: title and statistics, labels pinned to points of
 * the world, a panel with buttons, a gravity slider and a pager of cards, and a toast. buildPanel
 * creates the canvas and calls one helper per section. Control runs both ways through the Showcase
 * object: the helpers store handles to the widgets in it, so that it can update them later, and
 * widget callbacks call its methods through weak handles. Several texts start empty and are filled
 * in by the Showcase.
 */
#include <array>
#include <string>

#include "app/demo_showcase.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"

namespace hoopland::demo {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;

// Canvas units at the 1080 x 1920 reference; the stage above is laid out to match (120 units a
// world unit), and labels over the world follow it through WorldLabel.
constexpr float kPanelWidth = 1032;
constexpr float kPanelHeight = 600;
constexpr float kPanelBottom = 24;
// Heights measured from the panel's bottom edge: the cards cover 76 to 326, with the page dots
// below them; the gravity row covers 344 to 424 and the buttons 464 to 576. Changing one of these
// means checking its neighbours, since nothing here lays the rows out automatically.
constexpr float kCardsHeight = 250;
constexpr float kCardsBottom = 76;

// Sliced drawing keeps the rounded corners at their own size while the middle stretches to fit the
// rectangle.
ui::Image& panelImage(ui::RectTransform& r, const Art& art, Color color) {
    ui::Image& image = ui::addImage(r, art.rounded, color);
    image.type = ui::Image::Type::Sliced;
    return image;
}

ui::Text& label(ui::RectTransform& parent, const char* name, std::string text, float size,
                Color color, ui::TextAnchor anchor = ui::TextAnchor::MiddleCenter) {
    ui::Text& t = ui::createText(parent, name, std::move(text), size, color);
    t.setAlignment(anchor);
    return t;
}

/// A label pinned over a point of the world.
ui::Text& worldLabel(ui::RectTransform& root, const char* name, std::string text, Vec3 at,
                     float size, Color color) {
    ui::Text& t = label(root, name, std::move(text), size, color);
    // The position given here is only a placeholder: WorldLabel::lateUpdate moves the text over
    // its world point. The width of 600 leaves room for captions, which are centred on that point.
    ui::place(*t.rectTransform(), {0, 0}, {0.5f, 0.5f}, {0, 0}, {600, size * 1.4f});
    auto& follow = t.gameObject().addComponent<WorldLabel>();
    follow.worldPoint = at;
    return t;
}

// Wires one button to a Showcase method given as a member pointer, and returns the caption so that
// the caller can change it later.
ui::Text& addButton(ui::RectTransform& row, Showcase& showcase, const char* name,
                    const char* caption, float x, Color color, void (Showcase::*action)()) {
    const Art& art = showcase.art();
    ui::Button& b = ui::createButton(row, name, art.rounded, color);
    auto* image = b.gameObject().getComponent<ui::Image>();
    image->type = ui::Image::Type::Sliced;
    ui::place(*b.rectTransform(), {0.5f, 0.5f}, {x, 0}, {228, 112});
    ui::Text& text = label(*b.rectTransform(), "Label", caption, 40, palette::kBackground);
    ui::stretch(*text.rectTransform());

    // The callbacks are stored in the button and may run after the showcase is gone, so they hold
    // weak handles and test them on each call.
    engine::Weak<Showcase> owner(&showcase);
    engine::Weak<GameObject> self(&b.gameObject());
    // Sound and punch answer the press itself, while the action waits for the completed click. A
    // press that does not become a click still gives feedback but changes nothing.
    b.onPointerDown.add([owner, self] {
        if (Showcase* s = owner.get()) s->click();
        if (GameObject* o = self.get()) {
            // Ends a punch that is still running before starting the next, so that quick presses
            // do not leave two tweens working on one scale.
            engine::tween::killAll(*o, true);
            engine::tween::punchScale(*o, {-0.12f, -0.12f, 0}, 0.3f, 8, 0.6f);
        }
    });
    b.onClick.add([owner, action] {
        if (Showcase* s = owner.get()) (s->*action)();
    });
    return text;
}

struct PageText {
    const char* title;
    const char* body;
    Color accent;
};

// The loops in buildCards follow this array's size, but the centring of the page dots is written
// for four entries.
constexpr std::array<PageText, 4> kPages{{
    {"Physics",
     "Box2D bodies fall on static boxes, a polygon peg and an edge floor. Five patterns, "
     "five bouncinesses.",
     palette::kOrange},
    {"Trigger zone",
     "Enter and exit callbacks count the balls on the flat of the floor and tint the zone; "
     "a ray cast follows the scanner.",
     palette::kTeal},
    {"Particles",
     "A fountain with gravity, sparks at every hard bounce, and a burst of streaks from the "
     "button.",
     palette::kPink},
    {"Animation & UI",
     "A named trigger plays a keyframe clip. Groups fade, this pager snaps: swipe it.",
     palette::kYellow},
}};

// Pager and dots sit in one canvas group, so Showcase::toggleCards can fade them together through
// a single handle.
void buildCards(ui::RectTransform& panel, Showcase& showcase) {
    const Art& art = showcase.art();
    ui::RectTransform& groupRect = ui::createChild(panel, "Cards");
    ui::place(groupRect, {0.5f, 0}, {0.5f, 0}, {0, 24},
              {kPanelWidth - 40, kCardsHeight + kCardsBottom - 24});
    ui::CanvasGroup& group = ui::addGroup(groupRect);
    showcase.cards = &group;

    ui::ScrollSnapPager& pager = ui::createPager(groupRect, "Pager");
    ui::place(*pager.rectTransform(), {0.5f, 1}, {0.5f, 1}, {0, 0},
              {kPanelWidth - 40, kCardsHeight});
    for (size_t i = 0; i < kPages.size(); ++i) {
        const PageText& p = kPages[i];
        ui::RectTransform& page = ui::createChild(*pager.content, "Page " + std::to_string(i + 1));
        // Each page is exactly as wide as the pager, 1032 - 40 = 992 units. The gap between cards
        // comes from insetting the card inside its page, which leaves the page width intact.
        page.setSizeDelta({kPanelWidth - 40, kCardsHeight});
        ui::RectTransform& card = ui::stretch(ui::createChild(page, "Card"), 10, 6, 10, 6);
        panelImage(card, art, palette::kCard);
        ui::RectTransform& stripe = ui::createChild(card, "Accent");
        ui::stretchVertically(stripe, 0, 14, 24, 24);
        stripe.setAnchoredPosition({26, 0});
        ui::addImage(stripe, art.pill, p.accent).type = ui::Image::Type::Sliced;
        // Shrinks the pill's borders to suit a stripe 14 units wide: 31 x 14 / 64 is about 6.8, so
        // the left and right borders fit side by side and the ends stay round.
        stripe.gameObject().getComponent<ui::Image>()->pixelsPerUnitMultiplier = 64.0f / 14.0f;

        ui::Text& title = label(card, "Title", p.title, 44, p.accent, ui::TextAnchor::MiddleLeft);
        ui::stretchHorizontally(*title.rectTransform(), 1, 60, 60, 30);
        title.rectTransform()->setAnchoredPosition({15, -22});
        ui::Text& body = label(card, "Body", p.body, 31, palette::kText, ui::TextAnchor::UpperLeft);
        ui::stretch(*body.rectTransform(), 60, 24, 34, 92);
        body.setWrap(true);
    }

    ui::RectTransform& dots = ui::createChild(groupRect, "Page Dots");
    ui::place(dots, {0.5f, 0}, {0.5f, 0}, {0, 6}, {200, 40});
    for (size_t i = 0; i < kPages.size(); ++i) {
        ui::Image& dot = ui::createImage(dots, "Dot", art.disc, palette::kMuted.withAlpha(0.45f));
        // Centres four dots 44 units apart, at -66, -22, 22 and 66. The 1.5 is half of (4 - 1) and
        // has to change with the number of pages.
        ui::place(*dot.rectTransform(), {0.5f, 0.5f}, {(static_cast<float>(i) - 1.5f) * 44.0f, 0},
                  {20, 20});
        dot.raycastTarget = false;
        // Showcase::pageChanged matches a dot to a page by its index in this list, so dots must be
        // added in page order.
        showcase.pageDots.emplace_back(&dot);
    }
    engine::Weak<Showcase> owner(&showcase);
    pager.onPageChanged.add([owner](int page) {
        if (Showcase* s = owner.get()) s->pageChanged(page);
    });
    showcase.pager = &pager;
    // Called directly to highlight the first dot without waiting for a swipe. It has to come after
    // the loop that fills pageDots, or there would be nothing to highlight.
    showcase.pageChanged(0);
}

void buildGravity(ui::RectTransform& panel, Showcase& showcase) {
    const Art& art = showcase.art();
    ui::RectTransform& row = ui::createChild(panel, "Gravity Row");
    ui::place(row, {0.5f, 1}, {0.5f, 1}, {0, -176}, {kPanelWidth - 80, 80});

    ui::Text& text = label(row, "Value", "", 38, palette::kText, ui::TextAnchor::MiddleLeft);
    ui::place(*text.rectTransform(), {0, 0.5f}, {0, 0.5f}, {0, 0}, {330, 80});
    // Left empty here: Showcase::setGravityScale writes the text, first from begin() and then on
    // every change.
    showcase.gravityText = &text;

    ui::Slider& slider =
        ui::createSlider(row, "Slider", art.pill, art.pill, palette::kCard, palette::kTeal);
    ui::place(*slider.rectTransform(), {1, 0.5f}, {1, 0.5f}, {-20, 0}, {560, 34});
    for (auto* image : {slider.gameObject().getComponent<ui::Image>(),
                        slider.fillRect()->gameObject().getComponent<ui::Image>()}) {
        image->type = ui::Image::Type::Sliced;
        // The same scaling as for the card stripes, for a bar 34 units high: 31 x 34 / 64 is about
        // 16.5, just under half the height.
        image->pixelsPerUnitMultiplier = 64.0f / 34.0f;
    }
    ui::RectTransform& handleArea =
        ui::stretch(ui::createChild(*slider.rectTransform(), "Handle Area"));
    ui::RectTransform& handle = ui::createChild(handleArea, "Handle");
    handle.setSizeDelta({64, 30});
    ui::addImage(handle, art.disc, palette::kText).raycastTarget = false;
    slider.setHandleRect(&handle);
    slider.setRange(0, 2);
    // Copies the showcase's current scale into the slider. Nothing has changed at this point, so
    // no notification is wanted.
    slider.setValueWithoutNotify(showcase.gravityScale());
    showcase.gravitySlider = &slider;
    engine::Weak<Showcase> owner(&showcase);
    slider.onValueChanged.add([owner](float v) {
        if (Showcase* s = owner.get()) s->setGravityScale(v);
    });
}

void buildToast(ui::RectTransform& root, Showcase& showcase) {
    const Art& art = showcase.art();
    ui::RectTransform& r = ui::createChild(root, "Toast");
    ui::place(r, {0.5f, 1}, {0.5f, 1}, {0, -200}, {620, 84});
    panelImage(r, art, palette::kCard.withAlpha(0.92f));
    // The toast starts fully transparent and takes no input, even while visible;
    // Showcase::showToast fades it in and out.
    ui::CanvasGroup& g = ui::addGroup(r, 0);
    g.blocksRaycasts = false;
    g.interactable = false;
    ui::Text& t = label(r, "Text", "", 36, palette::kYellow);
    ui::stretch(*t.rectTransform());
    showcase.toast = &g;
    showcase.toastText = &t;
}

}  // namespace

// Expects a showcase that already holds its art. The handles stored along the way are what its
// text and fade methods look for; they skip a widget whose handle is empty.
void buildPanel(engine::Scene& scene, Showcase& showcase) {
    const Art& art = showcase.art();
    GameObject& canvasObject = GameObject::createIn(scene, "UI");
    canvasObject.addComponent<ui::RectTransform>();
    canvasObject.addComponent<ui::Canvas>();
    ui::RectTransform& root = *canvasObject.getComponent<ui::RectTransform>();

    ui::Text& title = label(root, "Title", "Hoopland engine showcase", 58, palette::kText);
    ui::place(*title.rectTransform(), {0.5f, 1}, {0.5f, 1}, {0, -22}, {1040, 76});
    ui::Text& stats = label(root, "Stats", "", 32, palette::kMuted);
    ui::place(*stats.rectTransform(), {0.5f, 1}, {0.5f, 1}, {0, -98}, {1040, 44});
    showcase.statsText = &stats;

    showcase.zoneText = &worldLabel(root, "Zone Label", "", layout::kZoneLabel, 28, palette::kTeal);
    worldLabel(root, "Badge Label", "Animator: \"Pop\" trigger",
               {layout::kBadge.x, layout::kCaptionY, 0}, 28, palette::kMuted);
    worldLabel(root, "Fountain Label", "Particle fountain",
               {layout::kFountain.x, layout::kCaptionY, 0}, 28, palette::kMuted);

    ui::RectTransform& panel = ui::createChild(root, "Panel");
    ui::place(panel, {0.5f, 0}, {0.5f, 0}, {0, kPanelBottom}, {kPanelWidth, kPanelHeight});
    panelImage(panel, art, palette::kPanel);

    ui::RectTransform& buttons = ui::createChild(panel, "Buttons");
    ui::place(buttons, {0.5f, 1}, {0.5f, 1}, {0, -24}, {kPanelWidth - 40, 112});
    // Centres are 248 apart and each button is 228 wide, which leaves gaps of 20. The outer edges
    // reach 372 + 114 = 486, inside the row's half width of 496.
    addButton(buttons, showcase, "Spawn", "Spawn", -372, palette::kOrange, &Showcase::spawnBall);
    addButton(buttons, showcase, "Burst", "Burst", -124, palette::kPink, &Showcase::burst);
    addButton(buttons, showcase, "Pop", "Pop", 124, palette::kYellow, &Showcase::pop);
    // Showcase::toggleCards rewrites this caption, so its handle is kept; "Hide" is the wording
    // for visible cards.
    showcase.cardsButtonText =
        &addButton(buttons, showcase, "Cards", "Hide", 372, palette::kTeal, &Showcase::toggleCards);

    buildGravity(panel, showcase);
    buildCards(panel, showcase);
    buildToast(root, showcase);
}

}  // namespace hoopland::demo
