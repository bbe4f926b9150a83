/*
 * Builds the challenges' object trees in code and registers each under a string key. A registered
 * factory returns a Prefab, whose build function fills in a root object: it creates the children,
 * adds the components and hands the rule or display component pointers to the parts it works with.
 * Those parts live in the same tree as the component that points to them. Plain rules and counting
 * displays come from two function templates, while the spikes and the hanging ball have builders
 * of their own. The runner template supplies the canvas layer for the displays.
 */
#include "game/scene/challenge_templates.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/challenges/challenge_screens.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/content/geometry.h"
#include "game/content/library.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/scene/detail/challenge_tuning.h"
#include "game/scene/play_scene.h"
#include "game/scene/play_tuning.h"
#include "game/scene/screens_kit.h"

namespace Hoopy::Scenes {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace C = Tuning::Challenges;
namespace ui = engine::ui;
using namespace Hoopy::Challenges;

namespace {

Content::Library& lib() {
    return Content::Library::instance();
}

// Creates the object in the parent's world and places it relative to the parent, so moving or
// turning the parent carries it along.
GameObject& child(GameObject& parent, const char* name, Vec3 localPosition = {0, 0, 0}) {
    GameObject& o = GameObject::create(parent.world(), name, &parent);
    o.transform().setLocalPosition(localPosition);
    return o;
}

/// A display layer child filling the runner's UI area.
ui::RectTransform& screenRoot(GameObject& root) {
    ui::RectTransform& r = root.addComponent<ui::RectTransform>();
    r.setAnchors({0, 0}, {1, 1});
    r.setSizeDelta({0, 0});
    r.setAnchoredPosition({0, 0});
    return r;
}

// Starts as an empty string; the caller keeps the returned reference so that the display component
// can be pointed at it.
ui::Text& progressText(ui::RectTransform& r, const char* name, Vec2 position, Vec2 size,
                       float textSize) {
    return Kit::label(r, name, "", textSize, Kit::Palette::White, {0.5f, 1}, position, size);
}

/// A counting display: one two-line text under the countdown.
template <class S>
engine::Prefab counterScreen(const char* name) {
    // S has to offer a `_progressText` pointer and a static showsTextAtStart. The build function
    // captures nothing, since S is fixed at compile time.
    engine::Prefab p;
    p.name = name;
    p.build = [](GameObject& root) {
        ui::RectTransform& r = screenRoot(root);
        ui::Text& text = progressText(r, "Progress", C::kProgressPosition, C::kProgressSize,
                                      C::kProgressTextSize);
        auto& screen = root.addComponent<S>();
        // The pointer is handed over before the text may be switched off, so the display can reach
        // it and turn it on later.
        screen._progressText = &text;
        // Displays that switch their text on at start keep it off until then.
        if (S::showsTextAtStart()) text.gameObject().setActive(false);
    };
    return p;
}

// For rules that need no objects or wiring of their own: the root gets the component R and nothing
// else.
template <class R>
engine::Prefab rule(const char* name) {
    engine::Prefab p;
    p.name = name;
    p.build = [](GameObject& root) { root.addComponent<R>(); };
    return p;
}

// ---- Spikes
// ---------------------------------------------------------------------------------------

/// One row of strips along a line, tips pointing away from it; its collider is a box on the
/// spikes object itself (so that the rule hears every touch).
void spikeRow(GameObject& spikes, const char* name, Vec2 centre, float length, bool down) {
    GameObject& row = child(spikes, name, {centre.x, centre.y, 0});
    // A half turn makes the strips point down for a ceiling. It affects only the pictures, since
    // the collider sits on the parent.
    row.transform().setLocalEulerAngles({0, 0, down ? 180.0f : 0.0f});
    // Rounds the number of strips up and then narrows them to fill the length exactly. With art 2
    // wide and a length of 5, n is 3 and the scale 5/6, so each strip is about 1.67 wide. The
    // minimum of 1 keeps n from being zero in the division below.
    const int n = std::max(1, static_cast<int>(std::ceil(length / C::kSpikeArtWidth)));
    const float scale = length / (n * C::kSpikeArtWidth);
    for (int i = 0; i < n; ++i) {
        // Subtracting half of n - 1 centres the strips on the row: for n = 3 the factors are -1, 0
        // and 1.
        GameObject& strip =
            child(row, "Strip", {(i - 0.5f * (n - 1)) * C::kSpikeArtWidth * scale, 0, 0});
        strip.transform().setLocalScale({scale, 1, 1});
        auto& sr = strip.addComponent<engine::SpriteRenderer>();
        sr.sprite = lib().sprite("spikes");
        sr.sortingOrder = C::kSpikesSortingOrder;
    }
    const float h = C::kSpikeColliderHeight;
    // The box is offset from the spikes object, not from the row, so it has to include the row's
    // centre. It is moved half its height towards the tips: with a height of 0.4, a ceiling row at
    // y = 3 gets its middle at 2.8 and covers 2.6 to 3.
    const Vec2 size{length, h}, offset{centre.x, centre.y + (down ? -0.5f * h : 0.5f * h)};
    auto& col = spikes.addComponent<engine::BoxCollider2D>(size);
    col.setOffset(offset);
}

// Level 0 has a floor row only, level 1 adds a ceiling row at kCeilingY, and level 2 or more puts
// that row at kLowCeilingY instead.
engine::Prefab spikesLayout(const char* name, int level) {
    engine::Prefab p;
    p.name = name;
    // `level` is captured by value because the build function outlives this call.
    p.build = [level](GameObject& root) {
        root.setLayer(Layers::Spikes);
        const float width = C::kSpikesPerRow * C::kSpikeArtWidth;
        spikeRow(root, "Floor", {0, Tuning::kFloorTopY}, width, false);
        if (level == 1) spikeRow(root, "Ceiling", {0, C::kCeilingY}, width, true);
        if (level >= 2) spikeRow(root, "Ceiling", {0, C::kLowCeilingY}, width, true);
        // Sits on the same object as the box colliders of both rows, so one component serves floor
        // and ceiling alike.
        root.addComponent<Spikes>();
    };
    return p;
}

engine::Prefab spikesScreen() {
    engine::Prefab p;
    p.name = "SpikesScreen";
    p.build = [](GameObject& root) {
        ui::RectTransform& r = screenRoot(root);
        auto& screen = root.addComponent<SpikesScreen>();
        screen._currentValueText = &progressText(r, "Current", C::kSpikesCurrentPosition,
                                                 {800, 240}, C::kSpikesCurrentTextSize);
        screen._targetValueText = &progressText(r, "Target", C::kSpikesTargetPosition, {800, 90},
                                                C::kSpikesTargetTextSize);
        // Fixed wording, so no pointer to it is kept. Its place is derived from the target
        // number's, 80 units lower, and follows when that constant changes.
        Kit::label(r, "Of", "baskets to go for", Kit::Type::Small, Kit::Palette::kMuted, {0.5f, 1},
                   {0, C::kSpikesTargetPosition.y - 80}, {800, 60});
    };
    return p;
}

// ---- The hanging ball
// -----------------------------------------------------------------------------

engine::Prefab hangingBall() {
    engine::Prefab p;
    p.name = "HangingBall";
    p.build = [](GameObject& root) {
        // The pivot, at ceiling height. Rope and ball are both its children, so turning this one
        // object swings them together.
        GameObject& hang = child(root, "Hang", {0, C::kCeilingY, 0});
        // The rope is kHangArm - 0.5 long and placed by its middle, so its top meets the pivot.
        // With an arm of 3 it is 2.5 long, centred at -1.25, and ends at -2.5, half a unit above
        // the ball's centre at -3.
        GameObject& rope = child(hang, "Rope", {0, -0.5f * (C::kHangArm - 0.5f), 0});
        auto& ropeSprite = rope.addComponent<engine::SpriteRenderer>();
        ropeSprite.sprite = lib().sprite("white");
        // One below the ball's order, so the ball is drawn over the rope.
        ropeSprite.sortingOrder = C::kHangingBallSortingOrder - 1;
        ropeSprite.setColor(engine::Color(1, 1, 1, 0.55f));
        if (ropeSprite.sprite) {
            const Vec2 s = ropeSprite.sprite->size();
            // The scale is the wanted size divided by the picture's own size, so a missing or
            // empty picture must not get this far; the rope then keeps its default scale.
            if (s.x > 0 && s.y > 0)
                rope.transform().setLocalScale(
                    {C::kRopeWidth / s.x, (C::kHangArm - 0.5f) / s.y, 1});
        }

        GameObject& ball = child(hang, "Ball", {0, -C::kHangArm, 0});
        // Code that recognises balls by tag or layer will take this one for a ball as well.
        ball.setTag(Basket::BallTag);
        ball.setLayer(Layers::Ball);
        auto& rb = ball.addComponent<engine::Rigidbody2D>();
        // While the body is kinematic, gravity and collisions don't move it; the mass and gravity
        // scale set below matter only once it is made dynamic.
        rb.setBodyType(engine::RigidbodyType2D::Kinematic);
        rb.setMass(C::kHangingBallMass);
        rb.setGravityScale(C::kHangingBallGravityScale);
        auto& col = ball.addComponent<engine::CircleCollider2D>(0.5f * Geometry::kBallDiameter);
        col.setBounciness(C::kHangingBallBounciness);
        col.setFriction(C::kHangingBallFriction);
        // The picture has its own child so that its scale doesn't resize the collider on the ball.
        GameObject& visual = child(ball, "Visual");
        const float s = Tuning::kBallPictureFactor * BallBehaviour::PlayScale;
        visual.transform().setLocalScale({s, s, 1});
        // Gets no sprite here; the ball component receives the renderer through `_picture`.
        auto& sr = visual.addComponent<engine::SpriteRenderer>();
        sr.sortingOrder = C::kHangingBallSortingOrder;
        auto& hb = ball.addComponent<HangingBallBall>();
        hb._picture = &sr;
        hb._body = &rb;

        // The rule sits on the root and reaches the swinging part through `_hang` and the ball's
        // component through `_ball`, so both must exist before this point.
        auto& rule = root.addComponent<HangingBall>();
        rule._hang = &hang;
        rule._ball = &hb;
    };
    return p;
}

engine::Prefab hangingBallScreen() {
    engine::Prefab p;
    p.name = "HangingBallScreen";
    p.build = [](GameObject& root) {
        ui::RectTransform& r = screenRoot(root);
        auto& screen = root.addComponent<HangingBallScreen>();
        ui::Text& t = progressText(r, "Progress", C::kProgressPosition, C::kProgressSize,
                                   C::kProgressTextSize);
        // Always starts switched off, unlike counterScreen, which asks the display class.
        t.gameObject().setActive(false);
        screen._progressText = &t;
    };
    return p;
}

}  // namespace

// The interface gets a child object of its own with a canvas, apart from the root that carries the
// HoopyChallenge component. That component receives the layer's rectangle as `_screen`.
engine::Prefab challengeRunnerTemplate() {
    engine::Prefab p;
    p.name = "HoopyChallenge";
    p.build = [](GameObject& root) {
        GameObject& layer = child(root, "ChallengeUI");
        ui::RectTransform& r = layer.addComponent<ui::RectTransform>();
        layer.addComponent<ui::Canvas>().setSortOrder(C::kScreenCanvasOrder);
        root.addComponent<HoopyChallenge>()._screen = &r;
    };
    return p;
}

// A display's key is its rule's key plus "_screen". The spikes differ: three layouts are
// registered, but only "spikes_screen" exists as a display. The keys are plain strings, so a
// changed key must also be changed wherever it is looked up.
void registerChallengeTemplates() {
    using Virtuals::registerChallengeTemplate;
    registerChallengeTemplate("broken_basket", [] { return rule<BrokenBasket>("BrokenBasket"); });
    registerChallengeTemplate("from_behind", [] { return rule<FromBehind>("FromBehind"); });
    registerChallengeTemplate("hiding_baskets",
                              [] { return rule<HidingBaskets>("HidingBaskets"); });
    registerChallengeTemplate("moving_baskets",
                              [] { return rule<MovingBaskets>("MovingBaskets"); });
    registerChallengeTemplate("perfect_shots", [] { return rule<PerfectShots>("PerfectShots"); });
    registerChallengeTemplate("timed_perfects",
                              [] { return rule<TimedPerfects>("TimedPerfects"); });
    registerChallengeTemplate("timed_score", [] { return rule<TimedScore>("TimedScore"); });
    // All three layouts produce a prefab named "Spikes"; only the key tells them apart.
    registerChallengeTemplate("spikes_floor", [] { return spikesLayout("Spikes", 0); });
    registerChallengeTemplate("spikes", [] { return spikesLayout("Spikes", 1); });
    registerChallengeTemplate("spikes_low", [] { return spikesLayout("Spikes", 2); });
    // Passed directly because it takes no arguments; the layouts above need a lambda to supply
    // theirs.
    registerChallengeTemplate("hanging_ball", hangingBall);

    registerChallengeTemplate("broken_basket_screen", [] {
        return counterScreen<BrokenBasketScreen>("BrokenBasketScreen");
    });
    registerChallengeTemplate("from_behind_screen",
                              [] { return counterScreen<FromBehindScreen>("FromBehindScreen"); });
    registerChallengeTemplate("hiding_baskets_screen", [] {
        return counterScreen<HidingBasketsScreen>("HidingBasketsScreen");
    });
    registerChallengeTemplate("moving_baskets_screen", [] {
        return counterScreen<MovingBasketsScreen>("MovingBasketsScreen");
    });
    registerChallengeTemplate("perfect_shots_screen", [] {
        return counterScreen<PerfectShotsScreen>("PerfectShotsScreen");
    });
    registerChallengeTemplate("timed_perfects_screen", [] {
        return counterScreen<TimedPerfectsScreen>("TimedPerfectsScreen");
    });
    registerChallengeTemplate("timed_score_screen",
                              [] { return counterScreen<TimedScoreScreen>("TimedScoreScreen"); });
    registerChallengeTemplate("spikes_screen", spikesScreen);
    registerChallengeTemplate("hanging_ball_screen", hangingBallScreen);
}

}  // namespace Hoopy::Scenes
