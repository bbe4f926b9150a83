/*
 * Drives the menu screens of a running game from the outside: it presses buttons by object path,
 * lets game time pass, then checks which objects are shown, what their labels read, which sounds
 * played and what was stored. Most tests build their own ScreensGame, so each starts from a fresh
 * game that has already reached home. Time moves only when a test runs frames or seconds, so the
 * waits between an action and its checks are part of what is tested. Sound checks mostly compare a
 * count taken before an action with one taken after. The drawing test instead reads colours from a
 * saved frame.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_clip.h"
#include "engine/render/image.h"
#include "engine/ui/image.h"
#include "framework/core/services.h"
#include "framework/services/music.h"
#include "framework/services/sound.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/utils/time_help.h"
#include "game/play/tap_capture.h"
#include "game/progression/constants.h"
#include "game/progression/stars_rewarder.h"
#include "game/screens/settings_toggle.h"
#include "screens_fixture.h"

using screens_test::ScreensGame;

namespace {

TEST(HomeScreen, BestScoreLineFollowsTheStatAndTheGiftMarkerTheClaimTime) {
    ScreensGame g;
    // No best score yet: a game has to score more than one point to set one, as the result
    // screen says too.
    EXPECT_EQ(g.text("Menu/Home/BestScore"), "Best 1");
    EXPECT_TRUE(g.shown("Menu/Home/Shop/GiftAlert")) << "a gift never claimed can be claimed";

    // The line follows the stat while home shows, as a whole number.
    g.app().stats().set(Hoopy::Constants::Stats::Highscore, 41.6f);
    // The stat is written straight to the store, so one frame is enough for the label to catch up.
    // 41.6 must read 42: the value is rounded, where cutting off the fraction would give 41.
    g.h.frame();
    EXPECT_EQ(g.text("Menu/Home/BestScore"), "Best 42");

    // A claim does not hide the marker by itself; the next return home does.
    g.h.gameRoot()->getComponent<Hoopy::HoopyGame>()->ClaimFreeGift();
    // Frames have to run here, or the marker would still be showing merely because nothing had
    // been updated yet.
    g.h.runSeconds(0.2);
    EXPECT_TRUE(g.shown("Menu/Home/Shop/GiftAlert"));
    // A round trip through another screen is what makes home show again and look at the claim time
    // afresh.
    g.screen().GotoShopping();
    g.h.runSeconds(0.5);
    g.screen().GotoHome();
    g.h.runSeconds(0.5);
    EXPECT_FALSE(g.shown("Menu/Home/Shop/GiftAlert"));
}

TEST(HomeScreen, ANewBestShowsWhenTheMenuComesBackAfterTheSession) {
    ScreensGame g;
    g.startSession();
    // The score goes directly into the session's instance, so no hoops need to be played. 9 is
    // above the starting best of 1 and therefore becomes the new best.
    g.session().Instance()->put(Hoopy::HoopyInstance::Score, 9);
    g.ads().setAvailable(false);
    g.lose();
    // Retry brings the menu back rather than starting the next game itself, which is why home and
    // its best score line can be checked after it.
    g.press("Session/SessionLayer/PostSession/Result/Content/Retry");
    g.h.runSeconds(0.5);
    EXPECT_TRUE(g.shown("Menu/Home"));
    EXPECT_EQ(g.text("Menu/Home/BestScore"), "Best 9");
}

// Both lookups are dereferenced unchecked, so the harness must be booted and the object must exist
// at this path. The reference belongs to the game root and must not outlive the harness.
Hoopy::StarsRewarder& menuRewarder(hoopland::test::GameHarness& h) {
    return *h.gameRoot()->find("Screens/Menu/StarsRewarder")->getComponent<Hoopy::StarsRewarder>();
}

// Stars flying into the counter (the first launch's, a challenge's reward) dim the screen but
// take no touches: a tap starts a game at once, and the counter still ends on the balance.
TEST(HomeScreen, ATapWhileStarsFlyStartsAGame) {
    // Two moments in the same flight are tried, each with a newly booted game, because the stars
    // of a first launch need a first launch.
    for (double after : {1.0, 2.0}) {
        SCOPED_TRACE(after);
        hoopland::test::GameHarness h;
        h.boot();
        h.runSeconds(after);
        ASSERT_TRUE(menuRewarder(h).rewarding()) << "the first launch's stars fly";
        const engine::Vec2 s = h.world().screenSize();
        // Half the width and 45% of the height: on a 270 by 480 screen that is the point (135,
        // 216).
        h.tapAt({s.x * 0.5f, s.y * 0.45f});
        auto* session = h.gameRoot()->getComponent<Hoopy::HoopyGame>()->Session();
        // The "started" key in the instance is what tells a running session from a waiting one;
        // the navigation tests read it the same way.
        EXPECT_TRUE(session->Instance()->has("started"));
        h.runSeconds(1.0);
        session->finish();
        h.runSeconds(1.0);
        EXPECT_FALSE(menuRewarder(h).rewarding());
        // The counter shows a whole number while the balance is a float, so the balance is cut to
        // an int before the two texts are compared.
        EXPECT_EQ(h.gameRoot()
                      ->find("Screens/Menu/Stars/Count")
                      ->getComponent<engine::ui::Text>()
                      ->text(),
                  std::to_string(static_cast<int>(
                      h.app().currencies().get(Hoopy::Constants::Currencies::Stars, 0.0f))));
    }
    // A reward won away from home flies in when home comes back; a tap 2 s later plays.
    ScreensGame g;
    g.startSession();
    // The balance grows by 10 while the session hides the menu, so the counter has a difference to
    // make up when home returns.
    g.app().currencies().set(
        Hoopy::Constants::Currencies::Stars,
        g.app().currencies().get(Hoopy::Constants::Currencies::Stars, 0.0f) + 10.0f);
    g.session().finish();
    g.h.runSeconds(1.5);
    // Proves the stars are still flying 1.5 s after the finish. Without it the tap, 0.5 s later,
    // could land after the flight and prove nothing.
    ASSERT_TRUE(menuRewarder(g.h).rewarding());
    g.h.runSeconds(0.5);
    g.tapPlayArea();
    EXPECT_TRUE(g.session().Instance()->has("started"));
}

struct SubScreen {
    // The result screen test reuses this type with paths of buttons on that screen instead.
    const char* button;  // on the home screen
    const char* group;   // the menu group it opens
};

TEST(Navigation, EachHomeButtonOpensItsScreenOnPressAndBackReturnsHome) {
    const SubScreen cases[] = {{"Menu/Home/Balls", "Menu/Customize"},
                               {"Menu/Home/Challenges", "Menu/Challenges"},
                               {"Menu/Home/Shop", "Menu/Shopping"}};
    ScreensGame g;
    // Both references are taken once, so every round checks that the very same objects go inactive
    // and come back.
    engine::GameObject& sessionObject = g.session().gameObject();
    engine::GameObject& playArea = g.at("PlayArea");
    for (const SubScreen& c : cases) {
        SCOPED_TRACE(c.group);
        const size_t sounds = g.plays("navigation");
        // The press-down button acts before the finger lifts.
        g.h.pointerDown(
            g.at(c.button).getComponent<engine::ui::RectTransform>()->canvas()->canvasToScreen(
                g.at(c.button).getComponent<engine::ui::RectTransform>()->canvasRect().center()));
        // One frame handles the press while the finger is still down, so the sound counted next
        // cannot come from the lift.
        g.h.frame();
        EXPECT_EQ(g.plays("navigation"), sounds + 1);
        // The finger lifts at the screen's corner, not at the button's centre, so the screen
        // cannot depend on a lift there.
        g.h.pointerUp({0, 0});
        g.h.runSeconds(0.5);
        EXPECT_TRUE(g.shown(c.group));
        EXPECT_FALSE(g.shown("Menu/Home"));
        EXPECT_FALSE(sessionObject.activeSelf()) << "the court is put away behind a sub-screen";
        EXPECT_FALSE(playArea.activeSelf());
        // The logo sits outside the groups and is moved and scaled between two poses. The pointer
        // stays valid for the checks after Back, where the scale must return to 1.
        const auto* logo = g.at("Menu/Logo").getComponent<engine::ui::RectTransform>();
        EXPECT_NEAR(logo->anchoredPosition().y, g.screen()._logoSubPosition.y, 0.5f);
        EXPECT_NEAR(logo->transform().localScale().x, g.screen()._logoSubScale.x, 1e-3f);

        g.press(std::string(c.group) + "/Back");
        g.h.runSeconds(0.5);
        EXPECT_TRUE(g.shown("Menu/Home"));
        EXPECT_FALSE(g.shown(c.group));
        EXPECT_TRUE(sessionObject.activeSelf());
        EXPECT_TRUE(playArea.activeSelf());
        EXPECT_NEAR(logo->anchoredPosition().y, g.screen()._logoPosition.y, 0.5f);
        EXPECT_NEAR(logo->transform().localScale().x, 1, 1e-3f);
    }
}

TEST(Navigation, ASubScreenRequestCutsAHomeTransitionShort) {
    ScreensGame g;
    g.screen().GotoShopping();
    g.h.runSeconds(0.5);
    g.screen().GotoHome();
    // Must be shorter than the home transition. If that had time to finish, the next request would
    // be an ordinary one and the cut would go untested.
    g.h.runSeconds(0.1);
    g.screen().GotoChallenges();
    g.h.runSeconds(0.5);
    EXPECT_TRUE(g.shown("Menu/Challenges"));
    EXPECT_FALSE(g.shown("Menu/Home"));
    EXPECT_FALSE(g.shown("Menu/Shopping"));
    EXPECT_FALSE(g.session().gameObject().activeSelf())
        << "the home transition's last step never ran";
}

TEST(Navigation, ASubScreenRequestDuringASessionOnlyPlaysTheSound) {
    ScreensGame g;
    g.startSession();
    const size_t sounds = g.plays("navigation");
    // Called directly, since the home button is hidden with the menu during a session.
    g.screen().GotoCustomize();
    // Longer than the 0.5 s that the other tests allow for a screen change, so a late switch would
    // be caught.
    g.h.runSeconds(0.6);
    EXPECT_EQ(g.plays("navigation"), sounds + 1);
    EXPECT_FALSE(g.shown("Menu/Customize"));
    EXPECT_FALSE(g.shown("Menu")) << "the menu stays hidden behind the session";
    EXPECT_TRUE(g.shown("Session/SessionLayer/HUD"));
    EXPECT_TRUE(g.session().gameObject().activeSelf());
}

TEST(Navigation, SessionStartSwapsTheMenuForTheHudAndPlaysTheSoundOnceMore) {
    ScreensGame g;
    // An absolute count, unlike the other tests: it holds only while the fixture brings up home
    // with exactly one transition.
    EXPECT_EQ(g.plays("navigation"), 1u) << "the opening home transition";
    g.tapPlayArea();
    // 0.1 s falls before the menu's change at 0.25 s, and the 0.4 s below brings the total to 0.5
    // s, well past it. The two counts bracket that moment.
    g.h.runSeconds(0.1);
    EXPECT_TRUE(g.shown("Session/SessionLayer"));
    EXPECT_EQ(g.plays("navigation"), 1u);
    g.h.runSeconds(0.4);
    EXPECT_FALSE(g.shown("Menu"));
    EXPECT_EQ(g.plays("navigation"), 2u)
        << "the menu goes home behind the session, 0.25 s after the start";
    // activeSelf reads the object's own flag, so it is true even though the parent Menu is hidden.
    EXPECT_TRUE(g.at("Menu/Home").activeSelf()) << "left in its home state";
}

TEST(Navigation, ResultScreenButtonsFinishTheSessionAndOpenTheirScreen) {
    const SubScreen cases[] = {
        {"Session/SessionLayer/PostSession/Result/Content/Balls", "Menu/Customize"},
        {"Session/SessionLayer/PostSession/Result/Content/Challenges", "Menu/Challenges"}};
    for (const SubScreen& c : cases) {
        SCOPED_TRACE(c.group);
        // A new game for each case, because the previous one ends on a sub-screen with its session
        // finished.
        ScreensGame g;
        g.ads().setAvailable(false);
        g.startSession();
        g.lose();
        g.press(c.button);
        EXPECT_FALSE(g.session().Instance()->has("started")) << "the session finished";
        g.h.runSeconds(0.6);
        EXPECT_TRUE(g.shown(c.group));
        EXPECT_FALSE(g.shown("Menu/Home"));
        EXPECT_FALSE(g.shown("Session/SessionLayer/HUD"));
    }
}

TEST(Settings, TheButtonOpensThePanelAndEachToggleFlipsItsPreference) {
    ScreensGame g;
    EXPECT_FALSE(g.shown("Menu/SettingsPanel"));
    g.press("Menu/Home/Settings");
    g.h.runSeconds(0.4);
    ASSERT_TRUE(g.shown("Menu/SettingsPanel"));

    struct Case {
        const char* toggle;
        const char* key;
        // Name of the sprite the icon must carry while the preference is off.
        const char* offSprite;
        const char* state;
    };
    const Case cases[] = {{"Menu/SettingsPanel/Body/SoundToggle", "sfx_enabled", "icon/sound_off",
                           "Menu/SettingsPanel/Body/SoundState"},
                          {"Menu/SettingsPanel/Body/MusicToggle", "bg_enabled", "icon/music_off",
                           "Menu/SettingsPanel/Body/MusicState"},
                          {"Menu/SettingsPanel/Body/HapticsToggle", "haptics_enabled",
                           "icon/haptics_off", "Menu/SettingsPanel/Body/HapticsState"}};
    Brindle::Core::Preferences& prefs = g.app().prefs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The fallback is the opposite of the expected value here and in the reads below, so a key
        // missing from the store fails the check instead of passing by default.
        ASSERT_TRUE(prefs.get(c.key, false)) << "on since the first launch";
        g.press(c.toggle);
        EXPECT_FALSE(prefs.get(c.key, true));
        auto* icon = g.at(std::string(c.toggle) + "/Icon").getComponent<engine::ui::Image>();
        EXPECT_EQ(icon->sprite()->name, c.offSprite);
        // On and off read in words and by the face's colour, not only by the small picture.
        const std::string state = std::string(c.state);
        auto* face = g.at(c.toggle).getComponent<engine::ui::Image>();
        // Copied while the toggle is off, to compare with the face once it is on again.
        const engine::Color offFace = face->color();
        EXPECT_EQ(g.text(state), "Off");
        g.press(c.toggle);
        EXPECT_TRUE(prefs.get(c.key, false));
        EXPECT_EQ(g.text(state), "On");
        EXPECT_NE(face->color(), offFace);
        EXPECT_NE(g.color(state), engine::Color::white());
    }

    // The panel has a close button of its own.
    g.press("Menu/SettingsPanel/Body/CloseButton");
    g.h.runSeconds(0.4);
    EXPECT_FALSE(g.shown("Menu/SettingsPanel"));
    // Opening it again shows that closing left the button working, and gives the next step an open
    // panel.
    g.press("Menu/Home/Settings");
    g.h.runSeconds(0.4);
    ASSERT_TRUE(g.shown("Menu/SettingsPanel"));

    // Sound off is silence at once.
    g.press("Menu/SettingsPanel/Body/SoundToggle");
    // Counted after the press, so a sound made by the toggle itself would not matter. Each toggle
    // was pressed twice above, so this single press turns sound off.
    const size_t before = g.plays("navigation");
    g.screen().GotoChallenges();
    g.h.runSeconds(0.5);
    EXPECT_EQ(g.plays("navigation"), before);
    EXPECT_FALSE(g.shown("Menu/SettingsPanel")) << "the panel goes with the home screen";
}

TEST(Settings, AToggleWhoseKeyWasNeverStoredShowsOffAndOnePressTurnsItOn) {
    ScreensGame g;
    engine::GameObject& o = g.at("Menu/SettingsPanel/Body/SoundToggle");
    auto* toggle = o.getComponent<Hoopy::SettingsToggle>();
    toggle->_settingsKey = "never_stored_setting";
    // The key was swapped on a live toggle, so it has to read the preference again before its
    // state and icon are checked.
    toggle->refresh();
    EXPECT_FALSE(toggle->enabled());
    EXPECT_EQ(g.at("Menu/SettingsPanel/Body/SoundToggle/Icon")
                  .getComponent<engine::ui::Image>()
                  ->sprite()
                  ->name,
              "icon/sound_off");
    // The icon could be read while the panel was hidden, but pressing the toggle needs the panel
    // open.
    g.press("Menu/Home/Settings");
    g.h.runSeconds(0.4);
    g.press("Menu/SettingsPanel/Body/SoundToggle");
    EXPECT_TRUE(g.app().prefs().get("never_stored_setting", false));
    EXPECT_EQ(g.at("Menu/SettingsPanel/Body/SoundToggle/Icon")
                  .getComponent<engine::ui::Image>()
                  ->sprite()
                  ->name,
              "icon/sound_on");
}

TEST(Leaderboards, TheHomeButtonOpensTheLeaderboard) {
    ScreensGame g;
    // The fake keeps a list of what it was asked to show, so one more entry means one request.
    auto* services = g.fakes().gameServices;
    const size_t before = services->shown.size();
    g.press("Menu/Home/Leaderboards");
    g.h.runSeconds(0.2);
    EXPECT_EQ(services->shown.size(), before + 1);
}

}  // namespace

namespace {

// Renders a frame, saves it in the test's save folder, loads it back and returns one pixel of the
// object at the path. Each call overwrites the same file. The screenshot check is an EXPECT
// because gtest's ASSERT macros do not compile in a function that returns a value.
engine::Color pixelAt(ScreensGame& g, const std::string& path) {
    const auto fileName = g.h.saveDir() / "frame.png";
    g.h.frame();
    EXPECT_TRUE(g.h.screenshot(fileName));
    const engine::Image img = engine::Image::loadPng(fileName.string());
    auto* r = g.at(path).getComponent<engine::ui::RectTransform>();
    // The rect is in canvas units while the picture is in pixels, hence the conversion. With x =
    // 100 and w = 200, the sample is taken at x = 132.
    const engine::Rect c = r->canvasRect();
    // On the round face, beside the icon in its middle.
    const engine::Vec2 p = r->canvas()->canvasToPixels({c.x + c.w * 0.16f, c.y + c.h * 0.55f});
    return img.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

TEST(Drawing, TheButtonsDrawOverTheCourtAndTheirBackdrops) {
    // The size is set explicitly because this test needs real pixels to read.
    hoopland::test::GameHarnessOptions o;
    o.renderWidth = 270;
    o.renderHeight = 480;
    ScreensGame g(o);
    const engine::Color balls = pixelAt(g, "Menu/Home/Balls");
    // Compares channels instead of an exact colour, so shading passes while a backdrop drawn over
    // the face would not. Blue 0.9 with red 0.5 is enough; two equal channels are not.
    EXPECT_GT(balls.b, balls.r + 0.2f) << "the cyan face of the balls button";

    g.ads().setAvailable(false);
    g.startSession();
    g.lose();
    const engine::Color retry = pixelAt(g, "Session/SessionLayer/PostSession/Result/Content/Retry");
    EXPECT_GT(retry.r, retry.b + 0.3f) << "the orange retry button over the dimmed court";
}

}  // namespace

// The soundtrack follows the screens: the menu loop at home, the play loop in a session, back to
// the menu loop when it finishes; the Music row switches it without touching the effects.
TEST(Music, TheLoopsFollowTheScreensAndTheRowSwitchesOnlyTheMusic) {
    ScreensGame g;
    auto* music = g.app().services()->get<Brindle::Services::Music>();
    ASSERT_NE(music, nullptr);
    // Stops the test before name() is called on a clip that is not there.
    ASSERT_TRUE(music->current());
    EXPECT_EQ(music->current()->name(), "music/menu");
    EXPECT_FALSE(music->muted()) << "on since the first launch";
    g.startSession();
    EXPECT_EQ(music->current()->name(), "music/play");
    g.lose();
    g.h.runSeconds(3.0);
    // The loss alone is not the end of the session; the menu loop is expected once it is finished.
    g.session().finish();
    g.h.runSeconds(0.5);
    EXPECT_EQ(music->current()->name(), "music/menu");

    g.press("Menu/Home/Settings");
    g.h.runSeconds(0.4);
    g.press("Menu/SettingsPanel/Body/MusicToggle");
    EXPECT_TRUE(music->muted());
    auto* sound = g.app().services()->get<Brindle::Services::Sound>();
    EXPECT_FALSE(sound->muted()) << "the effects keep their own setting";
    // The second press must undo the first, so the row works in both directions.
    g.press("Menu/SettingsPanel/Body/MusicToggle");
    EXPECT_FALSE(music->muted());
}
