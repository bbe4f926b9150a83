/*
 * Drives the progress texts of challenges, writing a score from the session's instance data
 * against the challenge's target. The counter and hanging-ball displays poll that score in
 * update() and rewrite the text only when it differs from _shown, while the spikes display
 * rewrites on each score event. The hanging-ball display is also an input path: it passes taps
 * from a TapCapture to the HangingBall on the challenge's rule object.
 */
#include "game/challenges/challenge_screens.h"

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "framework/utils/format.h"
#include "game/challenges/challenge_rules.h"
#include "game/play/tap_capture.h"

namespace Hoopy::Challenges {

namespace {
constexpr const char* BasketsScored = "{0}/{1}\r\nBaskets Scored";
constexpr const char* BasketScored = "{0}/{1}\r\nBasket Scored";
constexpr const char* PerfectBaskets = "{0}/{1}\r\nPerfect Baskets";
constexpr const char* PerfectBasket = "{0}/{1}\r\nPerfect Basket";
/// One wording everywhere, in the number the target asks for.
const char* baskets(int target) {
    // The target picks the wording, not the count: 0/1 reads "Basket Scored", while 1/5 still
    // reads "Baskets Scored".
    return target == 1 ? BasketScored : BasketsScored;
}
const char* perfects(int target) {
    return target == 1 ? PerfectBasket : PerfectBaskets;
}
}  // namespace

template <class T>
void CounterScreen<T>::onStart() {
    if (showsTextAtStart())
        if (engine::ui::Text* t = _progressText.get()) t->gameObject().setActive(true);
    // This also sets _shown to 0, so update() leaves the text alone until the counter moves.
    show(0);
}

template <class T>
void CounterScreen<T>::update() {
    HoopySession* s = this->session();
    if (!s || s->Instance()->has(HoopyInstance::Lost)) return;
    const int now = this->instanceInt(counterKey(T::Kind.counter));
    if (now != _shown) show(now);
}

template <class T>
void CounterScreen<T>::show(int count) {
    _shown = count;
    const int target = this->challenge()->target();
    // Every counter kind other than Baskets gets the perfect wording, so a new kind lands there
    // unless this test changes.
    const bool perfect = T::Kind.counter != Virtuals::ChallengeKind::Counter::Baskets;
    if (engine::ui::Text* t = _progressText.get())
        t->setText(Brindle::formatv(perfect ? perfects(target) : baskets(target), count, target));
}

// The member bodies live in this source file, so each challenge type used with CounterScreen needs
// its instantiation here, or its users fail to link.
template class CounterScreen<Virtuals::BrokenBasketChallenge>;
template class CounterScreen<Virtuals::FromBehindChallenge>;
template class CounterScreen<Virtuals::TimedScoreChallenge>;
template class CounterScreen<Virtuals::HidingBasketChallenge>;
template class CounterScreen<Virtuals::MovingBasketsChallenge>;
template class CounterScreen<Virtuals::PerfectShotsChallenge>;
template class CounterScreen<Virtuals::TimedPerfectsChallenge>;

void SpikesScreen::onStart() {
    if (engine::ui::Text* t = _currentValueText.get()) t->setText(Brindle::formatv("{0}", 0));
    if (engine::ui::Text* t = _targetValueText.get())
        t->setText(Brindle::formatv("{0}", challenge()->target()));
}

void SpikesScreen::onScore(const ScoreInfo&) {
    if (engine::ui::Text* t = _currentValueText.get())
        t->setText(Brindle::formatv("{0}", instanceInt(HoopyInstance::BasketScored)));
}

void HangingBallScreen::onStart() {
    // HoopyChallenge builds the rule object before the display, so the ball can be looked up here.
    if (HoopyChallenge* r = hoopyChallenge())
        if (engine::GameObject* o = r->Challenge())
            _hangingBall.reset(o->getComponent<HangingBall>());
    if (!_tapInput)
        if (HoopySession* s = session()) _tapInput.reset(s->input());
    if (engine::ui::Text* t = _progressText.get()) t->gameObject().setActive(true);
}

void HangingBallScreen::update() {
    HoopySession* s = session();
    if (!s || !challenge() || s->Instance()->has(HoopyInstance::Lost)) return;
    const int now = instanceInt(HangingBall::HangingBallScore);
    // _shown starts at -1, so the first pass writes the text even for a score of 0.
    if (now == _shown) return;
    _shown = now;
    if (engine::ui::Text* t = _progressText.get())
        t->setText(Brindle::formatv(baskets(challenge()->target()), now, challenge()->target()));
}

// Taps are heard only while the display is active: a finished session's display (switched off
// before it goes) must not take the next session's taps.
void HangingBallScreen::onActive() {
    BaseChallengeBehaviour<Virtuals::HangingBallChallenge>::onActive();
    // The flag keeps repeated activations from adding the handler twice, which would pass one tap
    // on twice.
    if (TapCapture* in = _tapInput.get(); in && !_subscribed) {
        in->onTap.add(this, &HangingBallScreen::onTap);
        _subscribed = true;
    }
}

void HangingBallScreen::onDeactive() {
    unsubscribeTaps();
    BaseChallengeBehaviour<Virtuals::HangingBallChallenge>::onDeactive();
}

void HangingBallScreen::onDestroy() {
    unsubscribeTaps();
    BaseChallengeBehaviour<Virtuals::HangingBallChallenge>::onDestroy();
}

void HangingBallScreen::unsubscribeTaps() {
    if (TapCapture* in = _tapInput.get(); in && _subscribed)
        in->onTap.remove(this, &HangingBallScreen::onTap);
    // Cleared even when the capture is already gone; a second call, as when onDestroy follows
    // onDeactive, then removes nothing.
    _subscribed = false;
}

void HangingBallScreen::onTap() {
    if (HangingBall* h = _hangingBall.get()) h->OnInput();
}

}  // namespace Hoopy::Challenges
