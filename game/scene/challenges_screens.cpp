/*
 * Builds the interface of the challenge mode as trees of game objects and wires the parts into the
 * behaviours that drive them. Each builder makes its rectangles, images and texts, then stores
 * their addresses in the fields of components such as ChallengesUI or PostChallengeUI. The grid
 * starts empty: ChallengesUI receives a tile template and a list to fill, and GridLayout notices
 * new children, places them and reports the height to VerticalScroll. The screen, its dialog and
 * the result panel are all left inactive.
 */
#include "game/scene/challenges_screens.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "game/challenges/challenges_ui.h"
#include "game/scene/screens_kit.h"
#include "game/screens/post_ui.h"
#include "game/screens/replay_notice.h"
#include "game/screens/sbutton.h"
#include "game/screens/ui_juice.h"
#include "game/screens/vertical_scroll.h"

namespace Hoopy::Scenes {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vec2;
using namespace Kit;

namespace {

// ---- Tuned values (reference canvas 1080x1920) ------------------------------------------------

constexpr float kTitleY = -300;
constexpr float kCounterY = -438;  // clear of the title's descenders
constexpr float kBarY = -515;
constexpr Vec2 kBarSize{760, 44};
/// The grid: columns of square tiles; the viewport runs from under the bar to the bottom margin.
constexpr int kColumns = 5;
// Five tiles and four gaps take 5 * 168 + 4 * 26 = 944 units, which leaves 68 on each side of a
// 1080 canvas; a larger tile or another column has to fit into that.
constexpr float kTile = 168;
constexpr float kGap = 26;
constexpr float kGridTop = 580;    // from the top edge
constexpr float kGridBottom = 90;  // from the bottom edge
constexpr float kTileText = 76;    // leaves the top-right corner to the completion tick

const Color kEasy = Color::rgb8(0x2F, 0xC9, 0x74);
const Color kMedium = Color::rgb8(0xFF, 0xA1, 0x1F);
const Color kHard = Color::rgb8(0xFF, 0x43, 0x4F);

ui::CanvasGroup& group(ui::RectTransform& parent, const std::string& name, bool active) {
    ui::RectTransform& r = fill(parent, name);
    ui::CanvasGroup& g = ui::addGroup(r);
    r.gameObject().setActive(active);
    return g;
}

ui::RectTransform& rectOf(engine::Component& c) {
    return *c.gameObject().getComponent<ui::RectTransform>();
}

/// One grid tile: a dark face, the number in the difficulty colour; completed, a face in that
/// colour with a white number and a check.
engine::Prefab itemTemplate() {
    engine::Prefab p;
    p.name = "ChallengeItem";
    p.build = [](GameObject& root) {
        ui::RectTransform& r = root.addComponent<ui::RectTransform>();
        // Anchor and pivot are both the top-left corner, which GridLayout counts on: the position
        // it sets is the offset of the tile's corner from the content's corner.
        r.setAnchors({0, 1}, {0, 1});
        r.setPivot({0, 1});
        r.setSizeDelta({kTile, kTile});
        ui::Image& face = ui::addImage(r, sprite("button"), Palette::kNavyLight);
        face.type = ui::Image::Type::Sliced;
        auto& button = root.addComponent<ui::Button>();
        // The mark covers the whole face and is made before the number, so the number stays on top
        // of it. It takes no touches, which leaves them to the button underneath.
        ui::Image& mark = ui::addImage(fill(r, "Mark"), sprite("button"), kEasy);
        mark.type = ui::Image::Type::Sliced;
        mark.raycastTarget = false;
        icon(rectOf(mark), "Check", "check", {1, 1}, {-4, -4}, 34, Palette::White).raycastTarget =
            false;
        ui::Text& number =
            label(r, "Number", "1", kTileText, kEasy, kCentre, {0, 0}, {kTile, kTile});
        auto& item = root.addComponent<ChallengeItem>();
        item._button = &button;
        item._diffImage = &mark;
        item._buttonText = &number;
        item._easyColor = kEasy;
        item._mediumColor = kMedium;
        item._hardColor = kHard;
        mark.gameObject().setActive(false);
    };
    return p;
}

// Builds the dialog over the whole parent and returns its behaviour, which sits on the holder.
// PopIn is on Content, which holds the card and the close button, so the backdrop beside it takes
// no part in that animation.
ChallengeDialog& buildDialog(ui::RectTransform& parent) {
    ui::RectTransform& holder = fill(parent, "Dialog");
    backdrop(holder, "Backdrop");
    ui::RectTransform& content = fill(holder, "Content");
    content.gameObject().addComponent<Juice::PopIn>();
    ui::Image& card = panel(content, "Card", kCentre, {0, 60}, {900, 860});
    ui::RectTransform& c = rectOf(card);
    auto& dialog = holder.gameObject().addComponent<ChallengeDialog>();
    // Narrow enough to leave the corner to the close button; a long name shrinks to fit.
    dialog._challengeTitle =
        &label(c, "Title", "Challenge", Type::Large, Palette::White, kTop, {0, -70}, {560, 110});
    dialog._challengeTitle->setOverflow(ui::TextOverflow::Shrink);
    dialog._challengeTitle->setMinFontSize(Type::Body);
    // The shadow is a text of its own, named after the label with Shadow added. It needs the same
    // shrink settings, or a long title would shrink while its shadow stayed at full size.
    if (GameObject* shadow = c.gameObject().find("TitleShadow"))
        if (auto* t = shadow->getComponent<ui::Text>()) {
            t->setOverflow(ui::TextOverflow::Shrink);
            t->setMinFontSize(Type::Body);
        }
    ui::Text& desc =
        label(c, "Description", "", Type::Body, Palette::kMuted, kTop, {0, -200}, {780, 260});
    desc.setWrap(true);
    // Its shadow wraps the same way.
    if (GameObject* shadow = c.gameObject().find("DescriptionShadow"))
        if (auto* t = shadow->getComponent<ui::Text>()) t->setWrap(true);
    dialog._challengeDesc = &desc;
    icon(c, "RewardStar", "star", kTop, {-110, -500}, 90, Palette::kAmber).raycastTarget = false;
    ui::Text& reward =
        label(c, "Reward", "+0", Type::Large, Palette::kAmber, kTop, {70, -495}, {240, 100});
    // The box runs from x -50 to 190 and the star ends at -65. Left alignment keeps the amount
    // beside the star whether it reads +5 or +500.
    reward.setAlignment(ui::TextAnchor::MiddleLeft);
    dialog.challengeReward = &reward;
    dialog._startButton =
        &pillButton(c, "Start", "Start", Palette::kOrange, kTop, {0, -680}, {460, 150}, "play");
    // In the card's corner, beside its title.
    dialog._closeButton =
        &roundButton(content, "Close", "close", Palette::kNavyLight, kCentre, {375, 425}, 100);
    dialog._startButton->focusRole = ui::Button::FocusRole::Main;
    dialog._closeButton->focusRole = ui::Button::FocusRole::Back;
    holder.gameObject().setActive(false);
    return dialog;
}

/// Places the grid's items in rows once they exist, and tells the scroll the grid's height.
struct GridLayout : engine::Component {
    engine::Weak<ui::RectTransform> content;
    engine::Weak<VerticalScroll> scroll;
    float width = 0;
    // Number of children placed by the last pass. Only a change of this number starts a new pass,
    // so swapping one child for another leaves the positions as they were.
    size_t laidOut = 0;
    // An empty list matches the initial 0, so nothing is touched before the first item exists.
    void lateUpdate() override {
        ui::RectTransform* c = content.get();
        if (!c || c->gameObject().childCount() == laidOut) return;
        laidOut = c->gameObject().childCount();
        for (size_t i = 0; i < laidOut; ++i) {
            auto* item = c->gameObject().child(i)->getComponent<ui::RectTransform>();
            // A child without a rectangle is skipped but still uses up its index, so its cell
            // stays empty.
            if (!item) continue;
            // Index 7 gives column 2 and row 1, hence x = 2 * 194 = 388 and y = -194; y is
            // negative because rows go down from the top edge.
            const int col = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
            item->setAnchoredPosition({col * (kTile + kGap), -row * (kTile + kGap)});
        }
        // Twelve items make 2.4 rows, rounded up to 3, and a height of 3 * 168 + 2 * 26 = 556. The
        // max keeps the height at 0 instead of -26 once the last item has been removed.
        const float rows = std::ceil(static_cast<float>(laidOut) / kColumns);
        const float height = rows * kTile + std::max(0.0f, rows - 1) * kGap;
        c->setSizeDelta({width, height});
        if (VerticalScroll* s = scroll.get()) s->contentHeight = height;
    }
};

}  // namespace

ui::CanvasGroup& buildChallengesScreen(ui::RectTransform& menu, HoopyScreen&) {
    ui::CanvasGroup& g = group(menu, "Challenges", false);
    ui::RectTransform& r = rectOf(g);
    backdrop(r, "Backdrop", Color(Palette::kNight.r, Palette::kNight.g, Palette::kNight.b, 0.94f));
    label(r, "Title", "Challenges", Type::Title, Palette::White, kTop, {0, kTitleY}, {1000, 150});
    ui::Text& counter = label(r, "Counter", "0/0 Challenges Completed", Type::Label,
                              Palette::kMuted, kTop, {0, kCounterY}, {1000, 70});

    ui::Slider& bar =
        ui::createSlider(r, "Progress", sprite("progress_back"), sprite("progress_fill"));
    ui::RectTransform& barRect = *bar.rectTransform();
    ui::place(barRect, kTop, kTop, {0, kBarY}, kBarSize);
    bar.interactable = false;
    if (auto* back = barRect.gameObject().getComponent<ui::Image>()) {
        back->type = ui::Image::Type::Sliced;
        back->raycastTarget = false;
    }
    if (GameObject* area = barRect.gameObject().find("Fill Area")) {
        ui::stretch(*area->getComponent<ui::RectTransform>(), 4, 4, 4, 4);
        if (GameObject* f = area->find("Fill"))
            if (auto* img = f->getComponent<ui::Image>()) {
                img->type = ui::Image::Type::Sliced;
                img->raycastTarget = false;
                img->setColor(Palette::kPink);
            }
    }

    // The grid in a scrolling viewport.
    ui::RectTransform& view = ui::createChild(r, "Grid");
    view.setAnchors({0, 0}, {1, 1});
    // With the anchors at the corners these are distances from the edges, so a taller canvas gives
    // its extra height to the grid. At 1920 the viewport is 1920 - 580 - 90 = 1250 high.
    view.setOffsetMin({0, kGridBottom});
    view.setOffsetMax({0, -kGridTop});
    // Invisible, but it gives the viewport a surface for touches, so a drag can also begin in a
    // gap between tiles.
    ui::addImage(view, nullptr, Color(0, 0, 0, 0));
    ui::RectTransform& content = ui::createChild(view, "Content");
    const float gridWidth = kColumns * kTile + (kColumns - 1) * kGap;
    // Pinned by the middle of its top edge: when GridLayout sets the height, the content grows
    // downwards and the first row stays in place.
    content.setAnchors({0.5f, 1}, {0.5f, 1});
    content.setPivot({0.5f, 1});
    content.setAnchoredPosition({0, 0});
    auto& scroll = view.gameObject().addComponent<VerticalScroll>();
    scroll._content = &content;

    auto& screen = g.gameObject().addComponent<ChallengesUI>();
    screen._challengesCountText = &counter;
    screen._challengesCountSlider = &bar;
    screen._itemTemplate = itemTemplate();
    screen._challengesList = &content;
    screen._homeButton = &roundButton(r, "Back", "back", Palette::kNavyLight, kTopLeft,
                                      {kMargin, -kMargin}, kCornerButton);
    screen._homeButton->focusRole = ui::Button::FocusRole::Back;
    screen._ballsButton = &roundButton(r, "Balls", "balls", Palette::Cyan, kTopLeft,
                                       {kMargin + kCornerButton + 24, -kMargin}, kCornerButton);
    screen._challengeDialog = &buildDialog(r);
    // Items are built when the screen first initialises; lay them out in rows then.
    auto& layout = g.gameObject().addComponent<GridLayout>();
    layout.content = &content;
    layout.scroll = &scroll;
    layout.width = gridWidth;
    content.setSizeDelta({gridWidth, 0});
    return g;
}

void buildPostChallenge(ui::RectTransform& parent, PostUI& post, ReplayNotice& notice) {
    ui::CanvasGroup& g = group(parent, "ChallengeResult", false);
    post._postChallengeUI = &g;
    ui::RectTransform& r = rectOf(g);
    backdrop(r, "Backdrop", Color(0.02f, 0.03f, 0.10f, 0.6f));
    ui::RectTransform& content = fill(r, "Content");
    content.gameObject().addComponent<Juice::PopIn>();
    ui::Image& card = panel(content, "Card", kCentre, {0, 220}, {860, 640});
    card.raycastTarget = false;
    ui::RectTransform& c = rectOf(card);
    auto& panelUi = g.gameObject().addComponent<PostChallengeUI>();
    panelUi._challengeStatusText =
        &label(c, "Status", "Success!", Type::Title, Palette::White, kTop, {0, -70}, {800, 160});
    panelUi._challengeNameText =
        &label(c, "Name", "", Type::Body, Palette::kMuted, kTop, {0, -250}, {800, 90});
    // Star and amount share one row so that a single object switches both. The reason text further
    // down has the same vertical position, -400, so the row and the reason have to replace each
    // other.
    ui::RectTransform& row = box(c, "Reward", kTop, {0, -400}, {500, 120});
    icon(row, "Star", "star", {0, 0.5f}, {60, 0}, 100, Palette::kAmber).raycastTarget = false;
    ui::Text& reward =
        label(row, "Amount", "+0", Type::Large, Palette::kAmber, {0, 0.5f}, {190, 4}, {300, 110});
    reward.setAlignment(ui::TextAnchor::MiddleLeft);
    panelUi._challengeRewardText = &reward;
    panelUi.rewardRow = &row.gameObject();
    // In the reward's place after a loss: why the challenge ended.
    panelUi.lostReasonText =
        &label(c, "Reason", "", Type::Body, Palette::White, kTop, {0, -400}, {800, 90});

    // OK covers x -210 to 210 at nearly the same height as Restart, -290 to -50, and Close, 100 to
    // 280. They overlap, so a result has to show either OK or the other two.
    panelUi._okButton =
        &pillButton(content, "Ok", "OK", Palette::kOrange, kCentre, {0, -280}, {420, 160});
    panelUi._restartButton = &roundButton(content, "Restart", "retry", Palette::kOrange, kCentre,
                                          {-170, -300}, 240, "Restart");
    panelUi._closeButton = &roundButton(content, "Close", "home", Palette::kIndigo, kCentre,
                                        {190, -300}, 180, "Close");
    panelUi._closeButton->focusRole = ui::Button::FocusRole::Back;
    panelUi._okButton->focusRole = ui::Button::FocusRole::Main;
    wireSaveReplay(roundButton(content, "SaveReplay", "save", Palette::kIndigo, kCentre, {0, -600},
                               140, "Save replay"),
                   notice);
}

void decorateChallengesButton(SButton& button, float diameter) {
    ui::RectTransform& r = *button.rectTransform();
    // The fill: a lighter disc's lower part, rising from the bottom of the face.
    ui::RectTransform& mask = ui::createChild(r, "ProgressFill");
    mask.setAnchors({0, 0}, {1, 1});
    mask.setPivot({0.5f, 0});
    // The top edge starts level with the lower one, so the fill has no height yet. On a button 200
    // high the bottom is at 32 and the top at 200 - 168 = 32.
    mask.setOffsetMin({diameter * 0.16f, diameter * 0.16f});
    mask.setOffsetMax({-diameter * 0.16f, -diameter * 0.84f});
    // Second among the children: the first stays beneath the fill and the later ones are drawn
    // over it.
    mask.gameObject().setSiblingIndex(1);
    ui::Image& fill = ui::addImage(mask, sprite("button"), Color(1, 1, 1, 0.28f));
    fill.type = ui::Image::Type::Sliced;
    fill.raycastTarget = false;

    ui::RectTransform& holder = box(r, "New", {1, 1}, {-6, 0}, {110, 60});
    holder.setPivot(kCentre);
    holder.gameObject().addComponent<Juice::Pulse>().amount = 0.12f;
    ui::Image& badge = ui::addImage(holder, sprite("button"), Palette::Red);
    badge.type = ui::Image::Type::Sliced;
    badge.raycastTarget = false;
    label(holder, "Text", "NEW", Type::Small, Palette::White, kCentre, {0, 2}, {110, 60}, false);

    auto& deco = button.gameObject().addComponent<ChallengesButton>();
    deco._mask = &mask;
    // These are top offsets like the one given to setOffsetMax above, not heights. With a diameter
    // of 200 they run from -168, an empty fill, to -32, a fill 136 high.
    deco._minMaskSize = -diameter * 0.84f;
    deco._maxMaskSize = -diameter * 0.16f;
    deco._newObj = &holder.gameObject();
}

}  // namespace Hoopy::Scenes
