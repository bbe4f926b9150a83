/*
 * Carries a game from the first tap to the reset: a tap starts the session and makes the ball
 * jump, and a basket raises score and combo and may restart the countdown. A countdown that runs
 * out opens a slowed grace, after which the scheduled loss strikes unless a basket or a revive
 * calls it off. Results and state flags of the current game live in the instance map, and the
 * flags decide what later calls may do. Finish comes before reset: finish pays out stars and
 * records statistics, reset posts a new best and brings the tips back.
 */
#include "game/play/hoopy_session.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider_2d.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/leaderboards.h"
#include "framework/services/sound.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/help.h"
#include "game/challenges/challenge.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/play/ball_behaviour.h"
#include "game/play/ball_manager.h"
#include "game/play/hoopy_config.h"
#include "game/play/session_ui.h"
#include "game/play/tap_capture.h"
#include "game/play/tutorial_animation.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"

namespace Hoopy {

using Brindle::Core::MapRef;
using Brindle::Core::StorageExtensions;
using Brindle::Utils::Help;
namespace tween = engine::tween;

HoopySession::HoopySession() = default;
HoopySession::~HoopySession() = default;

// Falls back to the manager's ball when the session has none or its own is inactive. So the tips
// can find a ball before the start, and a session without a ball may still get one here; code that
// must not should read _ball.
BallBehaviour* HoopySession::ball() const {
    if (BallBehaviour* b = _ball.get(); b && b->gameObject().activeSelf()) return b;
    if (BallManager* m = _ballManager.get()) return m->ball();
    return nullptr;
}

// Reads the configuration at call time, while _timerEnabled keeps the value cached at the session
// start. An absent flag counts as set.
bool HoopySession::timerFlag() const {
    return Config()->has(HoopyConfig::SessionUITimerEnabled, true);
}

void HoopySession::preInitialize() {
    _game.reset(getParent<HoopyGame>());
    if (Brindle::Core::App* a = app(); a && a->services()) {
        _sound = a->services()->get<Brindle::Services::Sound>();
        _leaderboards = a->services()->get<Brindle::Services::Leaderboards>();
    }
    _ballManager.reset(getChild<BallManager>());
    if (SessionUI* ui = _sessionUi.get()) _timer.reset(ui->Timer());
    // An input that is already set wins, then the screen's, and the search below the game root
    // comes last.
    if (!_input)
        if (HoopyScreen* screen = _hoopyScreen.get()) _input.reset(screen->Input());
    if (!_input) {
        // Without a screen controller: the play area's tap capture below the game root.
        engine::GameObject* top = _game ? &_game->gameObject() : &gameObject().root();
        _input.reset(top->getComponentInChildren<TapCapture>(true));
    }
    if (Timer* t = _timer.get()) t->onTimeout.add(this, &HoopySession::Timeout);
    if (TapCapture* in = _input.get()) {
        in->onTap.add(this, &HoopySession::OnTapInput);
        // Remembered so that onDestroy removes the tap handler only if it was added.
        _subscribedInput = true;
    }
}

// Takes back the handlers bound to this object, which the timer, input, ball or challenge runner
// could otherwise still call after it is gone.
void HoopySession::onDestroy() {
    if (Timer* t = _timer.get()) t->onTimeout.remove(this, &HoopySession::Timeout);
    if (TapCapture* in = _input.get(); in && _subscribedInput)
        in->onTap.remove(this, &HoopySession::OnTapInput);
    if (BallBehaviour* b = _ball.get()) b->onScore.remove(this, &HoopySession::NotifyBallScore);
    if (HoopyChallenge* c = _hoopyChallenge.get())
        c->onSuccess.remove(this, &HoopySession::onSessionSuccess);
}

void HoopySession::onActive() {
    // Keeps the hint's resting place once, before showWaitHint can move it over the ball. A later
    // activation must not overwrite it with a moved position, since onSessionReset restores from
    // it.
    if (TutorialAnimation* t = _sessionTips.get(); t && !_tipsPositionKept) {
        _tipsPosition = t->transform().localPosition();
        _tipsPositionKept = true;
    }
    // startTips does nothing while the object is inactive, so tips that a reset could not start
    // begin here.
    if (!_started) {
        if (TutorialAnimation* t = _sessionTips.get()) t->gameObject().setActive(true);
        startTips();
    }
}

// ---------------------------------------------------------------------------------------------
// Start, input, configuration

void HoopySession::InvalidateConfig() {
    // Caches the values that scoring and taps use. An empty configuration gives a countdown that
    // is on, refreshed at every basket, with duration -1, which means that its length follows the
    // score.
    const MapRef& cfg = Config();
    _timerEnabled = cfg->has(HoopyConfig::SessionUITimerEnabled, true);
    _refreshTimerOnScore = cfg->has(HoopyConfig::RefreshTimerOnScore, true);
    _timerDuration = cfg->get<float>(HoopyConfig::SessionUITimerDuration, -1.0f);
    _inverseBallDirection = cfg->get<bool>(HoopyConfig::InverseBallDirection, false);
    log("Session Config Timer Enabled: {0}", _timerEnabled);
    log("Session Config Timer Duration: {0}", _timerDuration);
}

void HoopySession::CheckChallenge() {
    // Assigned before the check, so that a normal game clears the pointer left by an earlier
    // challenge.
    _challenge = Config()->get<Virtuals::Challenge*>(HoopyConfig::Challenge);
    if (!_challenge) return;
    if (_challengeRunnerTemplate) {
        engine::GameObject& runner =
            Help::instantiate(_challengeRunnerTemplate, gameObject(), true, false);
        _hoopyChallenge.reset(runner.getComponent<HoopyChallenge>());
        if (HoopyChallenge* c = _hoopyChallenge.get())
            c->onSuccess.add(this, &HoopySession::onSessionSuccess);
    }
    // Put in even when there is no runner template: SpawnStar and onSessionFinish recognise a
    // challenge by this entry.
    Instance()->put(HoopyInstance::Challenge, _challenge);
}

void HoopySession::postBest(int64_t best) {
    if (_leaderboards) _leaderboards->reportScore(best);
    Brindle::Core::App* a = app();
    if (!a || !a->AppSave().HasKey(kBestToPostKey)) return;
    // Written at once, after the leaderboard's write (the writer keeps the order): only a death in
    // between posts the score twice, and then it is a repeated entry, never a lost one.
    a->AppSave().DeleteKey(kBestToPostKey);
    a->saveProgress();
}

void HoopySession::onSessionStart() {
    if (!_leftoverChecked) {
        _leftoverChecked = true;
        // By the first game the player is signed in (the load handler ran); a best from a run
        // that died before posting it is posted now.
        if (Brindle::Core::App* a = app()) {
            // The default 0 stands for "nothing to post". A stored value of 0 or less is removed
            // below without being posted.
            const int64_t left = a->AppSave().getValue<int64_t>(kBestToPostKey, 0);
            if (left > 0) {
                engine::log::info("leaderboard: posting the best of " + std::to_string(left) +
                                  " that an earlier run saved but did not post");
                postBest(left);
            } else if (a->AppSave().HasKey(kBestToPostKey)) {
                a->AppSave().DeleteKey(kBestToPostKey);
            }
        }
    }
    Activate();
    // A loss still scheduled by the previous game must not reach this one.
    cancelInvoke(kLoseInvokeName);
    // Has to run before the ball is set up, which reads _inverseBallDirection, and before the
    // first tap reaches startFixedCountdown.
    InvalidateConfig();
    CheckChallenge();
    // Ends the loop in tipCo at its next check and makes OnTapInput treat further taps as jumps.
    _started = true;

    _isSessionBall = !Config()->has(HoopyConfig::NoBall);
    // The old subscription goes first: the manager may hand out the same ball again, and it must
    // not end up subscribed twice.
    if (BallBehaviour* old = _ball.get()) old->onScore.remove(this, &HoopySession::NotifyBallScore);
    _ball.reset();
    if (_isSessionBall) {
        if (BallManager* m = _ballManager.get()) _ball.reset(m->ball());
        if (BallBehaviour* b = _ball.get()) {
            Instance()->put(HoopyInstance::Ball, b);
            b->onScore.add(this, &HoopySession::NotifyBallScore);
            // The ball waits where it is until the first tap, however the game was started (a
            // challenge starts from its button, and its ball must not drop before the player
            // is ready); the tap that starts a normal game unfreezes it at once.
            if (_inverseBallDirection) b->ChangeDirection();
        }
    }
    Instance()->put(HoopyInstance::Combo, 0);
    // Hidden before the next step, which may show the same object again as the wait hint.
    if (TutorialAnimation* t = _sessionTips.get()) t->gameObject().setActive(false);
    // A start by tap needs no hint, because OnTapInput goes on to release the ball in the same
    // call.
    if (!_startingByTap && _isSessionBall && _ball) showWaitHint();
    if (!_challenge) SpawnStar(true);
}

void HoopySession::OnTapInput() {
    if (!_started) {
        // Set only around start(), so that onSessionStart can tell a start by tap from one by a
        // button.
        _startingByTap = true;
        start();
        _startingByTap = false;
    } else if (Instance()->has(HoopyInstance::Lost) || Instance()->has(HoopyInstance::Paused)) {
        // A lost or paused ball waits for the revive or the resume, not for taps.
        return;
    }
    // Without a ball a tap can start the session but does nothing more, and it starts no fixed
    // countdown either.
    if (!_isSessionBall) return;
    if (_reviveHint) {
        _reviveHint = false;
        if (TutorialAnimation* t = _sessionTips.get()) t->gameObject().setActive(false);
    }
    if (BallBehaviour* b = _ball.get()) {
        b->unfreeze();
        b->Jump();
    }
    // Runs at every tap that moves the ball; while the countdown is running the call changes
    // nothing.
    startFixedCountdown();
}

// True only for a set length that baskets do not renew. With 20 seconds and refresh off the first
// tap starts it; with 20 seconds and refresh on it is false, and NotifyBallScore starts the
// countdown at the first basket instead.
bool HoopySession::fixedCountdown() const {
    return _timerEnabled && _timerDuration > 0 && !_refreshTimerOnScore;
}

void HoopySession::startFixedCountdown() {
    // A fixed countdown ("5 baskets in 20 seconds") runs from the first tap, not from the first
    // basket: the time the screen names is the time the player has.
    if (!fixedCountdown() || Instance()->has(HoopyInstance::TimedOut)) return;
    if (Timer* t = _timer.get(); t && !t->running()) t->start(_timerDuration);
}

// ---------------------------------------------------------------------------------------------
// Scoring and the countdown

float HoopySession::CalculateTimerDuration() const {
    // Falls in a straight line from 8 s at score 0 to 2.5 s at 100 and stays there: at 40 it is 8
    // - 5.5 * 0.4 = 5.8 s. NotifyBallScore calls this before it adds the new points, so the first
    // basket gets the full 8 s.
    const int s = Instance()->get<int>(HoopyInstance::Score, 0);
    return engine::lerpClamped(8.0f, 2.5f, static_cast<float>(s) / 100.0f);
}

void HoopySession::NotifyBallScore(const BallScoreInfo& shot) {
    log("NotifyBallScore");
    const MapRef inst = Instance();
    bool beatTimeout = false;
    // Only a refreshing countdown can be rescued. With refresh off, a basket made during the grace
    // still scores, but the scheduled loss stands.
    if (inst->has(HoopyInstance::TimedOut) && _refreshTimerOnScore) {
        // Also clears TimedOut, which lets the next block start a new countdown for the rescued
        // game.
        StopTimeout();
        beatTimeout = true;
    }
    // A countdown that ran out stays out for its grace unless this basket rescued it.
    if (_timerEnabled && !inst->has(HoopyInstance::TimedOut)) {
        // Without refresh a running countdown is left alone, so a basket starts one only when none
        // is running.
        if (Timer* t = _timer.get(); t && (!t->running() || _refreshTimerOnScore)) {
            if (_timerDuration > 0) {
                t->start(_timerDuration);
                log("Explicit: {0}", _timerDuration);
            } else {
                t->start(CalculateTimerDuration());
                log("NotEpxlicit");
            }
        }
    }
    const int s = inst->get<int>(HoopyInstance::Score, 0);
    const int m = inst->get<int>(HoopyInstance::Combo, 0);
    // A rescue, a shot that missed the frame or a high shot extends the combo; any other basket
    // ends it. The basket is worth the new combo, at least 1: with score 10 and combo 2 a clean
    // shot gives combo 3 and score 13, and a plain one off the frame then gives combo 0 and score
    // 14.
    const int c = (beatTimeout || !shot.TouchedFrame || shot.Highshot) ? m + 1 : 0;
    inst->put(HoopyInstance::Combo, c);
    const int p = c > 0 ? c : 1;
    inst->put(HoopyInstance::Score, s + p);
    inst->put(HoopyInstance::BasketScored, inst->get<int>(HoopyInstance::BasketScored, 0) + 1);
    // Goes by the combo and not by the frame alone, so a rescue or a high shot off the frame
    // counts too.
    if (c >= 1)
        inst->put(HoopyInstance::PerfectBaskets,
                  inst->get<int>(HoopyInstance::PerfectBaskets, 0) + 1);

    ScoreInfo info;
    info.score = p;
    info.combo = c;
    info.ball = shot;
    info.beatTimeout = beatTimeout;
    // Listeners find score, combo and basket count already updated in the map, but the combo
    // totals, the run and the rescue count below are still those from before this basket.
    onScore.invoke(info);

    if (c >= 1) {
        inst->put(HoopyInstance::TotalComboBaskets,
                  inst->get<int>(HoopyInstance::TotalComboBaskets, 0) + 1);
        // The best only rises: a run of 4, a plain basket and then a run of 2 leave it at 4.
        const int run = inst->get<int>(HoopyInstance::ConsecutiveComboBaskets, 0) + 1;
        inst->put(HoopyInstance::ConsecutiveComboBaskets, run);
        if (run > inst->get<int>(HoopyInstance::BestConsecutiveComboBaskets, 0))
            inst->put(HoopyInstance::BestConsecutiveComboBaskets, run);
    } else {
        inst->put(HoopyInstance::ConsecutiveComboBaskets, 0);
    }
    if (beatTimeout)
        inst->put(HoopyInstance::TotalBuzzKillers,
                  inst->get<int>(HoopyInstance::TotalBuzzKillers, 0) + 1);
    // One star at a time: while _lastStar is set no other is drawn for. In a challenge SpawnStar
    // itself turns the call down.
    if (!_lastStar && Help::rand(20.0f)) SpawnStar(false);
}

void HoopySession::Timeout() {
    // One timeout per grace: a countdown restarted during it must not strike again.
    if (Instance()->has(HoopyInstance::TimedOut)) return;
    log("Timeout");
    // Goes through NotifyLose and not straight to onSessionLose, so that a challenge won during
    // the grace is not lost when it ends.
    invoke(kLoseInvokeName, kTimeoutGrace, [this] { NotifyLose(); });
    // Set before onTimeout, so that listeners already find the grace in the map.
    Instance()->on(HoopyInstance::TimedOut);
    world().setTimeScale(kTimeoutTimeScale);
    onTimeout.invoke();
}

// Undoes what Timeout did: the scheduled loss, the flag and the slowed time. NotifyBallScore calls
// it before it looks at the countdown.
void HoopySession::StopTimeout() {
    cancelInvoke(kLoseInvokeName);
    Instance()->off(HoopyInstance::TimedOut);
    world().setTimeScale(1.0f);
    if (timerFlag())
        if (Timer* t = _timer.get()) t->resume();
}

// ---------------------------------------------------------------------------------------------
// Loss, revive, success

void HoopySession::NotifyLose() {
    // A challenge already won cannot be lost any more. This check is here and not in
    // onSessionLose, which does not look at success.
    if (Instance()->get<bool>(HoopyInstance::ChallengeSuccess, false)) return;
    onSessionLose();
}

void HoopySession::onSessionLose() {
    // One loss at a time. The flag stays until NotifyRevive clears it, after which the game can be
    // lost again.
    if (Instance()->has(HoopyInstance::Lost)) return;
    log("onSessionLose");
    // A loss reported during the grace makes the scheduled one pointless (and it must not
    // strike again after a revive).
    cancelInvoke(kLoseInvokeName);
    Instance()->on(HoopyInstance::Lost);
    world().setTimeScale(1.0f);
    // Frozen before onLose, so listeners find the ball already stopped. From here OnTapInput
    // ignores taps because of the flag set above.
    if (BallBehaviour* b = ball()) b->freeze();
    onLose.invoke();
}

void HoopySession::NotifyRevive() {
    // Invoked before the flags are cleared, so listeners still find Lost, and TimedOut if the
    // countdown had run out.
    onRevive.invoke();
    cancelInvoke(kLoseInvokeName);
    world().setTimeScale(1.0f);
    if (BallBehaviour* b = ball()) b->freeze();
    // The countdown does not go on by itself: a fixed one starts again at the next tap, any other
    // at the next basket.
    if (timerFlag())
        if (Timer* t = _timer.get()) t->stop();
    const MapRef inst = Instance();
    inst->off(HoopyInstance::TimedOut);
    inst->off(HoopyInstance::Lost);
    inst->off(HoopyInstance::Finished);
    inst->put(HoopyInstance::LostReason, std::string());
    // Counted at once, unlike the statistics that RecordStats adds at the finish.
    if (Brindle::Core::App* a = app())
        StorageExtensions::increase(a->stats(), Constants::Stats::TotalRevives, 1);
    if (_isSessionBall) showWaitHint();
}

void HoopySession::showWaitHint() {
    // The ball waits for a tap: show the hint over it until then.
    TutorialAnimation* t = _sessionTips.get();
    if (!t) return;
    if (BallBehaviour* b = ball()) {
        // Only x and y follow the ball; the hint keeps its own z. Without a ball it appears where
        // it stands.
        engine::Vec3 p = b->transform().position();
        p.z = t->transform().position().z;
        t->transform().setPosition(p);
    }
    t->gameObject().setActive(true);
    // Tells the next accepted tap to hide the hint, both after a revive and after a start by
    // button.
    _reviveHint = true;
}

void HoopySession::onSessionSuccess() {
    // Set before onSuccess. A loss that Timeout has already scheduled is not cancelled here;
    // NotifyLose drops it when it finds this entry.
    Instance()->put(HoopyInstance::ChallengeSuccess, true);
    onSuccess.invoke();
    if (Timer* t = _timer.get()) t->gameObject().setActive(false);
}

// ---------------------------------------------------------------------------------------------
// Pause

void HoopySession::onSessionPause() {
    world().setTimeScale(0.0f);
    // Only a running countdown is paused, and onSessionResume continues only a paused one, so a
    // countdown that had not begun stays off.
    if (timerFlag())
        if (Timer* t = _timer.get(); t && t->running()) t->pause();
    if (BallBehaviour* b = ball()) b->freeze();
}

void HoopySession::onSessionResume() {
    world().setTimeScale(1.0f);
    if (timerFlag())
        if (Timer* t = _timer.get(); t && t->paused()) t->resume();
    if (BallBehaviour* b = ball()) b->unfreeze();
}

void HoopySession::onApplicationPause(bool paused) {
    // Acts only when the application goes away. Coming back does not resume the game; that needs a
    // call of its own.
    if (!paused || !_started) return;
    const MapRef inst = Instance();
    if (inst->has(HoopyInstance::Lost) || inst->has(HoopyInstance::Paused) ||
        inst->has(HoopyInstance::Finished))
        return;
    pause();
}

// ---------------------------------------------------------------------------------------------
// Stars

void HoopySession::SpawnStar(bool first) {
    if (Instance()->has(HoopyInstance::Challenge) || !_starTemplate) return;
    engine::GameObject* spare = nullptr;
    // Takes the newest spare that still exists; entries whose object is gone read as null and are
    // dropped on the way.
    while (!spare && !_spareStars.empty()) {
        spare = _spareStars.back().get();
        _spareStars.pop_back();
    }
    if (spare) {
        // As the template places a new one.
        spare->transform().setPosition(_starTemplate.position);
        spare->transform().setLocalEulerAngles(_starTemplate.eulerAngles);
        // Collected stars shrank to nothing: the trigger is rebuilt at the template's size.
        spare->transform().setLocalScale(_starTemplate.scale);
        if (auto* trigger = spare->getComponent<engine::Collider2D>()) trigger->setEnabled(true);
        // Drawn and updated after what came before it, as a new one would be.
        spare->setAsLastSibling();
        spare->setActive(true);
    }
    engine::GameObject& star =
        spare ? *spare : Help::instantiate(_starTemplate, gameObject(), true, true);
    // The star starts small and grows to 0.7 over 0.7 seconds, whether it is new or reused.
    star.transform().setLocalScale({0.25f, 0.25f, 0.0f});
    tween::scale(star, 0.7f, 0.7f);
    engine::Camera* cam = engine::Camera::main();
    if (first) {
        const float right = cam ? cam->screenToWorldPoint({cam->screenSize().x, 0, 0}).x : 0.0f;
        // Measured at the small starting scale, not at the size the star grows to. With the right
        // edge at 5 and a width of 0.5 it stands at 5 - 0.5 - 0.75 = 3.75.
        const float w = Help::getBounds(star, true).size.x;
        engine::Vec3 p = star.transform().position();
        p.x = right - w - 0.75f;
        star.transform().setPosition(p);
    } else {
        engine::Vec3 mid = cam ? cam->screenToWorldPoint(
                                     {cam->screenSize().x * 0.5f, cam->screenSize().y * 0.5f, 0})
                               : engine::Vec3{};
        // A uniform point of the unit disc.
        const float r = std::sqrt(Help::rand(0.0f, 1.0f));
        // The root above is what spreads the points evenly: half the disc's area lies within
        // radius 0.707, and a draw of 0.5 gives just that radius. Without it the stars would crowd
        // around the middle.
        const float a = Help::rand(0.0f, 2.0f * engine::kPi);
        star.transform().setPosition(
            {mid.x + r * std::cos(a), mid.y + r * std::sin(a), star.transform().position().z});
    }
    _lastStar.reset(&star);
}

// Holds the star inside the view's left and right edges, also when the view changes after it was
// placed; y is left alone. With a view from -5 to 5 and a margin of 0.5, a star at 6 moves to 4.5.
// std::clamp needs ordered bounds, so the view must be at least two margins wide.
void HoopySession::lateUpdate() {
    engine::GameObject* star = _lastStar.get();
    engine::Camera* cam = engine::Camera::main();
    if (!star || !cam) return;
    const engine::Rect view = cam->worldViewRect();
    engine::Vec3 p = star->transform().position();
    const float x = std::clamp(p.x, view.x + kStarEdgeMargin, view.x + view.w - kStarEdgeMargin);
    if (x == p.x) return;
    p.x = x;
    star->transform().setPosition(p);
}

void HoopySession::NotifyStarCollected() {
    const MapRef inst = Instance();
    // Counted for this game only; onSessionFinish turns the count into currency.
    inst->put(HoopyInstance::StarsCollected, inst->get<int>(HoopyInstance::StarsCollected, 0) + 1);
    if (engine::GameObject* star = _lastStar.get()) {
        // The growing tween from SpawnStar may still run and would work against the shrinking.
        tween::killAll(*star);
        tween::move(*star, star->transform().position() + engine::Vec3{0, 1, 0}, 0.5f);
        // Ends after 0.1 + 0.5 = 0.6 s, later than the move. Until then _lastStar stays set, so no
        // new star appears. A finish in between releases the star itself, and the killAll there
        // removes this tween.
        tween::scale(*star, 0.0f, 0.5f).setDelay(0.1f).onComplete([this, star] {
            releaseStar(*star);
        });
    }
    if (_sound && _collectStarSound) _sound->play(_collectStarSound);
}

// ---------------------------------------------------------------------------------------------
// Finish, statistics, reset

void HoopySession::releaseStar(engine::GameObject& star) {
    if (_lastStar.get() == &star) _lastStar.reset();
    tween::killAll(star);
    star.setActive(false);
    // At most two entries are kept for reuse, and a further star is destroyed. Its tweens were
    // ended above, so none can carry over into its next use.
    if (_spareStars.size() < 2) {
        if (_spareStars.capacity() < 2) _spareStars.reserve(2);
        _spareStars.emplace_back(&star);
    } else {
        star.destroy();
    }
}

void HoopySession::onSessionFinish() {
    // Takes back a star that was not collected or is still shrinking, so that it does not stay
    // into the next game.
    if (engine::GameObject* star = _lastStar.get()) releaseStar(*star);
    _lastStar.reset();
    if (HoopyChallenge* c = _hoopyChallenge.get()) {
        // Unsubscribed before it is taken down, so the runner can no longer report a success for
        // this game.
        c->onSuccess.remove(this, &HoopySession::onSessionSuccess);
        c->gameObject().setActive(false);
        c->gameObject().destroy();
    }
    _hoopyChallenge.reset();
    const MapRef inst = Instance();
    if (!_challenge && !inst->has(HoopyInstance::Challenge)) {
        ++_normalGamesFinished;
        _lastNormalScore = inst->get<int>(HoopyInstance::Score, 0);
        if (_leaderboards) _leaderboards->gameFinished(_lastNormalScore);
    }
    if (Brindle::Core::App* a = app()) {
        // An interrupted finish pays out no stars, but RecordStats below still counts the game.
        if (!inst->get<bool>(HoopyInstance::InterruptedFinish, false))
            StorageExtensions::increase(a->currencies(), Constants::Currencies::Stars,
                                        inst->get<int>(HoopyInstance::StarsCollected, 0));
    }
    RecordStats();
}

void HoopySession::RecordStats() {
    Brindle::Core::App* a = app();
    if (!a) return;
    const MapRef inst = Instance();
    auto& stats = a->stats();
    const int s = inst->get<int>(HoopyInstance::Score, 0);
    const int best = static_cast<int>(
        stats.get(Constants::Stats::Highscore, Constants::Stats::NoHighscore, false));
    // A challenge plays by rules of its own: its score is no best and goes to no leaderboard.
    if (s > best && !_challenge) {
        stats.set(Constants::Stats::Highscore, static_cast<float>(s));
        _bestToPost = s;  // posted once the save is handed in (onSessionReset)
        // Kept in the save until posted: a run that dies between the save's write and the
        // leaderboard's posts it at its next start, so a best never misses the leaderboard.
        a->AppSave().SetValue<int64_t>(kBestToPostKey, s);
    }
    // Challenges count here and in the totals below; only the best score leaves them out.
    StorageExtensions::increase(stats, Constants::Stats::TotalScores, s);
    StorageExtensions::increase(stats, Constants::Stats::TotalBuzzKillers,
                                inst->get<int>(HoopyInstance::TotalBuzzKillers, 0));
    StorageExtensions::increase(stats, Constants::Stats::TotalComboBaskets,
                                inst->get<int>(HoopyInstance::TotalComboBaskets, 0));
    StorageExtensions::increase(stats, Constants::Stats::GamesPlayed, 1);
    // Uses _ball and not ball(), whose fallback could credit the manager's ball to a session that
    // has none.
    BallBehaviour* b = _isSessionBall ? _ball.get() : nullptr;
    if (b) StorageExtensions::increase(stats, Constants::Stats::BallBounces, b->bounces());
    const int storedRun =
        static_cast<int>(stats.get(Constants::Stats::ConsecutiveComboBaskets, 0.0f));
    const int bestRun = inst->get<int>(HoopyInstance::BestConsecutiveComboBaskets, 0);
    // Keeps the longest run of all games: a stored 6 stays when this game's best was 4.
    if (storedRun < bestRun)
        stats.set(Constants::Stats::ConsecutiveComboBaskets, static_cast<float>(bestRun));
    if (b && b->ballVirtual()) {
        if (HoopyGame* g = _game.get()) {
            const std::string& id = b->ballVirtual()->id();
            // The flag kept per ball id makes a ball count once, however many games are played
            // with it.
            if (!g->PlayedBalls().get(id, false)) {
                g->PlayedBalls().set(id, true);
                StorageExtensions::increase(stats, Constants::Stats::UniqueBallsPlayed, 1);
            }
        }
    }
}

void HoopySession::onSessionReset() {
    // The finish has handed the save in by now; the writer keeps the order.
    if (_bestToPost > 0) {
        postBest(_bestToPost);
        _bestToPost = 0;
    }
    // Has to be cleared before startTips below, because tipCo loops only while no game is started.
    _started = false;
    // The hint may have followed the ball during the game (a revive); the next one's waits in
    // the middle again.
    _reviveHint = false;
    if (TutorialAnimation* t = _sessionTips.get(); t && _tipsPositionKept)
        t->transform().setLocalPosition(_tipsPosition);
    cancelInvoke(kLoseInvokeName);
    // Whatever slowed or stopped the last game (a grace, a pause) ends with it.
    world().setTimeScale(1.0f);
    if (BallBehaviour* b = _ball.get()) b->onScore.remove(this, &HoopySession::NotifyBallScore);
    // From here ball() goes to the manager, which is how the tips find the ball between games.
    _ball.reset();
    // tipCo shows the hint again on its first pass, so it stays hidden if the object is inactive
    // and no routine starts.
    if (TutorialAnimation* t = _sessionTips.get()) t->gameObject().setActive(false);
    startTips();
}

void HoopySession::startTips() {
    // Activation and reset both come here, and an earlier routine may still be in one of its
    // waits. Stopping it keeps two pulses from working on the same ball.
    if (_tipRoutine) stopRoutine(_tipRoutine);
    _tipRoutine = {};
    if (!gameObject().activeInHierarchy()) return;
    _tipRoutine = startRoutine(tipCo());
}

// Pulses the ball and the hint until a game starts: 0.25 s up, 0.25 s down and 0.5 s of rest,
// about one second a round. The loop condition is tested once a round, so the routine can outlast
// the start by about that long.
engine::Routine HoopySession::tipCo() {
    bool firstPass = true;
    while (!_started) {
        if (firstPass) {
            firstPass = false;
            if (BallBehaviour* b = ball()) b->transform().setLocalScale({1.1f, 1.1f, 1.1f});
            if (TutorialAnimation* t = _sessionTips.get()) t->gameObject().setActive(true);
        }
        if (BallBehaviour* b = ball()) {
            if (TutorialAnimation* t = _sessionTips.get()) t->animate();
            tween::scale(b->gameObject(), 1.1f, 0.25f);
            co_await engine::wait::seconds(0.25);
            // Looked up again after the wait, as the ball may have changed or a game may have
            // started meanwhile.
            if (BallBehaviour* b2 = ball(); b2 && !_started)
                tween::scale(b2->gameObject(), 1.0f, 0.25f);
            co_await engine::wait::seconds(0.25);
            co_await engine::wait::seconds(0.5);
        }
        // Reached with or without a ball. Without one it is the loop's only wait, and the loop
        // would never give control back if it were missing.
        co_await engine::wait::endOfFrame();
    }
}

}  // namespace Hoopy
