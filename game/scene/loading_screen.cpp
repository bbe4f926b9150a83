/*
 * Builds and animates the screen shown while the game loads, from shapes and text painted in code.
 * The ball's picture travels from a painting task through a pending slot into the component, whose
 * first update puts it into a texture that was created blank. Each update then turns the state of
 * the scene load and of the application into a target for the bar, moves the ball, and finally
 * fades the canvas. The fade waits for both the started application and a practically full bar.
 */
#include "game/scene/loading_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/paint.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "framework/core/app.h"
#include "framework/core/services.h"

namespace Hoopy::Scenes {

using engine::Color;
using engine::Vec2;
namespace ui = engine::ui;

namespace {

constexpr int kSortOrder = 20000;  // over the game's screens, under the desktop's system overlays
constexpr float kBarWidth = 660;
constexpr float kBarHeight = 44;
constexpr float kBallSize = 190;

const Color kSkyTop = Color::rgb8(0x2B, 0x30, 0x66);
const Color kSkyBottom = Color::rgb8(0x12, 0x14, 0x2B);
const Color kOrange = Color::rgb8(0xFF, 0x8A, 0x1F);
const Color kTrack = Color::rgb8(0x0B, 0x0D, 0x1F, 0xC0);
const Color kMuted = Color::rgb8(0xB8, 0xBC, 0xD9);

// Wraps an image as a whole sprite at 100 pixels per unit with its pivot in the centre. The image
// is moved into the texture, so the caller's copy is used up.
engine::SpritePtr makeSprite(engine::Image img, const std::string& name) {
    return engine::Sprite::whole(engine::Texture::create(std::move(img), name), 100, {0.5f, 0.5f},
                                 name);
}

engine::SpritePtr gradientSprite() {
    // Four pixels of width are enough because the colour changes from top to bottom only;
    // stretching the sprite sideways shows no difference.
    engine::Image img(4, 256);
    engine::paint::fillAll(img,
                           engine::paint::Paint::linear({0, 0}, {0, 256}, {kSkyTop, kSkyBottom}));
    return makeSprite(std::move(img), "loading/sky");
}

// A pill whose round ends keep their shape at any length.
engine::SpritePtr pillSprite() {
    const float h = kBarHeight;
    engine::Image img(static_cast<int>(h * 2), static_cast<int>(h));
    engine::paint::fillRoundedRect(img, {0, 0, h * 2, h}, h * 0.5f, Color::white());
    auto tex = engine::Texture::create(std::move(img), "loading/pill");
    // With a height of 44 the image is 88 by 44 and its corner radius 22. Borders of 21 leave a
    // middle of 46 by 2 pixels to stretch, while the round ends lie in the unstretched borders.
    const float b = h * 0.5f - 1;
    return engine::Sprite::sliced(tex, b, b, b, b, 100, "loading/pill");
}

constexpr int kBallPixels = 192;

engine::Image paintBall() {
    const int n = kBallPixels;
    const Vec2 c{n * 0.5f, n * 0.5f};
    // For 192 pixels the radius is 92, which keeps a margin of 4 pixels between the circle and the
    // image's edge.
    const float r = n * 0.5f - 4;
    engine::Image img(n, n);
    engine::paint::fillCircle(img, c, r,
                              engine::paint::Paint::radial(
                                  {c.x - r * 0.35f, c.y - r * 0.4f}, r * 1.5f,
                                  {Color::rgb8(0xFF, 0xA5, 0x4D), Color::rgb8(0xD9, 0x5B, 0x0B)}));
    engine::paint::basketballSeams(img, c, r, 5, Color::rgb8(0x3A, 0x1A, 0x08), 20);
    engine::paint::strokeCircle(img, c, r, 5, Color::rgb8(0x3A, 0x1A, 0x08));
    return img;
}

// The ball is the dearest picture of the first frame: a worker paints it while the rest of the
// boot goes on, and it is in place before the screen is first drawn (see update()). The page
// has no threads: there it is painted when first needed.
#ifdef __EMSCRIPTEN__
constexpr std::launch kPaintPolicy = std::launch::deferred;
#else
constexpr std::launch kPaintPolicy = std::launch::async;
#endif

// The slot shared by startPaintingLoadingScreen and buildLoadingScreen. It is null before a
// painting starts and null again once the build has moved the painting out, so a later screen
// starts a new one.
std::shared_ptr<std::future<engine::Image>>& pendingBall() {
    static std::shared_ptr<std::future<engine::Image>> ball;
    return ball;
}

engine::SpritePtr shadowSprite() {
    engine::Image img(128, 32);
    engine::paint::fillEllipse(
        img, {64, 16}, {60, 12},
        engine::paint::Paint::radial({64, 16}, 60, {Color(0, 0, 0, 0.5f), Color(0, 0, 0, 0)}));
    return makeSprite(std::move(img), "loading/shadow");
}

}  // namespace

void LoadingScreen::showProgress(float p) {
    // Using the present value as the lower bound keeps the bar from going back, even when the
    // target falls to 0 because no load is running. The bounds stay in order since _shown starts
    // at 0 and is capped at 1.
    _shown = std::clamp(p, _shown, 1.0f);
    if (_fill) {
        // The fill never gets shorter than its own height, so its round ends stay round.
        const float minShare = kBarHeight / kBarWidth;
        _fill->setAnchorMax({std::max(minShare, _shown), 1});
    }
    const int percent = static_cast<int>(std::lround(_shown * 100));
    // The text changes only when the whole percentage does. The starting value of -1 matches no
    // percentage, so the first call writes the text too.
    if (percentText && percent != _shownPercent) {
        _shownPercent = percent;
        percentText->setText("Loading " + std::to_string(percent) + "%");
    }
}

void LoadingScreen::update() {
    if (ballPainting) {
        // The get call waits if the worker is still painting; under the deferred policy it runs
        // paintBall right here. A future gives its result once, which is why the painting is
        // dropped straight after.
        if (ballTexture) ballTexture->exchange(ballPainting->get());
        ballPainting.reset();
    }
    const float dt = static_cast<float>(world().time().unscaledDeltaTime);
    _time += dt;

    // The scene load reports 0..0.9 while it builds and 1 once activated; the start of the
    // application (a little later) completes the bar.
    float target = 0;
    if (const engine::AsyncOperation* op = world().currentSceneLoad())
        target = op->isDone() ? 0.95f : 0.95f * std::clamp(op->progress() / 0.9f, 0.0f, 1.0f);
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    const bool started = app && app->Instance()->has(Brindle::Core::App::States::Started);
    if (started) target = 1;
    // At 60 frames a second a step covers a fifth of the remaining gap, and the cap of 1 stops a
    // long frame from overshooting. Easing alone only creeps towards the end, so a started
    // application adds 2 per second; showProgress cuts off the excess.
    showProgress(_shown + (target - _shown) * std::min(1.0f, dt * 12.0f) +
                 (started ? dt * 2.0f : 0.0f));

    if (_ball) {
        // A bounce with a squash at the floor.
        const float phase = std::fmod(_time * 1.6f, 1.0f);
        // A parabola that is 0 at both ends of the phase and 1 in the middle; a phase of 0.25
        // gives 0.75. One bounce lasts 1/1.6 = 0.625 seconds.
        const float height = 4 * phase * (1 - phase);
        _ball->setAnchoredPosition({0, 40 + height * 150});
        // Below a height of 0.15 the ball flattens, down to 0.82 at the floor. The width takes the
        // opposite change, 2 - 0.82 = 1.18, so the ball spreads as it flattens.
        const float squash = height < 0.15f ? 1 - (0.15f - height) * 1.2f : 1.0f;
        _ball->transform().setLocalScale({2 - squash, squash, 1});
        if (_shadow) {
            // The shadow shrinks from full size with the ball on the floor to 0.55 at the top of
            // the bounce.
            const float k = 1 - 0.45f * height;
            _shadow->transform().setLocalScale({k, k, 1});
        }
    }

    if (started && _shown >= 0.999f && !_fading) {
        _fading = true;
        _fadeTime = 0;
        // Taps go to the game from the moment it shows through.
        if (_group) _group->blocksRaycasts = false;
    }
    if (_fading) {
        _fadeTime += dt;
        if (_group) _group->setAlpha(1 - std::clamp(_fadeTime / kFadeDuration, 0.0f, 1.0f));
        // The alpha has reached 0 by now, so switching the object off makes no visible jump.
        if (_fadeTime >= kFadeDuration) gameObject().setActive(false);
    }
}

engine::GameObject& buildLoadingScreen(engine::GameObject& bootRoot) {
    engine::World& world = bootRoot.world();
    engine::GameObject& o = engine::GameObject::create(world, "LoadingScreen", &bootRoot);
    o.addComponent<ui::RectTransform>();
    o.addComponent<ui::Canvas>().setSortOrder(kSortOrder);
    o.addComponent<Brindle::Core::Loading>();
    ui::CanvasGroup& group = o.addComponent<ui::CanvasGroup>();
    auto& screen = o.addComponent<LoadingScreen>();
    screen._group = &group;
    ui::RectTransform& root = *o.getComponent<ui::RectTransform>();

    ui::Image& sky =
        ui::addImage(ui::stretch(ui::createChild(root, "Background")), gradientSprite());
    sky.raycastTarget = true;  // nothing below takes a touch while the game loads

    ui::RectTransform& stage =
        ui::place(ui::createChild(root, "Stage"), {0.5f, 0.5f}, {0, 120}, {900, 900});
    ui::Image& shadow = ui::createImage(stage, "Shadow", shadowSprite());
    ui::place(*shadow.rectTransform(), {0.5f, 0.5f}, {0, 0}, {200, 44});
    shadow.raycastTarget = false;
    screen._shadow = shadow.rectTransform();
    // Does nothing if the boot already started the painting. It has to precede the move below,
    // which would otherwise hand over a null pointer.
    startPaintingLoadingScreen();
    screen.ballPainting = std::move(pendingBall());
    // A blank texture of the same size as the painting lets the sprite be made now; update swaps
    // the painted image in.
    screen.ballTexture =
        engine::Texture::create(engine::Image(kBallPixels, kBallPixels), "loading/ball");
    ui::Image& ball = ui::createImage(
        stage, "Ball",
        engine::Sprite::whole(screen.ballTexture, 100, {0.5f, 0.5f}, "loading/ball"));
    // The pivot is the middle of the lower edge, so the squash in update presses the ball against
    // the floor rather than towards its centre.
    ui::place(*ball.rectTransform(), {0.5f, 0.5f}, {0.5f, 0}, {0, 40}, {kBallSize, kBallSize});
    ball.raycastTarget = false;
    screen._ball = ball.rectTransform();

    ui::Text& shade = ui::createText(root, "TitleShadow", "Hoopland", 168, Color(0, 0, 0, 0.35f));
    ui::place(*shade.rectTransform(), {0.5f, 0.5f}, {6, -92}, {1000, 220});
    ui::Text& title = ui::createText(root, "Title", "Hoopland", 168, Color::white());
    ui::place(*title.rectTransform(), {0.5f, 0.5f}, {0, -84}, {1000, 220});

    const engine::SpritePtr pill = pillSprite();
    ui::RectTransform& bar = ui::place(ui::createChild(root, "Progress"), {0.5f, 0.5f}, {0, -300},
                                       {kBarWidth, kBarHeight});
    ui::Image& track = ui::addImage(bar, pill, kTrack);
    track.type = ui::Image::Type::Sliced;
    ui::RectTransform& fill = ui::createChild(bar, "Fill");
    // The fill's width comes from its right anchor alone, because the offsets below are zero.
    // showProgress can therefore set the share of the bar directly, without knowing its width in
    // pixels.
    fill.setAnchors({0, 0}, {kBarHeight / kBarWidth, 1});
    fill.setPivot({0, 0.5f});
    fill.setOffsetMin({0, 0});
    fill.setOffsetMax({0, 0});
    ui::Image& fillImage = ui::addImage(fill, pill, kOrange);
    fillImage.type = ui::Image::Type::Sliced;
    screen._fill = &fill;

    ui::Text& percent = ui::createText(root, "Percent", "Loading 0%", 40, kMuted);
    ui::place(*percent.rectTransform(), {0.5f, 0.5f}, {0, -370}, {700, 60});
    screen.percentText = &percent;
    return o;
}

void startPaintingLoadingScreen() {
    if (!pendingBall())
        pendingBall() =
            std::make_shared<std::future<engine::Image>>(std::async(kPaintPolicy, paintBall));
}

}  // namespace Hoopy::Scenes
