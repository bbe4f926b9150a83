/*
 * Keeps two kinds of button in step with the player's ball collection. BallsButton sizes its mask
 * from the share of unlocked balls shortly after it becomes active, and turns a marker on when the
 * game reports an unlock and off when the button goes down. SwitchingBallsButton runs a routine
 * while active that picks a random unlocked ball for each step, unless an unlock has pinned one
 * ball until the next press. Both listen to the game from initialization to destruction, so
 * activation and deactivation touch only the delayed call and the routine.
 */
#include "game/screens/balls_button.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/app/hoopy_app.h"
#include "game/progression/ball.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/sbutton.h"

namespace Hoopy {

using Brindle::Core::StorageExtensions;
using Virtuals::Ball;
namespace wait = engine::wait;

// ---- BallsButton -----------------------------------------------------------------------------

BallsButton::~BallsButton() = default;

void BallsButton::preInitialize() {
    if (Brindle::Core::App* a = app()) _balls = a->pool().get<Ball>();
    _game.reset(getParent());
    _button.reset(gameObject().getComponent<SButton>());
    if (SButton* b = _button.get()) b->onDown.add(this, 0, [this] { hideNew(); });
    HoopyGame* game = _game.get();
    _lastUnlockedBallsCount = game ? static_cast<int>(game->UnlockedBalls().size()) : 0;
    hideNew();
    // An unlock from before this subscription raises no event here, so the game's last unlocked
    // ball is checked once. This has to follow hideNew(), which would clear the marker again.
    if (game && game->LastUnlockedBall()) ShowAlert(game->LastUnlockedBall());
    if (game) game->onBallUnlocked.add(this, &BallsButton::ShowAlert);
}

void BallsButton::onActive() {
    invoke("invalidate", kInvalidateDelay, [this] { invalidate(); });
}

void BallsButton::onDeactive() {
    cancelInvoke("invalidate");
}

void BallsButton::onDestroy() {
    if (HoopyGame* game = _game.get()) game->onBallUnlocked.remove(this, &BallsButton::ShowAlert);
    if (SButton* b = _button.get()) b->onDown.remove(this, 0);
}

void BallsButton::invalidate() {
    Brindle::Core::App* a = app();
    int count = 0;
    if (a)
        for (Ball* b : _balls)
            if (StorageExtensions::has(a->unlocks(), *b)) ++count;
    _lastUnlockedBallsCount = count;
    const float share =
        _balls.empty()
            ? 0.0f
            : std::clamp(static_cast<float>(count) / static_cast<float>(_balls.size()), 0.0f, 1.0f);
    // Interpolates between the two layout sizes: with 0 and 100, 5 unlocked balls of 20 give a
    // share of 0.25 and a height of 25. An empty pool gives share 0, the smallest mask, without a
    // division by zero.
    const float h = _minMaskSize + (_maxMaskSize - _minMaskSize) * share;
    if (engine::ui::RectTransform* mask = _mask.get()) mask->setOffsetMax({mask->offsetMax().x, h});
}

void BallsButton::ShowAlert(Ball* const&) {
    if (engine::GameObject* o = _newObj.get()) o->setActive(true);
}

void BallsButton::hideNew() {
    if (engine::GameObject* o = _newObj.get()) o->setActive(false);
}

// ---- SwitchingBallsButton --------------------------------------------------------------------

SwitchingBallsButton::~SwitchingBallsButton() = default;

void SwitchingBallsButton::preInitialize() {
    _button.reset(gameObject().getComponent<SButton>());
    if (SButton* b = _button.get()) b->onDown.add(this, 0, [this] { resumeLoop(); });
    _game.reset(Object<void>::getParent<HoopyGame>());
    if (HoopyGame* game = _game.get())
        game->onBallUnlocked.add(this, &SwitchingBallsButton::lockLoopBall);
}

void SwitchingBallsButton::onActive() {
    startRoutine(cycle());
}

void SwitchingBallsButton::onDeactive() {
    stopAllRoutines();
}

void SwitchingBallsButton::onDestroy() {
    if (HoopyGame* game = _game.get())
        game->onBallUnlocked.remove(this, &SwitchingBallsButton::lockLoopBall);
    if (SButton* b = _button.get()) b->onDown.remove(this, 0);
}

// The local "shown" carries the choice between steps: a round displays it, then replaces it with
// the pick for the next round. It is lost on deactivation, so a new activation starts at the first
// unlocked ball, while the pinned ball is a field and survives.
engine::Routine SwitchingBallsButton::cycle() {
    Brindle::Core::App* a = app();
    const std::vector<Ball*> all = a ? a->pool().get<Ball>() : std::vector<Ball*>{};
    std::vector<Ball*> balls;
    Ball* shown = nullptr;
    while (true) {
        // Only the player's own balls: a ball they can neither use nor own is no picture of theirs.
        balls.clear();
        if (a)
            for (Ball* b : all)
                if (StorageExtensions::has(a->unlocks(), *b)) balls.push_back(b);
        const int total = static_cast<int>(balls.size());
        engine::ui::Image* image = _ballImage.get();
        if (_lockedBall) {
            if (image) image->setSprite(_lockedBall->icon());
        } else if (total > 0) {
            int current = 0;
            for (int i = 0; i < total; ++i)
                if (balls[static_cast<size_t>(i)] == shown) current = i;
            if (!shown || balls[static_cast<size_t>(current)] != shown) current = 0;
            shown = balls[static_cast<size_t>(current)];
            if (image) image->setSprite(shown->icon());
            if (total > 1) {
                engine::Random& random = world().random();
                int next = random.rangeInt(0, total);
                // A single redraw makes repeats rarer, not impossible: if both draws hit the
                // current ball, its picture stays for another step.
                if (next == current) next = random.rangeInt(0, total);
                shown = balls[static_cast<size_t>(next)];
            }
        }
        co_await wait::seconds(kStepSeconds);
    }
}

void SwitchingBallsButton::lockLoopBall(Ball* const& ball) {
    _lockedBall = ball;
}

void SwitchingBallsButton::resumeLoop() {
    _lockedBall = nullptr;
}

}  // namespace Hoopy
