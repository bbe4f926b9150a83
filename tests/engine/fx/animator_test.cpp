/*
 * Drives an Animator through whole world frames of a fixed 1/60 s and checks what it does to the
 * transforms and colours of its tree. The fixture builds an inactive tree, so a test adds clips,
 * triggers and policies first, then activates it, starts a clip by name or by trigger, runs some
 * frames and checks. The rest pose differs from the clips' values, which lets a check tell a
 * restored pose from an animated one. Tests that loop over a table destroy the tree after each
 * case and build the next one in the same world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/render/sprite_renderer.h"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60.0;

/// A net: the animator on the root, the picture on a child "Sprite_Net" (rest scale 2).
struct AnimatorTest : ::testing::Test {
    World world;
    // These pointers are borrowed. They dangle once root is destroyed, until SetUp() fills them in
    // again.
    GameObject* root = nullptr;
    GameObject* net = nullptr;
    SpriteRenderer* picture = nullptr;
    Animator* animator = nullptr;

    void SetUp() override {
        // Also called by hand between the cases of a table, so it must work in a world that has
        // already run frames.
        root = &GameObject::create(world, "basket");
        // Must come before the Animator is added: track paths are looked up on activation, and the
        // clips have to be in place by then.
        root->setActive(false);
        net = &GameObject::create(world, "Sprite_Net", root);
        net->transform().setLocalScale({2, 2, 2});
        picture = &net->addComponent<SpriteRenderer>();
        // Four different channel values, none of them 0 or 1, so a swapped or untouched channel
        // shows up in a colour check.
        picture->setColor(Color(0.2f, 0.4f, 0.6f, 0.8f));
        animator = &root->addComponent<Animator>();
    }
    void activate() { root->setActive(true); }
    void run(double seconds) {
        // Rounds because the quotient may land just below a whole number: 0.1 s must give 6
        // frames, not 5.
        const long n = std::lround(seconds / kDt);
        for (long i = 0; i < n; ++i) world.frame(kDt);
    }
    float netScaleY() const { return net->transform().localScale().y; }

    /// "score_center": the net's y scale from 1 down to 0.2 over 0.4 s.
    static AnimationClip squash(ClipEnd end = ClipEnd::ReturnToIdle) {
        AnimationClip c;
        c.name = "squash";
        c.end = end;
        // The 0.4 s key is listed before the 0 s key on purpose. Tests that use this clip
        // therefore also rely on the animator putting keys in time order.
        c.tracks.push_back({"Sprite_Net",
                            AnimProperty::LocalScale,
                            Interpolation::Linear,
                            {{0.4f, Vec3(1, 0.2f, 1)}, {0, Vec3(1, 1, 1)}}});
        return c;
    }
};

void expectColor(Color actual, Color expected, const std::string& what = {}) {
    EXPECT_NEAR(actual.r, expected.r, 1e-3f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-3f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-3f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-3f) << what;
}

}  // namespace

TEST_F(AnimatorTest, TriggerPlaysItsClipAndReturnsToTheRestPose) {
    animator->addClip(squash());
    animator->addTrigger("score_center", "squash");
    activate();
    run(0.1);
    EXPECT_EQ(animator->currentClip(), "");
    EXPECT_FLOAT_EQ(netScaleY(), 2) << "nothing plays before a trigger";

    // Only records the request. The trigger stays pending until the next frame takes it.
    animator->setTrigger("score_center");
    EXPECT_TRUE(animator->isTriggerPending("score_center"));
    // The frame that takes a trigger shows the clip at time 0 and does not advance it, so the
    // scale is exactly 1 here.
    run(kDt);
    EXPECT_TRUE(animator->isPlaying("squash"));
    EXPECT_FLOAT_EQ(netScaleY(), 1) << "from its first frame";
    // Twelve more frames reach 0.2 s of 0.4 s, halfway from 1 to 0.2: 1 - 0.8 * 0.5 = 0.6.
    run(0.2);
    EXPECT_NEAR(netScaleY(), 0.6f, 1e-3f);
    run(0.3);
    EXPECT_FALSE(animator->isPlaying());
    EXPECT_EQ(animator->currentClip(), "");
    EXPECT_FLOAT_EQ(netScaleY(), 2) << "a one-shot gives the rest pose back";
}

TEST_F(AnimatorTest, ClipEndsHoldLoopOrGoBackToIdle) {
    // Idle moves a position and no scale, so the net's rest scale of 2 stays visible while idle
    // plays.
    AnimationClip idle;
    idle.name = "idle";
    idle.end = ClipEnd::Loop;
    idle.tracks.push_back({"",
                           AnimProperty::LocalPosition,
                           Interpolation::Linear,
                           {{0, Vec3(0, 0, 0)}, {1, Vec3(0, 1, 0)}}});
    struct Case {
        const char* name;
        ClipEnd end;
        bool withIdle;
        // At 0.6 s the 0.4 s clip is over. A loop is 0.2 s into its second pass, which gives 1 -
        // 0.8 * 0.5 = 0.6.
        float scaleAfter;  // net y scale at 0.6 s
        const char* clipAfter;
        bool playingAfter;
    };
    const Case cases[] = {
        {"one-shot to rest pose", ClipEnd::ReturnToIdle, false, 2, "", false},
        {"one-shot to idle", ClipEnd::ReturnToIdle, true, 2, "idle", true},
        {"hold keeps the last frame", ClipEnd::Hold, false, 0.2f, "squash", false},
        {"loop starts over", ClipEnd::Loop, false, 1 - 0.8f * 0.5f, "squash", true},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp() for the first case.
        if (&c != &cases[0]) SetUp();
        animator->addClip(squash(c.end));
        if (c.withIdle) {
            animator->addClip(idle);
            animator->setIdleClip("idle");
        }
        activate();
        run(kDt);
        if (c.withIdle) {
            EXPECT_EQ(animator->currentClip(), "idle") << c.name;
        }
        animator->play("squash");
        run(0.6);
        // The scale changes by 0.8 / 24, about 0.033, per frame, so this tolerance still catches a
        // clip that is one frame off. Unlike a trigger, play() spends no frame on starting: 36
        // frames are a full 0.6 s.
        EXPECT_NEAR(netScaleY(), c.scaleAfter, 0.02f) << c.name;
        EXPECT_EQ(animator->currentClip(), c.clipAfter) << c.name;
        EXPECT_EQ(animator->isPlaying(), c.playingAfter) << c.name;
        // Takes the old tree out of the world, so the next case runs with only its own animator.
        root->destroyImmediate();
    }
}

TEST_F(AnimatorTest, RetriggerPolicy) {
    // The net fires its trigger every physics step while the ball lies in it.
    struct Case {
        RetriggerPolicy policy;
        // The clip lasts 24 frames. When triggers are ignored during play, 60 frames see starts
        // near 0, 0.4 and 0.8 s, which makes 3. With restarts each of the 60 frames begins a play.
        int starts;           // plays begun over one second of triggers
        float clipTimeAfter;  // upper bound at the end
    };
    const Case cases[] = {
        {RetriggerPolicy::IgnoreWhilePlaying, 3, 0.4f},
        {RetriggerPolicy::Restart, 60, 1e-6f},
    };
    for (const Case& c : cases) {
        if (&c != &cases[0]) SetUp();
        int starts = 0;
        AnimationClip clip = squash();
        // An event at time 0 fires once per start, which makes it a counter of plays. It refers to
        // the local counter, so the animator is destroyed before the counter leaves scope.
        clip.events.push_back({0, [&starts] { ++starts; }});
        animator->addClip(clip);
        animator->addTrigger("score_center", "squash");
        animator->retrigger = c.policy;
        activate();
        float furthest = 0;
        for (int i = 0; i < 60; ++i) {
            animator->setTrigger("score_center");
            world.frame(kDt);
            // The time at the end alone would not show that a play ever got far, so the highest
            // time seen is kept as well.
            furthest = std::max(furthest, animator->clipTime());
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_LE(animator->clipTime(), c.clipTimeAfter);
        if (c.policy == RetriggerPolicy::IgnoreWhilePlaying) {
            EXPECT_GT(furthest, 0.35f) << "the clip plays through while triggered";
        } else {
            EXPECT_FLOAT_EQ(netScaleY(), 1) << "restarting every step holds the first frame";
        }
        root->destroyImmediate();
    }
}

TEST_F(AnimatorTest, AnotherTriggerSwitchesAtOnceAndResetsWhatTheFirstClipMoved) {
    AnimationClip up;
    up.name = "touch_up";
    up.tracks.push_back({"Sprite_Net",
                         AnimProperty::LocalPosition,
                         Interpolation::Linear,
                         {{0, Vec3(0, 0, 0)}, {0.4f, Vec3(0, 1, 0)}}});
    animator->addClip(squash());
    animator->addClip(up);
    animator->addTrigger("score_center", "squash");
    activate();
    animator->setTrigger("score_center");
    run(0.2);
    // Makes sure the squash is really under way. Otherwise the check for a restored scale below
    // would prove nothing.
    ASSERT_LT(netScaleY(), 1);
    animator->setTrigger("touch_up");  // a clip named after the trigger needs no mapping
    // Two frames are needed: the first switches and shows touch_up at time 0, the second moves the
    // net off y = 0.
    run(2 * kDt);
    EXPECT_TRUE(animator->isPlaying("touch_up"));
    EXPECT_FLOAT_EQ(netScaleY(), 2) << "the cut clip's scale went back to rest";
    EXPECT_GT(net->transform().localPosition().y, 0);

    // Set and withdrawn before any frame runs, so the animator never gets to act on it.
    animator->setTrigger("score_center");
    animator->resetTrigger("score_center");
    EXPECT_FALSE(animator->isTriggerPending("score_center"));
    run(kDt);
    EXPECT_TRUE(animator->isPlaying("touch_up")) << "a withdrawn trigger does nothing";
}

TEST_F(AnimatorTest, UnknownNamesAreLoggedOnceAndIgnored) {
    AnimationClip moving = squash();
    moving.tracks.push_back({"Missing/Child",
                             AnimProperty::LocalPosition,
                             Interpolation::Linear,
                             {{0, Vec3(0, 0, 0)}, {1, Vec3(1, 0, 0)}}});
    animator->addClip(moving);
    animator->addTrigger("broken", "no_such_clip");
    // Counts messages from here on, after the clip and the trigger have been added.
    log::Capture capture;
    activate();
    // The missing path is reported on activation, before the clip has been played at all.
    EXPECT_EQ(capture.count("Missing/Child"), 1) << capture.text();

    animator->play("squash");
    run(0.1);
    const float before = netScaleY();
    // Five frames of two bad names must give one message per name, not one per call. Meanwhile the
    // clip goes from 0.1 s to about 0.18 s, and its scale from 0.8 to about 0.63.
    for (int i = 0; i < 5; ++i) {
        animator->setTrigger("nope");
        animator->setTrigger("broken");
        world.frame(kDt);
    }
    EXPECT_EQ(capture.count("'nope'"), 1) << capture.text();
    EXPECT_EQ(capture.count("no_such_clip"), 1) << capture.text();
    EXPECT_EQ(capture.count("Missing/Child"), 1) << "a missing path is reported once";
    EXPECT_TRUE(animator->isPlaying("squash")) << "the running clip is not disturbed";
    EXPECT_LT(netScaleY(), before) << "and its other tracks still play";

    animator->play("nothing");
    EXPECT_TRUE(capture.contains("'nothing'"));
}

TEST_F(AnimatorTest, ColourAndAlphaTracksDriveTintables) {
    AnimationClip flash;
    flash.name = "flash";
    flash.end = ClipEnd::Hold;
    flash.tracks.push_back({"Sprite_Net",
                            AnimProperty::Color,
                            Interpolation::Linear,
                            {{0, Color::white()}, {1, Color(1, 0, 0, 0.5f)}}});
    AnimationClip fade;
    fade.name = "fade";
    fade.tracks.push_back(
        {"Sprite_Net", AnimProperty::Alpha, Interpolation::Linear, {{0, 1.0f}, {1, 0.0f}}});
    animator->addClip(flash);
    animator->addClip(fade);
    activate();

    animator->play("flash");
    // Halfway between white and (1, 0, 0, 0.5), with alpha blended like the other channels.
    run(0.5);
    expectColor(picture->color(), Color(1, 0.5f, 0.5f, 0.75f));
    run(1.0);
    expectColor(picture->color(), Color(1, 0, 0, 0.5f), "held");

    // Fade animates alpha alone. The red held by flash must be let go at the switch, so rgb is
    // back at its rest values while alpha has gone a quarter of the way from 1 to 0.
    animator->play("fade");
    run(0.25);
    expectColor(picture->color(), Color(0.2f, 0.4f, 0.6f, 0.75f), "rest rgb, animated alpha");
    run(1.0);
    expectColor(picture->color(), Color(0.2f, 0.4f, 0.6f, 0.8f),
                "rest colour back after the one-shot");
}

TEST_F(AnimatorTest, TracksReachChildrenByPathAndInterpolate) {
    auto& rim = GameObject::create(world, "Rim", root);
    auto& deep = GameObject::create(world, "Hoop", &rim);
    // A rest angle of 5 degrees differs from both keys, 0 and 360, so the restore at the end can
    // be told from the last key.
    deep.transform().setLocalEulerAngles({0, 0, 5});
    AnimationClip clip;
    clip.name = "wobble";
    clip.tracks.push_back({"Rim/Hoop",
                           AnimProperty::LocalEulerAngles,
                           Interpolation::Smooth,
                           {{0, Vec3(0, 0, 0)}, {1, Vec3(0, 0, 360)}}});
    clip.tracks.push_back({"Rim",
                           AnimProperty::LocalPosition,
                           Interpolation::Step,
                           {{0, Vec3(0, 0, 0)}, {0.5f, Vec3(3, 0, 0)}, {1, Vec3(6, 0, 0)}}});
    animator->addClip(clip);
    activate();
    animator->play("wobble");
    run(0.25);
    // Smooth: 3t^2 - 2t^3 at a quarter; angle to angle, not the short way.
    EXPECT_NEAR(deep.transform().localEulerAngles().z, 360 * 0.15625f, 0.5f);
    EXPECT_FLOAT_EQ(rim.transform().localPosition().x, 0) << "a step track holds its key";
    EXPECT_FLOAT_EQ(root->transform().localPosition().x, 0)
        << "the animator's own object is not moved";
    // At 0.75 s the track is between its keys at 0.5 and 1 s, so it keeps the 3 and does not blend
    // towards 6.
    run(0.5);
    EXPECT_FLOAT_EQ(rim.transform().localPosition().x, 3);
    run(0.5);
    EXPECT_FLOAT_EQ(deep.transform().localEulerAngles().z, 5) << "back to rest";
}

TEST_F(AnimatorTest, EventsFireOnceAtTheirTimes) {
    std::vector<std::string> fired;
    AnimationClip clip = squash();
    // Added as late, early, end, so the order in which they fire has to come from their times and
    // not from the list.
    clip.events.push_back({0.3f, [&] { fired.push_back("late"); }});
    clip.events.push_back({0.1f, [&] { fired.push_back("early"); }});
    clip.events.push_back({0.4f, [&] {
                               fired.push_back("end");
                               animator->setTrigger("squash");  // chains into a new play
                           }});
    animator->addClip(clip);
    activate();
    animator->play("squash");
    run(0.2);
    EXPECT_EQ(fired, (std::vector<std::string>{"early"}));
    // Runs to 0.45 s, past the end at 0.4 s. The replay begun by the last event is at most 0.05 s
    // in, short of its 0.1 s event, so "early" is not in the list twice.
    run(0.25);
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late", "end"}));
    run(kDt);
    EXPECT_TRUE(animator->isPlaying("squash")) << "the trigger set by the event replays it";

    AnimationClip doomed = squash();
    doomed.name = "doomed";
    // Destroys the animator from inside its own event call. The animator must not touch itself
    // after such a callback returns.
    doomed.events.push_back({0.1f, [this] { root->destroyImmediate(); }});
    animator->addClip(doomed);
    animator->play("doomed");
    // Taken before the run, because root itself dangles afterwards and cannot be asked.
    const Weak<GameObject> handle(root);
    run(0.2);  // the callback ends the animator's object under it
    EXPECT_TRUE(handle.expired());
}

TEST_F(AnimatorTest, TimeScaleAndUnscaledTime) {
    animator->addClip(squash(ClipEnd::Hold));
    activate();
    world.setTimeScale(0);
    animator->play("squash");
    run(0.5);
    EXPECT_FLOAT_EQ(animator->clipTime(), 0) << "paused time freezes the clip";
    animator->useUnscaledTime = true;
    run(0.2);
    EXPECT_NEAR(animator->clipTime(), 0.2f, 1e-3f);
    // The clip keeps its time when the clock is switched: 0.2 s so far plus 0.2 s at half speed is
    // 0.3 s, still inside the 0.4 s clip.
    animator->useUnscaledTime = false;
    world.setTimeScale(0.5f);
    run(0.2);
    EXPECT_NEAR(animator->clipTime(), 0.3f, 1e-3f);
}

TEST_F(AnimatorTest, CopiesDriveTheirOwnTree) {
    animator->addClip(squash());
    animator->addTrigger("score_center", "squash");
    animator->retrigger = RetriggerPolicy::Restart;
    activate();
    animator->setTrigger("score_center");  // pending triggers are not copied

    GameObject& copy = root->clone(nullptr);
    auto* copied = copy.getComponent<Animator>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->retrigger, RetriggerPolicy::Restart);
    EXPECT_FALSE(copied->isTriggerPending("score_center"));
    // This frame starts the original, which still holds its trigger. A copy that had taken the
    // trigger over would start too.
    run(kDt);
    EXPECT_FALSE(copied->isPlaying());

    // Puts the original's net back to 2, so a copy that moved the wrong net would be noticed.
    animator->stopAndReset();
    copied->setTrigger("score_center");
    // One frame takes the trigger and twelve more reach 0.2 s, where the scale is 0.6.
    run(kDt + 0.2);
    EXPECT_NEAR(copy.find("Sprite_Net")->transform().localScale().y, 0.6f, 0.02f);
    EXPECT_FLOAT_EQ(netScaleY(), 2) << "the original's net is left alone";
}
