// The challenge screens as a player meets them: the grid and its counter, the dialog, the panel
// after a challenge, and the challenges button.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenges_ui.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/screens/hoopy_screen.h"
#include "game/screens/screens_fixture.h"

namespace {

using Hoopy::HoopyInstance;
using screens_test::ScreensGame;

// Layout paths of the menu part build on kScreen, which must stay defined first: constants at
// namespace scope in one file are initialised from top to bottom.
const std::string kScreen = "Menu/Challenges";
const std::string kGrid = kScreen + "/Grid/Content";
const std::string kDialog = kScreen + "/Dialog";
// The result panel belongs to the session's layout, not to the challenges screen.
const std::string kPanel = "Session/SessionLayer/PostSession/ChallengeResult";

// Starts each test with the challenges screen already open: it presses the home button, then waits
// 0.6 s before a test looks at it. item(i) takes children by position, so it relies on the grid
// following the list's order.
struct ChallengesScreen : ScreensGame {
    ChallengesScreen() {
        press("Menu/Home/Challenges");
        h.runSeconds(0.6);
    }
    Hoopy::ChallengesUI& ui() { return *at(kScreen).getComponent<Hoopy::ChallengesUI>(); }
    Hoopy::ChallengeItem& item(size_t i) {
        return *at(kGrid).child(i)->getComponent<Hoopy::ChallengeItem>();
    }
    std::string counter() { return text(kScreen + "/Counter"); }
    /// Wins the running challenge the way its rule object does.
    void win() {
        // Reports the success straight to the runner, so no basket has to be played. A challenge
        // session must be running; the wait after it gives the panel time to open.
        session().hoopyChallenge()->NotifySuccess();
        h.runSeconds(0.6);
    }
};

TEST(ChallengeScreens, TheGridNumbersTheListInOrderColouredByDifficulty) {
    ChallengesScreen g;
    ASSERT_TRUE(g.shown(kScreen));
    const auto& list = g.ui().challenges();
    ASSERT_GE(list.size(), 27u);
    // The counts must agree before the loop, which uses one index for both the list and the grid's
    // children.
    ASSERT_EQ(g.at(kGrid).childCount(), list.size());
    EXPECT_EQ(g.counter(), "0/" + std::to_string(list.size()) + " Challenges Completed");
    for (size_t i = 0; i < list.size(); ++i) {
        Hoopy::ChallengeItem& it = g.item(i);
        EXPECT_EQ(it.challenge(), list[i]);
        EXPECT_EQ(it._buttonText->text(), std::to_string(i + 1));
        // Before completion the number carries the difficulty colour and the mark is hidden; a
        // completion moves that colour to the mark.
        EXPECT_EQ(it._buttonText->color(), it.difficultyColor());
        EXPECT_FALSE(it._diffImage->gameObject().activeSelf());
    }
    // The list ramps up: no easy one after a hard one.
    bool hardSeen = false;
    // The flag is never cleared, so difficulties 0, 1, 2, 1 would pass while 0, 2, 0 fails at the
    // last entry.
    for (const auto* c : list) {
        if (c->Difficulty() == 2) hardSeen = true;
        EXPECT_FALSE(hardSeen && c->Difficulty() == 0) << c->id();
    }
}

TEST(ChallengeScreens, TheDialogTellsWhatToDoAndStartsTheChallenge) {
    ChallengesScreen g;
    // The press below names no index, so these checks rely on that path reaching the grid's first
    // item.
    const auto* first = g.ui().challenges().front();
    g.press(kGrid + "/ChallengeItem");
    g.h.runSeconds(0.3);
    ASSERT_TRUE(g.shown(kDialog));
    EXPECT_EQ(g.text(kDialog + "/Content/Card/Body/Title"), first->display());
    EXPECT_EQ(g.text(kDialog + "/Content/Card/Body/Description"), first->description());
    EXPECT_EQ(g.text(kDialog + "/Content/Card/Body/Reward"),
              "+" + std::to_string(first->rewardStars()));
    // Closing has to leave no session behind, otherwise the start further down would prove
    // nothing.
    g.press(kDialog + "/Content/Close");
    g.h.runSeconds(0.3);
    EXPECT_FALSE(g.shown(kDialog));
    EXPECT_FALSE(g.session().started());

    g.press(kGrid + "/ChallengeItem");
    g.h.runSeconds(0.3);
    g.press(kDialog + "/Content/Card/Body/Start");
    g.h.runSeconds(0.6);
    EXPECT_FALSE(g.shown(kDialog));
    ASSERT_TRUE(g.session().started());
    // The configuration holds a pointer to the catalogue's item, so this compares identity, not
    // equal content.
    EXPECT_EQ(g.session().Config()->get<Hoopy::Virtuals::Challenge*>(Hoopy::HoopyConfig::Challenge),
              first);
}

// Completed while the screen is open: the item turns white with its mark and the counter rises
// at once; a second win of the same challenge changes neither.
TEST(ChallengeScreens, ACompletionShowsAtOnceAndASecondWinChangesNothing) {
    ChallengesScreen g;
    // The same item object is kept throughout: it has to change in place, without the screen being
    // reopened.
    Hoopy::ChallengeItem& it = g.item(0);
    const size_t total = g.ui().challenges().size();
    // Writes the stored record directly, with no session. No frame runs before the checks, so the
    // screen has to update within this call.
    g.app().completedMissions().set(it.challenge()->id(), true);
    EXPECT_EQ(it._buttonText->color(), engine::Color::white());
    EXPECT_TRUE(it._diffImage->gameObject().activeSelf());
    EXPECT_EQ(it._diffImage->color(), it.difficultyColor());
    EXPECT_EQ(g.counter(), "1/" + std::to_string(total) + " Challenges Completed");
    // The slider's value is the number of completed challenges, not a fraction: one out of 27
    // gives 1, not 1/27.
    EXPECT_FLOAT_EQ(g.at(kScreen + "/Progress").getComponent<engine::ui::Slider>()->value(), 1.0f);

    // Setting the same id again leaves one completed challenge, because the counter counts ids and
    // not wins.
    g.app().completedMissions().set(it.challenge()->id(), true);
    EXPECT_EQ(g.counter(), "1/" + std::to_string(total) + " Challenges Completed");
}

TEST(ChallengeScreens, ThePanelAfterALossOffersRestartAndCloseAfterAWinOnlyOK) {
    ChallengesScreen g;
    const std::string id = g.ui().challenges().front()->id();
    // Starts by id, past the dialog, which has its own test.
    g.h.gameRoot()->getComponent<Hoopy::HoopyGame>()->startChallenge(id);
    g.h.runSeconds(0.6);
    g.lose();
    // The revive offer comes first: declined.
    if (g.shown("Session/SessionLayer/Revive")) g.press("Session/SessionLayer/Revive/Content/Skip");
    g.h.runSeconds(0.6);
    ASSERT_TRUE(g.shown(kPanel));
    EXPECT_EQ(g.text(kPanel + "/Content/Card/Body/Status"), "Failed");
    EXPECT_TRUE(g.shown(kPanel + "/Content/Restart"));
    EXPECT_TRUE(g.shown(kPanel + "/Content/Close"));
    EXPECT_FALSE(g.shown(kPanel + "/Content/Ok"));

    // Kept just to compare addresses after the restart; it must not be dereferenced once the
    // session has been replaced.
    const auto* runner = g.session().hoopyChallenge();
    g.press(kPanel + "/Content/Restart");
    g.h.runSeconds(0.2);
    ASSERT_TRUE(g.session().started()) << "a fresh session at once";
    EXPECT_FALSE(g.session().Instance()->has(HoopyInstance::Lost));
    EXPECT_NE(g.session().hoopyChallenge(), runner);

    // Wins the restarted session, so the same panel has to swap Restart and Close for Ok after
    // having shown them for the loss.
    g.win();
    ASSERT_TRUE(g.shown(kPanel));
    EXPECT_EQ(g.text(kPanel + "/Content/Card/Body/Status"), "Success!");
    EXPECT_TRUE(g.shown(kPanel + "/Content/Ok"));
    EXPECT_FALSE(g.shown(kPanel + "/Content/Restart"));
    EXPECT_FALSE(g.shown(kPanel + "/Content/Close"));
    g.press(kPanel + "/Content/Ok");
    g.h.runSeconds(0.6);
    EXPECT_FALSE(g.session().started());
}

TEST(ChallengeScreens, TheButtonMarksANewCompletionOnceAndFillsWithProgress) {
    // Begins at the home menu instead of using ChallengesScreen: opening the challenges screen
    // clears the marker this test looks for.
    ScreensGame g;
    auto* button = g.at("Menu/Home/Challenges").getComponent<Hoopy::ChallengesButton>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(g.shown("Menu/Home/Challenges/New"));
    // The fill's top offset with nothing completed. One completion must raise it, whatever the
    // layout's actual size is.
    const float empty = g.at("Menu/Home/Challenges/ProgressFill")
                            .getComponent<engine::ui::RectTransform>()
                            ->offsetMax()
                            .y;

    const std::string id = "challenge_timed_score_1";
    g.h.gameRoot()->getComponent<Hoopy::HoopyGame>()->startChallenge(id);
    g.h.runSeconds(0.6);
    g.session().hoopyChallenge()->NotifySuccess();
    g.h.runSeconds(0.6);
    g.press(kPanel + "/Content/Ok");
    // The reward's stars fly into the counter first; the screen takes touches again after them.
    g.h.runSeconds(3.0);
    EXPECT_TRUE(g.shown("Menu/Home/Challenges/New")) << "one more finished";
    EXPECT_GT(g.at("Menu/Home/Challenges/ProgressFill")
                  .getComponent<engine::ui::RectTransform>()
                  ->offsetMax()
                  .y,
              empty);
    // Opening the screen is what counts as having seen the new completion.
    g.press("Menu/Home/Challenges");
    g.h.runSeconds(0.3);
    EXPECT_FALSE(g.shown("Menu/Home/Challenges/New")) << "seen";

    // The same challenge won again: no new marker.
    g.press(kScreen + "/Back");
    g.h.runSeconds(0.6);
    // The marker is already cleared and this id already completed, so a marker after this win
    // could come from nothing but the repeat.
    g.h.gameRoot()->getComponent<Hoopy::HoopyGame>()->startChallenge(id);
    g.h.runSeconds(0.6);
    g.session().hoopyChallenge()->NotifySuccess();
    g.h.runSeconds(0.6);
    g.press(kPanel + "/Content/Ok");
    // Shorter than the first wait, as nothing is pressed afterwards.
    g.h.runSeconds(1.0);
    EXPECT_FALSE(g.shown("Menu/Home/Challenges/New"));
}

}  // namespace
