/*
 * Plays the ball collection, the shop, the flying star counter and the unlock notices in a whole
 * game held by ScreensGame, much as a player would. Tests press objects by their path, let game
 * time pass with runSeconds, runUntil or frame, then compare shown texts, visibility, sound counts
 * and stored values. The small helpers read and write the app's stores directly, so a test can
 * tell what is saved from what the screen shows. Waits are chosen against the length of an
 * animation, so changing a duration in the game means changing the numbers here too. Sound counts
 * add up over a game, which is why tests note a count first and compare the difference.
 */
#include <gtest/gtest.h>

#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/rewarded_video.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/slider.h"
#include "framework/services/game_mission.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/time_help.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/reward_notifications.h"
#include "game/progression/shop_ui.h"
#include "game/progression/stars_rewarder.h"
#include "game/screens/balls_button.h"
#include "game/screens/customize_ui.h"
#include "screens_fixture.h"

using Brindle::Core::StorageExtensions;
using Hoopy::CustomizeUI;
using Hoopy::Virtuals::Ball;
using screens_test::ScreensGame;

namespace {

// Paths in the object tree. Children are reached by appending to them, as in kBalls +
// "/BallList/Content", so renaming an object in the scene breaks these lookups.
const std::string kBalls = "Menu/Customize";
const std::string kShop = "Menu/Shopping";

// Reads the stored balance, not the number on the screen. The two differ while gained stars are
// still flying in, and the rewarder tests depend on that difference.
int stars(ScreensGame& g) {
    return StorageExtensions::getInt(g.app().currencies(), Hoopy::Constants::Currencies::Stars);
}
// Replaces the balance instead of adding to it, as a float because the currencies are kept as
// floats. Tests that look at the Buy button afterwards call InvalidateView or run a frame first.
void setStars(ScreensGame& g, int n) {
    g.app().currencies().set(Hoopy::Constants::Currencies::Stars, static_cast<float>(n));
}
Hoopy::HoopyGame& game(ScreensGame& g) {
    return *g.h.gameRoot()->getComponent<Hoopy::HoopyGame>();
}
// The same component serves the screen across closings: tests keep this reference while they press
// Back and open the collection again in one game.
CustomizeUI& customize(ScreensGame& g) {
    return *g.at(kBalls).getComponent<CustomizeUI>();
}
// Gives the id in the ball slot, or an empty string when nothing was ever stored there. Selecting
// a ball in the list does not change it; using one does.
std::string usedBall(ScreensGame& g) {
    return g.app().slots().get(Hoopy::Constants::Slots::Ball, std::string());
}
// An id with no stored entry counts as locked. This asks the store, so it stays right even where a
// tile has not been redrawn yet.
bool unlocked(ScreensGame& g, const std::string& id) {
    return g.app().unlocks().get(id, false);
}
/// The first ball of the list with this cost that is still locked.
int lockedIndex(ScreensGame& g, Ball::Cost cost) {
    // The index returned is into the screen's sorted list. It therefore also serves as the page
    // number for scrollTo and as the child number of the tile under BallList/Content.
    const auto& balls = customize(g).balls();
    for (size_t i = 0; i < balls.size(); ++i)
        if (balls[i]->cost() == cost && !unlocked(g, balls[i]->id())) return static_cast<int>(i);
    // No locked ball has this cost. Some callers assert that the index is at least 0 before they
    // scroll.
    return -1;
}
/// Opens the collection and waits until the list has gone to the ball it opens on.
void openBalls(ScreensGame& g) {
    g.press("Menu/Home/Balls");
    g.h.runSeconds(0.9);
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // needs a void function. The test then goes on, so the first failure reported is the one to
    // read.
    ASSERT_TRUE(g.shown(kBalls));
    auto* pager = g.at(kBalls + "/BallList").getComponent<engine::ui::ScrollSnapPager>();
    g.h.runUntil([&] { return !pager->moving(); }, 3);
}
// Moves the pager directly instead of swiping, then checks that the screen's selection followed
// it. What a test reads next, such as selectedBall or the group below the list, depends on that
// selection.
void scrollTo(ScreensGame& g, int index) {
    auto* pager = g.at(kBalls + "/BallList").getComponent<engine::ui::ScrollSnapPager>();
    pager->goToPage(index);
    g.h.runUntil([&] { return !pager->moving(); }, 3);
    ASSERT_EQ(customize(g).selectedIndex(), index);
}
/// Keeps a drawn frame when HOOPLAND_SHOTS names a folder (to look at the screens by eye).
void keepShot(ScreensGame& g, const std::string& name) {
    const char* dir = std::getenv("HOOPLAND_SHOTS");
    // An empty value counts as unset here, while drawn() only asks whether the variable exists.
    // With an empty value the game gets the drawing size but no picture is written.
    if (!dir || !*dir) return;
    g.h.screenshot(std::filesystem::path(dir) / (name + ".png"));
}
/// Lets the rest of the first launch's welcome (the first ball's notice and its sweep) play out.
void welcome(ScreensGame& g) {
    // Tests compare counts of "fire_sweep" afterwards, so the first launch's own sweep has to be
    // over before a count is noted.
    g.h.runSeconds(2.5);
}

// Gives the harness a picture size only when screenshots are wanted and otherwise leaves its
// defaults. A test that calls keepShot should build its game with these options.
hoopland::test::GameHarnessOptions drawn() {
    hoopland::test::GameHarnessOptions o;
    if (std::getenv("HOOPLAND_SHOTS")) {
        o.renderWidth = 540;
        o.renderHeight = 960;
    }
    return o;
}

// ---- The list and its order ------------------------------------------------------------------

Ball ball(const std::string& id, int storeOrder) {
    // Fills in just the id and the store order, the two things the order of the list is decided by
    // in the cases below.
    Ball b;
    b._id = id;
    b._storeOrder = storeOrder;
    return b;
}

TEST(BallOrder, StoreOrderFirstThenTheNumberAfterTheUnderscore) {
    struct Case {
        Ball a, b;
        bool aFirst;
    };
    // The store order decides first: 1 beats 2, although 10 is more than 9. On a tie the number
    // decides, so ball_9 precedes ball_10, which a comparison of the ids as text would turn round.
    // The id "plain" counts as 5, its store order, which puts it after ball_4 and before ball_6.
    const Case cases[] = {
        {ball("ball_9", 2), ball("ball_10", 2), true},
        {ball("ball_10", 2), ball("ball_9", 2), false},
        {ball("ball_10", 1), ball("ball_9", 2), true},
        {ball("ball_x", 3), ball("ball_1", 3), true},  // no number counts as 0
        {ball("plain", 5), ball("ball_4", 5), false},  // no "_": its store order, 5
        {ball("plain", 5), ball("ball_6", 5), true},
        {ball("ball_3_gold", 1), ball("ball_12", 1), true},  // up to the next "_"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.id() + " vs " + c.b.id());
        EXPECT_EQ(CustomizeUI::sortsBefore(c.a, c.b), c.aFirst);
    }
}

TEST(BallsScreen, ListsEveryBallSortedWithTheCountLineAndTheUsedBallSelected) {
    ScreensGame g(drawn());
    welcome(g);
    openBalls(g);
    keepShot(g, "balls");
    CustomizeUI& c = customize(g);
    const auto all = g.app().pool().get<Ball>();
    ASSERT_EQ(c.balls().size(), all.size());
    // Compares each ball with the one before it, hence the start at 1. A result of 0 is allowed,
    // as two balls may rank the same.
    for (size_t i = 1; i < c.balls().size(); ++i)
        EXPECT_LE(CustomizeUI::compareBalls(*c.balls()[i - 1], *c.balls()[i]), 0);
    // One tile per ball. Other tests rely on this when they use a ball's index to fetch its tile.
    EXPECT_EQ(g.at(kBalls + "/BallList/Content").childCount(), all.size());

    const size_t unlockedCount = game(g).UnlockedBalls().size();
    EXPECT_EQ(g.text(kBalls + "/BallsCount"),
              std::to_string(unlockedCount) + " / " + std::to_string(all.size()) + " Balls");
    auto* bar = g.at(kBalls + "/BallsBar").getComponent<engine::ui::Slider>();
    EXPECT_EQ(bar->value(), static_cast<float>(unlockedCount));
    EXPECT_EQ(bar->maxValue(), static_cast<float>(all.size()));

    // The used ball is the selected one: its name, the used line, none of the groups.
    ASSERT_NE(c.selectedBall(), nullptr);
    EXPECT_EQ(c.selectedBall()->id(), usedBall(g));
    EXPECT_EQ(g.text(kBalls + "/BallName"), c.selectedBall()->display());
    EXPECT_TRUE(g.shown(kBalls + "/UsedBall"));
    for (const char* group : {"/Owned", "/Mission", "/StarBall"})
        EXPECT_FALSE(g.shown(kBalls + group)) << group;
}

TEST(BallsScreen, EachKindOfBallShowsItsGroupAndALockedBallIsDark) {
    ScreensGame g(drawn());
    welcome(g);
    openBalls(g);
    // Both indexes are taken before any scrolling and stay valid, because nothing is unlocked
    // during this test.
    const int star = lockedIndex(g, Ball::Cost::Stars);
    const int mission = lockedIndex(g, Ball::Cost::Mission);
    ASSERT_GE(star, 0);
    ASSERT_GE(mission, 0);

    scrollTo(g, star);
    keepShot(g, "balls_star");
    Ball* b = customize(g).selectedBall();
    EXPECT_TRUE(g.shown(kBalls + "/StarBall"));
    EXPECT_FALSE(g.shown(kBalls + "/UsedBall"));
    EXPECT_EQ(g.text(kBalls + "/StarBall/Buy/Label"), std::to_string(b->starsCost()));
    auto* buy = g.at(kBalls + "/StarBall/Buy").getComponent<engine::ui::Button>();
    // Tests both sides of the limit: one star short keeps Buy off, exactly the price turns it on.
    // InvalidateView makes the screen work the button out again without running a frame.
    setStars(g, b->starsCost() - 1);
    customize(g).InvalidateView();
    EXPECT_FALSE(buy->interactable());
    setStars(g, b->starsCost());
    customize(g).InvalidateView();
    EXPECT_TRUE(buy->interactable());
    auto* tile = g.at(kBalls + "/BallList/Content")
                     .child(static_cast<size_t>(star))
                     ->getComponent<Hoopy::BallItem>();
    EXPECT_EQ(tile->ball(), b);
    // The lock shows as a tint on the icon. Red alone is compared, with a small tolerance for
    // float rounding.
    EXPECT_NEAR(tile->_icon->color().r, Hoopy::BallItem::kLockedShade, 1e-4f);

    scrollTo(g, mission);
    keepShot(g, "balls_mission");
    EXPECT_TRUE(g.shown(kBalls + "/Mission"));
    EXPECT_NE(g.text(kBalls + "/Mission/HowToUnlock"), "");
    EXPECT_EQ(g.text(kBalls + "/Mission/HowToUnlock"), customize(g).ballUnlockDesc());
}

TEST(BallsScreen, TheUnlockLineIsTheMissionInCapitalsOrAQuestionMark) {
    ScreensGame g;
    welcome(g);
    openBalls(g);
    CustomizeUI& c = customize(g);
    int rewarded = -1, unrewarded = -1;
    const auto missions = g.app().pool().get<Brindle::Services::GameMission>();
    for (size_t i = 0; i < c.balls().size(); ++i) {
        // A ball is rewarded when some mission's reward has its id; missions without a reward are
        // passed over. Each pass overwrites the index of its kind, so the last ball of each kind
        // is the one tested.
        bool hasMission = false;
        for (auto* m : missions)
            if (m->reward() && m->reward()->id() == c.balls()[i]->id()) hasMission = true;
        (hasMission ? rewarded : unrewarded) = static_cast<int>(i);
    }
    ASSERT_GE(rewarded, 0);
    scrollTo(g, rewarded);
    std::string desc = c.ballUnlockDesc();
    EXPECT_NE(desc, "?");
    // The cast matters: islower is undefined for a negative char, which a byte outside ASCII can
    // be.
    for (char ch : desc) EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << desc;
    ASSERT_GE(unrewarded, 0);
    scrollTo(g, unrewarded);
    EXPECT_EQ(c.ballUnlockDesc(), "?");
}

// ---- Buying, using, trying ---------------------------------------------------------------------

TEST(BallsScreen, BuyingWithExactlyThePriceLeavesNothingAndUnlocksWithoutASecondSweep) {
    ScreensGame g;
    welcome(g);
    openBalls(g);
    const int index = lockedIndex(g, Ball::Cost::Stars);
    scrollTo(g, index);
    Ball* b = customize(g).selectedBall();
    setStars(g, b->starsCost());
    customize(g).InvalidateView();
    const size_t sweeps = g.plays("fire_sweep");
    g.press(kBalls + "/StarBall/Buy");
    // The sweep is still running 0.2 seconds after the press, so the ball must be locked yet. The
    // further 1.5 seconds take the test past its end, where the unlock and the payment are both
    // visible.
    g.h.runSeconds(0.2);
    EXPECT_FALSE(unlocked(g, b->id())) << "the sweep comes first";
    g.h.runSeconds(1.5);
    EXPECT_EQ(g.plays("fire_sweep"), sweeps + 1);
    EXPECT_TRUE(unlocked(g, b->id()));
    EXPECT_EQ(stars(g), 0);
    EXPECT_TRUE(g.shown(kBalls + "/Owned"));
    // Nothing is left waiting to be celebrated. A ball still held here would be swept once more
    // when the screen opens again.
    EXPECT_EQ(customize(g).lastUnlockedBall(), nullptr);

    // Bought balls were celebrated already: the next opening does not sweep again.
    g.press(kBalls + "/Back");
    g.h.runSeconds(0.6);
    openBalls(g);
    EXPECT_EQ(g.plays("fire_sweep"), sweeps + 1);
}

// The price is checked again when the sweep ends, not only at the press. The button is pressed
// with exactly the price in hand, one star then goes missing, and the purchase must end in the
// shop with the ball locked and the rest of the balance untouched.
TEST(BallsScreen, BuyingWithoutEnoughStarsSweepsOpensTheShopAndTakesNothing) {
    ScreensGame g;
    welcome(g);
    openBalls(g);
    scrollTo(g, lockedIndex(g, Ball::Cost::Stars));
    Ball* b = customize(g).selectedBall();
    setStars(g, b->starsCost());
    customize(g).InvalidateView();
    const size_t sweeps = g.plays("fire_sweep");
    g.press(kBalls + "/StarBall/Buy");
    setStars(g, b->starsCost() - 1);  // spent elsewhere while the sweep runs
    g.h.runSeconds(1.8);
    EXPECT_EQ(g.plays("fire_sweep"), sweeps + 1);
    EXPECT_TRUE(g.shown(kShop));
    EXPECT_FALSE(unlocked(g, b->id()));
    EXPECT_EQ(stars(g), b->starsCost() - 1);
}

TEST(BallsScreen, TilesUseTheCurrentUnlockedBallScrollToOthersAndIgnoreALockedCurrentOne) {
    ScreensGame g;
    welcome(g);
    openBalls(g);
    CustomizeUI& c = customize(g);
    // Finds the tile by its place in the list and takes its name from the object, so the test need
    // not know how tiles are named. The press goes to the tile's Touch child.
    auto tileOf = [&](int i) {
        return kBalls + "/BallList/Content/" +
               g.at(kBalls + "/BallList/Content").child(static_cast<size_t>(i))->name() + "/Touch";
    };
    // Another owned ball: unlock one, go there by tapping its tile, then tap it again to use it.
    const int star = lockedIndex(g, Ball::Cost::Stars);
    g.app().unlocks().set(c.balls()[static_cast<size_t>(star)]->id(), true);
    const int current = c.selectedIndex();
    const int next = current + 1;
    ASSERT_LT(next, static_cast<int>(c.balls().size()));
    g.app().unlocks().set(c.balls()[static_cast<size_t>(next)]->id(), true);
    g.h.runSeconds(3);  // the sweep of the new unlocks does not matter here
    // The sweep of the new unlocks may have moved the list, so it is brought back to the starting
    // ball. Otherwise the click on the next tile might hit the selected one and use it instead of
    // scrolling.
    c.GotoBall(c.balls()[static_cast<size_t>(current)]);
    g.h.runSeconds(1.2);
    ASSERT_EQ(c.selectedIndex(), current);
    // Clicking a side tile scrolls to it.
    c.OnBallClick(next);
    g.h.runSeconds(1.2);
    EXPECT_EQ(c.selectedIndex(), next);
    EXPECT_TRUE(g.shown(kBalls)) << "a scroll is no use";
    // Clicking the current tile uses it and goes home.
    g.press(tileOf(next));
    g.h.runSeconds(0.6);
    EXPECT_EQ(usedBall(g), c.balls()[static_cast<size_t>(next)]->id());
    EXPECT_TRUE(g.shown("Menu/Home"));

    // A locked current tile does nothing.
    openBalls(g);
    const int locked = lockedIndex(g, Ball::Cost::Mission);
    scrollTo(g, locked);
    const std::string before = usedBall(g);
    // Calls the click handler directly on a ball that is selected but locked. The used ball must
    // stay the same and the collection must stay open.
    c.OnBallClick(locked);
    g.h.runSeconds(0.6);
    EXPECT_EQ(usedBall(g), before);
    EXPECT_TRUE(g.shown(kBalls));
}

TEST(BallsScreen, ATrialPlaysTheLockedBallForOneSessionAndLeavesItLocked) {
    {
        // The enclosing block ends this game before the second one is built further down.
        ScreensGame g;
        welcome(g);
        g.ads().setAvailable(true);
        openBalls(g);
        scrollTo(g, lockedIndex(g, Ball::Cost::Mission));
        Ball* b = customize(g).selectedBall();
        const std::string before = usedBall(g);
        g.press(kBalls + "/Mission/Try");
        ASSERT_TRUE(g.ads().showing());
        EXPECT_EQ(g.ads().shows.back(), "video_shop_balls_try");
        g.ads().finishVideo(true);
        g.h.runSeconds(0.6);
        ASSERT_TRUE(g.session().Instance()->has("started"));
        // The ball on trial travels in the session's config only. The unlock store and the ball
        // slot keep their values, so the trial leaves nothing to undo.
        EXPECT_EQ(g.session().Config()->get<std::string>("ball_virtual", ""), b->id());
        EXPECT_FALSE(unlocked(g, b->id()));
        EXPECT_EQ(usedBall(g), before);
    }
    // A video without a reward starts nothing (one game at a time: they share the save folder).
    ScreensGame h;
    welcome(h);
    h.ads().setAvailable(true);
    openBalls(h);
    scrollTo(h, lockedIndex(h, Ball::Cost::Mission));
    h.press(kBalls + "/Mission/Try");
    h.ads().finishVideo(false);
    h.h.runSeconds(0.6);
    EXPECT_FALSE(h.session().Instance()->has("started"));
}

TEST(BallsScreen, TheStarsVideoGivesTenStars) {
    ScreensGame g;
    welcome(g);
    g.ads().setAvailable(true);
    openBalls(g);
    const int before = stars(g);
    g.press(kBalls + "/StarsVideo");
    ASSERT_TRUE(g.ads().showing());
    EXPECT_EQ(g.ads().shows.back(), "video_shop_stars");
    g.ads().finishVideo(true);
    // One frame after the video is enough for the stored balance. The counter on the screen would
    // lag behind, as it waits for the flight of the stars.
    g.h.frame();
    EXPECT_EQ(stars(g), before + 10);
}

TEST(BallsScreen, BuyTurnsOnAsSoonAsTheStarsVideoPaysEnough) {
    ScreensGame g;
    welcome(g);
    g.ads().setAvailable(true);
    openBalls(g);
    scrollTo(g, lockedIndex(g, Ball::Cost::Stars));
    Ball* b = customize(g).selectedBall();
    // Ten short of the price is exactly what one stars video pays, so at a price of 100 the
    // balance goes from 90 to 100. No InvalidateView follows: the screen has to notice the payment
    // by itself.
    setStars(g, b->starsCost() - 10);
    g.h.frame();
    auto* buy = g.at(kBalls + "/StarBall/Buy").getComponent<engine::ui::Button>();
    EXPECT_FALSE(buy->interactable());
    g.press(kBalls + "/StarsVideo");
    g.ads().finishVideo(true);
    g.h.frame();
    EXPECT_TRUE(buy->interactable()) << "without scrolling the list away and back";
}

TEST(BallsScreen, AMissionUnlockIsSweptAndScrolledToAtTheNextOpeningOnly) {
    ScreensGame g;
    welcome(g);
    // Unlocked while the player is elsewhere, before the screen was ever opened.
    Ball* b = nullptr;
    // Searches the pool instead of calling lockedIndex, which reads the collection screen's own
    // list; here the unlock has to come before that screen is first opened.
    for (Ball* x : g.app().pool().get<Ball>())
        if (!b && x->cost() == Ball::Cost::Mission && !unlocked(g, x->id())) b = x;
    ASSERT_NE(b, nullptr);
    g.app().unlocks().set(b->id(), true);
    g.h.frame();
    const size_t sweeps = g.plays("fire_sweep");
    openBalls(g);
    CustomizeUI& c = customize(g);
    EXPECT_EQ(g.plays("fire_sweep"), sweeps + 1);
    // With a new unlock waiting, the list opens on that ball and not on the used one. The second
    // opening below goes back to the used ball, which shows that the waiting unlock was cleared.
    EXPECT_EQ(c.selectedBall(), b);
    g.h.runSeconds(2);

    g.press(kBalls + "/Back");
    g.h.runSeconds(0.6);
    openBalls(g);
    EXPECT_EQ(g.plays("fire_sweep"), sweeps + 1);
    EXPECT_EQ(c.selectedBall()->id(), usedBall(g));
}

// ---- The feel of the list ---------------------------------------------------------------------

/// A finger pressed on the list, moved `dx` screen pixels over `frames` frames and lifted.
void swipe(ScreensGame& g, float dx, int frames) {
    // One Move is sent per frame, so dx divided by frames sets the finger's speed, and that
    // decides between a drag and a fling. The finger goes down in the middle of the list,
    // converted from canvas to screen coordinates because pointer events use screen pixels.
    auto& input = g.h.world().system<engine::InputSystem>();
    auto* r = g.at(kBalls + "/BallList").getComponent<engine::ui::RectTransform>();
    const engine::Rect c = r->canvasRect();
    const engine::Vec2 start = r->canvas()->canvasToScreen({c.x + c.w * 0.5f, c.y + c.h * 0.5f});
    input.pushPointer({engine::PointerEvent::Type::Down, 0, start});
    g.h.frame();
    for (int i = 1; i <= frames; ++i) {
        input.pushPointer({engine::PointerEvent::Type::Move,
                           0,
                           {start.x + dx * static_cast<float>(i) / frames, start.y}});
        g.h.frame();
    }
    // Lifts the finger where the last Move left it, so the release adds no movement of its own.
    input.pushPointer({engine::PointerEvent::Type::Up, 0, {start.x + dx, start.y}});
    g.h.frame();
}

TEST(BallList, DragsSnapFlingsStepOnePageAndKeysAndTheWheelStep) {
    ScreensGame g;
    welcome(g);
    openBalls(g);
    CustomizeUI& c = customize(g);
    auto* pager = g.at(kBalls + "/BallList").getComponent<engine::ui::ScrollSnapPager>();
    auto settle = [&] { g.h.runUntil([&] { return !pager->moving(); }, 3); };
    ASSERT_EQ(c.selectedIndex(), 0);
    // Converts a page width of 360 canvas units to screen pixels, the unit swipe works in. The
    // swipes below can then be given in parts of a page whatever the screen size.
    const float page = g.at(kBalls + "/BallList")
                           .getComponent<engine::ui::RectTransform>()
                           ->canvas()
                           ->canvasToScreen({360, 0})
                           .x;
    const size_t pages = g.plays("page");

    // A slow drag of a page and a half to the left rests on the nearest page.
    swipe(g, -1.6f * page, 60);
    settle();
    // 1.6 pages from page 0 is nearest to page 2. Exactly 1.5 would lie halfway between two pages
    // and leave the result to rounding.
    EXPECT_EQ(c.selectedIndex(), 2);
    EXPECT_EQ(c.selectedBall(), c.balls()[2]);
    EXPECT_EQ(g.plays("page"), pages + 1) << "one page sound per change";
    // A slow drag of a third of a page springs back.
    swipe(g, 0.3f * page, 40);
    settle();
    // Moving back 0.3 of a page gives 1.7, which is still nearest to 2.
    EXPECT_EQ(c.selectedIndex(), 2);
    // A quick short flick moves one page.
    swipe(g, 0.25f * page, 3);
    settle();
    // By distance alone this would spring back too, as 1.75 is nearest to 2. Speed makes the
    // difference: 0.25 of a page in 3 frames is about 0.083 per frame, against 0.0075 for the drag
    // before it.
    EXPECT_EQ(c.selectedIndex(), 1);

    // The arrow keys and the mouse wheel step a page each.
    auto& input = g.h.world().system<engine::InputSystem>();
    // Each step starts from the page the one before it reached, beginning at 1, so the order of
    // the rows matters.
    const std::pair<engine::Key, int> steps[] = {{engine::Key::Right, 2},
                                                 {engine::Key::WheelForward, 3},
                                                 {engine::Key::WheelBack, 2},
                                                 {engine::Key::Left, 1}};
    for (const auto& [key, expected] : steps) {
        input.pushKey({key, true});
        input.pushKey({key, false});
        g.h.frame();
        settle();
        EXPECT_EQ(c.selectedIndex(), expected);
    }
    // Not once the screen is left.
    g.press(kBalls + "/Back");
    g.h.runSeconds(0.6);
    input.pushKey({engine::Key::Right, true});
    g.h.runSeconds(0.6);
    // Still the page the last key left it on: the press of Right went unheard because the screen
    // was closed.
    EXPECT_EQ(pager->currentPage(), 1);
}

// ---- The balls button
// ----------------------------------------------------------------------------

TEST(BallsButton, TheFillFollowsTheShareAndTheMarkerShowsFromAnUnlockUntilPressed) {
    ScreensGame g;
    welcome(g);
    auto* button = g.at("Menu/Home/Balls").getComponent<Hoopy::BallsButton>();
    ASSERT_NE(button, nullptr);
    auto* mask = g.at("Menu/Home/Balls/Fill").getComponent<engine::ui::RectTransform>();
    // The top offset of the mask is the height of the fill. It lies strictly between the two
    // limits while some balls, but not the whole set, are owned.
    const float before = mask->offsetMax().y;
    EXPECT_GT(before, button->_minMaskSize) << "one ball is had";
    EXPECT_LT(before, button->_maxMaskSize);
    EXPECT_TRUE(g.shown("Menu/Home/Balls/New")) << "the first ball was unlocked at this launch";
    openBalls(g);
    g.press(kBalls + "/Back");
    g.h.runSeconds(0.8);
    EXPECT_FALSE(g.shown("Menu/Home/Balls/New")) << "pressing the button hides the marker";

    Ball* next = nullptr;
    for (Ball* b : g.app().pool().get<Ball>())
        if (!next && !unlocked(g, b->id())) next = b;
    ASSERT_NE(next, nullptr);
    g.app().unlocks().set(next->id(), true);
    g.h.frame();
    EXPECT_TRUE(g.shown("Menu/Home/Balls/New"));
    // The fill is measured again each time the button shows.
    openBalls(g);
    g.press(kBalls + "/Back");
    g.h.runSeconds(0.8);
    EXPECT_GT(mask->offsetMax().y, before);
}

TEST(SwitchingBallsButton, KeepsShowingANewBallUntilPressed) {
    ScreensGame g;
    welcome(g);
    engine::GameObject& o = g.at("Menu/Home/Balls");
    auto* image = o.find("Icon")->getComponent<engine::ui::Image>();
    auto& sw = o.addComponent<Hoopy::SwitchingBallsButton>();
    // The image has to be set before the first frame runs the new component. It is the home
    // button's own icon, so the test reads the cycling straight from there.
    sw._ballImage = image;
    g.h.frame();
    const auto balls = g.app().pool().get<Ball>();
    Ball* b = balls.back();
    // Raises the event without storing the unlock, so the button has to hold this ball because of
    // the event alone.
    game(g).onBallUnlocked.invoke(b);
    g.h.runSeconds(5);
    EXPECT_EQ(image->sprite(), b->icon());
    EXPECT_EQ(sw.lockedBall(), b);
    // Cycling again, it shows only balls the player owns.
    g.app().unlocks().set(b->id(), true);
    g.h.frame();
    // Does what a press would lead to: the held ball is let go and the cycling starts again.
    sw.resumeLoop();
    EXPECT_EQ(sw.lockedBall(), nullptr);
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        g.h.runSeconds(0.5);
        // The only clue to the ball on show is its sprite, so the test looks for the ball with
        // that icon. This needs icons that differ between balls.
        Ball* shown = nullptr;
        for (Ball* x : balls)
            if (x->icon() == image->sprite()) shown = x;
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(unlocked(g, shown->id())) << shown->id() << " is not the player's";
        seen.insert(shown->id());
    }
    EXPECT_GE(seen.size(), 2u) << "it still cycles through what is owned";
}

// ---- The shop
// --------------------------------------------------------------------------------------

/// A UTC clock that only moves when told, for the whole test.
struct FrozenClock {
    int64_t now = 639000000000000000LL;
    // The clock function keeps a pointer to this object, so the object must not be copied or moved
    // while it is installed. The destructor replaces the function so that nothing reads a clock
    // that is gone.
    FrozenClock() {
        Brindle::Utils::TimeHelp::setClock([this] { return now; });
    }
    ~FrozenClock() { Brindle::Utils::TimeHelp::setClock({}); }
    void advance(double seconds) { now += Brindle::Utils::TimeSpan::fromSeconds(seconds).ticks; }
};

void openShop(ScreensGame& g) {
    g.press("Menu/Home/Shop");
    g.h.runSeconds(1.0);
    ASSERT_TRUE(g.shown(kShop));
}

TEST(ShopScreen, AClaimShowsTheAmountAddsItOnceAndCountsDownFromTenMinutes) {
    // Declared before the game so that it is destroyed after it, as locals go in reverse order.
    // The game then has this clock for its whole life.
    FrozenClock clock;
    ScreensGame g(drawn());
    welcome(g);
    openShop(g);
    keepShot(g, "shop");
    EXPECT_TRUE(g.shown(kShop + "/GiftCard/Body/Claim")) << "a gift never claimed is there at once";
    EXPECT_FALSE(g.shown(kShop + "/GiftCard/Body/TimeLeft"));
    const int before = stars(g);
    const size_t opens = g.plays("gift_open");
    g.press(kShop + "/GiftCard/Body/Claim");
    g.h.runSeconds(0.3);
    keepShot(g, "shop_dialog");
    EXPECT_TRUE(g.shown(kShop + "/GiftDialog"));
    EXPECT_EQ(g.text(kShop + "/GiftDialog/Amount"), "10 Stars!")
        << "the amount claimed, not the next";
    EXPECT_EQ(g.plays("gift_open"), opens + 1);
    // A second press during the sequence gives the stars once.
    g.press(kShop + "/GiftCard/Body/GiftHolder/Gift");
    g.h.runSeconds(1.3);
    EXPECT_FALSE(g.shown(kShop + "/GiftDialog"));
    EXPECT_EQ(stars(g), before + 10);
    g.h.frame();
    // The clock stands still, so the full wait is left, yet the text says 09:59. The wait is
    // slightly under 600 seconds and the fraction is cut off, not rounded.
    EXPECT_EQ(g.text(kShop + "/GiftCard/Body/TimeLeft"), "00:09:59\r\nuntil next free gift");
    EXPECT_FALSE(g.shown(kShop + "/GiftCard/Body/Claim"));
    g.h.runSeconds(2);
    EXPECT_EQ(stars(g), before + 10);
    // The next gift is larger than the one just claimed, which is why the dialog's 10 is checked
    // separately above.
    EXPECT_EQ(game(g).freeGiftAmount(), 15);
}

TEST(ShopScreen, TheCountdownEndsInTheClaimButton) {
    FrozenClock clock;
    ScreensGame g;
    welcome(g);
    // Claimed 597.5 s ago: 2.26 s are left.
    g.app().AppSave().SetValue<int64_t>(
        Hoopy::HoopyGame::LastFreeGiftClaim,
        clock.now - Brindle::Utils::TimeSpan::fromSeconds(597.5).ticks);
    // Running the game for a second here takes nothing off the countdown, because the gift's time
    // comes from the frozen clock. The 2.26 seconds are still there when the text is read.
    openShop(g);
    EXPECT_TRUE(g.shown(kShop + "/GiftCard/Body/TimeLeft"));
    EXPECT_EQ(g.text(kShop + "/GiftCard/Body/TimeLeft"), "00:00:02\r\nuntil next free gift");
    // In the last second the text stays as it was, until the gift is there.
    clock.advance(1.5);
    g.h.frame();
    EXPECT_EQ(g.text(kShop + "/GiftCard/Body/TimeLeft"), "00:00:02\r\nuntil next free gift");
    EXPECT_FALSE(g.shown(kShop + "/GiftCard/Body/Claim"));
    // 1.5 and 0.8 seconds make 2.3, just past the 2.26 that were left. After the first step 0.76
    // remained, which is why the claim button was still hidden.
    clock.advance(0.8);
    g.h.frame();
    EXPECT_TRUE(g.shown(kShop + "/GiftCard/Body/Claim"));
    EXPECT_FALSE(g.shown(kShop + "/GiftCard/Body/TimeLeft"));
}

// ---- The star rewarder
// ----------------------------------------------------------------------------

struct Flight {
    // Both pointers belong to the game, so a Flight is good only as long as its ScreensGame lives.
    Hoopy::StarsRewarder* rewarder;
    engine::ui::Text* counter;
};

Flight menuRewarder(ScreensGame& g) {
    return {g.at("Menu/StarsRewarder").getComponent<Hoopy::StarsRewarder>(),
            g.at("Menu/Stars/Count").getComponent<engine::ui::Text>()};
}

TEST(StarsRewarder, GainsFlyInWithOneHitPerStarUpToFifty) {
    struct Case {
        int gain;
        size_t created;
        int hits;
        double clearedAt;  // seconds after the check
    };
    // The first star lands at 1.2 seconds, the others follow 0.05 apart, and 0.4 seconds later the
    // flight is cleared. For 30 stars that is 1.2 + 1.45 + 0.4 = 3.05 seconds; for 80 only the
    // first 50 count, giving 4.05.
    const Case cases[] = {
        {1, 1, 1, 1.6}, {30, 30, 30, 1.2 + 0.05 * 29 + 0.4}, {80, 50, 50, 1.2 + 0.05 * 49 + 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        ScreensGame g;
        welcome(g);
        Flight f = menuRewarder(g);
        const int start = stars(g);
        ASSERT_EQ(f.counter->text(), std::to_string(start));
        setStars(g, start + c.gain);
        EXPECT_EQ(f.counter->text(), std::to_string(start)) << "an increase waits for its flight";
        const size_t hitsBefore = g.plays("star_hit");
        f.rewarder->checkStars();
        // A gain of 80 expects 50 + 30 = 80 here, so the stars beyond the fiftieth are in this
        // count although they make no sound.
        EXPECT_EQ(f.rewarder->spawnedStars(), c.created + (c.gain > 50 ? c.gain - 50 : 0));
        g.h.runSeconds(1.17);
        EXPECT_EQ(g.plays("star_hit"), hitsBefore) << "the first star lands at 1.2 s";
        // This reaches 1.23 seconds, between the first landing at 1.2 and the second at 1.25, so
        // exactly one hit must have sounded.
        g.h.runSeconds(0.06);
        EXPECT_EQ(g.plays("star_hit"), hitsBefore + 1);
        EXPECT_EQ(f.counter->text(), std::to_string(start + 1));
        // Stops 0.05 seconds before the expected end, and the 0.1 seconds below go as far past it.
        // With 30 stars the two looks are at 3.00 and 3.10 seconds around 3.05.
        g.h.runSeconds(c.clearedAt - 1.23 - 0.05);
        EXPECT_TRUE(f.rewarder->rewarding());
        g.h.runSeconds(0.1);
        EXPECT_FALSE(f.rewarder->rewarding());
        EXPECT_EQ(f.rewarder->spawnedStars(), 0u);
        EXPECT_EQ(static_cast<int>(g.plays("star_hit") - hitsBefore), c.hits);
        EXPECT_EQ(f.counter->text(), std::to_string(start + c.gain));
        g.h.runSeconds(6);
        EXPECT_EQ(static_cast<int>(g.plays("star_hit") - hitsBefore), c.hits)
            << "hits after the 50th are silent";
    }
}

TEST(StarsRewarder, NoSequenceWhileAVideoIsOpenAndOneHalfASecondAfterItCloses) {
    ScreensGame g;
    welcome(g);
    Flight f = menuRewarder(g);
    const int start = stars(g);
    g.ads().sendOpened();
    setStars(g, start + 10);
    f.rewarder->checkStars();
    g.h.runSeconds(2);
    EXPECT_EQ(f.rewarder->spawnedStars(), 0u);
    EXPECT_EQ(f.counter->text(), std::to_string(start));
    g.ads().sendClosed();
    // 0.45 and then 0.55 seconds after closing enclose the half second, so a start that is too
    // early fails as surely as one that is too late.
    g.h.runSeconds(0.45);
    EXPECT_FALSE(f.rewarder->rewarding());
    g.h.runSeconds(0.1);
    EXPECT_TRUE(f.rewarder->rewarding());
    g.h.runSeconds(2.5);
    EXPECT_EQ(f.counter->text(), std::to_string(start + 10));
}

TEST(StarsRewarder, ADecreaseShowsAtOnce) {
    ScreensGame g;
    welcome(g);
    Flight f = menuRewarder(g);
    // No frame runs between the change and the check, so a lower balance has to reach the counter
    // within the call that stores it. This needs a starting balance above 7.
    setStars(g, 7);
    EXPECT_EQ(f.counter->text(), "7");
    EXPECT_EQ(f.rewarder->lastStarsCount(), 7);
}

// ---- Unlock notices
// ---------------------------------------------------------------------------------

// A mission that a video's own count completes (ten videos watched) unlocks while the video
// covers the screen: the notice waits for the video to close, and the Balls screen behind it
// counts the new ball at once.
TEST(RewardNotifications, AnUnlockDuringAVideoIsAnnouncedWhenItCloses) {
    ScreensGame g;
    openBalls(g);
    g.ads().setAvailable(true);
    // One short of ten, so the single video shown below completes the mission.
    g.app().stats().set("total_rv_shown", 9.0f);
    g.h.runSeconds(1.5);  // the missions' first look
    const size_t before = game(g).UnlockedBalls().size();
    auto& notice =
        *g.at("RewardNotifications/Holder/Notification").getComponent<Hoopy::RewardNotification>();
    g.app().services()->get<Brindle::Services::Ads>()->video()->show("video_shop_balls_try");
    ASSERT_TRUE(g.ads().showing());
    g.h.runFrames(2);
    ASSERT_EQ(game(g).UnlockedBalls().size(), before + 1)
        << "the tenth video completes the mission";
    EXPECT_EQ(g.text(kBalls + "/BallsCount"), std::to_string(before + 1) + " / " +
                                                  std::to_string(customize(g).balls().size()) +
                                                  " Balls");
    g.h.runSeconds(6);  // a long video
    EXPECT_FALSE(notice.gameObject().activeSelf()) << "not behind the video";
    g.ads().finishVideo(false);
    ASSERT_TRUE(g.h.runUntil([&] { return notice.gameObject().activeSelf(); }, 0.5));
    ASSERT_NE(notice.Ball, nullptr);
    EXPECT_EQ(notice.Ball->id(), game(g).UnlockedBalls().back()->id());
}

TEST(RewardNotifications, ThreeUnlocksGiveThreeNoticesFourSecondsApartInOrder) {
    ScreensGame g(drawn());
    welcome(g);
    std::vector<std::string> ids;
    for (Ball* b : g.app().pool().get<Ball>())
        if (!unlocked(g, b->id()) && ids.size() < 3) ids.push_back(b->id());
    ASSERT_EQ(ids.size(), 3u);
    auto& notice =
        *g.at("RewardNotifications/Holder/Notification").getComponent<Hoopy::RewardNotification>();
    const size_t sounds = g.plays("unlock");
    // The three unlocks are stored first and announced by one onUpdate raised by hand. They reach
    // the notices together, which forces them into a queue.
    for (const std::string& id : ids) g.app().unlocks().set(id, true, false);
    g.app().unlocks().onUpdate.invoke();
    std::vector<double> shownAt;
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        // Waits for the ball as well as for the notice, as the same object is used for each ball
        // in turn. The 4.5 seconds leave room for the gap of 4 that is measured below.
        ASSERT_TRUE(g.h.runUntil(
            [&] {
                return notice.gameObject().activeSelf() && notice.Ball &&
                       notice.Ball->id() == ids[i];
            },
            4.5));
        shownAt.push_back(g.h.world().time().time);
        EXPECT_EQ(g.plays("unlock"), sounds + i + 1);
        EXPECT_EQ(g.text("RewardNotifications/Holder/Notification/Panel/Body/BallName"),
                  notice.Ball->display());
        g.h.runSeconds(0.6);
        if (i == 0) keepShot(g, "notice");
        if (i > 0) {
            EXPECT_NEAR(shownAt[i] - shownAt[i - 1], 4.0, 0.05);
        }
    }
    // With the 0.6 seconds already run, this is 4.1 after the last notice appeared, just past the
    // time one notice takes. The queue must then be empty and no longer working.
    g.h.runSeconds(3.5);
    EXPECT_FALSE(notice.gameObject().activeSelf());
    EXPECT_FALSE(g.at("RewardNotifications").getComponent<Hoopy::RewardNotifications>()->working());
}

}  // namespace

namespace {

TEST(StarsRewarder, TheStarsOfAGameFlyInAtHomeOnceAndTheNextResultDoesNotReplayThem) {
    ScreensGame g;
    welcome(g);
    auto* result = g.at("Session/SessionLayer/PostSession/Result/StarsRewarder")
                       .getComponent<Hoopy::StarsRewarder>();
    auto* menu = g.at("Menu/StarsRewarder").getComponent<Hoopy::StarsRewarder>();
    // The second round is the real check: the first game's six stars are in the balance by then
    // and must not fly in again on the result screen. Inside this loop the variable hides the
    // helper called game.
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        g.ads().setAvailable(false);
        g.startSession();
        // Puts the stars straight into the session, as if they had been collected, so no play is
        // needed before losing.
        g.session().Instance()->put(Hoopy::HoopyInstance::StarsCollected, 6);
        g.lose();
        g.h.runSeconds(2.0);
        ASSERT_TRUE(g.shown("Session/SessionLayer/PostSession/Result"));
        EXPECT_FALSE(result->rewarding()) << "no flight of stars won before";
        EXPECT_EQ(g.text("Session/SessionLayer/PostSession/Result/Balance/Count"),
                  std::to_string(stars(g) + 6))
            << "the stars won count into the counter (they are stored when the screen is left)";
        const int before = stars(g);
        g.press("Session/SessionLayer/PostSession/Result/Content/Retry");
        EXPECT_EQ(stars(g), before + 6);
        g.h.runSeconds(1.0);
        EXPECT_TRUE(menu->rewarding()) << "home celebrates them";
        // Six stars need 1.2 + 0.05 * 5 + 0.4 = 1.85 seconds, so the flight is over well before
        // the counter is read.
        g.h.runSeconds(3.0);
        EXPECT_EQ(g.text("Menu/Stars/Count"), std::to_string(before + 6));
    }
}

}  // namespace

namespace {

TEST(BallsScreen, LeavingDuringASweepTakesItsFireAndTheDimmingAlong) {
    ScreensGame g;
    welcome(g);
    openBalls(g);
    scrollTo(g, lockedIndex(g, Ball::Cost::Stars));
    setStars(g, customize(g).selectedBall()->starsCost());
    customize(g).InvalidateView();
    g.press(kBalls + "/StarBall/Buy");
    // Long before the sweep ends: in the buying test the ball is still locked after 0.2 seconds.
    // Going home now has to clean up a sweep in mid-flight.
    g.h.runSeconds(0.1);
    g.screen().GotoHome();
    g.h.runSeconds(1.0);
    EXPECT_TRUE(g.shown("Menu/Home"));
    EXPECT_NEAR(g.at("Fader").getComponent<engine::ui::Image>()->color().a, 0.0f, 1e-3f);
    // The sweep's fire is drawn over the menus (sorting layer 1): none is left.
    engine::Scene& scene = g.h.world().activeScene();
    int burning = 0;
    for (size_t i = 0; i < scene.rootCount(); ++i) {
        std::vector<engine::Renderer*> renderers;
        // Objects already marked for destruction may still be listed in the scene, so they are
        // passed over and not taken for a fire that stayed.
        if (engine::GameObject* root = scene.root(i); root && !root->destroyPending())
            root->getComponentsInChildren<engine::Renderer>(renderers);
        // The comparison adds 1 for a renderer on layer 1 or above and 0 for others, so the sum is
        // the number of such renderers.
        for (engine::Renderer* r : renderers) burning += r->sortingLayer >= 1;
    }
    EXPECT_EQ(burning, 0) << "no fire left burning";
}

}  // namespace
