/*
 * Assembles the objects of the play in code: the court, the session with its managers and sounds,
 * and the templates for ball, basket and star. buildGameRoot first sets the collision layers and
 * makes sure of the art, then builds the tree and hands templates, clips and pointers to the
 * components that use them. The templates are recipes whose build functions run when an instance
 * is made, so no ball, basket or star exists after the build. Pictures mostly sit on child objects
 * apart from the colliders, so that scaling or swaying a picture leaves the physics shape alone.
 */
#include "game/scene/play_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text.h"
#include "framework/core/app.h"
#include "game/content/geometry.h"
#include "game/content/library.h"
#include "game/play/ball_behaviour.h"
#include "game/play/ball_manager.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_session.h"
#include "game/play/hoopy_sound.h"
#include "game/play/tutorial_animation.h"
#include "game/progression/hoopy_game.h"
#include "game/scene/challenge_templates.h"
#include "game/scene/play_tuning.h"

namespace Hoopy::Scenes {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace T = Tuning;
namespace G = Geometry;

namespace {

Content::Library& lib() {
    return Content::Library::instance();
}

/// Keeps a sprite covering the camera's view (plus a margin, so that a camera shake never shows
/// its edge), whatever the window's aspect.
class ViewFitter : public engine::Component {
  public:
    // World units added on each side, so the covered size is the view's plus twice this.
    float margin = 2.0f;
    bool fitWidth = true;
    bool fitHeight = true;
    Vec2 baseScale{1, 1};

    void lateUpdate() override {
        engine::Camera* cam = engine::Camera::main();
        auto* sr = getComponent<engine::SpriteRenderer>();
        if (!cam || !sr || !sr->sprite) return;
        const engine::Rect view = cam->worldViewRect();
        // Work is done only when the view's size changes; the starting value of -1 matches no real
        // view, so the first pass goes through. The margin, the fit flags and baseScale therefore
        // have to be set before that pass, as a later change waits for the next resize.
        if (view.w == _lastView.x && view.h == _lastView.y) return;
        _lastView = {view.w, view.h};
        const Vec2 size = sr->sprite->size();
        if (size.x <= 0 || size.y <= 0) return;
        Vec3 s = transform().localScale();
        const float sx = (view.w + 2 * margin) / size.x, sy = (view.h + 2 * margin) / size.y;
        if (fitWidth && fitHeight) {
            // The larger factor covers both directions without distorting the art. A view of 9 by
            // 16 with a margin of 2 needs 13 by 20; a sprite of 10 by 10 gives factors 1.3 and 2,
            // so both axes get 2.
            s.x = s.y = std::max(sx, sy);
        } else if (fitWidth) {
            // The width grows where the view asks for it but never falls below the base scale, and
            // the height is put back to its base.
            s.x = std::max(baseScale.x, sx);
            s.y = baseScale.y;
        } else {
            s.x = baseScale.x;
            s.y = std::max(baseScale.y, sy);
        }
        transform().setLocalScale(s);
    }

  private:
    Vec2 _lastView{-1, -1};
};

/// A slow wobble of the star's picture, so that it reads as something to catch.
class StarIdle : public engine::Component {
  public:
    // A star kept from an earlier basket starts its sway as a new one does: from the next frame.
    void onEnable() override {
        _t = 0;
        _enabledFrame = world().time().frameCount;
    }
    void update() override {
        // An update in the same frame as the enabling is skipped, so a reused star does not get a
        // head start over a new one.
        if (world().time().frameCount == _enabledFrame) return;
        _t += static_cast<float>(world().time().deltaTime);
        // Sets the rotation and position outright instead of adding to them, so no drift builds
        // up. This overwrites any local placement of the object, which is why the star gives the
        // component a picture child of its own.
        transform().setLocalEulerAngles({0, 0, 9.0f * std::sin(_t * 2.4f)});
        transform().setLocalPosition({0, 0.08f * std::sin(_t * 3.1f), 0});
    }

  private:
    float _t = 0;
    // The largest value stands for no frame yet, so nothing is skipped before the first enabling.
    uint64_t _enabledFrame = ~uint64_t{0};
};

// The position is relative to the parent, so a part moves along with the object it belongs to.
GameObject& child(GameObject& parent, const char* name, Vec3 localPosition = {0, 0, 0}) {
    GameObject& o = GameObject::create(parent.world(), name, &parent);
    o.transform().setLocalPosition(localPosition);
    return o;
}

engine::SpriteRenderer& sprite(GameObject& o, const char* name, int sortingOrder) {
    auto& sr = o.addComponent<engine::SpriteRenderer>();
    // The picture is looked up at the moment of the call, so the library's art has to be built
    // before this runs.
    sr.sprite = lib().sprite(name);
    sr.sortingOrder = sortingOrder;
    return sr;
}

// ---------------------------------------------------------------------------------------------
// The ball

engine::Prefab ballTemplate() {
    engine::Prefab p;
    p.name = "Ball";
    p.position = T::kBallStart;
    // The function captures nothing, so the template stays usable after ballTemplate has returned.
    // The same holds for the basket and the star.
    p.build = [](GameObject& root) {
        root.setTag(Basket::BallTag);
        root.setLayer(Layers::Ball);

        auto& rb = root.addComponent<engine::Rigidbody2D>();
        // Frozen (kinematic, still) until the session unfreezes it.
        rb.setBodyType(engine::RigidbodyType2D::Kinematic);
        rb.setGravityScale(T::kBallGravityScale);
        rb.setMass(T::kBallMass);
        rb.setAngularDamping(T::kBallAngularDamping);
        auto& col = root.addComponent<engine::CircleCollider2D>(0.5f * G::kBallDiameter);
        col.setFriction(T::kBallFriction);
        col.setBounciness(T::kBallBounciness);

        GameObject& visual = child(root, "Visual");
        // The picture factor is applied to this child and not to the root, where it would also
        // change the size of the collision circle.
        visual.transform().setLocalScale({T::kBallPictureFactor, T::kBallPictureFactor, 1});
        GameObject& picture = child(visual, "Picture");
        auto& sr = picture.addComponent<engine::SpriteRenderer>();
        // No sprite is set here; the renderer is handed to BallBehaviour below as _renderer.
        sr.sortingOrder = T::kBallSortingOrder;

        GameObject& explosion = child(root, "Explosion");
        lib().effect("explosion").build(explosion);
        std::vector<engine::ParticleSystem*> systems;
        explosion.getComponentsInChildren(systems, true);
        // The effect is part of the ball from the start, so its particle systems must not play by
        // themselves when a ball appears.
        for (auto* ps : systems) ps->main.playOnAwake = false;

        auto& ball = root.addComponent<BallBehaviour>();
        ball._mechanics._xForce = T::kBallXForce;
        ball._mechanics._yForce = T::kBallYForce;
        ball._mechanics._torque = T::kBallTorque;
        ball._initialXOffset = T::kBallInitialXOffset;
        ball._xVelocityClamp = T::kBallXVelocityClamp;
        ball._yVelocityClamp = T::kBallYVelocityClamp;
        ball._bounceDebounceMax = T::kBounceDebounceMax;
        ball._renderer = &sr;
        ball._defaultTrail = lib().effect("trail");
        ball._defaultSmoke = lib().effect("smoke");
        ball._defaultFire = lib().effect("fire");
        ball._explosion = explosion.getComponent<engine::ParticleSystem>();
        ball._ballSounds.Jump = lib().clip("jump");
        ball._ballSounds.Bounce = {lib().clip("bounce_1"), lib().clip("bounce_2"),
                                   lib().clip("bounce_3")};
        ball._ballSounds.TouchedRim = lib().clip("rim");
    };
    return p;
}

// ---------------------------------------------------------------------------------------------
// The basket (the left one; the right one is the same turned 180° about y)

engine::AnimationClip netClip(const char* name,
                              std::initializer_list<std::pair<float, Vec3>> keys) {
    engine::AnimationClip clip;
    clip.name = name;
    engine::AnimationTrack track;
    // The path names the child that carries the net's picture in basketTemplate. If either name
    // changes alone, the clip no longer finds its target.
    track.path = "Picture";
    track.property = engine::AnimProperty::LocalScale;
    track.interpolation = engine::Interpolation::Smooth;
    for (auto& [t, v] : keys) track.keys.emplace_back(t, v);
    clip.tracks.push_back(std::move(track));
    return clip;
}

engine::Prefab basketTemplate() {
    engine::Prefab p;
    p.name = "Basket";
    p.position = {0, T::kBasketFirstY, 0};
    p.build = [](GameObject& root) {
        // The middle of the ring's opening, where both the net and the score line are centred.
        const float rimMid = 0.5f * (G::kRimStart + G::kRimEnd);

        GameObject& board = child(root, "Backboard");
        board.setTag(BallBehaviour::FrameTag);
        board.setLayer(Layers::Baskets);
        auto& boardSprite = sprite(board, "backboard", T::kBoardSortingOrder);
        auto& boardCol = board.addComponent<engine::BoxCollider2D>(
            Vec2{G::kBoardWidth, G::kBoardTop - G::kBoardBottom});
        // Puts the board's face at x = 0 with its body reaching to the left, while the rim is laid
        // out from the same origin. The vertical offset is the middle between top and bottom: a
        // top of 2 and a bottom of -1, say, give a height of 3 and a centre at 0.5.
        boardCol.setOffset({-0.5f * G::kBoardWidth, 0.5f * (G::kBoardTop + G::kBoardBottom)});
        boardCol.setBounciness(T::kBoardBounciness);

        GameObject& rim = child(root, "Rim");
        rim.setTag(BallBehaviour::RimTag);
        rim.setLayer(Layers::Baskets);
        // Two small circles stand for the ring's ends as seen from the side, and the gap between
        // them lets the ball through. Moving each centre inwards by the radius keeps the circles'
        // outer edges flush with the rim's ends.
        for (float x : {G::kRimStart + T::kRimTipRadius, G::kRimEnd - T::kRimTipRadius}) {
            auto& tip = rim.addComponent<engine::CircleCollider2D>(T::kRimTipRadius);
            tip.setOffset({x, 0});
            tip.setBounciness(T::kRimBounciness);
        }
        rim.addComponent<Lanwang>();
        auto& rimBack = sprite(child(rim, "RimBack"), "rim_back", T::kRimBackSortingOrder);
        auto& rimFront = sprite(child(rim, "RimFront"), "rim_front", T::kRimFrontSortingOrder);

        // The net's trigger stays put while its picture stretches (a collider whose object
        // scales would have to be rebuilt every frame of the animation).
        GameObject& net =
            child(rim, Lanwang::kNetObjectName, {rimMid, -0.5f * G::kRimThickness, 0});
        net.setLayer(Layers::Baskets);
        auto& netSprite = sprite(child(net, "Picture"), "net", T::kNetSortingOrder);
        // Narrower than the ring by the inset on both sides. The offset of half the depth hangs
        // the box from the net object's origin, which lies at the underside of the rim.
        auto& netTrigger = net.addComponent<engine::BoxCollider2D>(
            Vec2{G::kRimEnd - G::kRimStart - 2 * G::kNetTopInset, G::kNetDepth});
        netTrigger.setOffset({0, -0.5f * G::kNetDepth});
        netTrigger.setIsTrigger(true);
        auto& animator = net.addComponent<engine::Animator>();
        // Stretches the net to 1.24 of its height while narrowing it to 0.9, swings back past rest
        // and settles at 0.4 seconds. The first and last keys are both the rest scale, so a
        // finished clip leaves no stretch behind.
        animator.addClip(netClip(Net::kScoreCenterTrigger, {{0.0f, {1, 1, 1}},
                                                            {0.12f, {0.9f, 1.24f, 1}},
                                                            {0.27f, {1.05f, 0.93f, 1}},
                                                            {0.4f, {1, 1, 1}}}));
        // The opposite movement: the net is pushed up to 0.84 of its height first, then settles at
        // 0.32 seconds.
        animator.addClip(netClip(Net::kTouchUpTrigger, {{0.0f, {1, 1, 1}},
                                                        {0.1f, {1.06f, 0.84f, 1}},
                                                        {0.22f, {0.98f, 1.05f, 1}},
                                                        {0.32f, {1, 1, 1}}}));
        auto& netBehaviour = net.addComponent<Net>();
        // The clips carry the names of Net's own trigger constants, so Net can address them
        // through this animator without a second list of names.
        netBehaviour._animator = &animator;

        GameObject& line = child(root, "ScoreLine", {rimMid, 0, 0});
        line.setTag(BallBehaviour::ScoreLineTag);
        // Shares the layer of the solid parts, which definePlayLayers lets the ball touch. The tag
        // is what sets this trigger apart from the rim and the board.
        line.setLayer(Layers::Baskets);
        auto& lineCol = line.addComponent<engine::BoxCollider2D>(
            Vec2{G::kRimEnd - G::kRimStart - 2 * T::kScoreLineInset, T::kScoreLineHeight});
        lineCol.setOffset({0, T::kScoreLineOffsetY});
        lineCol.setIsTrigger(true);

        GameObject& score = child(root, "ScoreTrigger", {0, T::kScoreColliderY, 0});
        // definePlayLayers leaves this layer without a colliding partner, so the ball's collider
        // does not meet this edge the way it meets the score line above.
        score.setLayer(Layers::ScoreTriggers);
        // A flat line across the opening, shortened at both ends by the inset so that it does not
        // reach the rim's outer ends.
        auto& scoreCol = score.addComponent<engine::EdgeCollider2D>(std::vector<Vec2>{
            {G::kRimStart + T::kScoreColliderInset, 0}, {G::kRimEnd - T::kScoreColliderInset, 0}});
        scoreCol.setIsTrigger(true);

        auto& basket = root.addComponent<Basket>();
        basket._maxDistanceFromCenter = T::kBasketMaxDistanceFromCenter;
        basket._xOffset = T::kBasketXOffset;
        // Lists the basket's four pictures. One added later has to be entered here too, or Basket
        // cannot reach it through this list.
        basket._renderers = {&boardSprite, &rimBack, &rimFront, &netSprite};
    };
    return p;
}

// ---------------------------------------------------------------------------------------------
// The star

engine::Prefab starTemplate() {
    engine::Prefab p;
    p.name = "Star";
    p.position = {0, T::kStarY, 0};
    p.build = [](GameObject& root) {
        root.setTag(BallBehaviour::StarTag);
        root.setLayer(Layers::Star);
        // The trigger sits on the root while the sway runs on the picture child, so the area in
        // which the star is caught stays still.
        auto& trigger = root.addComponent<engine::CircleCollider2D>(T::kStarRadius);
        trigger.setIsTrigger(true);
        GameObject& pic = child(root, "Sprite");
        sprite(pic, "star", T::kStarSortingOrder);
        pic.addComponent<StarIdle>();
    };
    return p;
}

// ---------------------------------------------------------------------------------------------
// The court

void buildCourt(GameObject& visualRoot) {
    GameObject& bg = child(visualRoot, "Background");
    sprite(bg, "background", T::kBackgroundSortingOrder);
    bg.addComponent<ViewFitter>();

    GameObject& floor = child(visualRoot, "Floor", {0, T::kFloorTopY, 0});
    floor.setLayer(Layers::Default);
    auto& floorSprite = sprite(floor, "floor", T::kFloorSortingOrder);
    // The fallback height keeps the division below valid when the library has no floor picture.
    const float floorArtHeight = floorSprite.sprite ? floorSprite.sprite->size().y : 1.5f;
    // The floor art reaches down past the bottom of the screen.
    const float sy = std::max(1.0f, (T::kFloorTopY + 8.0f + 0.5f) / floorArtHeight);
    // The stretch covers the distance from the floor's top down to y = -8.5 and is never less than
    // 1. With a top at -6 and art 1.5 units tall, that is 2.5 / 1.5, about 1.67.
    floor.transform().setLocalScale({1, sy, 1});
    auto& fit = floor.addComponent<ViewFitter>();
    fit.fitHeight = false;
    // ViewFitter rewrites the whole scale, so the vertical stretch has to be passed on here;
    // otherwise the first fitting would put it back to 1.
    fit.baseScale = {1, sy};
    // The collider has an object of its own beside the picture, so fitting the picture to the
    // window does not resize the physical floor.
    GameObject& floorBody = child(visualRoot, "FloorCollider", {0, T::kFloorTopY, 0});
    floorBody.setLayer(Layers::Default);
    // The hanging ball loses when it lands here.
    floorBody.setTag("Floor");
    auto& col =
        floorBody.addComponent<engine::BoxCollider2D>(Vec2{T::kFloorWidth, T::kFloorThickness});
    // Half the thickness downwards brings the collider's upper face exactly to the floor's top
    // line.
    col.setOffset({0, -0.5f * T::kFloorThickness});
    col.setFriction(T::kFloorFriction);
    col.setBounciness(T::kFloorBounciness);
}

TutorialAnimation& buildTapHint(GameObject& session) {
    GameObject& hint = child(session, "TapHint", T::kBallStart);
    // Hidden from the start; the returned component is what the session uses to get at the hint.
    hint.setActive(false);
    GameObject& circle = child(hint, "Circle");
    circle.transform().setLocalScale({T::kTapHintCircleScale, T::kTapHintCircleScale, 1});
    auto& circleSprite = sprite(circle, "tap_circle", T::kTapHintSortingOrder);
    GameObject& text = child(hint, "Text", {0, T::kTapHintTextY, 0});
    engine::TextStyle style;
    style.pixelSize = T::kTapHintTextPixels;
    // The text is drawn into a texture once, here. If that yields no texture, the renderer simply
    // keeps no sprite.
    const engine::TextImage img = engine::TextRenderer::instance().render("TAP TO PLAY", style);
    auto& textSprite = text.addComponent<engine::SpriteRenderer>();
    textSprite.sortingOrder = T::kTapHintSortingOrder;
    // Text at 128 pixels per unit: 64-pixel glyphs stand half a unit tall.
    if (img.texture)
        textSprite.sprite = engine::Sprite::whole(img.texture, 2.0f * T::kTapHintTextPixels);
    auto& tips = hint.addComponent<TutorialAnimation>();
    tips._renderer = &circleSprite;
    tips._textTransform = &text;
    return tips;
}

}  // namespace

// Names the layers and sets which of them touch. All pairs are switched off first, so the result
// does not depend on earlier settings, and then the wanted ones are switched on. The rules belong
// to Physics2D itself and not to a scene, so calling this again for another scene is harmless.
void definePlayLayers() {
    using engine::Physics2D;
    Physics2D::defineLayer(Layers::Default, Layers::DefaultName);
    Physics2D::defineLayer(Layers::Ball, Layers::BallName);
    Physics2D::defineLayer(Layers::ScoreTriggers, Layers::ScoreTriggersName);
    Physics2D::defineLayer(Layers::Baskets, Layers::BasketsName);
    Physics2D::defineLayer(Layers::Star, Layers::StarName);
    Physics2D::defineLayer(Layers::Spikes, Layers::SpikesName);
    // A new layer has to be added to this list as well, or its pairs keep whatever setting they
    // had before.
    const int all[] = {Layers::Default, Layers::Ball, Layers::ScoreTriggers,
                       Layers::Baskets, Layers::Star, Layers::Spikes};
    for (int a : all)
        for (int b : all) Physics2D::setLayersCollide(a, b, false);
    // The ball meets the floor, the baskets, the star and the spikes. Ball against ball stays off,
    // as does ball against the score triggers.
    for (int other : {Layers::Default, Layers::Baskets, Layers::Star, Layers::Spikes})
        Physics2D::setLayersCollide(Layers::Ball, other, true);
    // The floor's collider is on the default layer, so this pair lets other bodies of that layer
    // land on it.
    Physics2D::setLayersCollide(Layers::Default, Layers::Default, true);
}

GameObject& buildGameRoot(engine::Scene& scene) {
    definePlayLayers();
    // The art is normally made during the loading screen; a scene built without it (tools,
    // tests) makes it now.
    if (Brindle::Core::App* app = Brindle::Core::App::AppInstance()) {
        // Has to come before the tree is built, because sprites, effects and clips are fetched
        // from the library while the parts below are being made. Without an application there is
        // no pool to build with, and the step is left out.
        if (!lib().built()) lib().buildAll(app->pool());
        // The catalogue of this run gets its pictures (the library outlives a run's catalogue).
        lib().applyToBalls(app->pool());
    }

    GameObject& root = GameObject::createIn(scene, "HoopyGame");
    // Switched off before its components are added and not switched on again here, so the caller
    // receives an inactive tree.
    root.setActive(false);
    auto& game = root.addComponent<HoopyGame>();

    GameObject& visual = child(root, "Play");
    // The court stays hidden on its own account, separately from the root, and the game gets it as
    // _root. The session is its sibling, so hiding the court does not switch the session off.
    visual.setActive(false);
    buildCourt(visual);
    game._root = &visual;

    GameObject& sessionObject = child(root, "HoopySession");
    auto& session = sessionObject.addComponent<HoopySession>();
    session._collectStarSound = lib().clip("star");
    // Stored as templates for the session to build from; neither a star nor a challenge runner is
    // created at this point.
    session._starTemplate = starTemplate();
    session._challengeRunnerTemplate = challengeRunnerTemplate();
    game._session = &session;

    GameObject& managerObject = child(sessionObject, "BallManager");
    // Placed 0.04 above the floor's top line and hidden until it is needed.
    GameObject& shadow = child(managerObject, "BallShadow", {0, T::kFloorTopY + 0.04f, 0});
    shadow.setActive(false);
    shadow.transform().setLocalScale({0.9f, 0.9f, 1});
    sprite(shadow, "shadow", T::kShadowSortingOrder);
    shadow.addComponent<BallShadow>();
    GameObject& marker = child(managerObject, "BallMarker");
    // The renderer gets its place in the drawing order but no sprite yet; it shares the order of
    // the ball's own picture.
    marker.addComponent<engine::SpriteRenderer>().sortingOrder = T::kBallSortingOrder;
    marker.addComponent<BallMarker>();
    // Added after the shadow and the marker, so both children already exist when the manager joins
    // the object.
    managerObject.addComponent<BallManager>()._ballTemplate = ballTemplate();

    child(sessionObject, "Baskets").addComponent<Baskets>()._basketTemplate = basketTemplate();

    auto& sounds = child(sessionObject, "HoopySound").addComponent<HoopySound>();
    sounds._startSound = lib().clip("start");
    sounds._ballinSound = lib().clip("ball_in");
    sounds._scoreSound = lib().clip("score");
    sounds._fireSound = lib().clip("fire");
    sounds._timeoutSound = lib().clip("timeout");
    sounds._challengeSuccessSound = lib().clip("success");
    sounds._spikesLostSound = lib().clip("spikes_lost");
    sounds.tickSound = lib().clip("tick");

    auto& music = child(sessionObject, "HoopyMusic").addComponent<HoopyMusic>();
    music.menuMusic = lib().clip("music/menu");
    music.playMusic = lib().clip("music/play");

    // The hint is a child of the session object, so this pointer stays valid as long as the
    // session's tree is kept whole.
    session._sessionTips = &buildTapHint(sessionObject);
    return root;
}

}  // namespace Hoopy::Scenes
