/*
 * Assembles the game's screens under one canvas and connects them to the controllers that run
 * them. buildScreens looks for the session, makes the canvas with HoopyScreen, then stacks the
 * touch area, the session layer, the menu, the fader and the reward notifications. Later siblings
 * cover earlier ones, so the order of the calls is the order of the layers. The builders keep no
 * state: they create objects, store pointers to them in the fields of the controllers, and leave
 * showing and hiding to those. The session gets its links to the HUD, the screen and the input at
 * the end.
 */
#include "game/scene/screens_scene.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/fx/animator.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "framework/services/platform_setup.h"
#include "game/content/library.h"
#include "game/layout/layout_audit.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/play/tap_capture.h"
#include "game/play/tutorial_animation.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/progression/shop_ui.h"
#include "game/progression/stars_rewarder.h"
#include "game/promo/promo_layout.h"
#include "game/scene/challenges_screens.h"
#include "game/scene/collection_scene.h"
#include "game/scene/screens_kit.h"
#include "game/screens/home_ui.h"
#include "game/screens/hoopy_screen.h"
#include "game/screens/post_ui.h"
#include "game/screens/replay_notice.h"
#include "game/screens/revive_ui.h"
#include "game/screens/sbutton.h"
#include "game/screens/session_post_ui.h"
#include "game/screens/settings_toggle.h"
#include "game/screens/ui_juice.h"

namespace Hoopy::Scenes {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using namespace Kit;

namespace {

// ---- Tuned values ----------------------------------------------------------------------------

// Over the world; system overlays and the loading screen go higher.
constexpr int kCanvasOrder = 100;

// The logo and the star counter: big under the top edge at home, small in the top bar of a
// sub-screen.
constexpr Vec2 kLogoSize{880, 516};
// Low enough to leave room under the star counter for the "+N" of a reward.
constexpr Vec3 kLogoHome{0, -590, 0};
// This is the position of the logo's centre. At scale 0.34 the logo is about 299 by 175, so with
// its centre 140 down it spans from about 52 to 228 below the top edge.
constexpr Vec3 kLogoSub{0, -140, 0};
constexpr float kLogoSubScale = 0.34f;
constexpr Vec3 kStarsHome{-kMargin, -kMargin - 18, 0};
constexpr Vec3 kStarsSub{-kMargin + 6, -kMargin - 10, 0};
// The counter's pivot is its top-right corner, so it shrinks towards that corner: 340 by 112
// becomes about 292 by 96.
constexpr float kStarsSubScale = 0.86f;
constexpr float kSubAnimationDuration = 0.3f;

constexpr float kSettingsWidth = 900;  // room for a row's picture, its name and "On" / "Off"

// Notices at the bottom of the screen (the replay strip, the share notice): one look.
constexpr Vec2 kNoticeSize{980, 170};
constexpr float kNoticeBottom = 40;
constexpr Color kNoticeTint{0.05f, 0.07f, 0.2f, 1};

// The CanvasGroup lets a controller fade or block a whole screen through one pointer. With active
// false the screen starts hidden, yet children can still be built into it.
ui::CanvasGroup& group(ui::RectTransform& parent, const std::string& name, bool active = true) {
    ui::RectTransform& r = fill(parent, name);
    ui::CanvasGroup& g = ui::addGroup(r);
    r.gameObject().setActive(active);
    return g;
}

ui::RectTransform& rectOf(ui::CanvasGroup& g) {
    return *g.gameObject().getComponent<ui::RectTransform>();
}

ui::RectTransform& rectOf(ui::Graphic& g) {
    return *g.rectTransform();
}

// ---- The main menu ---------------------------------------------------------------------------

struct Menu {
    ui::CanvasGroup* layer = nullptr;
    ui::CanvasGroup *home = nullptr, *customize = nullptr, *challenges = nullptr,
                    *shopping = nullptr;
    ui::RectTransform *logo = nullptr, *stars = nullptr;
};

// Used for the menu's counter and for the balance on the result screen. Both callers look up the
// child named Count to hand its text to a rewarder, so that name has to stay.
ui::RectTransform& buildStarCounter(ui::RectTransform& parent) {
    // Wide enough for four digits to pulse (scale 1.2) without reaching the star.
    ui::RectTransform& r = ui::place(ui::createChild(parent, "Stars"), kTopRight, kTopRight,
                                     {kStarsHome.x, kStarsHome.y}, {340, 112});
    ui::Image& back = ui::addImage(r, sprite("button"), Color(0.09f, 0.12f, 0.32f, 0.92f));
    back.type = ui::Image::Type::Sliced;
    back.raycastTarget = false;
    icon(r, "Star", "star", {0, 0.5f}, {16, 6}, 84, Palette::kAmber);
    ui::Text& count = label(r, "Count", "0", Type::Large * 0.82f, Palette::White, {1, 0.5f},
                            {-30, 6}, {220, 100});
    // The text box reaches from 90 to 310 of the 340 units and the star ends at 100, so right
    // alignment makes longer numbers grow left towards the star.
    count.setAlignment(ui::TextAnchor::MiddleRight);
    return r;
}

/// The settings: a card over the dimmed home screen (a drop down would cut the logo in two).
/// It lives on the menu layer after the logo, so it follows the home group's opacity and
/// visibility; a touch beside the card closes it.
void buildSettingsPanel(ui::RectTransform& menu, ui::CanvasGroup& home, HomeUI& homeUi) {
    struct Row {
        const char* key;
        const char* caption;
        const char* on;
        const char* off;
    };
    const std::vector<Row> rows = {
        {Constants::Settings::SfxEnabled, "Sound", "sound_on", "sound_off"},
        {Constants::Settings::BgEnabled, "Music", "music_on", "music_off"},
        {Constants::Settings::HapticsEnabled, "Haptics", "haptics_on", "haptics_off"},
        {Constants::Settings::ReducedMotionEnabled, "Less motion", "motion_reduced",
         "motion_full"}};
    // Four rows give 790. They start 170 down at steps of 150, so the last disc, 130 * 1.05 =
    // 136.5 high, ends at 620 + 136.5 = 756.5 and about 33 units stay free below it.
    const float height = 190.0f + 150.0f * static_cast<float>(rows.size());
    ui::Image& p = panel(menu, "SettingsPanel", kCentre, {0, 80}, {kSettingsWidth, height});
    ui::RectTransform& holder = *rectOf(p).parentRect();
    ui::addGroup(holder);
    // The card is a sibling of the Home group and not inside it, so it would not fade with that
    // group by itself.
    holder.gameObject().addComponent<Juice::FollowGroup>()._leader = &home;

    // The offset of -80 cancels the holder's 80, which centres the sheet on the screen, and 4000
    // is far more than the 1080 by 1920 canvas.
    ui::RectTransform& dim = box(holder, "Backdrop", kCentre, {0, -80}, {4000, 4000});
    // The shadow and the body exist already, so the sheet has to move to the start of the sibling
    // order to lie behind them.
    dim.gameObject().setSiblingIndex(0);
    ui::Button& close = ui::createButton(dim, "Close", nullptr, Palette::kDim);
    ui::stretch(*close.rectTransform());
    close.transition = ui::Button::Transition::None;
    close.focusRole = ui::Button::FocusRole::Back;
    // The handlers hold HomeUI weakly, so a press after it is gone does nothing. They can share
    // the toggle because the card is open whenever its buttons can be pressed.
    engine::Weak<HomeUI> weakHome(&homeUi);
    close.onClick.add([weakHome] {
        if (HomeUI* h = weakHome.get()) h->ToggleSettingsPanel();
    });

    ui::RectTransform& r = rectOf(p);
    r.gameObject().addComponent<Juice::PopIn>().fromScale = 0.8f;
    label(r, "Title", "Settings", Type::Large, Palette::White, kTop, {0, -40}, {560, 110});
    // A close button of its own, besides a touch beside the card.
    ui::Button& shut =
        roundButton(r, "CloseButton", "close", Palette::kNavyLight, kTopRight, {-30, -30}, 100);
    shut.onClick.add([weakHome] {
        if (HomeUI* h = weakHome.get()) h->ToggleSettingsPanel();
    });
    float y = -170;
    for (const Row& row : rows) {
        ui::Button& b = roundButton(r, std::string(row.caption) + "Toggle", row.on,
                                    Palette::kIndigo, kTopLeft, {70, y}, 130);
        auto* iconImage = b.gameObject().find("Icon")->getComponent<ui::Image>();
        auto& toggle = b.gameObject().addComponent<SettingsToggle>();
        toggle._settingsKey = row.key;
        toggle._image = iconImage;
        // The toggle gets both looks of the row (icon, face and state text) together with the key,
        // so the icon and the text set here are just starting values.
        toggle._enabledSprite = sprite(std::string("icon/") + row.on);
        toggle._disabledSprite = sprite(std::string("icon/") + row.off);
        toggle._face = b.gameObject().getComponent<ui::Image>();
        toggle.onFace = Palette::kGreen;
        toggle.offFace = Palette::kNavyLight;
        ui::Text& caption = label(r, std::string(row.caption) + "Label", row.caption, Type::Body,
                                  Palette::White, kTopLeft, {240, y - 22}, {440, 100});
        caption.setAlignment(ui::TextAnchor::MiddleLeft);
        ui::Text& state = label(r, std::string(row.caption) + "State", SettingsToggle::kOffText,
                                Type::Body, Palette::kMuted, kTopRight, {-50, y - 22}, {150, 100});
        state.setAlignment(ui::TextAnchor::MiddleRight);
        toggle.stateText = &state;
        toggle.onColor = Palette::kGreen;
        toggle.offColor = Palette::kMuted;
        y -= 150;
    }
    homeUi._settingsPanel = &holder.gameObject();
    holder.gameObject().setActive(false);
}

// Fills the Home group and stores its buttons in homeUi, which must already exist on the menu
// layer. What is added here lies under the logo and the star counter, which buildMenu makes later.
void buildHome(ui::RectTransform& menu, Menu& m, HomeUI& homeUi) {
    ui::CanvasGroup& g = group(menu, "Home");
    m.home = &g;
    ui::RectTransform& home = rectOf(g);

    // The logo's lower edge is at 590 + 258 = 848 below the top, so at 890 this line clears it by
    // 42.
    ui::Text& best = label(home, "BestScore", "Best 0", Type::Body + 6, Palette::kAmber, kTop,
                           {0, -890}, {900, 96});
    homeUi._bestScoreText = &best;

    // Settings and leaderboards in the top-left corner.
    ui::Button& settings = roundButton(home, "Settings", "settings", Palette::kNavyLight, kTopLeft,
                                       {kMargin, -kMargin}, kCornerButton);
    homeUi._settingsButton = &settings;
    ui::Button& boards =
        roundButton(home, "Leaderboards", "leaderboards", Palette::kNavyLight, kTopLeft,
                    {kMargin + kCornerButton + 24, -kMargin}, kCornerButton);
    homeUi._leaderboardsButton = &boards;

    // The three ways into the menus, along the bottom edge.
    constexpr float y = 190, gap = 330, size = 210;
    // Centres 330 apart with discs of 210 leave 120 between them, and the outer discs end 435 from
    // the middle, inside the half width of 540. The captions reach 62 below the discs, so the row
    // at 190 leaves 128 under them.
    SButton& balls =
        roundSButton(home, "Balls", "balls", Palette::Cyan, kBottom, {-gap, y}, size, "Balls");
    decorateBallsButton(balls, size);
    addSwitchingBalls(balls, size);
    SButton& challenges = roundSButton(home, "Challenges", "challenges", Palette::kPink, kBottom,
                                       {0, y}, size, "Challenges");
    SButton& shop =
        roundSButton(home, "Shop", "shop", Palette::kGreen, kBottom, {gap, y}, size, "Shop");
    homeUi._customizeButton = &balls;
    homeUi._challengesButton = &challenges;
    decorateChallengesButton(challenges, size);
    homeUi._shopButton = &shop;

    // The free-gift marker on the shop button (the gift is claimed in the shop).
    ui::RectTransform& shopRect = *shop.rectTransform();
    ui::RectTransform& holder = box(shopRect, "GiftAlert", kTopRight, {-12, -4}, {84, 84});
    // box puts the pivot at the corner; with it in the middle, the pulse swells evenly around the
    // marker.
    holder.setPivot(kCentre);
    holder.gameObject().addComponent<Juice::Pulse>().amount = 0.14f;
    ui::Image& marker = ui::addImage(fill(holder, "Marker"), sprite("gift_marker"));
    marker.raycastTarget = false;
    homeUi._freeGiftAlert = &holder.gameObject();

    Promo::attachCrossPromo(home);
}

Menu buildMenu(ui::RectTransform& root, HoopyScreen& screen) {
    Menu m;
    ui::CanvasGroup& layer = group(root, "Menu");
    m.layer = &layer;
    ui::RectTransform& menu = rectOf(layer);
    auto& homeUi = menu.gameObject().addComponent<HomeUI>();

    buildHome(menu, m, homeUi);
    m.customize = &buildCustomizeScreen(menu);
    m.challenges = &buildChallengesScreen(menu, screen);
    ShopUI* shop = nullptr;
    m.shopping = &buildShopScreen(menu, shop);

    // Logo and star counter over every menu group: they slide between home and the sub-screens.
    ui::RectTransform& logo = ui::place(ui::createChild(menu, "Logo"), kTop, kCentre,
                                        {kLogoHome.x, kLogoHome.y}, kLogoSize);
    // Touches pass through the logo. Its pivot is in the middle, so it scales around its centre
    // when it shrinks for a sub-screen.
    ui::addImage(logo, sprite("logo")).raycastTarget = false;
    logo.gameObject().getComponent<ui::Image>()->preserveAspect = true;
    m.logo = &logo;
    m.stars = &buildStarCounter(menu);
    buildSettingsPanel(menu, *m.home, homeUi);
    // The stars of every menu screen fly into the one counter, over everything else.
    StarsRewarder& rewarder =
        buildStarsRewarder(menu, *m.stars->gameObject().find("Count")->getComponent<ui::Text>());
    // The shop is built before the counter, and the rewarder needs the counter, so this link can
    // be made only here at the end.
    if (shop) shop->_starsRewarder = &rewarder;
    return m;
}

// ---- The session layer -------------------------------------------------------------------------

void buildHud(ui::RectTransform& layer, SessionUI& hud) {
    ui::CanvasGroup& g = group(layer, "HUD");
    hud._sessionUIGroup = &g;
    ui::RectTransform& r = rectOf(g);

    // Cheers slide through a band over the upper court.
    ui::CanvasGroup& cheering = group(r, "Cheering");
    ui::RectTransform& band = rectOf(cheering);
    ui::stretchHorizontally(band, 0.64f, 300);
    hud._cheeringUIGroup = &cheering;
    ui::RectTransform& cheer = ui::createChild(band, "Cheer");
    cheer.gameObject().setTag(Layout::kSweepTag);
    // Both anchors share x = -1.2, so the width comes from the size delta and the height from the
    // band. On a canvas 1080 wide the centre lies 1296 left of the band's edge and the right end
    // 796 left of it, so the cheer rests out of sight.
    cheer.setAnchors({-1.2f, 0}, {-1.2f, 1});
    cheer.setPivot(kCentre);
    cheer.setSizeDelta({1000, 0});
    cheer.setAnchoredPosition({0, 0});
    hud._cheerParent = &cheer;
    hud._cheerText =
        &label(cheer, "CheerText", "Clean Shots!", 88, Palette::White, kTop, {0, -8}, {1000, 110});
    hud._cheerComboText =
        &label(cheer, "ComboText", "1X Combo", 124, Palette::kMuted, kBottom, {0, 8}, {1000, 150});

    // The points of a basket float up from where it went in (placed in canvas space by the HUD).
    ui::Text& jump = label(r, "JumpScore", "+1", 92,
                           Color(Palette::kYellow.r, Palette::kYellow.g, Palette::kYellow.b, 0),
                           {0, 0}, {0, 0}, {400, 120});
    // The anchor is the parent's lower-left corner, so with the pivot in the middle a position in
    // canvas units is where the text's centre goes. The text starts with opacity 0 and so unseen.
    jump.rectTransform()->setPivot(kCentre);
    hud._jumpScoreText = &jump;

    ui::RectTransform& scoreParent =
        ui::place(ui::createChild(r, "Score"), kTop, kCentre, {0, -410}, {700, 260});
    // The parent carries the number and its shadow, so moving or scaling it keeps the two
    // together.
    hud._scoreTextParent = &scoreParent;
    hud._scoreText = &label(scoreParent, "ScoreText", "0", Type::kHuge, Palette::White, kCentre,
                            {0, 0}, {700, 260});

    // The countdown bar across the top.
    ui::Slider& slider = ui::createSlider(r, "Timer", sprite("timer_back"), sprite("timer_fill"));
    ui::RectTransform& timerRect = *slider.rectTransform();
    // The bar's middle is 86 + 28 = 114 below the top, level with that of the pause button at 40 +
    // 147 / 2 = 113.5. Shifted 40 to the right, it starts 300 from the left edge of a 1080 canvas,
    // clear of the button, which ends at 180.
    ui::place(timerRect, kTop, kTop, {40, -kMargin - 46}, {560, 56});
    // The slider serves as a gauge: it takes no input, and its full starting value is set without
    // calling listeners.
    slider.interactable = false;
    slider.setRange(0, 1);
    slider.setValueWithoutNotify(1);
    auto* back = timerRect.gameObject().getComponent<ui::Image>();
    back->type = ui::Image::Type::Sliced;
    back->raycastTarget = false;
    GameObject* area = timerRect.gameObject().find("Fill Area");
    ui::stretch(*area->getComponent<ui::RectTransform>(), 5, 5, 5, 5);
    ui::Image* fillImage = area->find("Fill")->getComponent<ui::Image>();
    fillImage->type = ui::Image::Type::Sliced;
    fillImage->raycastTarget = false;
    // The insets of 5 above and below leave a fill of 46 in a bar of 56; the multiplier is that
    // ratio, for the sliced corners of the thinner fill.
    fillImage->pixelsPerUnitMultiplier = 56.0f / 46.0f;
    auto& timer = timerRect.gameObject().addComponent<Timer>();
    timer._filSprite = sprite("timer_fill");
    timer._negativeSprite = sprite("timer_fill_low");
    timer._fillImage = fillImage;
    hud._timer = &timer;

    ui::Button& pause =
        roundButton(r, "Pause", "pause", Palette::kNavyLight, kTopLeft, {kMargin, -kMargin}, 140);
    hud._pauseButton = &pause;
    // Back pauses here and, once the pause screen is up, resumes there, as the Resume button has
    // the same role.
    pause.focusRole = ui::Button::FocusRole::Back;
}

/// The line that tells how a "Save replay" went, over the pause and result screens.
ReplayNotice& buildReplayNotice(ui::RectTransform& layer) {
    // A dark strip at the bottom, as the star counter's backing: over the house ad for a moment.
    ui::RectTransform& r = box(layer, "ReplayNotice", kBottom, {0, kNoticeBottom}, kNoticeSize);
    r.gameObject().setTag(Layout::kToastTag);
    ui::CanvasGroup& g = ui::addGroup(r);
    // The strip lies over the pause and result screens, so it must let touches through to their
    // buttons, even while it is invisible.
    g.blocksRaycasts = false;
    g.interactable = false;
    ui::Image& back = ui::addImage(r, sprite("button"), kNoticeTint);
    back.type = ui::Image::Type::Sliced;
    back.raycastTarget = false;
    // No drop shadow on the dark strip (a shadow would not wrap with the text).
    ui::Text& text =
        label(r, "Text", "", Type::Small, Palette::White, kCentre, {0, 0}, {920, 150}, false);
    // The text has 920 by 150 of the 980 by 170 strip. It wraps first, and if that is not enough
    // it shrinks from 34 down to 20 at the least.
    text.setWrap(true);
    // A long path in a reason shrinks the text rather than spill off the strip.
    text.setOverflow(ui::TextOverflow::Shrink);
    text.setMinFontSize(20);
    auto& notice = r.gameObject().addComponent<ReplayNotice>();
    notice._text = &text;
    notice._group = &g;
    g.setAlpha(0);
    return notice;
}

void buildPause(ui::RectTransform& layer, SessionUI& hud, ReplayNotice& notice) {
    ui::CanvasGroup& g = group(layer, "Pause", false);
    hud._pauseUIGroup = &g;
    ui::RectTransform& r = rectOf(g);
    backdrop(r, "Backdrop");
    // The pop scales this child, so the backdrop beside it keeps covering the screen to its edges.
    ui::RectTransform& content = fill(r, "Content");
    content.gameObject().addComponent<Juice::PopIn>();
    label(content, "Title", "Paused", Type::Title, Palette::White, kCentre, {0, 250}, {1000, 160});
    hud._resumeButton =
        &roundButton(content, "Resume", "play", Palette::kOrange, kCentre, {0, -90}, 300, "Resume");
    hud._homeButton =
        &roundButton(content, "Home", "home", Palette::kIndigo, kCentre, {-150, -460}, 170, "Home");
    hud._resumeButton->focusRole = ui::Button::FocusRole::Back;  // Escape resumes
    wireSaveReplay(roundButton(content, "SaveReplay", "save", Palette::kIndigo, kCentre,
                               {150, -460}, 170, "Save replay"),
                   notice);
}

void buildTimeout(ui::RectTransform& layer, SessionUI& hud) {
    ui::CanvasGroup& g = group(layer, "Timeout", false);
    hud._timeoutUIGroup = &g;
    // Nothing here catches a touch: during the grace a basket still saves the game.
    ui::RectTransform& r = rectOf(g);
    ui::RectTransform& holder =
        ui::place(ui::createChild(r, "Holder"), kCentre, kCentre, {0, 330}, {1000, 300});
    // The pulse sits on the holder so that title and hint swell as one. The title's box ends at 30
    // - 90 = -60 and the hint's begins at -95 + 35 = -60, so they meet without overlapping.
    holder.gameObject().addComponent<Juice::Pulse>().amount = 0.08f;
    label(holder, "Title", "Time's up!", 140, Palette::Red, kCentre, {0, 30}, {1000, 180});
    label(holder, "Hint", "Score now to keep going!", Type::Label, Palette::White, kCentre,
          {0, -95}, {1000, 70});
}

void buildRevive(ui::RectTransform& layer, SessionUI& hud) {
    ui::CanvasGroup& g = group(layer, "Revive", false);
    hud._reviveUIGroup = &g;
    ui::RectTransform& r = rectOf(g);
    backdrop(r, "Backdrop");
    ui::RectTransform& content = fill(r, "Content");
    content.gameObject().addComponent<Juice::PopIn>();

    label(content, "Title", "Continue?", Type::Title, Palette::White, kCentre, {0, 600},
          {1000, 160});
    ui::RectTransform& glowRect = box(content, "Glow", kCentre, {0, 262}, {620, 620});
    glowRect.gameObject().addComponent<Juice::Pulse>().amount = 0.1f;
    // Kit:: is needed because the local variable glow already hides the function of that name
    // here. Made before the ball and at the same centre, the glow shows around it: 620 against
    // 300.
    ui::Image& glow = ui::addImage(glowRect, Kit::glow(), Color(1.0f, 0.62f, 0.2f, 0.75f));
    glow.raycastTarget = false;
    ui::Image& ball = ui::addImage(box(content, "BallIcon", kCentre, {0, 262}, {300, 300}),
                                   sprite("icon/balls"), Palette::kOrange);
    ball.preserveAspect = true;
    ball.raycastTarget = false;

    // One big video button shows; the other two are wired the same and differ only in what
    // they report.
    ui::RectTransform& holder =
        ui::place(ui::createChild(content, "Holder"), kCentre, kCentre, {0, -120}, {660, 200});
    // The three buttons share one place in the holder, so the press and idle animations move
    // whichever is showing.
    ui::Button& video1 = pillButton(holder, "Video1", "Revive", Palette::kGreen, kCentre, {0, 0},
                                    {660, 200}, "video");
    ui::Button& video3 = pillButton(holder, "Video3", "Revive", Palette::kGreen, kCentre, {0, 0},
                                    {660, 200}, "video");
    ui::Button& video4 = pillButton(holder, "Video4", "Revive", Palette::kGreen, kCentre, {0, 0},
                                    {660, 200}, "video");
    video3.gameObject().setActive(false);
    video4.gameObject().setActive(false);
    ui::Button& skip =
        textButton(content, "Skip", "No thanks", Palette::kMuted, kCentre, {0, -390}, {520, 120});

    auto& revive = g.gameObject().addComponent<ReviveUI>();
    revive._ballIcon = &ball;
    revive._videoButton1 = &video1;
    revive._videoButton3 = &video3;
    revive._videoButton4 = &video4;
    revive._skipButton = &skip;
    // Back declines the offer, while Main goes to the video buttons. The loop covers the two
    // hidden ones as well, so the role holds whichever of them is shown.
    skip.focusRole = ui::Button::FocusRole::Back;
    for (ui::Button* v : {&video1, &video3, &video4}) v->focusRole = ui::Button::FocusRole::Main;

    // The press of a video button: the button jumps, the ball spins, the phone taps back.
    auto& animator = g.gameObject().addComponent<engine::Animator>();
    engine::AnimationClip press;
    press.name = "revive";
    // Track paths start from the object with the animator, so renaming Content, Holder or BallIcon
    // breaks them. The holder dips to 0.88, overshoots to 1.12 and is back at 1 after 0.42
    // seconds.
    press.tracks.push_back({"Content/Holder",
                            engine::AnimProperty::LocalScale,
                            engine::Interpolation::Smooth,
                            {{0, Vec3{1, 1, 1}},
                             {0.08f, Vec3{0.88f, 0.88f, 1}},
                             {0.24f, Vec3{1.12f, 1.12f, 1}},
                             {0.42f, Vec3{1, 1, 1}}}});
    press.tracks.push_back({"Content/BallIcon",
                            engine::AnimProperty::LocalEulerAngles,
                            engine::Interpolation::Smooth,
                            {{0, Vec3{0, 0, 0}}, {0.5f, Vec3{0, 0, -360}}}});
    engine::Weak<ReviveUI> weakRevive(&revive);
    // The tap fires 0.02 seconds into the clip, through a weak handle in case the ReviveUI is
    // gone.
    press.events.push_back({0.02f, [weakRevive] {
                                if (ReviveUI* rv = weakRevive.get()) rv->taptic();
                            }});
    // The clip is moved in and must not be used after this; the trigger refers to it by its name.
    animator.addClip(std::move(press));
    animator.addTrigger(ReviveUI::kReviveTrigger, "revive");
    engine::AnimationClip idle;
    idle.name = "idle";
    idle.end = engine::ClipEnd::Loop;
    // The first and last keys are equal, so the loop of 1.2 seconds has no seam. It drives the
    // same scale as the press clip, and both end at 1.
    idle.tracks.push_back(
        {"Content/Holder",
         engine::AnimProperty::LocalScale,
         engine::Interpolation::Smooth,
         {{0, Vec3{1, 1, 1}}, {0.6f, Vec3{1.05f, 1.05f, 1}}, {1.2f, Vec3{1, 1, 1}}}});
    animator.addClip(std::move(idle));
    animator.setIdleClip("idle");
}

// Fills the Result group, hidden at first, and hands it to post. SessionPostUI sits on the same
// group and gets the texts and buttons it works with.
void buildSessionResult(ui::RectTransform& parent, PostUI& post, ReplayNotice& notice) {
    ui::CanvasGroup& g = group(parent, "Result", false);
    post._postUI = &g;
    ui::RectTransform& r = rectOf(g);
    backdrop(r, "Backdrop", Color(0.02f, 0.03f, 0.10f, 0.6f));
    ui::RectTransform& content = fill(r, "Content");
    content.gameObject().addComponent<Juice::PopIn>();
    auto& result = g.gameObject().addComponent<SessionPostUI>();
    result._textColor = Palette::White;
    result._highscoreColor = Palette::kAmber;

    ui::Image& card = panel(content, "Card", kCentre, {0, 300}, {860, 800});
    card.raycastTarget = false;
    ui::RectTransform& c = rectOf(card);
    label(c, "ScoreLabel", "SCORE", Type::Label, Palette::kMuted, kTop, {0, -50}, {700, 60});
    result._scoreText = &label(c, "Score", "0", 210, Palette::White, kTop, {0, -122}, {800, 230});

    ui::Image& line =
        ui::addImage(box(c, "Divider", kTop, {0, -370}, {640, 6}), nullptr, Color(1, 1, 1, 0.12f));
    line.raycastTarget = false;
    ui::Text& bestLabel =
        label(c, "BestLabel", "BEST", Type::Label, Palette::kMuted, kTop, {-130, -410}, {260, 100});
    bestLabel.setAlignment(ui::TextAnchor::MiddleRight);
    // Label and value meet near the middle of the card: the right-aligned label ends at 0 and the
    // left-aligned number starts at 170 - 150 = 20, so the gap does not depend on the number's
    // length.
    result._highscoreText =
        &label(c, "Best", "1", Type::Large, Palette::White, kTop, {170, -410}, {300, 100});
    result._highscoreText->setAlignment(ui::TextAnchor::MiddleLeft);

    icon(c, "StarIcon", "star", kTop, {-120, -540}, 86, Palette::kAmber);
    result._starsText =
        &label(c, "Stars", "+0", Type::Large, Palette::kAmber, kTop, {70, -530}, {260, 100});
    result._starsText->setAlignment(ui::TextAnchor::MiddleLeft);
    result._rvStarsButton = &pillButton(c, "DoubleStars", "2X Stars", Palette::kGreen, kTop,
                                        {0, -650}, {500, 130}, "video", Type::Body);

    // The kit's buttons have no transition of their own, so a disabled one would look the same.
    // The CanvasGroup gives one opacity over face, icon and text together.
    ui::addGroup(*result._rvStarsButton->rectTransform());
    result._rvStarsButton->gameObject().addComponent<Juice::DimWhenDisabled>();

    result._retryButton = &roundSButton(content, "Retry", "retry", Palette::kOrange, kCentre,
                                        {0, -270}, 250, "Retry");
    result._retryButton->focusRole = ui::Button::FocusRole::Main;
    result._ballsBtn = &roundSButton(content, "Balls", "balls", Palette::Cyan, kCentre,
                                     {-330, -250}, 180, "Balls");
    decorateBallsButton(*result._ballsBtn.get(), 180);
    result._challengesBtn = &roundSButton(content, "Challenges", "challenges", Palette::kPink,
                                          kCentre, {330, -250}, 180, "Challenges");
    decorateChallengesButton(*result._challengesBtn, 180);
    result._leaderboardsBtn = &roundButton(content, "Leaderboards", "leaderboards",
                                           Palette::kIndigo, kCentre, {-330, -585}, 140, "Scores");
    result._rateBtn =
        &roundButton(content, "Rate", "rate", Palette::kIndigo, kCentre, {-110, -585}, 140, "Rate");
    result._shareBtn = &roundButton(content, "Share", "share", Palette::kIndigo, kCentre,
                                    {110, -585}, 140, "Share");
    ui::Button& saveReplayBtn = roundButton(content, "SaveReplay", "save", Palette::kIndigo,
                                            kCentre, {330, -585}, 140, "Replay");
    wireSaveReplay(saveReplayBtn, notice);

    // The balance, where the stars of a doubling video fly to.
    ui::RectTransform& balance = buildStarCounter(r);
    // buildStarCounter calls it Stars; the new name keeps it apart from the card's Stars text. It
    // hangs on the group and not on the content, so the pop does not scale it.
    balance.gameObject().setName("Balance");
    // The menu's rewarder celebrates the stars of each game once home; this one shows the
    // balance as it is and flies only what is won while the result is up.
    ui::Text& balanceCount = *balance.gameObject().find("Count")->getComponent<ui::Text>();
    result.balanceText = &balanceCount;
    buildStarsRewarder(r, balanceCount, nullptr, true);

    // A light tap of the phone answers every press on this screen.
    engine::Weak<SessionPostUI> weak(&result);
    // The fields hold buttons of two types, so the casts bring the list to one element type. The
    // tap answers the press itself, before a click is complete.
    for (ui::Button* b : {static_cast<ui::Button*>(result._retryButton.get()),
                          static_cast<ui::Button*>(result._ballsBtn.get()),
                          static_cast<ui::Button*>(result._challengesBtn.get()),
                          result._leaderboardsBtn.get(), result._rateBtn.get(),
                          result._shareBtn.get(), result._rvStarsButton.get(), &saveReplayBtn})
        b->onPointerDown.add([weak] {
            if (SessionPostUI* p = weak.get()) p->taptic();
        });

    Promo::attachHouseAd(content);
}

// One PostUI serves two results, that of a plain game and that of a challenge; it has to exist
// first because both builders receive it.
void buildPostSession(ui::RectTransform& layer, SessionUI& hud, ReplayNotice& notice) {
    ui::CanvasGroup& g = group(layer, "PostSession", false);
    hud._postSessionUIGroup = &g;
    auto& post = g.gameObject().addComponent<PostUI>();
    buildSessionResult(rectOf(g), post, notice);
    buildPostChallenge(rectOf(g), post, notice);
}

SessionUI& buildSessionLayer(ui::RectTransform& root, HoopyScreen& screen, HoopySession*) {
    // The HUD controller sits above the layer it drives and stays active, so that it follows the
    // session while its layers are hidden.
    ui::RectTransform& controller = fill(root, "Session");
    auto& hud = controller.gameObject().addComponent<SessionUI>();
    hud.FlashSmokeColor = Color(1, 1, 1, 0.4f);
    hud.CheerSmokeColor = Palette::kMuted;
    hud.CheerFireColor = Color::rgb8(0xFF, 0x5A, 0x1F);

    // Two levels of visibility nest here: HoopyScreen gets the whole layer, which starts hidden,
    // and SessionUI gets the groups inside it.
    ui::CanvasGroup& layer = group(controller, "SessionLayer", false);
    screen._sessionUIGroup = &layer;
    ui::RectTransform& l = rectOf(layer);

    // Flashes light the court under the HUD's texts.
    ui::Image& flash = ui::addImage(fill(l, "Flash"), sprite("flash"), Color(1, 1, 1, 0));
    flash.raycastTarget = false;
    auto& flasher = flash.gameObject().addComponent<Flasher>();
    flasher._image = &flash;
    flasher._flashOutDuration = 0.45f;
    flasher._flashOutEase = engine::tween::Ease::OutQuad;
    hud._flasher = &flasher;

    buildHud(l, hud);
    buildTimeout(l, hud);
    // Made first and moved to the top once the screens under it exist.
    ReplayNotice& notice = buildReplayNotice(l);
    buildPause(l, hud, notice);
    buildRevive(l, hud);
    buildPostSession(l, hud, notice);
    // The builders above need the notice by reference, and a new sibling goes on top, so it is
    // moved once they are done. The frame counter made after it lies higher still.
    notice.gameObject().setAsLastSibling();

    ui::Text& fps =
        label(l, "Fps", "60", Type::Small, Palette::kMuted, {0, 0}, {24, 16}, {160, 50}, false);
    fps.setAlignment(ui::TextAnchor::LowerLeft);
    hud._fpsText = &fps;
    return hud;
}

}  // namespace

// Returns the Screens object, a child of gameRoot. It also works with no session: an error is
// logged, the screens still get made, and the links at the end are skipped.
GameObject& buildScreens(GameObject& gameRoot) {
    auto* game = gameRoot.getComponent<HoopyGame>();
    HoopySession* session = game ? game->Session() : nullptr;
    if (!session) session = gameRoot.getComponentInChildren<HoopySession>(true);
    if (!session)
        engine::log::error(
            "Screens: the game root has no session; the screens will not follow one");

    // The desktop's rating dialog and leaderboard panel take the look of the game's panels.
    Brindle::Services::DesktopPanelLook style;
    style.panel = sprite("panel");
    style.button = sprite("button");
    // The share notice looks and sits like the replay strip.
    style.notice = sprite("button");
    style.noticeTint = kNoticeTint;
    style.noticeTextSize = Type::Small;
    style.noticeSize = kNoticeSize;
    style.noticeBottom = kNoticeBottom;
    Brindle::Services::styleDesktopPanels(style);

    GameObject& o = GameObject::create(gameRoot.world(), "Screens", &gameRoot);
    ui::RectTransform& root = o.addComponent<ui::RectTransform>();
    o.addComponent<ui::Canvas>().setSortOrder(kCanvasOrder);
    auto& screen = o.addComponent<HoopyScreen>();
    // The home values are the same constants that buildMenu places the logo and the counter with,
    // so the tree is built in its home state.
    screen._subAnimationDuration = kSubAnimationDuration;
    screen._logoPosition = kLogoHome;
    screen._logoScale = {1, 1, 1};
    screen._logoSubPosition = kLogoSub;
    screen._logoSubScale = {kLogoSubScale, kLogoSubScale, 1};
    screen._starsPosition = kStarsHome;
    screen._starsScale = {1, 1, 1};
    screen._starsSubPosition = kStarsSub;
    screen._starsSubScale = {kStarsSubScale, kStarsSubScale, 1};
    screen._navigationSound = Content::Library::instance().clip("navigation");

    // The play area: a clear picture over the whole screen, under every button.
    ui::Image& area = ui::createTouchCatcher(root, "PlayArea");
    // Being the first child, the area gets a touch only when nothing above catches it, so pressing
    // a button is not also a tap on the court.
    auto& input = area.gameObject().addComponent<TapCapture>();
    screen._input = &input;

    SessionUI& hud = buildSessionLayer(root, screen, session);

    // Comes after the session layer and so covers it. The parts come back in a Menu because
    // HoopyScreen keeps pointers to them.
    Menu menu = buildMenu(root, screen);
    screen._UIGroup = menu.layer;
    screen._homeUIGroup = menu.home;
    screen._customizeUIGroup = menu.customize;
    screen._challengesUIGroup = menu.challenges;
    screen._shoppingUIGroup = menu.shopping;
    screen._logo = menu.logo;
    screen._stars = menu.stars;

    ui::Image& fader = ui::addImage(fill(root, "Fader"), nullptr, Color(0, 0, 0, 0));
    // The fader spans the layers built so far. It is clear at first and must not catch touches, or
    // the unseen sheet would block the buttons under it.
    fader.raycastTarget = false;
    screen._fader = &fader;
    buildRewardNotifications(root);

    if (session) {
        session->_sessionUi = &hud;
        session->_hoopyScreen = &screen;
        session->_input = &input;
        // Tips already set are kept. Otherwise a TutorialAnimation under the game root is taken,
        // even an inactive one, and the field stays null if there is none.
        if (!session->_sessionTips)
            session->_sessionTips = gameRoot.getComponentInChildren<TutorialAnimation>(true);
    }
    return o;
}

}  // namespace Hoopy::Scenes
