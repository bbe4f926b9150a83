/*
 * Presents a running session: full-screen flashes, the countdown bar, and the panels and texts
 * that follow the session's events. Timer measures game time and raises its own timeout, while
 * SessionUI reacts to the session and passes the pause, resume and home buttons back to it. The
 * timeout, loss and success panels are changed by routines that fade one layer, wait, then show
 * the next. Handlers that would conflict with a pending timeout routine cancel it first, and the
 * session's finish stops all routines before hiding the panels.
 */
#include "game/play/session_ui.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "framework/utils/format.h"
#include "framework/utils/ui_help.h"
#include "game/app/hoopy_app.h"
#include "game/challenges/challenge.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/revive_ui.h"
#include "game/screens/ui_juice.h"

namespace Hoopy {

using Brindle::Core::MapRef;
using Brindle::Utils::UIHelp;
namespace tween = engine::tween;
namespace ui = engine::ui;

namespace {
// A null app, or one that is not a HoopyApp, fails the cast and counts as full motion.
bool reducedMotion(const Brindle::Core::App* app) {
    const auto* hoopy = dynamic_cast<const HoopyApp*>(app);
    return hoopy && hoopy->reducedMotion();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Flasher

void Flasher::awake() {
    if (ui::Image* img = _image.get()) {
        _initialSprite = img->sprite();
        // A flash over the whole screen must never take the taps meant for the play area.
        img->raycastTarget = false;
    }
}

// Needs a live image: both Flash overloads that call it check for one first.
void Flasher::fadeOut(float duration) {
    ui::fadeTo(*_image.get(), 0.0f, duration).setEase(_flashOutEase);
}

void Flasher::Flash(engine::Color color) {
    ui::Image* img = _image.get();
    if (!img) return;
    // A fade still running from an earlier flash would keep pulling the new colour's alpha down.
    ui::stopTweens(*img);
    // The previous flash may have left its own sprite on the image.
    img->setSprite(_initialSprite);
    img->setColor(color);
    fadeOut(_flashOutDuration);
}

void Flasher::Flash(const engine::SpritePtr& sprite, float duration) {
    ui::Image* img = _image.get();
    if (!img) return;
    ui::stopTweens(*img);
    img->setSprite(sprite);
    // White leaves the sprite's own colours untinted and undoes the tint of an earlier colour
    // flash.
    img->setColor(engine::Color::white());
    fadeOut(duration);
}

void Flasher::Flash(const engine::SpritePtr& sprite) {
    Flash(sprite, _flashOutDuration);
}

// ---------------------------------------------------------------------------------------------
// Timer

float Timer::now() const {
    // Game time, so the countdown slows along with the time scale.
    return static_cast<float>(world().time().time);
}

void Timer::preInitialize() {
    _timerView.reset(getComponent<ui::Slider>());
    _initialScale = transform().localScale();
}

void Timer::initialize() {
    setBar(1.0f);
}

// Sets the value without raising the slider's change event, as this is display and not player
// input.
void Timer::setBar(float f) {
    if (ui::Slider* s = _timerView.get()) s->setValueWithoutNotify(f);
}

// An idle timer reads as full, and so does one that has just run out. While paused, _timerDiff
// keeps its last value and the fraction holds still. For example, 2 s into an 8 s countdown gives
// 1 - 2/8 = 0.75.
float Timer::remaining() const {
    if (!_running && !_paused) return 1.0f;
    return engine::clamp01(1.0f - _timerDiff / _interval);
}

// Also restarts a timer that is running or paused. The duration must be above zero, because
// remaining() and update() divide by it.
void Timer::start(float duration) {
    _interval = duration;
    _running = true;
    _paused = false;
    _timerStart = now();
    _timerDiff = 0;
    showDefault();
}

// Ends the countdown without raising onTimeout, and leaves the bar full.
void Timer::stop() {
    _running = false;
    _paused = false;
    _timerDiff = 0;
    setBar(1.0f);
    showDefault();
}

void Timer::pause() {
    _running = false;
    _paused = true;
    _pauseTime = now();
}

void Timer::resume() {
    _running = true;
    _paused = false;
    // Moves the start forward by the length of the pause, so the elapsed time carries on. Started
    // at 10, paused at 13 and resumed at 20, the start becomes 17 and 3 s still count as used.
    _timerStart += now() - _pauseTime;
    showDefault();
}

void Timer::update() {
    if (!_running) return;
    _timerDiff = now() - _timerStart;
    const float f = 1.0f - _timerDiff / _interval;
    setBar(f);
    // _isNegative makes each look change happen once per crossing; without it the shake would be
    // started again on every frame below the threshold.
    if (f > _negativePercent && _isNegative)
        showDefault();
    else if (f < _negativePercent && !_isNegative)
        showNegative();
    // The flags are cleared before the event is raised, so a listener can call start() and its new
    // countdown is not switched off afterwards.
    if (_timerDiff > _interval) {
        _running = false;
        _paused = false;
        onTimeout.invoke();
    }
}

void Timer::showDefault() {
    if (ui::Image* img = _fillImage.get(); img && _filSprite && img->sprite() != _filSprite)
        img->setSprite(_filSprite);
    // Killing the tweens can leave the scale halfway through a shake, which is why the initial
    // scale is written back below.
    if (_isNegative) {
        tween::killAll(gameObject());
        _isNegative = false;
    }
    transform().setLocalScale(_initialScale);
}

void Timer::showNegative() {
    if (ui::Image* img = _fillImage.get(); img && _negativeSprite) img->setSprite(_negativeSprite);
    // Set even without a sprite or a shake, since update() relies on it to tell that the threshold
    // was already crossed.
    _isNegative = true;
    if (!reducedMotion(app())) tween::shakeScale(gameObject(), 5.0f, 0.05f, 10, 0.0f, false);
}

// ---------------------------------------------------------------------------------------------
// SessionUI

SessionUI::SessionUI() = default;
SessionUI::~SessionUI() = default;

void SessionUI::preInitialize() {
    // The click handles are kept for onDestroy(). The callbacks look the session up when clicked,
    // because _session is set only later, in initialize().
    if (ui::Button* b = _pauseButton.get())
        _pauseClick = b->onClick.add([this] {
            if (HoopySession* s = _session.get()) s->pause();
        });
    if (ui::Button* b = _resumeButton.get())
        _resumeClick = b->onClick.add([this] {
            if (HoopySession* s = _session.get()) s->resume();
        });
    if (ui::Button* b = _homeButton.get()) _homeClick = b->onClick.add([this] { Abandon(); });
    // The frame counter is a development tool, for --dev runs only.
    if (ui::Text* fps = _fpsText.get(); fps && !world().platform.devTools)
        fps->gameObject().setActive(false);
}

void SessionUI::initialize() {
    // The words of a basket show first during play: their glyphs are made beforehand.
    if (ui::Text* t = _cheerText.get()) {
        std::string words;
        for (const char* w : {kHighShotText, kOffBoardText, kCleanShotsText, kBuzzKillerText})
            words += w;
        t->setPreloadedGlyphs(words);
    }
    if (ui::Text* t = _cheerComboText.get())
        t->setPreloadedGlyphs(std::string(kComboText) + kFireText);
    // The game's session comes first; a parent session is the fallback when there is no game or it
    // has none.
    HoopyGame* g = getParent<HoopyGame>();
    _game.reset(g);
    HoopySession* s = g ? g->Session() : nullptr;
    if (!s) s = getParent<HoopySession>();
    _session.reset(s);
    if (s) {
        s->onStart.add(this, &SessionUI::onSessionStart);
        s->onPause.add(this, &SessionUI::onSessionPause);
        s->onResume.add(this, &SessionUI::onSessionResume);
        s->onScore.add(this, &SessionUI::onSessionScore);
        s->onTimeout.add(this, &SessionUI::onSessionTimeout);
        s->onRevive.add(this, &SessionUI::onSessionRevive);
        s->onLose.add(this, &SessionUI::onSessionLose);
        s->onSuccess.add(this, &SessionUI::onSessionSuccess);
        s->onFinish.add(this, &SessionUI::onSessionFinish);
    }
    subscribeReviveScreen();
    // Puts the panels in their starting state now, without waiting for the first onStart.
    startStep();
}

// Remembers the screen it subscribed to, so onDestroy() removes the handler from that same object.
void SessionUI::subscribeReviveScreen() {
    if (ui::CanvasGroup* g = _reviveUIGroup.get())
        if (auto* revive = g->gameObject().getComponent<ReviveUI>()) {
            revive->OnEnd.add(this, &SessionUI::reviveSkipped);
            _reviveScreen.reset(revive);
        }
}

void SessionUI::onDestroy() {
    if (ui::Button* b = _pauseButton.get()) b->onClick.remove(_pauseClick);
    if (ui::Button* b = _resumeButton.get()) b->onClick.remove(_resumeClick);
    if (ui::Button* b = _homeButton.get()) b->onClick.remove(_homeClick);
    if (HoopySession* s = _session.get()) {
        s->onStart.remove(this, &SessionUI::onSessionStart);
        s->onPause.remove(this, &SessionUI::onSessionPause);
        s->onResume.remove(this, &SessionUI::onSessionResume);
        s->onScore.remove(this, &SessionUI::onSessionScore);
        s->onTimeout.remove(this, &SessionUI::onSessionTimeout);
        s->onRevive.remove(this, &SessionUI::onSessionRevive);
        s->onLose.remove(this, &SessionUI::onSessionLose);
        s->onSuccess.remove(this, &SessionUI::onSessionSuccess);
        s->onFinish.remove(this, &SessionUI::onSessionFinish);
    }
    if (auto* revive = dynamic_cast<ReviveUI*>(_reviveScreen.get()))
        revive->OnEnd.remove(this, &SessionUI::reviveSkipped);
}

// Stops the old tweens first, because a fade-out still running would work against the new alpha.
// With fadeIn the layer starts from transparent; otherwise it is opaque at once.
void SessionUI::showLayer(ui::CanvasGroup* g, bool fadeIn) {
    if (!g) return;
    ui::stopTweens(*g);
    g->gameObject().setActive(true);
    if (fadeIn) {
        g->setAlpha(0.0f);
        ui::fadeTo(*g, 1.0f, kFadeDuration);
    } else {
        g->setAlpha(1.0f);
    }
}

namespace {
void hide(const engine::Weak<ui::CanvasGroup>& g) {
    if (ui::CanvasGroup* p = g.get()) p->gameObject().setActive(false);
}
// Changes the alpha only: the layer stays active until hide() is called, so callers wait
// kFadeDuration in between.
void fade(const engine::Weak<ui::CanvasGroup>& g, float alpha) {
    if (ui::CanvasGroup* p = g.get()) ui::fadeTo(*p, alpha, SessionUI::kFadeDuration);
}
}  // namespace

// Moves the cheer out of view and cancels its motion. The alpha goes back to 1 because a calm fade
// cut short would otherwise leave the next cheer faint.
void SessionUI::parkCheer() {
    if (ui::RectTransform* c = _cheerParent.get()) {
        ui::stopTweens(*c);
        tween::killAll(c->gameObject());
        if (auto* group = c->gameObject().getComponent<ui::CanvasGroup>()) {
            ui::stopTweens(*group);
            group->setAlpha(1);
        }
        engine::Vec3 p = c->transform().position();
        c->transform().setPosition({-500.0f, 0.0f, p.z});
    }
}

void SessionUI::startStep() {
    HoopySession* s = _session.get();
    // Without a session, empty maps stand in, so the lookups below fall back to their defaults:
    // the HUD and the timer are shown and there is no challenge.
    const MapRef cfg = s ? s->Config() : Brindle::Core::newMap();
    const MapRef inst = s ? s->Instance() : Brindle::Core::newMap();
    _timerEnabled = cfg->has(HoopyConfig::SessionUITimerEnabled, true);
    if (Hoopy::Timer* t = _timer.get()) t->gameObject().setActive(_timerEnabled);
    _challenge = inst->get<Virtuals::BallChallenge*>(HoopyInstance::Challenge);
    _isEnabled = cfg->has(HoopyConfig::SessionUIEnabled, true);
    if (ui::CanvasGroup* hud = _sessionUIGroup.get()) {
        ui::stopTweens(*hud);
        hud->setAlpha(1.0f);
        hud->gameObject().setActive(_isEnabled);
    }
    hide(_timeoutUIGroup);
    hide(_reviveUIGroup);
    hide(_pauseUIGroup);
    hide(_postSessionUIGroup);
    // The score and the cheers belong to normal games; a challenge hides both.
    const bool plain = _challenge == nullptr;
    if (ui::RectTransform* r = _scoreTextParent.get()) r->gameObject().setActive(plain);
    if (ui::CanvasGroup* g = _cheeringUIGroup.get()) g->gameObject().setActive(plain);
    _ball.reset(inst->get<BallBehaviour*>(HoopyInstance::Ball));
    parkCheer();
}

void SessionUI::onSessionStart(const MapRef&) {
    // A timeout routine left from before would hide the HUD that startStep() is about to show.
    stopTimeoutCo();
    startStep();
}

void SessionUI::onSessionPause(const MapRef&) {
    if (ui::CanvasGroup* g = _pauseUIGroup.get()) g->gameObject().setActive(true);
}

void SessionUI::onSessionResume(const MapRef&) {
    hide(_pauseUIGroup);
}

void SessionUI::Abandon() {
    // The home button can be pressed while the grace is slowing time, so normal speed is restored
    // before leaving.
    world().setTimeScale(1.0f);
    if (HoopySession* s = _session.get()) {
        // Stored before finish(), so that whatever runs during the finish can already read it.
        s->Instance()->put(HoopyInstance::InterruptedFinish, true);
        s->finish();
    }
}

// Clears the handle as well, so a second call does nothing.
void SessionUI::stopTimeoutCo() {
    if (_timeoutCo) stopRoutine(_timeoutCo);
    _timeoutCo = {};
}

// Picks a height for the cheer that crosses neither the rising points nor the baskets. All heights
// are fractions of the canvas height. Without a band, camera or canvas the band stays where it
// was.
void SessionUI::placeCheerBand(const ScoreInfo& info) {
    ui::RectTransform* cheer = _cheerParent.get();
    ui::RectTransform* band = cheer ? cheer->parentRect() : nullptr;
    engine::Camera* cam = engine::Camera::main();
    ui::Canvas* canvas = band ? band->canvas() : nullptr;
    if (!band || !cam || !canvas) return;
    const float height = canvas->size().y;
    // Written as a negation so that a NaN height is refused too, before it is used as a divisor.
    if (!(height > 0)) return;
    auto canvasY = [&](engine::Vec2 w) {
        return canvas->screenToCanvas(cam->worldToScreenPoint({w, 0}).xy()).y / height;
    };
    // What the words must not cross: where the points float up from the basket just scored, and
    // the baskets (the new one has its height already).
    // From, to (fractions of the height): the points and at most two baskets. A fixed array, as
    // a basket's frame must allocate nothing.
    std::array<std::pair<float, float>, 3> keepClear{};
    size_t clearCount = 0;
    const float from = canvasY(info.ball.Position()),
                to = canvasY(info.ball.Position() + engine::Vec2{0, 2.5f});
    // The points grow as they rise (three times their size): room for half of that around them.
    keepClear[clearCount++] = {std::min(from, to) - 0.1f, std::max(from, to) + 0.1f};
    if (HoopySession* s = _session.get())
        if (auto* baskets = s->gameObject().getComponentInChildren<Baskets>())
            for (Basket* b : {baskets->leftBasket(), baskets->rightBasket()})
                if (b && clearCount < keepClear.size()) {
                    const float y = canvasY(b->transform().position().xy());
                    // Reserves more below the basket's position than above it: a basket at 0.60
                    // blocks 0.51 to 0.66.
                    keepClear[clearCount++] = {y - 0.09f, y + 0.06f};
                }
    // Works as the band's height because its two anchors share one y, so sizeDelta is not added to
    // a stretched size.
    const float half = 0.5f * band->sizeDelta().y / height;
    // Below the score at the top; the lower heights are over the court, clear of the ball's words.
    for (float y : {kCheerBandY, 0.5f, 0.4f, 0.3f, 0.2f}) {
        bool clear = true;
        // Overlap test on open ranges, so merely touching is allowed. With half at 0.05 and 0.51
        // to 0.66 reserved, height 0.5 covers 0.45 to 0.55 and fails, while 0.4 covers 0.35 to
        // 0.45 and passes.
        for (size_t i = 0; i < clearCount; ++i)
            if (y + half > keepClear[i].first && y - half < keepClear[i].second) clear = false;
        if (clear) {
            band->setAnchors({0, y}, {1, y});
            band->setPivot({0.5f, y});
            return;
        }
    }
    // When none of the five heights is clear, the first choice is used despite the overlap.
    band->setAnchors({0, kCheerBandY}, {1, kCheerBandY});
    band->setPivot({0.5f, kCheerBandY});
}

void SessionUI::onSessionScore(const ScoreInfo& info) {
    // A basket during the grace arrives while timeoutCo() may still be waiting; left alone, it
    // would hide the HUD and show the timeout panel after the rescue.
    stopTimeoutCo();
    HoopySession* s = _session.get();
    // The total comes from the session's instance, as info.score holds only the points of this
    // basket.
    const int score = s ? s->Instance()->get<int>(HoopyInstance::Score, 0) : 0;

    if (ui::RectTransform* r = _scoreTextParent.get()) {
        engine::GameObject& o = r->gameObject();
        // Baskets in quick succession would otherwise leave two pops working on the same scale.
        // One pop grows to 1.7 and returns to 1 within 0.3 s.
        tween::killAll(o);
        tween::scale(o, 1.7f, 0.15f).onComplete([&o] { tween::scale(o, 1.0f, 0.15f); });
    }
    if (ui::Text* t = _scoreText.get()) t->setText(std::to_string(score));

    // Reduced motion keeps the words and the sounds of a score, without the flashes and the shake.
    const bool calm = reducedMotion(app());
    // A null flasher is how reduced motion switches off the flashes below.
    Flasher* flasher = calm ? nullptr : _flasher.get();
    // The timeout may have left the HUD half faded or already inactive, so it is activated and
    // faded up from whatever alpha it has.
    if (info.beatTimeout) {
        if (flasher) flasher->Flash(FlashSmokeColor);
        if (ui::CanvasGroup* hud = _sessionUIGroup.get()) {
            hud->gameObject().setActive(true);
            ui::stopTweens(*hud);
            ui::fadeTo(*hud, 1.0f, kFadeDuration);
        }
        hide(_timeoutUIGroup);
    }

    // A broken combo is 0 and gets no cheer, not even after a rescue.
    if (info.combo >= 1) {
        // The first match wins: a rescue beats everything, then a shot that touched neither frame
        // nor rim, then a high one. A high shot that touched nothing is therefore cheered as
        // clean, and one that hit the rim as high.
        const char* cheer = info.beatTimeout                                       ? kBuzzKillerText
                            : (!info.ball.TouchedFrame && !info.ball.TouchedSides) ? kCleanShotsText
                            : info.ball.Highshot                                   ? kHighShotText
                                                                                   : kOffBoardText;
        if (ui::Text* t = _cheerText.get()) t->setText(cheer);
        if (info.combo == 1) {
            if (flasher) flasher->Flash(FlashSmokeColor);
            if (ui::Text* t = _cheerComboText.get()) {
                t->setText(formatted(kComboText, info.combo));
                t->setColor(CheerSmokeColor);
            }
        } else {
            // Exactly 3, so a growing combo shakes the picture once and not at each later basket.
            if (info.combo == 3 && !calm)
                if (engine::Camera* cam = engine::Camera::main())
                    // The picture shakes, never the camera: the play reads the screen's edges.
                    tween::shake(
                        *cam, [cam] { return cam->shakeOffset; },
                        [cam](engine::Vec3 v) { cam->shakeOffset = v; }, 0.3f, 1.7f, 10, 90.0f,
                        true);
            if (ui::Text* t = _cheerComboText.get()) {
                t->setText(formatted(kFireText, info.combo));
                t->setColor(CheerFireColor);
            }
            BallBehaviour* b = _ball.get();
            // A ball without a fire background gets the fire text and no flash.
            if (flasher && b && b->ballVirtual() && b->ballVirtual()->fireBackgroundSprite())
                flasher->Flash(b->ballVirtual()->fireBackgroundSprite(),
                               flasher->_flashOutDuration);
        }
        // Runs before either animation, because both move the cheer inside this band.
        placeCheerBand(info);
        if (ui::RectTransform* c = _cheerParent.get(); c && calm) {
            // Less motion: the cheer shows in the middle by fades instead of sweeping across.
            ui::stopTweens(*c);
            // The sweep works with the anchors too, so position and anchors are both set to bring
            // the cheer to the middle.
            c->setAnchoredPosition({0, 0});
            c->setAnchors({0.5f, 0}, {0.5f, 1});
            engine::GameObject& o = c->gameObject();
            Juice::fadeInCalm(o);
            if (auto* group = o.getComponent<ui::CanvasGroup>())
                ui::fadeTo(*group, 0, Juice::kCalmFadeDuration)
                    .setDelay(1.0f + Juice::kCalmFadeDuration)
                    .onComplete([c, group] {
                        // Parks the cheer beyond the right edge while it is invisible and only
                        // then restores the alpha, so it does not flash up again in the middle.
                        c->setAnchors({1.5f, 0}, {1.5f, 1});
                        group->setAlpha(1);
                    });
        } else if (ui::RectTransform* c = _cheerParent.get()) {
            // The way out starts from the callback of the way in, so the two never move the cheer
            // at the same time.
            UIHelp::AnimateToCenter(*c, UIHelp::OffscreenPositions::Left, [c] {
                UIHelp::AnimateToOffscreen(*c, UIHelp::OffscreenPositions::Right, 1.0f, 0.8f,
                                           tween::Ease::OutSine, {});
            });
        }
    }

    // The floating points appear only in normal games with the session UI enabled.
    if (!_challenge && _isEnabled) {
        if (ui::Text* t = _jumpScoreText.get(); t && t->rectTransform()) {
            ui::RectTransform& r = *t->rectTransform();
            engine::Camera* cam = engine::Camera::main();
            ui::Canvas* canvas = r.canvas();
            if (cam && canvas) {
                const engine::Vec2 world = info.ball.Position();
                auto toCanvas = [&](engine::Vec2 w) {
                    return canvas->screenToCanvas(cam->worldToScreenPoint({w, 0}).xy());
                };
                engine::Vec2 from = toCanvas(world);
                engine::Vec2 to = toCanvas(world + engine::Vec2{0, 2});
                // The points grow to three times their size as they rise: a basket at the side of
                // the screen keeps them whole inside it rather than cut at the edge.
                const std::string_view shown = formatted("+{0}", info.score);
                // Half the text's width at its final size: three times the scale, halved, gives
                // the 1.5. For "+2" at font size 40 that is 1.5 * 40 * 2 = 120 glyph widths.
                const float half =
                    1.5f * kJumpScoreGlyphWidth * t->fontSize() * static_cast<float>(shown.size());
                const float width = canvas->size().x;
                // Text wider than the canvas would give std::clamp a lower bound above its upper
                // one, which is undefined. With a width of 400 and a half of 60, a basket at 380
                // shows its points at 340.
                if (width > 2 * half) {
                    from.x = std::clamp(from.x, half, width - half);
                    // The same x at both ends makes the points rise straight up.
                    to.x = from.x;
                }
                engine::GameObject& o = t->gameObject();
                // One label serves all baskets, so the scale, fade and movement of the previous
                // points are stopped before it is placed again.
                tween::killAll(o);
                ui::stopTweens(*t);
                ui::stopTweens(r);
                r.setCanvasPosition(from);
                t->setAlpha(1.0f);
                o.transform().setLocalScale({1, 1, 1});
                t->setText(shown);
                ui::fadeTo(*t, 0.0f, 0.75f);
                tween::scale(o, 3.0f, 0.75f);
                // The tween outlives this call, so its callbacks capture a pointer by value and
                // not the local reference.
                ui::RectTransform* rp = &r;
                tween::to<engine::Vec2>(
                    r, [rp] { return rp->canvasPosition(); },
                    [rp](engine::Vec2 p) { rp->setCanvasPosition(p); }, to, 0.75f);
            }
        }
    }
}

void SessionUI::onSessionTimeout() {
    stopTimeoutCo();
    // After a fixed countdown no basket buys more time; one that reaches the goal still counts.
    if (ui::CanvasGroup* g = _timeoutUIGroup.get())
        if (engine::GameObject* hint = g->gameObject().find("Holder/Hint"))
            if (auto* t = hint->getComponent<ui::Text>()) {
                HoopySession* s = _session.get();
                t->setText(s && s->fixedCountdown() ? kFixedTimeoutHint : kTimeoutHint);
            }
    // The handle is kept so that a basket, a loss, a success or a new start can cancel the change
    // of panels.
    _timeoutCo = startRoutine(timeoutCo());
}

// Fades the HUD out before the timeout panel comes in. Clearing the handle at the end keeps
// stopTimeoutCo() from stopping a routine that is already over.
engine::Routine SessionUI::timeoutCo() {
    fade(_sessionUIGroup, 0.0f);
    co_await engine::wait::seconds(kFadeDuration);
    hide(_sessionUIGroup);
    showLayer(_timeoutUIGroup.get(), true);
    _timeoutCo = {};
}

void SessionUI::onSessionLose() {
    // Otherwise a timeout still fading could bring its panel up over the revive screen.
    stopTimeoutCo();
    startRoutine(loseCo());
}

// Leads from the timeout panel to the revive screen. From there either onSessionRevive() brings
// the HUD back or reviveSkipped() moves on to the post-session panel.
engine::Routine SessionUI::loseCo() {
    hide(_sessionUIGroup);
    fade(_timeoutUIGroup, 0.0f);
    co_await engine::wait::seconds(kFadeDuration);
    hide(_timeoutUIGroup);
    hide(_pauseUIGroup);
    hide(_postSessionUIGroup);
    showLayer(_reviveUIGroup.get(), true);
}

// True between the start and the finish of a session; a paused session still counts as running.
bool SessionUI::sessionRunning() const {
    HoopySession* s = _session.get();
    return s && s->Instance()->has(Brindle::Game::SessionInstance::Started) &&
           !s->Instance()->has(Brindle::Game::SessionInstance::Finished);
}

void SessionUI::onSessionSuccess() {
    // A success heard after the session ended (or before one began) shows no panel.
    if (!sessionRunning()) return;
    stopTimeoutCo();
    startRoutine(successCo());
}

engine::Routine SessionUI::successCo() {
    hide(_sessionUIGroup);
    fade(_timeoutUIGroup, 0.0f);
    co_await engine::wait::seconds(kFadeDuration);
    // The session may have ended during the wait, and the panel must not appear over what follows.
    if (!sessionRunning()) co_return;
    hide(_timeoutUIGroup);
    hide(_pauseUIGroup);
    showLayer(_postSessionUIGroup.get(), true);
}

// Called through the revive screen's OnEnd, which was subscribed in subscribeReviveScreen().
void SessionUI::reviveSkipped() {
    hide(_reviveUIGroup);
    showLayer(_postSessionUIGroup.get(), true);
}

void SessionUI::onSessionRevive() {
    hide(_reviveUIGroup);
    // loseCo() left the HUD inactive and possibly transparent; showLayer() repairs both.
    showLayer(_sessionUIGroup.get(), true);
}

void SessionUI::onSessionFinish(const MapRef&) {
    // Must come before the panels are hidden for good: a loss or success routine still waiting
    // would show its panel after the session is over.
    stopAllRoutines();
    _timeoutCo = {};
    hide(_sessionUIGroup);
    hide(_timeoutUIGroup);
    hide(_reviveUIGroup);
    hide(_pauseUIGroup);
    hide(_postSessionUIGroup);
    if (ui::Text* t = _scoreText.get()) t->setText("0");
    if (ui::RectTransform* c = _cheerParent.get()) {
        c->setAnchoredPosition({-500.0f, 0.0f});
        ui::stopTweens(*c);
    }
    // Stops the countdown without a timeout and refills the bar for the next session.
    if (Hoopy::Timer* t = _timer.get()) t->stop();
}

void SessionUI::update() {
    ui::Text* fps = _fpsText.get();
    if (!fps || !fps->gameObject().activeInHierarchy()) return;
    const float dt = static_cast<float>(world().time().unscaledDeltaTime);
    // A running average that takes a tenth of each new frame, so the number does not flicker. From
    // an average of 0.016 s, a frame of 0.036 s gives 0.018 s, shown as 56. Unscaled time keeps
    // slow motion out of the figure.
    _fpsTextDeltaTime += (dt - _fpsTextDeltaTime) * 0.1f;
    // Until a frame with a positive length has been averaged in, the division below would be by
    // zero.
    if (_fpsTextDeltaTime <= 0) return;
    const int shown = static_cast<int>(std::lround(1.0f / _fpsTextDeltaTime));
    // The text is rebuilt only when the rounded number changes, which spares the work on the other
    // frames.
    if (shown == _shownFps) return;
    _shownFps = shown;
    fps->setText(Brindle::formatv("{0:0.}", 1.0f / _fpsTextDeltaTime));
}

}  // namespace Hoopy
