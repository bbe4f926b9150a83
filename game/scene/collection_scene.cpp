/*
 * Builds the ball collection, the gift shop, the flying-star rewards, the unlock notice and the
 * decorations of a balls button. The builders share one pattern: create the objects, add the
 * behaviour that runs them, and store pointers to the parts in its fields, while sounds and the
 * fire effect are looked up in the content library by name. The two menu screens and the gift
 * dialog start inactive through hiddenGroup. Objects that serve as templates, such as the ball
 * tile, the star and the spark, are left inactive as well.
 */
#include "game/scene/collection_scene.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "game/content/library.h"
#include "game/layout/layout_audit.h"
#include "game/progression/reward_notifications.h"
#include "game/progression/shop_ui.h"
#include "game/progression/stars_rewarder.h"
#include "game/scene/screens_kit.h"
#include "game/screens/balls_button.h"
#include "game/screens/customize_ui.h"
#include "game/screens/sbutton.h"
#include "game/screens/ui_juice.h"

namespace Hoopy::Scenes {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vec2;
using namespace Kit;

namespace {

// ---- Tuned values ----------------------------------------------------------------------------

// The ball list: three tiles across, the middle one enlarged.
constexpr float kPageWidth = 360;
constexpr float kListHeight = 560;
constexpr float kListY = 210;  // above the screen's centre
constexpr float kTileIcon = 200;
constexpr float kTileFrame = 420;
constexpr float kSnapTime = 0.1f;

// The notice: a panel laid out at a third of the canvas scale, which its slide of 100 units
// carries fully into view.
constexpr float kNoticeScale = 2.7f;
constexpr Vec2 kNoticeSize{380, 92};
constexpr float kNoticeTop = 345;  // below the top bar and the "+N" of a reward under the counter

ui::CanvasGroup& hiddenGroup(ui::RectTransform& parent, const std::string& name) {
    ui::RectTransform& r = fill(parent, name);
    ui::CanvasGroup& g = ui::addGroup(r);
    r.gameObject().setActive(false);
    return g;
}

ui::RectTransform& rectOf(ui::CanvasGroup& g) {
    return *g.gameObject().getComponent<ui::RectTransform>();
}

ui::RectTransform& rectOf(ui::Graphic& g) {
    return *g.rectTransform();
}

/// A sub-screen's frame: the backdrop, the title and the back button in the corner.
ui::Button& frame(ui::RectTransform& r, const std::string& title) {
    backdrop(r, "Backdrop", Color(Palette::kNight.r, Palette::kNight.g, Palette::kNight.b, 0.94f));
    label(r, "Title", title, Type::Title, Palette::White, kTop, {0, -300}, {1000, 150});
    return roundButton(r, "Back", "back", Palette::kNavyLight, kTopLeft, {kMargin, -kMargin},
                       kCornerButton);
}

void dimWhenDisabled(ui::Button& b) {
    ui::addGroup(*b.rectTransform());
    b.gameObject().addComponent<Juice::DimWhenDisabled>();
}

/// The tile template: a clear touch area with the selection glow, the ball and the in-use mark.
GameObject& buildTile(ui::RectTransform& parent) {
    // The rectangle is one page of the pager, 360 wide, while touch area and glow are 420 and so
    // reach 30 units into the neighbouring pages on each side. Touch is created first, and the
    // glow, the icon and the disc above it take no touches, so a tap on the ball gets through to
    // the button.
    ui::RectTransform& r = box(parent, "BallTile", kCentre, {0, 0}, {kPageWidth, kListHeight});
    // The ball itself is what a tap (and the focus ring) goes to, not the whole page.
    ui::Button& button = ui::createButton(r, "Touch", nullptr, Color::clear());
    ui::place(*button.rectTransform(), kCentre, {0, 0}, {kTileFrame, kTileFrame});
    button.transition = ui::Button::Transition::None;
    auto& item = r.gameObject().addComponent<BallItem>();
    item._button = &button;

    ui::Image& selected = ui::addImage(
        box(r, "Selected", kCentre, {0, 0}, {kTileFrame, kTileFrame}), glow(), Palette::kAmber);
    selected.raycastTarget = false;
    selected.setAlpha(0);
    item._selectedImage = &selected;

    ui::Image& ballIcon =
        ui::addImage(box(r, "Icon", kCentre, {0, 0}, {kTileIcon, kTileIcon}), nullptr);
    ballIcon.preserveAspect = true;
    ballIcon.raycastTarget = false;
    item._icon = &ballIcon;

    // A child of the icon, so the mark moves and scales with it.
    ui::RectTransform& used = box(rectOf(ballIcon), "Used", {1, 0}, {-6, 6}, {76, 76});
    used.setPivot(kCentre);
    ui::Image& disc = ui::addImage(used, sprite("button_round"), Palette::kGreen);
    disc.raycastTarget = false;
    icon(used, "Check", "check", kCentre, {0, 3}, 44);
    // The check is a child of the disc's object. Deactivating that object removes both, while
    // switching off or fading the image alone would leave the check standing.
    item._usedImage = &disc;
    r.gameObject().setActive(false);
    return r.gameObject();
}

}  // namespace

// ---- The ball collection -----------------------------------------------------------------------

ui::CanvasGroup& buildCustomizeScreen(ui::RectTransform& menu) {
    ui::CanvasGroup& g = hiddenGroup(menu, "Customize");
    ui::RectTransform& r = rectOf(g);
    ui::Button& back = frame(r, "Balls");
    auto& c = r.gameObject().addComponent<CustomizeUI>();
    c._homeButton = &back;
    back.focusRole = ui::Button::FocusRole::Back;
    c._navSound = Content::Library::instance().clip("page");
    c._fireSound = Content::Library::instance().clip("fire_sweep");
    // This keeps the address of the library's effect, so the entry has to stay in the library for
    // as long as the screen uses it.
    c._defaultFire = &Content::Library::instance().effect("fire");

    // How many balls are had, as a line and a bar.
    c._ballsCountText = &label(r, "BallsCount", "0 / 0 Balls", Type::Label, Palette::kMuted, kTop,
                               {0, -440}, {900, 70});
    ui::Slider& bar =
        ui::createSlider(r, "BallsBar", sprite("progress_back"), sprite("progress_fill"));
    ui::place(*bar.rectTransform(), kTop, kTop, {0, -510}, {640, 40});
    bar.interactable = false;
    if (auto* back2 = bar.gameObject().getComponent<ui::Image>()) {
        back2->type = ui::Image::Type::Sliced;
        back2->raycastTarget = false;
    }
    if (GameObject* area = bar.gameObject().find("Fill Area")) {
        ui::stretch(*area->getComponent<ui::RectTransform>(), 4, 4, 4, 4);
        if (auto* f = area->find("Fill")->getComponent<ui::Image>()) {
            f->type = ui::Image::Type::Sliced;
            f->raycastTarget = false;
            f->setColor(Palette::Cyan);
        }
    }
    c._ballsCountSlider = &bar;

    // The list of balls.
    ui::ScrollSnapPager& pager = ui::createPager(r, "BallList");
    // Three pages of 360 fill the width of 1080. Centred 210 above the middle and 560 high, the
    // list ends 70 below the middle, and the name's box starts 10 units further down.
    ui::place(*pager.rectTransform(), kCentre, kCentre, {0, kListY}, {1080, kListHeight});
    pager.pageWidth = kPageWidth;
    pager.snapTime = kSnapTime;
    pager.keyboardSteps = true;
    c._ballSnapper = &pager;
    c._ballList = pager.content.get();
    // The template is a child of the screen and not of the pager's content, so it does not count
    // as a page.
    c._ballTemplate = &buildTile(r);

    // The selected ball: name, and what can be done with it.
    ui::Text& name =
        label(r, "BallName", "Ball", 110, Palette::White, kCentre, {0, -150}, {1000, 140});
    c._ballNameText = &name;
    // Shown and hidden by the screen: a plain text, as a shadow would not follow its visibility.
    ui::Text& usedText = label(r, "UsedBall", "IN USE", Type::Label, Palette::kGreen, kCentre,
                               {0, -270}, {600, 70}, false);
    c._usedBallText = &usedText.gameObject();

    // Owned, Mission and StarBall each fill the screen and put their controls in the same area
    // below the name. All three are active as built, so the screen has to show at most one of them
    // at a time; a new control belongs in the holder whose state it depends on.
    ui::RectTransform& owned = fill(r, "Owned");
    c._ownedBallGroup = &owned.gameObject();
    c._useButton =
        &pillButton(owned, "Use", "Use", Palette::kGreen, kCentre, {0, -330}, {440, 150});

    ui::RectTransform& mission = fill(r, "Mission");
    c._missionBallGroup = &mission.gameObject();
    ui::Text& how = label(mission, "HowToUnlock", "?", Type::Label, Palette::kAmber, kCentre,
                          {0, -300}, {920, 140});
    how.setWrap(true);
    c._missionUnlockText = &how;
    c._tryButton = &pillButton(mission, "Try", "Try", Palette::kIndigo, kCentre, {0, -480},
                               {440, 140}, "video", Type::Body);

    ui::RectTransform& starBall = fill(r, "StarBall");
    c._starBallGroup = &starBall.gameObject();
    ui::Button& buy =
        pillButton(starBall, "Buy", "0", Palette::kOrange, kCentre, {0, -320}, {440, 150}, "star");
    dimWhenDisabled(buy);
    c._buyButton = &buy;
    // The price is the button's own text, which pillButton keeps in a child named Label; this line
    // depends on that name.
    c._buyStarsText = buy.gameObject().find("Label")->getComponent<ui::Text>();
    c._tryButton2 = &pillButton(starBall, "Try", "Try", Palette::kIndigo, kCentre, {0, -490},
                                {440, 140}, "video", Type::Body);

    // The bottom row: the used ball, stars for a video, the challenges.
    ui::Button& usedBall = roundButton(r, "UsedBallButton", "balls", Palette::kNavyLight, kBottom,
                                       {-360, 170}, 170, "In use");
    if (GameObject* i = usedBall.gameObject().find("Icon")) {
        auto* img = i->getComponent<ui::Image>();
        // Ball pictures hold their disc in three quarters of the image, so 120 units show a disc
        // of about 90 on the button of 170.
        img->rectTransform()->setSizeDelta({120, 120});
        c._ballImage = img;
    }
    c._usedBallButton = &usedBall;
    c._starsRvPlacement = &pillButton(r, "StarsVideo", "+10", Palette::kGreen, kBottom, {0, 190},
                                      {320, 150}, "video");
    c._challengesButton = &roundButton(r, "Challenges", "challenges", Palette::kPink, kBottom,
                                       {360, 170}, 170, "Challenges");
    return g;
}

// ---- The shop ----------------------------------------------------------------------------------

ui::CanvasGroup& buildShopScreen(ui::RectTransform& menu, ShopUI*& shopOut) {
    // Sets shopOut to the ShopUI it adds to the screen's object. That object owns the behaviour,
    // so the pointer is good only as long as the screen exists.
    ui::CanvasGroup& g = hiddenGroup(menu, "Shopping");
    ui::RectTransform& r = rectOf(g);
    ui::Button& back = frame(r, "Shop");
    auto& shop = r.gameObject().addComponent<ShopUI>();
    shop._backButton = &back;
    back.focusRole = ui::Button::FocusRole::Back;
    shop._freeGiftOpenSound = Content::Library::instance().clip("gift_open");

    ui::Image& card = panel(r, "GiftCard", kCentre, {0, -70}, {860, 940}, Palette::White);
    card.raycastTarget = false;
    ui::RectTransform& c = rectOf(card);
    label(c, "Caption", "FREE GIFT", Type::Label, Palette::kMuted, kTop, {0, -60}, {700, 70});

    // The present itself is the first claim button.
    ui::RectTransform& giftHolder = box(c, "GiftHolder", kTop, {0, -170}, {440, 440});
    // Pulse is on the holder, so glow and gift swell together, while the button has its own
    // ButtonPop. Keeping them on two objects lets a press and the pulse combine.
    giftHolder.gameObject().addComponent<Juice::Pulse>().amount = 0.05f;
    ui::Image& glowImage =
        ui::addImage(fill(giftHolder, "Glow"), glow(), Color(1.0f, 0.76f, 0.23f, 0.55f));
    glowImage.raycastTarget = false;
    ui::Button& gift = ui::createButton(giftHolder, "Gift", sprite("icon/gift"), Palette::kAmber);
    ui::place(*gift.rectTransform(), kCentre, kCentre, {0, 0}, {300, 300});
    gift.gameObject().getComponent<ui::Image>()->preserveAspect = true;
    gift.transition = ui::Button::Transition::None;
    gift.gameObject().addComponent<Juice::ButtonPop>();
    shop._freeGiftButton = &gift;

    ui::Text& left = label(c, "TimeLeft", "00:00:00\r\nuntil next free gift", Type::Body,
                           Palette::White, kTop, {0, -680}, {800, 180}, false);
    // The countdown and the Claim button occupy the same place, at -680 and -690 from the card's
    // top, so only one of them can be shown at a time. The text has no shadow, which would stay
    // behind when the text is hidden.
    shop._freeGiftTimeLeftText = &left;
    ui::Button& claim = pillButton(c, "Claim", "Claim", Palette::kGreen, kTop, {0, -690},
                                   {480, 170}, "gift", Type::Large);
    claim.gameObject().addComponent<Juice::Pulse>().amount = 0.05f;
    shop._freeGiftButton2 = &claim;

    // The claim dialog: the amount pops over a burst of stars.
    ui::CanvasGroup& dialog = hiddenGroup(r, "GiftDialog");
    ui::RectTransform& d = rectOf(dialog);
    backdrop(d, "Backdrop");
    // Burst comes before the icon and the amount among the dialog's children, so whatever is shown
    // below it stays behind them. Its own 10 by 10 rectangle is just a starting point near the
    // middle.
    ui::RectTransform& burstRect = box(d, "Burst", kCentre, {0, 60}, {10, 10});
    ui::RectTransform& coin = box(burstRect, "Coin", kCentre, {0, 0}, {110, 110});
    ui::addImage(coin, sprite("icon/star"), Palette::kAmber).raycastTarget = false;
    coin.gameObject().setTag(Layout::kDecorationTag);  // a burst flies over whatever is there
    coin.gameObject().setActive(false);
    auto& burst = burstRect.gameObject().addComponent<CollectEffect>();
    burst._coinTemplate = &coin.gameObject();
    burst._xOffset = 420;
    burst._yOffset = 520;
    burst._scaleOffset = 1.3f;
    icon(d, "GiftIcon", "gift", kCentre, {0, 260}, 300, Palette::kAmber);
    shop._freeGiftedAmountText = &label(d, "Amount", "10 Stars!", Type::Large, Palette::kYellow,
                                        kCentre, {0, -40}, {900, 140}, false);
    shop._freeGiftDialog = &dialog;
    // The burst plays each time the dialog opens.
    burstRect.gameObject().setActive(false);
    shop.freeGiftBurst = &burst;
    dialog.gameObject().addComponent<Juice::PopIn>();
    shopOut = &shop;
    return g;
}

// ---- Star rewards ------------------------------------------------------------------------------

StarsRewarder& buildStarsRewarder(ui::RectTransform& parent, ui::Text& counter, ui::Text* second,
                                  bool catchUpWhenShown) {
    // The counter is required, while second may be null and is passed on as it is. The rewarder
    // belongs to this new object below parent, and the returned reference lives no longer than
    // that.
    ui::RectTransform& r = fill(parent, "StarsRewarder");
    ui::Image& overlay =
        ui::addImage(r, nullptr, Color(Palette::kNight.r, Palette::kNight.g, Palette::kNight.b, 0));
    // The overlay covers the whole parent. With touches left on it would swallow them for
    // everything underneath, even though its alpha is 0.
    overlay.raycastTarget = false;
    auto& rewarder = r.gameObject().addComponent<StarsRewarder>();
    rewarder._rewardStartSound = Content::Library::instance().clip("reward_start");
    rewarder._starHitSound = Content::Library::instance().clip("star_hit");
    rewarder._starsText = &counter;
    rewarder._starsText2 = second;
    rewarder._catchUpWhenShown = catchUpWhenShown;

    ui::RectTransform& star = box(r, "Star", kCentre, {0, 120}, {110, 110});
    ui::addImage(star, sprite("icon/star"), Palette::kAmber).raycastTarget = false;
    star.gameObject().setTag(Layout::kDecorationTag);  // flies over whatever lies on its way
    star.gameObject().setActive(false);
    rewarder._starTemplate = &star.gameObject();

    // The gain shows under the counter the stars fly into, clear of the screen's own texts.
    ui::Text& earned = label(r, "Earned", "+0", Type::Large, Palette::White, kTopRight, {-50, -180},
                             {400, 100}, false);
    // Right alignment keeps the end of the number in place, so +5 and +250 finish at the same edge
    // and longer gains extend to the left.
    earned.setAlignment(ui::TextAnchor::MiddleRight);
    earned.gameObject().setActive(false);
    rewarder._earnedText = &earned;
    return rewarder;
}

// ---- The unlock notice
// ---------------------------------------------------------------------------

void buildRewardNotifications(ui::RectTransform& root) {
    ui::RectTransform& r = fill(root, "RewardNotifications");
    // The service sits on an object that stays active; only the notice below it starts switched
    // off. Were both on one object, hiding the notice would switch off the service too.
    auto& service = r.gameObject().addComponent<RewardNotifications>();

    // The notice slides down out of the top bar's lower edge (the holder clips it), so it never
    // covers the buttons and the star counter there, which stars may be flying into.
    ui::RectTransform& holder = ui::place(ui::createChild(r, "Holder"), kTop, kTop,
                                          {0, -kNoticeTop}, {kNoticeSize.x, kNoticeSize.y + 12});
    // The pivot is at the top, so the scaled holder still begins at 345 and reaches down 104 * 2.7
    // = 280.8 units to about 626.
    holder.transform().setLocalScale({kNoticeScale, kNoticeScale, 1});
    holder.gameObject().addComponent<ui::RectMask>();
    // The notice hangs above the holder at first, its lower edge on the holder's upper one, so the
    // mask hides all of it. After sliding down 100 units it covers 8 to 100 of the holder's 104,
    // fully in view with 4 to spare.
    ui::RectTransform& notice =
        ui::place(ui::createChild(holder, "Notification"), kTop, kBottom, {0, 0}, kNoticeSize);
    auto& n = notice.gameObject().addComponent<RewardNotification>();
    n._rect = &notice;
    n._displaySound = Content::Library::instance().clip("unlock");

    ui::Image& body = panel(notice, "Panel", kCentre, {0, 0}, kNoticeSize, Palette::White);
    body.raycastTarget = false;
    ui::RectTransform& b = rectOf(body);
    ui::RectTransform& burst = box(b, "Burst", {0, 0.5f}, {56, 0}, {4, 4});
    ui::RectTransform& dot = box(burst, "Spark", kCentre, {0, 0}, {48, 48});
    ui::addImage(dot, glow()).raycastTarget = false;
    dot.gameObject().setActive(false);
    auto& effect = burst.gameObject().addComponent<CollectEffect>();
    effect._coinTemplate = &dot.gameObject();
    effect._coinsCount = 22;
    effect._xOffset = 150;
    effect._yOffset = 70;
    effect._scaleOffset = 2.2f;
    effect._duration = 0.6f;
    effect._duration2 = 0.4f;
    burst.gameObject().setActive(false);
    n._burst = &effect;

    ui::Image& ballIcon = ui::addImage(box(b, "Icon", {0, 0.5f}, {14, 0}, {74, 74}), nullptr);
    // With the pivot at the left edge, x is where a part begins: the icon covers 14 to 88 and the
    // texts 102 to 372, inside a panel 380 wide.
    ballIcon.rectTransform()->setPivot({0, 0.5f});
    ballIcon.preserveAspect = true;
    ballIcon.raycastTarget = false;
    n._image = &ballIcon;
    ui::Text& caption = label(b, "Caption", "NEW BALL UNLOCKED", 17, Palette::kAmber, {0, 0.5f},
                              {102, 18}, {270, 30}, false);
    caption.setAlignment(ui::TextAnchor::MiddleLeft);
    caption.rectTransform()->setPivot({0, 0.5f});
    ui::Text& name =
        label(b, "BallName", "Ball", 30, Palette::White, {0, 0.5f}, {102, -14}, {270, 44}, false);
    name.setAlignment(ui::TextAnchor::MiddleLeft);
    name.rectTransform()->setPivot({0, 0.5f});
    n._ballName = &name;
    notice.gameObject().setActive(false);
    service._notification = &n;
}

// ---- The balls button
// ----------------------------------------------------------------------------

void decorateBallsButton(SButton& button, float diameter) {
    ui::RectTransform& r = *button.rectTransform();
    auto* face = button.gameObject().getComponent<ui::Image>();
    // The colour must be read before the next line darkens the face, since the fill uses the
    // original. A button without an image falls back to cyan here and to the round button sprite
    // further down.
    const Color full = face ? face->color() : Palette::Cyan;
    if (face) face->setColor(Color(full.r * 0.42f, full.g * 0.42f, full.b * 0.55f, 1));

    // The fill rises with the share of balls had: a full-colour face clipped from the bottom.
    ui::RectTransform& mask = ui::createChild(r, "Fill");
    // Stretched across the button's width and tied to its bottom edge with no height, the mask
    // shows nothing at first and grows upwards.
    mask.setAnchors({0, 0}, {1, 0});
    mask.setPivot({0.5f, 0});
    mask.setOffsetMin({0, 0});
    mask.setOffsetMax({0, 0});
    mask.gameObject().addComponent<ui::RectMask>();
    mask.gameObject().setSiblingIndex(0);
    // sizeDelta equals the real size only while the anchors coincide, so the button has to be
    // placed with a fixed size.
    const Vec2 size = r.sizeDelta();
    ui::RectTransform& inner =
        ui::place(ui::createChild(mask, "Face"), kBottom, kBottom, {0, 0}, size);
    // The bright face keeps its full size and stands on the mask's bottom edge. A growing mask
    // therefore uncovers more of it without stretching or shifting the picture.
    ui::Image& fullFace = ui::addImage(inner, face ? face->sprite() : sprite("button_round"), full);
    fullFace.raycastTarget = false;

    auto& decoration = button.gameObject().addComponent<BallsButton>();
    decoration._mask = &mask;
    // These are heights of the mask. With a diameter of 200 and a button as high, they run from 60
    // to 200, so the lower limit still shows some colour.
    decoration._minMaskSize = diameter * 0.3f;
    decoration._maxMaskSize = size.y;

    ui::RectTransform& marker = box(r, "New", kTopLeft, {-14, 4}, {118, 58});
    marker.setPivot(kCentre);
    // Replaces the position passed to box. On a button 200 wide the centre lands 172 from the left
    // and 4 below the top, so the 118 wide pill runs from 113 to 231 and overhangs the right side
    // by 31.
    marker.setAnchoredPosition({diameter * 0.86f, -4});
    marker.gameObject().addComponent<Juice::Pulse>().amount = 0.12f;
    ui::Image& pill = ui::addImage(marker, sprite("button"), Palette::Red);
    pill.type = ui::Image::Type::Sliced;
    pill.raycastTarget = false;
    label(marker, "Label", "NEW", 30, Palette::White, kCentre, {0, 2}, {118, 58}, false);
    decoration._newObj = &marker.gameObject();
}

void addSwitchingBalls(SButton& button, float diameter) {
    engine::GameObject* iconObject = button.gameObject().find("Icon");
    // Without an Icon child the button stays as it is and gets no SwitchingBallsButton.
    if (!iconObject) return;
    auto* image = iconObject->getComponent<ui::Image>();
    // The balls' icons hold their disc in three quarters of the picture: a larger box shows the
    // disc as large as the glyph it replaces.
    image->rectTransform()->setSizeDelta({diameter * 0.72f, diameter * 0.72f});
    // A diameter of 200 gives a box of 144 and a visible disc of about 108.
    auto& switching = button.gameObject().addComponent<SwitchingBallsButton>();
    switching._ballImage = image;
}

}  // namespace Hoopy::Scenes
