/*
 * Plays the game through key events and checks where the focus stands, in which order Tab visits
 * the buttons, and what Enter, Space and Escape do on the screens from home to the result. KeyGame
 * adds the helpers: key() queues a press and a release in the input system and lets the world run,
 * then focused() and order() read the outcome back from the focus navigator as paths below the
 * screen controller. Every test builds its own game. Within a test the steps build on each other,
 * because a key acts on whatever the step before left focused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/io/replay_saver.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigator.h"
#include "framework/core/map.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/tap_capture.h"
#include "game/screens/replay_notice.h"
#include "screens_fixture.h"

using screens_test::ScreensGame;
namespace fs = std::filesystem;

namespace {

// Paths start below the screen controller, the form that shown() and at() take and that pathOf()
// returns, so the same string can drive a lookup and a focus comparison.
const std::string kRevive = "Session/SessionLayer/Revive";
const std::string kResult = "Session/SessionLayer/PostSession/Result";
const std::string kPause = "Session/SessionLayer/Pause";
const std::string kHud = "Session/SessionLayer/HUD";

// The screens fixture with a keyboard. It keeps no state of its own: focus and order are asked of
// the navigator at each call, so a result is valid for the moment it was read.
struct KeyGame : ScreensGame {
    using ScreensGame::ScreensGame;
    engine::ui::FocusNavigator& nav() { return engine::ui::UiSystem::of(h.world()).focus(); }

    /// A key pressed and released, then a moment for what it started.
    void key(engine::Key k, bool shift = false, double settle = 0.6) {
        // The press relies on a new KeyEvent counting as down, since just the key and shift are
        // set here. The frame between press and release lets the game see the key held once. The
        // same event is then sent with down cleared, so the release carries the same key and
        // shift. The settle time runs after the release; 0.6 seconds covers the screen changes,
        // while callers that merely step the focus pass 0.05.
        engine::KeyEvent e;
        e.key = k;
        e.shift = shift;
        h.world().system<engine::InputSystem>().pushKey(e);
        h.frame();
        e.down = false;
        h.world().system<engine::InputSystem>().pushKey(e);
        h.runSeconds(settle);
    }
    /// Path of a button below the screen controller.
    std::string pathOf(engine::ui::Button* b) {
        // No focus gives "-", which matches no button path, so a lost focus fails a comparison
        // with a readable value instead of crashing the test.
        if (!b) return "-";
        std::string path;
        // Climbs from the button to the screen controller and puts each parent's name in front:
        // "Settings", then "Home/Settings", then "Menu/Home/Settings". The controller's own name
        // is left out. For a button outside the controller the climb ends at the root, so its path
        // begins with the root's name.
        for (engine::GameObject* o = &b->gameObject(); o && o != &screens(); o = o->parent())
            path = path.empty() ? o->name() : o->name() + "/" + path;
        return path;
    }
    std::string focused() { return pathOf(nav().focused()); }
    std::vector<std::string> order() {
        std::vector<engine::ui::Button*> all;
        // The navigator fills the list in the order in which Tab visits the buttons, and the loop
        // keeps that order, so tests can compare whole sequences and not just membership.
        nav().reachable(all);
        std::vector<std::string> out;
        for (auto* b : all) out.push_back(pathOf(b));
        return out;
    }
};

using engine::Key;
using Strings = std::vector<std::string>;

/// The first entries of the focus order (long lists such as the challenge grid go on).
Strings firstOf(const Strings& v, size_t n) {
    // The smaller of n and the size bounds the copy. A focus order shorter than expected therefore
    // shows up as a failed comparison and not as a read past the end.
    return Strings(v.begin(), v.begin() + static_cast<long>(std::min(n, v.size())));
}

// Checks home first, then opens four screens from it in turn. Home's order is compared in full,
// the others by their leading entries.
TEST(Keyboard, EachScreenStartsOnItsMainButtonAndStepsInReadingOrder) {
    KeyGame g;
    {
        SCOPED_TRACE("home");
        EXPECT_EQ(g.focused(), "PlayArea") << "Tap to play is the play area itself";
        EXPECT_EQ(g.order(),
                  (Strings{"PlayArea", "Menu/Home/Settings", "Menu/Home/Leaderboards",
                           "Menu/Home/Balls", "Menu/Home/Challenges", "Menu/Home/Shop"}));
        // Home has six stops. One Tab moves from PlayArea to Settings. The first Shift+Tab returns
        // to PlayArea and the second wraps from the first stop to the last, which is Shop.
        g.key(Key::Tab);
        EXPECT_EQ(g.focused(), "Menu/Home/Settings");
        g.key(Key::Tab, true);
        g.key(Key::Tab, true);
        EXPECT_EQ(g.focused(), "Menu/Home/Shop") << "backwards, round the end";
    }
    // One screen reached from home: the button that opens it, the group that must then be visible,
    // and the paths its focus order must begin with.
    struct Screen {
        const char* button;  // pressed with Enter from home
        const char* group;
        Strings first;
    };
    // The length of each path list decides how much of the order is compared, so entries after the
    // listed ones may change without failing this test. An entry inserted among the listed ones
    // does fail it.
    const Screen screens[] = {
        {"Menu/Home/Balls",
         "Menu/Customize",
         {"Menu/Customize/Back", "Menu/Customize/BallList/Content/ball_1/Touch",
          "Menu/Customize/BallList/Content/ball_2/Touch",
          "Menu/Customize/BallList/Content/ball_3/Touch", "Menu/Customize/UsedBallButton",
          "Menu/Customize/StarsVideo", "Menu/Customize/Challenges"}},
        {"Menu/Home/Challenges",
         "Menu/Challenges",
         {"Menu/Challenges/Back", "Menu/Challenges/Balls",
          "Menu/Challenges/Grid/Content/ChallengeItem"}},
        {"Menu/Home/Shop",
         "Menu/Shopping",
         {"Menu/Shopping/Back", "Menu/Shopping/GiftCard/Body/GiftHolder/Gift",
          "Menu/Shopping/GiftCard/Body/Claim"}},
        {"Menu/Home/Settings",
         "Menu/SettingsPanel",
         {"Menu/SettingsPanel/Backdrop/Close", "Menu/SettingsPanel/Body/CloseButton",
          "Menu/SettingsPanel/Body/SoundToggle", "Menu/SettingsPanel/Body/MusicToggle",
          "Menu/SettingsPanel/Body/HapticsToggle"}},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.group);
        // Each round needs home in front, which the Escape at the end of the round before
        // provides. The Tab loop below stops at the wanted button wherever it stands in the order,
        // as long as it is one of the stops; the short settle keeps the stepping quick.
        ASSERT_TRUE(g.shown("Menu/Home"));
        while (g.focused() != s.button) g.key(Key::Tab, false, 0.05);
        g.key(Key::Enter);
        ASSERT_TRUE(g.shown(s.group));
        EXPECT_EQ(firstOf(g.order(), s.first.size()), s.first);
        // The screen's first button a ring can show; a full-screen backdrop is left to Escape.
        const std::string expectedFocus =
            s.first[0].ends_with("Backdrop/Close") ? s.first[1] : s.first[0];
        // Settings is the one row whose order begins with the backdrop. It can be reached by Tab
        // but does not take the initial focus, so the second entry, CloseButton, is expected
        // there. The other rows start on their Back button.
        EXPECT_EQ(g.focused(), expectedFocus);
        g.key(Key::Escape);
        EXPECT_FALSE(g.shown(s.group)) << "Escape goes back";
        EXPECT_EQ(g.focused(), "PlayArea") << "home again, on Tap to play";
    }
}

// Follows one game from home to the result and back with keys alone. The order of the steps
// matters: the tap count and the visible screen carry over from each block to the next.
TEST(Keyboard, PlayPauseReviveAndResultByKeysAlone) {
    KeyGame g;
    // A ready video is what makes the revive offer appear after the loss further down.
    g.ads().setAvailable(true);
    int taps = 0;
    // The counter is attached before the first key, so the Enter that starts the game is counted
    // too. That gives 1 after the start and 3 after the Space and Enter that follow.
    g.screen().Input()->onTap.add(&g, 1, [&] { ++taps; });
    g.key(Key::Enter);
    ASSERT_TRUE(g.session().Instance()->has("started")) << "Enter on home plays";
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(g.order(), (Strings{"PlayArea", "Session/SessionLayer/HUD/Pause"}));
    EXPECT_EQ(g.focused(), "PlayArea");
    g.key(Key::Space, false, 0.1);
    g.key(Key::Enter, false, 0.1);
    EXPECT_EQ(taps, 3) << "Space and Enter tap in play";

    // Escape both opens and closes the pause screen. While it is up the order holds its three
    // buttons alone: neither PlayArea nor the HUD's Pause can be reached behind it.
    g.key(Key::Escape);
    ASSERT_TRUE(g.shown(kPause)) << "Escape pauses";
    EXPECT_EQ(g.order(), (Strings{"Session/SessionLayer/Pause/Content/Resume",
                                  "Session/SessionLayer/Pause/Content/Home",
                                  "Session/SessionLayer/Pause/Content/SaveReplay"}));
    EXPECT_EQ(g.focused(), "Session/SessionLayer/Pause/Content/Resume");
    g.key(Key::Escape);
    EXPECT_FALSE(g.shown(kPause)) << "and resumes";
    // Pauses once more to show that Space goes to the focused button. The count staying at 3
    // proves that the same key press was not also taken as a tap in play.
    g.key(Key::Escape);
    g.key(Key::Space);
    EXPECT_FALSE(g.shown(kPause)) << "Space presses the focused Resume";
    EXPECT_EQ(taps, 3) << "no tap reaches the court through the pause screen";
    EXPECT_TRUE(g.shown(kHud));
    g.key(Key::Pause);
    EXPECT_TRUE(g.shown(kPause)) << "a gamepad's Start pauses";
    g.key(Key::Enter);
    EXPECT_FALSE(g.shown(kPause)) << "Enter on Resume";

    // Losing replaces the HUD's stops with the two of the revive offer, and the focus starts on
    // the video button.
    g.lose();
    ASSERT_TRUE(g.shown(kRevive));
    EXPECT_EQ(g.focused(), "Session/SessionLayer/Revive/Content/Holder/Video1");
    EXPECT_EQ(g.order(), (Strings{"Session/SessionLayer/Revive/Content/Holder/Video1",
                                  "Session/SessionLayer/Revive/Content/Skip"}));
    // Escape here has the effect of Skip: the offer closes and the session moves on to its result.
    g.key(Key::Escape);
    EXPECT_FALSE(g.shown(kRevive)) << "Escape declines the revive";
    ASSERT_TRUE(g.shown(kResult));
    // The initial focus need not be the first stop. Retry is third in the order, after DoubleStars
    // and Balls, yet it is where the screen starts.
    EXPECT_EQ(g.focused(), "Session/SessionLayer/PostSession/Result/Content/Retry");
    EXPECT_EQ(firstOf(g.order(), 4),
              (Strings{"Session/SessionLayer/PostSession/Result/Content/Card/Body/DoubleStars",
                       "Session/SessionLayer/PostSession/Result/Content/Balls",
                       "Session/SessionLayer/PostSession/Result/Content/Retry",
                       "Session/SessionLayer/PostSession/Result/Content/Challenges"}));
    {
        // Looks for the four paths as one unbroken run inside the full order. std::search returns
        // the end when they are missing, out of sequence or separated by another button, so this
        // also guards their adjacency.
        const Strings all = g.order();
        const Strings row{"Session/SessionLayer/PostSession/Result/Content/Leaderboards",
                          "Session/SessionLayer/PostSession/Result/Content/Rate",
                          "Session/SessionLayer/PostSession/Result/Content/Share",
                          "Session/SessionLayer/PostSession/Result/Content/SaveReplay"};
        auto at = std::search(all.begin(), all.end(), row.begin(), row.end());
        EXPECT_NE(at, all.end()) << "the bottom row in reading order, Save replay last";
    }
    // Escape must leave the result open, and the focus must still be on Retry afterwards, because
    // the Enter that follows relies on it.
    g.key(Key::Escape);
    EXPECT_TRUE(g.shown(kResult)) << "the result screen has no back action";
    g.key(Key::Enter);
    EXPECT_FALSE(g.shown(kResult)) << "Enter on Retry";
    EXPECT_TRUE(g.shown("Menu/Home"));
    EXPECT_EQ(g.focused(), "PlayArea");
}

// "Save replay" is reached by the keys on the pause and result screens and tells on screen how
// it went: the file it wrote, or why nothing was written.
TEST(Keyboard, SaveReplayByKeysTellsHowItWent) {
    KeyGame g;
    const std::string noticeText = "Session/SessionLayer/ReplayNotice/Text";
    std::string askedFolder;
    // No save handler is installed yet, and this run keeps no replay, so the first attempt
    // exercises the message for a save that cannot happen.
    g.startSession();
    g.key(Key::Escape);
    ASSERT_TRUE(g.shown(kPause));
    // Two steps from Resume: the first Tab lands on Home, the second on SaveReplay.
    g.key(Key::Tab, false, 0.05);
    g.key(Key::Tab, false, 0.05);
    ASSERT_EQ(g.focused(), "Session/SessionLayer/Pause/Content/SaveReplay");
    g.key(Key::Enter);
    // The reference is used up to the end of the test, across the result screen and into a second
    // session, so the notice object has to persist while its screen is hidden and shown.
    auto& notice = *g.at("Session/SessionLayer/ReplayNotice").getComponent<Hoopy::ReplayNotice>();
    ASSERT_TRUE(notice.showing());
    EXPECT_EQ(g.text(noticeText), "Replay not saved: this run keeps no replay")
        << "a run without a kept replay";
    EXPECT_TRUE(g.shown(kPause)) << "the pause screen stays";
    // Five seconds pass with the pause screen still up, so the notice cannot depend on the stopped
    // game clock to time itself out.
    g.h.runSeconds(5);
    EXPECT_FALSE(notice.showing()) << "the notice goes by itself, game clock stopped or not";

    // Stands in for the host's saving. It records the requested folder and reports success before
    // returning, so the notice already has its final text when key() is done.
    g.h.world().system<engine::ReplaySaver>().setHandler(
        [&](const std::string& folder, engine::ReplaySaver::Done done) {
            askedFolder = folder;
            done(true, "hoopland-20261225-031500.replay");
        });
    // The first Escape resumes play. After the loss, the second one declines a revive offer if
    // there is one; on the result screen Escape does nothing, so the assertion below holds either
    // way.
    g.key(Key::Escape);
    g.lose();
    g.key(Key::Escape);
    ASSERT_TRUE(g.shown(kResult));
    while (g.focused() != "Session/SessionLayer/PostSession/Result/Content/SaveReplay")
        g.key(Key::Tab, false, 0.05);
    g.key(Key::Enter);
    // The handler reported a name ending in ".replay"; the notice for a saved file leaves that
    // ending out, whereas the one for a download below keeps it.
    EXPECT_EQ(g.text(noticeText), "Replay saved: hoopland-20261225-031500")
        << "the name, no folder or path";
    // Comparing as paths rather than strings makes the check independent of how the separators are
    // written.
    EXPECT_EQ(fs::path(askedFolder), g.h.saveDir() / "replays") << "into the player's data folder";
    // A host that hands replays over as downloads (the page): the notice names the download.
    g.h.world().system<engine::ReplaySaver>().setDownloads(true);
    // The focus is still on SaveReplay, so Enter repeats the request through the same handler;
    // just the wording of the notice changes.
    g.key(Key::Enter);
    EXPECT_EQ(g.text(noticeText), "Replay downloaded: hoopland-20261225-031500.replay")
        << "the file as the browser keeps it, no folder of the page's";
    g.h.world().system<engine::ReplaySaver>().setDownloads(false);
    EXPECT_TRUE(g.shown(kResult));
    EXPECT_TRUE(notice.showing());
    // Moves the focus straight to Retry so that the result is left while the notice is still up,
    // which the last check of this test needs.
    g.nav().setFocus(g.at("Session/SessionLayer/PostSession/Result/Content/Retry")
                         .getComponent<engine::ui::Button>());
    g.key(Key::Enter);
    ASSERT_FALSE(g.shown(kResult));
    g.startSession();
    EXPECT_FALSE(notice.showing())
        << "a notice hidden with its screen does not come back with the next game";
}

// A challenge's result panel offers "Save replay" too, after its own buttons.
TEST(Keyboard, TheChallengeResultOffersSaveReplayLast) {
    KeyGame g;
    g.ads().setAvailable(false);
    // The session is recognised as a challenge by this entry in its config, which leads a loss to
    // ChallengeResult instead of Result. With no video available the revive offer does not come in
    // between.
    Hoopy::Virtuals::BallChallenge challenge;
    challenge._id = "keys_test_challenge";
    Brindle::Core::MapRef config = Brindle::Core::newMap();
    config->put(Hoopy::HoopyConfig::Challenge, &challenge);
    g.session().start(config);
    g.h.runSeconds(0.6);
    g.lose();
    ASSERT_TRUE(g.shown("Session/SessionLayer/PostSession/ChallengeResult"));
    // This is the complete order, not just its beginning. The panel's Ok button must be absent, as
    // the challenge was lost.
    EXPECT_EQ(g.order(),
              (Strings{"Session/SessionLayer/PostSession/ChallengeResult/Content/Restart",
                       "Session/SessionLayer/PostSession/ChallengeResult/Content/Close",
                       "Session/SessionLayer/PostSession/ChallengeResult/Content/SaveReplay"}));
    while (g.focused() != "Session/SessionLayer/PostSession/ChallengeResult/Content/SaveReplay")
        g.key(Key::Tab, false, 0.05);
    g.key(Key::Enter);
    EXPECT_EQ(g.text("Session/SessionLayer/ReplayNotice/Text"),
              "Replay not saved: this run keeps no replay");
    EXPECT_TRUE(g.shown("Session/SessionLayer/PostSession/ChallengeResult"));
}

TEST(Keyboard, TheRingShowsForKeysOnlyAndFollowsTheFocus) {
    KeyGame g;
    // ringRect() reports through its return value whether a ring is drawn and fills r when it is,
    // so r is read after a true result.
    engine::Rect r;
    EXPECT_FALSE(g.nav().ringRect(r)) << "nothing before a key";
    g.key(Key::Tab);
    ASSERT_TRUE(g.nav().ringRect(r));
    // The button's rectangle is in canvas units while the ring is in pixels. The centre is
    // therefore converted and the width multiplied by the canvas scale before they are compared.
    const engine::Rect settings =
        g.at("Menu/Home/Settings").getComponent<engine::ui::RectTransform>()->canvasRect();
    auto* canvas = g.at("Menu/Home/Settings").getComponent<engine::ui::RectTransform>()->canvas();
    const engine::Vec2 c = canvas->canvasToPixels(settings.center());
    // The centres may differ by up to one pixel. The width must be strictly larger than the
    // button's, which rules out a ring hidden under its edge.
    EXPECT_NEAR(r.x + r.w * 0.5f, c.x, 1);
    EXPECT_NEAR(r.y + r.h * 0.5f, c.y, 1);
    EXPECT_GT(r.w, settings.w * canvas->scale()) << "around it, not on it";
    g.press("Menu/Home/Leaderboards");
    EXPECT_FALSE(g.nav().ringRect(r)) << "a touch hides it";
}

}  // namespace

namespace {

// The desktop's leaderboard panel and rating prompt close by Escape, over home and the result
// screen alike, and the screen below stays.
TEST(Keyboard, EscapeClosesTheLeaderboardPanelAndTheRatingPrompt) {
    hoopland::test::GameHarnessOptions o;
    o.desktopServices = true;
    KeyGame g(o);
    // These panels are canvases of their own and not groups below the screen controller, so
    // shown() does not apply; they are looked up by the name of the canvas's object.
    auto open = [&](const std::string& name) {
        for (engine::ui::Canvas* c : engine::ui::UiSystem::of(g.h.world()).canvasesTopFirst())
            if (c->gameObject().name() == name) return true;
        return false;
    };
    g.press("Menu/Home/Leaderboards");
    g.h.runSeconds(0.5);
    ASSERT_TRUE(open("Leaderboard"));
    g.key(Key::Escape);
    EXPECT_FALSE(open("Leaderboard"));
    EXPECT_TRUE(g.shown("Menu/Home")) << "home stays";

    g.startSession();
    g.lose();
    // Whether a revive is offered is left open here, so the offer is skipped if it appears and the
    // test goes on to the result either way.
    if (g.shown(kRevive)) g.press("Session/SessionLayer/Revive/Content/Skip");
    g.h.runSeconds(0.6);
    ASSERT_TRUE(g.shown(kResult));
    const std::string content = kResult + "/Content/";
    g.press(content + "Leaderboards");
    g.h.runSeconds(0.5);
    ASSERT_TRUE(open("Leaderboard"));
    g.key(Key::Escape);
    EXPECT_FALSE(open("Leaderboard"));
    // The leaderboard has to be closed before Rate is pressed, so that the next Escape has the
    // rating prompt as its target.
    g.press(content + "Rate");
    g.h.runSeconds(0.5);
    ASSERT_TRUE(open("Rating Dialog"));
    g.key(Key::Escape);
    EXPECT_FALSE(open("Rating Dialog")) << "Escape answers Later";
    EXPECT_TRUE(g.shown(kResult)) << "the result screen stays";
}

}  // namespace
