/*
 * Checks the built content library against the names the game asks for, the ball catalogue,
 * unknown names and balls that arrive late. The tests share one process-wide library and one
 * catalogue from the fixture, built on first use, so what a test asks for or adds is still there
 * for the tests after it. Content is built first, then applyToBalls hands the finished pictures
 * and effects to the balls. A lookup by name never comes back empty-handed: an unknown name gets a
 * placeholder, so presence is checked through the has-methods or the name lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/fx/particle_system.h"

namespace {

using Hoopy::Content::Library;
using Hoopy::Virtuals::Ball;

// The names the scene and the screens ask for (library.h).
const std::vector<std::string> kSprites = {"white",
                                           "backboard",
                                           "rim_back",
                                           "rim_front",
                                           "net",
                                           "net_frame_0",
                                           "net_frame_1",
                                           "net_frame_2",
                                           "net_frame_3",
                                           "star",
                                           "shadow",
                                           "flash",
                                           "floor",
                                           "background",
                                           "timer_back",
                                           "timer_fill",
                                           "timer_fill_low",
                                           "tap_circle",
                                           "panel",
                                           "button",
                                           "button_round",
                                           "logo",
                                           "progress_back",
                                           "progress_fill",
                                           "gift_marker",
                                           "spikes",
                                           "icon/pause",
                                           "icon/home",
                                           "icon/settings",
                                           "icon/sound_on",
                                           "icon/sound_off",
                                           "icon/music_on",
                                           "icon/music_off",
                                           "icon/haptics_on",
                                           "icon/haptics_off",
                                           "icon/leaderboards",
                                           "icon/share",
                                           "icon/rate",
                                           "icon/video",
                                           "icon/gift",
                                           "icon/balls",
                                           "icon/challenges",
                                           "icon/shop",
                                           "icon/play",
                                           "icon/retry",
                                           "icon/close",
                                           "icon/star",
                                           "icon/lock",
                                           "icon/check",
                                           "icon/back",
                                           "particle_dot",
                                           "particle_spark",
                                           "particle_flame",
                                           "particle_smoke",
                                           "particle_star",
                                           "particle_ring",
                                           "particle_confetti"};
const std::vector<std::string> kClips = {
    "jump",    "bounce_1",   "bounce_2",  "bounce_3",     "rim",      "ball_in",
    "score",   "fire",       "timeout",   "start",        "star",     "navigation",
    "success", "tick",       "gift_open", "reward_start", "star_hit", "spikes_lost",
    "button",  "music/menu", "music/play"};
const std::vector<std::string> kEffects = {"trail",     "smoke",      "fire",
                                           "explosion", "star_burst", "confetti"};

TEST(ContentLibrary, HoldsEveryNameInUse) {
    Library& lib = content_test::library();
    EXPECT_TRUE(lib.built());
    for (const auto& n : kSprites) {
        EXPECT_TRUE(lib.hasSprite(n)) << n;
        // Without this skip a missing name would go on to sprite(), which logs it and answers a
        // placeholder with a texture, and the checks below would say nothing about the real art.
        if (!lib.hasSprite(n)) continue;
        const engine::SpritePtr s = lib.sprite(n);
        ASSERT_TRUE(s && s->texture) << n;
        EXPECT_GT(s->rect.w, 0) << n;
        EXPECT_GT(s->rect.h, 0) << n;
    }
    const std::vector<std::string> clips = lib.clipNames();
    // Looked up in the list of names, not through clip(), since clip() answers a missing name with
    // a short placeholder that would look like success.
    for (const auto& n : kClips)
        EXPECT_NE(std::find(clips.begin(), clips.end(), n), clips.end()) << n;
    for (const auto& n : kEffects) EXPECT_TRUE(lib.hasEffect(n)) << n;
}

// A ball's content is named after its id: "ball_1" has the picture "ball/ball_1", the icon
// "ball/ball_1/icon" and, if it has them, "ball/ball_1/fire" and "ball/ball_1/trail". Pictures and
// icons are required for each ball, while the fire picture and the effects depend on its optional
// looks.
TEST(ContentLibrary, EveryCatalogueBallGetsItsPicturesIconAndOwnEffects) {
    Library& lib = content_test::library();
    const auto& pool = content_test::catalogue();
    // The balls read their sprites and effects from what this call assigns, so it must come before
    // the checks. The pool is const and shared, yet its balls change.
    lib.applyToBalls(pool);
    const auto balls = pool.get<Ball>();
    // Pins the size of the catalogue in the assets folder: adding or removing a ball there means
    // changing this number.
    ASSERT_EQ(balls.size(), 25u);
    for (const Ball* b : balls) {
        const std::string base = "ball/" + b->id();
        SCOPED_TRACE(base);
        ASSERT_TRUE(b->sprite());
        EXPECT_EQ(b->sprite()->name, base);
        ASSERT_TRUE(b->icon());
        EXPECT_EQ(b->icon()->name, base + "/icon");
        EXPECT_EQ(b->icon()->rect.w, b->icon()->rect.h) << "icons are square";
        ASSERT_TRUE(b->fireBackgroundSprite());
        EXPECT_TRUE(lib.hasSprite(base + "/fire_background"));
        // A fire picture only for balls that describe one: the others burn in their own picture.
        EXPECT_EQ(static_cast<bool>(b->fireSprite()), b->fireLook.has_value());
        if (b->fireSprite()) {
            EXPECT_EQ(b->fireSprite()->name, base + "/fire");
        }
        // Comparing two truth values catches both mistakes: a described effect that was not made,
        // and an effect given to a ball that describes none.
        EXPECT_EQ(b->trail() != nullptr, b->trailLook.has_value());
        EXPECT_EQ(b->smoke() != nullptr, b->smokeLook.has_value());
        EXPECT_EQ(b->fire() != nullptr, b->fireEffectLook.has_value());
        if (b->trail()) {
            EXPECT_EQ(b->trail()->name, base + "/trail");
        }
        if (b->fire()) {
            // The fire effect and the fire picture bear the same name; they do not clash because
            // effects and sprites are looked up separately.
            EXPECT_EQ(b->fire()->name, base + "/fire");
        }
    }
}

// These names must not be asked for anywhere else in the test program. The library is shared and
// logs a missing name once, so an earlier request would use up the message before the capture
// starts.
TEST(ContentLibrary, MissingNamesAreLoggedOnceAndAnswerPlaceholders) {
    Library& lib = content_test::library();
    engine::log::Capture log;

    const engine::SpritePtr s1 = lib.sprite("no_such_sprite");
    const engine::SpritePtr s2 = lib.sprite("no_such_sprite");
    ASSERT_TRUE(s1 && s1->texture);
    // The second request must give the very same object, not another placeholder that looks like
    // it.
    EXPECT_EQ(s1, s2);
    // Handing out a placeholder must not register the name, or later presence checks would wrongly
    // succeed.
    EXPECT_FALSE(lib.hasSprite("no_such_sprite"));

    const engine::AudioClipPtr c1 = lib.clip("no_such_clip");
    lib.clip("no_such_clip");
    ASSERT_TRUE(c1);
    // The placeholder has samples, so callers need no special case for an empty clip, but it lasts
    // under 50 ms.
    EXPECT_FALSE(c1->empty());
    EXPECT_LT(c1->duration(), 0.05);

    const engine::Prefab& e = lib.effect("no_such_effect");
    lib.effect("no_such_effect");
    ASSERT_TRUE(static_cast<bool>(e));

    // Each name was requested twice above, so a count of 1 shows that the second request stayed
    // silent.
    EXPECT_EQ(log.count("no_such_sprite"), 1) << log.text();
    EXPECT_EQ(log.count("no_such_clip"), 1) << log.text();
    EXPECT_EQ(log.count("no_such_effect"), 1) << log.text();

    // The empty effect still gives callers a particle system to play; it never emits.
    engine::World world;
    engine::GameObject& go = engine::instantiate(world, e, nullptr);
    auto* ps = go.getComponent<engine::ParticleSystem>();
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(ps, nullptr);
    ps->play();
    // Half a second of world time gives an emitting system the chance to show particles; without
    // it a count of zero would prove little.
    world.advance(0.5);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST(ContentLibrary, BuildsOnceAndLaterOnlyForBallsItHasNotDrawn) {
    Library& lib = content_test::library();
    const auto& pool = content_test::catalogue();
    // The fixture has already built this catalogue, so no step is left for it.
    EXPECT_TRUE(lib.buildSteps(pool).empty());

    // A ball that arrives later (another catalogue) gets only its own steps.
    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
    auto ball = std::make_unique<Ball>();
    ball->_id = "late_ball";
    ball->look.pattern = "checker";
    // The fire look is optional, and filling it is what makes the library draw
    // "ball/late_ball/fire", checked below. Reusing the ordinary look is enough for that.
    ball->fireLook = ball->look;
    items.push_back(std::move(ball));
    // The pool takes over the items, and `ball` was moved from above, so from here the ball is
    // reached only through the pool.
    const Brindle::Virtuals::VirtualsPool late(std::move(items));
    auto steps = lib.buildSteps(late);
    ASSERT_FALSE(steps.empty());
    // Handing out steps is enough to turn built() false; it becomes true again once the steps have
    // run.
    EXPECT_FALSE(lib.built()) << "steps are still waiting";
    for (auto& step : steps) step();
    EXPECT_TRUE(lib.built());
    EXPECT_TRUE(lib.hasSprite("ball/late_ball"));
    EXPECT_TRUE(lib.hasSprite("ball/late_ball/fire"));
    EXPECT_TRUE(lib.hasSprite("ball/late_ball/icon"));
    // Asking again for the same pool yields nothing, because the library goes by what it has
    // already drawn and not by which pool is passed in.
    EXPECT_TRUE(lib.buildSteps(late).empty());
    lib.applyToBalls(late);
    // Building alone does not touch the ball; after applyToBalls it holds the library's own sprite
    // object, not a copy.
    EXPECT_EQ(late.get<Ball>("late_ball")->sprite(), lib.sprite("ball/late_ball"));
}

}  // namespace
