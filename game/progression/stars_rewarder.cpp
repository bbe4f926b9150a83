/*
 * Animates the rise of the star balance. _lastStarsCount is the balance already accounted for: a
 * drop updates it and the counter at once, while a rise waits for checkStars, which sends template
 * clones flying to the counter and lets their arrivals count it up. Raising _generation disowns
 * the callbacks of an earlier flight. Subscriptions and the pending check are dropped when the
 * object is deactivated.
 */
#include "game/progression/stars_rewarder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/haptics.h"
#include "framework/services/rewarded_video.h"
#include "framework/services/sound.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/format.h"
#include "game/content/sound_levels.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"

namespace Hoopy {

namespace ui = engine::ui;
namespace tween = engine::tween;

StarsRewarder::~StarsRewarder() = default;

int StarsRewarder::balance() const {
    Brindle::Core::App* a = app();
    return a ? Brindle::Core::StorageExtensions::getInt(a->currencies(),
                                                        Constants::Currencies::Stars)
             : 0;
}

void StarsRewarder::showBalance(int stars) {
    const std::string text = std::to_string(stars);
    for (auto* w : {&_starsText, &_starsText2})
        if (ui::Text* t = w->get()) t->setText(text);
}

void StarsRewarder::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services()) {
        _ads = a->services()->get<Brindle::Services::Ads>();
        _sound = a->services()->get<Brindle::Services::Sound>();
        _haptics = a->services()->get<Brindle::Services::Haptics>();
    }
    _image.reset(gameObject().getComponent<ui::Image>());
    _lastStarsCount = balance();
    showBalance(_lastStarsCount);
}

void StarsRewarder::onActive() {
    // With this flag set, changes made while hidden are taken over silently; without it the
    // difference stays open and a gain flies at the delayed check below.
    if (_catchUpWhenShown) {
        _lastStarsCount = balance();
        showBalance(_lastStarsCount);
    }
    Brindle::Core::App* a = app();
    if (a && !_subscribed) {
        a->currencies().onUpdate.add(this, &StarsRewarder::starsUpdate);
        if (_ads && _ads->video()) {
            _ads->video()->subscribeOpen(this, [this] { onAdOpen(); });
            _ads->video()->subscribeClose(this, [this] { onAdClose(); });
        }
        _subscribed = true;
    }
    invoke("checkStars", kActiveCheckDelay, [this] { checkStars(); });
}

void StarsRewarder::onDeactive() {
    // The check after activation and the one after a video share this name, so either is
    // cancelled.
    cancelInvoke("checkStars");
    // A screen left while stars fly (a tap started a game) shows the whole balance when it
    // comes back, not a count stopped half way.
    if (_rewarding) finishAtOnce();
    if (!_subscribed) return;
    if (Brindle::Core::App* a = app())
        a->currencies().onUpdate.remove(this, &StarsRewarder::starsUpdate);
    if (_ads && _ads->video()) {
        _ads->video()->unsubscribeOpen(this);
        _ads->video()->unsubscribeClose(this);
    }
    _subscribed = false;
}

void StarsRewarder::starsUpdate() {
    const int stars = balance();
    // Lowering the reference keeps later gains right: after 50 falls to 30, a gift of 10 makes 40
    // and ten stars are counted. With 50 kept, 40 would look like a loss.
    if (stars < _lastStarsCount) {
        _lastStarsCount = stars;
        showBalance(stars);
    }
}

void StarsRewarder::finishAtOnce() {
    // Callbacks still pending compare their captured generation and drop out. _lastStarsCount
    // already holds the full balance, because checkStars stores it before the first star flies.
    ++_generation;
    clearStars();
    showBalance(_lastStarsCount);
    _rewarding = false;
    if (ui::Text* earned = _earnedText.get(); earned && earned->alive()) {
        ui::stopTweens(*earned);
        earned->gameObject().setActive(false);
    }
    if (ui::Image* image = _image.get(); image && image->alive()) {
        ui::stopTweens(*image);
        image->setColor(image->color().withAlpha(0));
    }
}

void StarsRewarder::disableRaycast() {
    if (ui::Image* image = _image.get()) image->raycastTarget = false;
}

void StarsRewarder::clearStars() {
    for (auto& star : _spawnedStars)
        if (engine::GameObject* o = star.get()) o->destroy();
    _spawnedStars.clear();
}

void StarsRewarder::onAdOpen() {
    _pauseChecking = true;
}

void StarsRewarder::onAdClose() {
    _pauseChecking = false;
    invoke("checkStars", kVideoCheckDelay, [this] { checkStars(); });
}

void StarsRewarder::checkStars() {
    disableRaycast();
    // Leaves before _lastStarsCount is touched, so stars earned during a video stay pending until
    // the check that onAdClose schedules.
    if (_pauseChecking) return;
    const int stars = balance();
    const int last = _lastStarsCount;
    // Stored up front, so a repeated check during the flight sees no difference and leaves it
    // alone. A further gain starts a new flight from this value.
    _lastStarsCount = stars;
    if (stars == last) return;
    clearStars();
    log("checkStars :: stars: {0}", stars);
    log("checkStars :: lastCount: {0}", last);
    if (last >= stars) {
        disableRaycast();
        return;
    }

    const int gain = stars - last;
    const int generation = ++_generation;
    _rewarding = true;
    // The screen dims while they fly, but taps go through: the stars finish on their own.
    if (ui::Image* image = _image.get()) {
        // Dims to half within 0.7 s and clears between 2.0 and 2.5 s, whatever the number of
        // stars.
        ui::stopTweens(*image);
        ui::fadeTo(*image, 0.5f, 0.7f);
        ui::fadeTo(*image, 0, 0.5f).setDelay(2.0f);
    }
    if (_sound && _rewardStartSound) _sound->play(_rewardStartSound, Content::levels::RewardStart);
    _hitCounter = 1;

    // This limits the clones, not the flights: were kMaxStars 10, a gain of 25 would make ten
    // clones and 25 flights, with the first clone flying for k = 1, 11 and 21.
    const int n = std::clamp(gain, 1, kMaxStars);
    std::vector<engine::GameObject*> created;
    if (engine::GameObject* tpl = _starTemplate.get()) {
        created.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            engine::GameObject& star = tpl->clone(&gameObject(), false, true);
            created.push_back(&star);
            _spawnedStars.emplace_back(&star);
        }
    }

    if (ui::Text* earned = _earnedText.get()) {
        engine::GameObject& o = earned->gameObject();
        o.setActive(true);
        earned->setText(Brindle::formatv("+{0}", gain));
        ui::stopTweens(*earned);
        tween::killAll(o);
        earned->setColor({1, 1, 1, 0});
        o.transform().setLocalScale({1, 1, 1});
        ui::fadeTo(*earned, 1, 0.3f);
        tween::scale(o, 1.5f, 0.3f);
        tween::scale(o, 1.3f, 0.15f).setDelay(0.3f);
    }

    if (created.empty()) {
        // Nothing to fly: the counter shows the new balance at once.
        showBalance(stars);
        _rewarding = false;
        return;
    }
    ui::Text* target = _starsText.get();
    const engine::Vec3 end =
        target ? target->transform().position() : gameObject().transform().position();
    float delay = kFirstDelay;
    for (int k = 1; k <= gain; ++k) {
        engine::GameObject* star = created[static_cast<size_t>((k - 1) % n)];
        if (k > n) _spawnedStars.emplace_back(star);
        // The counter value this arrival shows: when the balance goes from 100 to 103, the flights
        // carry 101, 102 and 103.
        const int total = last + k;
        tween::move(*star, end, kFlightSeconds)
            .setDelay(delay)
            .onComplete([this, star, total, stars, last, generation] {
                if (generation == _generation) hit(star, total, stars, last);
            });
        // Once the delay reaches kMaxDelay, the remaining flights set off together, so a big gain
        // does not stretch the show.
        delay = std::clamp(delay + kDelayStep, 0.0f, kMaxDelay);
    }
}

void StarsRewarder::bump(ui::Text* text) {
    if (!text) return;
    engine::GameObject& o = text->gameObject();
    // A hit can land before the last 0.3 s bump is over; dropping the old tweens keeps two bumps
    // from pulling at the same scale.
    tween::killAll(o);
    tween::scale(o, 1.2f, 0.2f);
    tween::scale(o, 1.0f, 0.1f).setDelay(0.2f);
}

void StarsRewarder::hit(engine::GameObject* star, int total, int stars, int last) {
    // The counter starts at 1, so kMaxStars hits pass and later arrivals are ignored.
    if (_hitCounter > kMaxStars) return;
    ++_hitCounter;
    if (_haptics) _haptics->hap(Brindle::Services::Haptics::Strength::Light, false);
    // A rain of stars patters, softer with every hit, instead of piling up into the loudest
    // moment of the game.
    const float fall =
        std::max(kHitGainFloor, std::pow(kHitGainFall, static_cast<float>(_hitCounter - 1)));
    // _hitCounter has already been raised, so the first hit is scaled by kHitGainFall once and the
    // second by its square, but not below kHitGainFloor.
    if (_sound && _starHitSound) _sound->play(_starHitSound, Content::levels::StarHit * fall);
    bump(_starsText.get());
    bump(_starsText2.get());
    // The first counter follows the arrivals; the second jumps to the final balance with the first
    // hit.
    if (ui::Text* t = _starsText.get()) t->setText(std::to_string(total));
    if (ui::Text* t = _starsText2.get()) t->setText(std::to_string(stars));

    // With a gain of 25 and a limit of 10, the tenth hit ends the run: the first counter stands at
    // last + 10 until showBalance below sets last + 25.
    const int k = total - last;
    if (k != std::min(stars - last, kMaxStars)) return;
    // The last star that counts: the label goes, the star settles, then everything is cleared.
    if (ui::Text* earned = _earnedText.get()) {
        // Captures only `this` (as the star's tween below does): a small callback, no allocation.
        ui::fadeTo(*earned, 0, 0.3f).onComplete([this] {
            if (ui::Text* label = _earnedText.get()) label->gameObject().setActive(false);
        });
    }
    // The clean-up comes 0.4 s later. If a new checkStars has run by then, _spawnedStars holds its
    // stars, so this callback must leave them alone.
    const int generation = _generation;
    tween::scale(*star, 1.0f, 0.2f).setDelay(0.2f).onComplete([this, stars, generation] {
        if (generation != _generation) return;
        clearStars();
        showBalance(stars);
        _rewarding = false;
    });
}

}  // namespace Hoopy
