/*
 * Checks what the player sees and hears around a session: the countdown bar, the sounds, the score
 * labels, the tap input and the tap hint. Tests drive the game through PlayGame and then read the
 * state of widgets, running tweens or the records of the null audio device. Much of it depends on
 * combos, which build up over successive baskets and which touchFrame breaks on purpose. Waits are
 * chosen to land on a known side of a threshold, so their lengths belong to the expectations after
 * them.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/challenges/challenge.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/hoopy_sound.h"
#include "game/play/session_ui.h"
#include "game/play/tap_capture.h"
#include "game/play/tutorial_animation.h"
#include "play_game.h"

namespace {

using Hoopy::HoopyInstance;
using playtest::PlayGame;

TEST(Countdown, TheBarTurnsLowBelowHalfAndAFreshStartRestoresIt) {
    PlayGame w;
    w.tap();
    Hoopy::Timer* timer = w.session().timer();
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(timer->_fillImage.get(), nullptr);
    timer->start(10);
    w.runSeconds(4.0);
    // remaining() is a fraction, not seconds: 4 s of 10 leaves 0.6. A further 1.1 s leaves 0.49,
    // just under the half where the bar turns.
    EXPECT_NEAR(timer->remaining(), 0.6f, 0.02f);
    EXPECT_FALSE(timer->isNegative());
    EXPECT_EQ(timer->_fillImage->sprite(), timer->_filSprite);
    w.runSeconds(1.1);
    EXPECT_TRUE(timer->isNegative());
    EXPECT_EQ(timer->_fillImage->sprite(), timer->_negativeSprite);
    EXPECT_TRUE(engine::tween::isTweening(timer->gameObject())) << "the low-time shake";
    // Started again while low, without a stop in between, so start itself has to undo the flag,
    // the sprite and the shake.
    timer->start(10);
    EXPECT_FALSE(timer->isNegative());
    EXPECT_EQ(timer->_fillImage->sprite(), timer->_filSprite);
    EXPECT_FALSE(engine::tween::isTweening(timer->gameObject()));
    w.session().finish();
}

size_t played(PlayGame& w, const char* clip) {
    return w.world().system<engine::AudioSystem>().nullDevice()->count(clip);
}

TEST(SessionSounds, EveryBasketSoundsAndAFireOneLouder) {
    PlayGame w;
    w.tap();
    auto* device = w.world().system<engine::AudioSystem>().nullDevice();
    // played() uses the device without checking it, so a missing one must end the test here.
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_EQ(played(w, "ball_in"), 1u);
    EXPECT_EQ(played(w, "score"), 1u);
    EXPECT_EQ(played(w, "fire"), 0u) << "combo 1 plays two sounds";
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_EQ(played(w, "ball_in"), 2u);
    EXPECT_EQ(played(w, "fire"), 1u) << "combo 2 plays three";
    // The count is compared with itself before and after the loss, so earlier sounds do not
    // matter.
    const size_t spikes = played(w, "spikes_lost");
    w.session().NotifyLose();
    w.runSeconds(0.3);
    EXPECT_EQ(played(w, "spikes_lost"), spikes) << "only a spikes loss sounds";
}

// Each combo step rings the score sound higher; the other sounds keep their pitch.
TEST(SessionSounds, EachComboStepRaisesTheScoreSound) {
    PlayGame w;
    w.tap();
    auto* device = w.world().system<engine::AudioSystem>().nullDevice();
    std::vector<float> pitches;
    // Takes one score pitch per basket: the size limit lets round i fill the list to i + 1 at
    // most, and clearing the records keeps the next round from reading an old sound.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.dropThroughHoop());
        for (const engine::PlayRecord& r : device->records())
            if (r.clip == "score" && pitches.size() < static_cast<size_t>(i + 1))
                pitches.push_back(r.pitch);
        device->clearRecords();
    }
    ASSERT_EQ(pitches.size(), 3u);
    EXPECT_FLOAT_EQ(pitches[0], 1.0f);
    // With the first pitch at 1.0, the second must pass 1.1 and the third must be over 1.05 times
    // the second.
    EXPECT_GT(pitches[1], pitches[0] * 1.1f);
    EXPECT_GT(pitches[2], pitches[1] * 1.05f);
    EXPECT_FLOAT_EQ(Hoopy::HoopySound::comboPitch(99), 2.0f) << "the steps stop at an octave";
    w.tap();
    EXPECT_FLOAT_EQ(device->records().back().pitch, 1.0f) << "the jump after them is not raised";
}

// The countdown warns: a tick every half second of its last two, then on through the grace.
TEST(SessionSounds, TheCountdownTicksThroughItsLastSecondsAndTheGrace) {
    PlayGame w;
    w.tap();
    Hoopy::Timer* timer = w.session().timer();
    ASSERT_NE(timer, nullptr);
    timer->start(4);
    // After 1.9 s of 4 there are 2.1 s left, just before the ticking. At 3.9 s the half-second
    // ticks have come about four times, and 3 to 5 allows for where the frames fall.
    w.runSeconds(1.9);
    EXPECT_EQ(played(w, "tick"), 0u) << "quiet while time is left";
    w.runSeconds(2.0);
    EXPECT_GE(played(w, "tick"), 3u);
    EXPECT_LE(played(w, "tick"), 5u);
    const size_t beforeGrace = played(w, "tick");
    w.runSeconds(0.3);
    ASSERT_TRUE(w.session().Instance()->has(HoopyInstance::TimedOut));
    // Dividing by the time scale turns the grace into the time to run here: at a scale of 0.5, a
    // grace of 1 s would need 2 s.
    w.runSeconds(Hoopy::HoopySession::kTimeoutGrace / Hoopy::HoopySession::kTimeoutTimeScale);
    EXPECT_GE(played(w, "tick"), beforeGrace + 4) << "faster through the grace";
    const size_t after = played(w, "tick");
    w.runSeconds(2.0);
    EXPECT_EQ(played(w, "tick"), after) << "silent once the game is lost";
}

TEST(HudScore, ABrokenComboOnlyPulsesTheScoreAndShowsOnePoint) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    w.runSeconds(2.5);  // the cheer has gone
    const std::string cheer = PlayGame::text(w.hud()._cheerText);
    // Hitting the board first breaks the combo, so the clean drop that follows is worth a single
    // point.
    w.touchFrame();
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_EQ(PlayGame::text(w.hud()._jumpScoreText), "+1");
    EXPECT_EQ(PlayGame::text(w.hud()._cheerText), cheer) << "no new cheer";
    EXPECT_TRUE(engine::tween::isTweening(w.hud()._scoreTextParent->gameObject()))
        << "the score pulses";
}

// The points float up from the basket and grow to three times their size: a basket at the side
// of the screen keeps them whole inside it, on both sides and as the score gets longer.
TEST(HudScore, ThePointsOfABasketAtTheSideStayWhollyOnScreen) {
    PlayGame w;
    w.tap();
    // The baskets alternate, so six scores test each side three times while the growing combo can
    // lengthen the text.
    for (int basket = 0; basket < 6; ++basket) {
        SCOPED_TRACE(basket);
        w.tap();
        ASSERT_TRUE(w.dropThroughHoop());
        engine::ui::Text* points = w.hud()._jumpScoreText.get();
        ASSERT_NE(points, nullptr);
        engine::ui::RectTransform& r = *points->rectTransform();
        const float width = r.canvas()->size().x;
        // Half the width at full growth: three times the size, halved, gives 1.5. Two characters
        // therefore reach three glyph widths to either side of the centre.
        const float half = 1.5f * Hoopy::SessionUI::kJumpScoreGlyphWidth * points->fontSize() *
                           static_cast<float>(PlayGame::text(w.hud()._jumpScoreText).size());
        EXPECT_GE(r.canvasPosition().x - half, -0.5f);
        EXPECT_LE(r.canvasPosition().x + half, width + 0.5f);
        w.runSeconds(1.0);
        EXPECT_GE(r.canvasPosition().x - half, -0.5f) << "as it rises";
        EXPECT_LE(r.canvasPosition().x + half, width + 0.5f) << "as it rises";
    }
}

TEST(HudScore, AChallengeSessionHidesTheScoreAndThePoints) {
    PlayGame w;
    Hoopy::Virtuals::PerfectShotsChallenge perfect;
    w.session().start(perfect.getSessionConfig());
    w.tap();
    EXPECT_FALSE(w.hud()._scoreTextParent->gameObject().activeInHierarchy());
    EXPECT_FALSE(w.hud()._cheeringUIGroup->gameObject().activeInHierarchy());
    EXPECT_FALSE(w.session().timer()->gameObject().activeSelf()) << "no countdown in this kind";
    // The label's text is kept from before the score, since the test is that scoring leaves it
    // untouched, whatever it says.
    const std::string points = PlayGame::text(w.hud()._jumpScoreText);
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_EQ(PlayGame::text(w.hud()._jumpScoreText), points);
    w.session().finish();
}

TEST(TapInput, AHeldTouchTapsOnceAtTouchDown) {
    PlayGame w;
    int taps = 0;
    w.session().input()->onTap.add(&taps, 0, [&] { ++taps; });
    const engine::Vec2 at = w.playAreaPoint();
    auto& input = w.world().system<engine::InputSystem>();
    // The Down here and the Up below carry the same number and point, so they form one touch, held
    // for 30 frames in between.
    input.pushPointer({engine::PointerEvent::Type::Down, 3, at});
    w.frame();
    EXPECT_EQ(taps, 1);
    w.runFrames(30);
    input.pushPointer({engine::PointerEvent::Type::Up, 3, at});
    w.frame();
    EXPECT_EQ(taps, 1) << "lifting raises nothing";
    // The listener holds a reference to taps, which is destroyed before w, so it is removed here
    // under the key it was added with.
    w.session().input()->onTap.remove(&taps, 0);
}

TEST(TapHint, PulsesWhileWaitingAndRestartsFromItsInitialLook) {
    PlayGame w;
    Hoopy::TutorialAnimation* hint = w.session()._sessionTips.get();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->gameObject().activeInHierarchy()) << "shown while the game waits";
    engine::SpriteRenderer* circle = hint->_renderer;
    // Restarts the pulse so that the scale read next is the initial one and not a moment in the
    // middle of a beat.
    hint->animate();
    const engine::Vec3 initial = circle->transform().localScale();
    w.runSeconds(0.5);
    EXPECT_GT(circle->transform().localScale().x, initial.x);
    EXPECT_LT(circle->color().a, 1.0f);
    hint->animate();
    EXPECT_EQ(circle->transform().localScale(), initial);
    EXPECT_FLOAT_EQ(circle->color().a, 1.0f);
    w.tap();
    EXPECT_FALSE(hint->gameObject().activeInHierarchy()) << "gone with the first tap";
}

}  // namespace
