/*
 * Fills the result panel from the session's instance data and the stored stats, and handles its
 * buttons. Each activation subscribes to video rewards, writes the scores and stars, and starts
 * the animated balance count. A reward for this panel's placement raises the session's
 * StarsCollected and restarts the count from the number on show. Retry and the two navigation
 * actions finish the session, while the remaining buttons leave it open. The balance here is
 * display only: this code reads the stored currency but does not write it.
 */
#include "game/screens/session_post_ui.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/ads.h"
#include "framework/services/analytics.h"
#include "framework/services/haptics.h"
#include "framework/services/leaderboards.h"
#include "framework/services/platform_services.h"
#include "framework/services/rater.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/format.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"
#include "game/screens/sbutton.h"
#include "platform/dialogs/share_sheet.h"

namespace Hoopy {

SessionPostUI::~SessionPostUI() = default;

void SessionPostUI::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services()) {
        auto& s = *a->services();
        _ads = s.get<Brindle::Services::Ads>();
        _analytics = s.get<Brindle::Services::Analytics>();
        _haptics = s.get<Brindle::Services::Haptics>();
        _leaderboards = s.get<Brindle::Services::Leaderboards>();
        _rater = s.get<Brindle::Services::Rater>();
    }
    if (HoopyGame* game = getParent<HoopyGame>()) _session.reset(game->Session());
    if (auto* b = _retryButton.get()) b->onDown.add(this, 0, [this] { Retry(); });
    if (auto* b = _ballsBtn.get()) b->onDown.add(this, 1, [this] { GotoCustomize(); });
    if (auto* b = _challengesBtn.get()) b->onDown.add(this, 2, [this] { GotoChallenges(); });
    if (auto* b = _rvStarsButton.get()) b->onClick.add([this] { OnDoubleStarsPlacement(); });
    if (auto* b = _leaderboardsBtn.get()) b->onClick.add([this] { ShowLeaderboards(); });
    if (auto* b = _rateBtn.get()) b->onClick.add([this] { Rate(); });
    if (auto* b = _shareBtn.get()) b->onClick.add([this] { Share(); });
}

void SessionPostUI::onActive() {
    if (auto* video = _ads ? _ads->video() : nullptr; video && !_rewardSubscribed) {
        video->subscribeReward(this, [this](const std::string& p) { onVideoReward(p); });
        _rewardSubscribed = true;
    }
    InvalidateSessionStats();
    InvalidateStarsCollected();
    // A rating prompt held during play (over the revive offer it would hide) opens here.
    if (_rater) _rater->showPending();
}

void SessionPostUI::onDeactive() {
    // The count is stopped and reset ahead of the early return below, so this happens even when no
    // reward subscription was made. The -1 makes the next showing start from the stored balance.
    if (_balanceCo) stopRoutine(_balanceCo);
    _balanceCo = {};
    _balanceShown = -1;
    if (!_rewardSubscribed) return;
    if (_ads && _ads->video()) _ads->video()->unsubscribeReward(this);
    _rewardSubscribed = false;
}

void SessionPostUI::InvalidateSessionStats() {
    HoopySession* s = _session.get();
    Brindle::Core::App* a = app();
    if (!s || !a) return;
    const int score = s->Instance()->get<int>(HoopyInstance::Score, 0);
    // This session has not finished yet: the stored best is that of the earlier sessions.
    const int best = static_cast<int>(
        a->stats().get(Constants::Stats::Highscore, Constants::Stats::NoHighscore, false));
    if (engine::ui::Text* t = _scoreText.get()) {
        t->setText(std::to_string(score));
        t->setColor(_textColor);
    }
    if (engine::ui::Text* t = _highscoreText.get()) {
        t->setText(Brindle::formatv("{0}", std::max(score, best)));
        // The comparison is strict: equalling a best of 12 keeps the plain colour, while 15
        // against 12 shows 15 in the highscore colour.
        t->setColor(score > best ? _highscoreColor : _textColor);
    }
}

// Counts the shown balance up to the stored stars plus those won this session. With 100 stored and
// 7 won it runs from 100 to 107; if a reward then raises the winnings to 14, it goes on from 107
// to 114 rather than starting over at 100.
void SessionPostUI::countBalance() {
    HoopySession* s = _session.get();
    Brindle::Core::App* a = app();
    engine::ui::Text* t = balanceText.get();
    if (!s || !a || !t) return;
    const int balance =
        Brindle::Core::StorageExtensions::getInt(a->currencies(), Constants::Currencies::Stars);
    const int won = s->Instance()->get<int>(HoopyInstance::StarsCollected, 0);
    // A count still running is stopped first, or two routines would write to the same text in
    // turn.
    if (_balanceCo) stopRoutine(_balanceCo);
    _balanceCo =
        startRoutine(countBalanceCo(_balanceShown < 0 ? balance : _balanceShown, balance + won));
}

engine::Routine SessionPostUI::countBalanceCo(int from, int to) {
    _balanceShown = from;
    if (engine::ui::Text* t = balanceText.get()) t->setText(std::to_string(from));
    co_await engine::wait::seconds(kBalanceCountDelay);
    // One step per star up to 20, and at least 1 so the division below is never by zero. A gain of
    // 7 takes 7 steps of about 0.11 seconds; a gain of 50 takes 20 steps of 0.04 seconds, showing
    // +2, +5, +7 and so on by integer division.
    const int steps = std::max(1, std::min(to - from, 20));
    for (int k = 1; k <= steps && from < to; ++k) {
        co_await engine::wait::seconds(kBalanceCountDuration / static_cast<float>(steps));
        // Kept up to date at each step, so that a restarted count picks up from the number the
        // player sees.
        _balanceShown = from + (to - from) * k / steps;
        if (engine::ui::Text* t = balanceText.get()) t->setText(std::to_string(_balanceShown));
    }
    _balanceShown = to;
    if (engine::ui::Text* t = balanceText.get()) t->setText(std::to_string(to));
}

void SessionPostUI::InvalidateStarsCollected() {
    HoopySession* s = _session.get();
    const int n = s ? s->Instance()->get<int>(HoopyInstance::StarsCollected, 0) : 0;
    if (engine::ui::Text* t = _starsText.get()) t->setText(Brindle::formatv(kStarsFormat, n));
    countBalance();
    const bool videoReady = _ads && _ads->video() && _ads->video()->available();
    // The bonus equals the stars collected so far, which is what makes the reward a doubling. It
    // is 0 without a ready video, and OnDoubleStarsPlacement then shows nothing.
    _rvStarsToEarn = videoReady ? n : 0;
    if (engine::ui::Button* b = _rvStarsButton.get()) {
        b->gameObject().setActive(videoReady);
        // Nothing to double: the offer stays in its place, greyed and not pressable.
        b->setInteractable(n > 0);
    }
}

void SessionPostUI::OnDoubleStarsPlacement() {
    if (_rvStarsToEarn > 0 && _ads && _ads->video())
        _ads->video()->show(Constants::Placements::VideoPostSessionStars);
}

void SessionPostUI::onVideoReward(const std::string& placement) {
    if (!Constants::equalsIgnoreCase(placement, Constants::Placements::VideoPostSessionStars))
        return;
    HoopySession* s = _session.get();
    if (!s) return;
    // Adds the bonus fixed when the stars were last refreshed: 7 collected plus 7 to earn stores
    // 14. The sum goes back into the instance data because countBalance reads the winnings from
    // there.
    const int stars = s->Instance()->get<int>(HoopyInstance::StarsCollected, 0) + _rvStarsToEarn;
    s->Instance()->put(HoopyInstance::StarsCollected, stars);
    if (engine::ui::Text* t = _starsText.get()) t->setText(Brindle::formatv(kStarsFormat, stars));
    // The offer is taken away once paid; InvalidateStarsCollected decides again whether to show
    // it.
    if (engine::ui::Button* b = _rvStarsButton.get()) b->gameObject().setActive(false);
    countBalance();
}

void SessionPostUI::Retry() {
    if (HoopySession* s = _session.get()) s->finish();
}

void SessionPostUI::GotoCustomize() {
    // The session is finished before the screen is asked to move, and GotoChallenges keeps the
    // same order.
    Retry();
    if (HoopyScreen* screen = getParent<HoopyScreen>()) screen->GotoCustomize();
}

void SessionPostUI::GotoChallenges() {
    Retry();
    if (HoopyScreen* screen = getParent<HoopyScreen>()) screen->GotoChallenges();
}

void SessionPostUI::ShowLeaderboards() {
    if (!_leaderboards) return;
    // The game just played is on the board it opens: a new best is posted now, not only when the
    // session ends (the service posts one score once). Challenges have a result panel of their
    // own, without a leaderboard.
    HoopySession* s = _session.get();
    Brindle::Core::App* a = app();
    if (s && a) {
        const int score = s->Instance()->get<int>(HoopyInstance::Score, 0);
        // The fallback here is 0, so with no stored best a first score of 5 is reported and a
        // score of 0 is not.
        const int best = static_cast<int>(a->stats().get(Constants::Stats::Highscore, 0.0f, false));
        if (score > best) _leaderboards->reportScore(score);
    }
    _leaderboards->show();
}

// Fills the format's placeholders in order: score, Apple link, Google link. Without a session the
// score reads 0, and without an app both links are empty.
std::string SessionPostUI::shareText() const {
    HoopySession* s = _session.get();
    const int score = s ? s->Instance()->get<int>(HoopyInstance::Score, 0) : 0;
    Brindle::Core::App* a = app();
    const std::string apple = a ? a->appSettings().AppleStoreLink() : std::string();
    const std::string google = a ? a->appSettings().GoogleStoreLink() : std::string();
    return Brindle::formatv(kShareFormat, score, apple, google);
}

void SessionPostUI::Share() {
    // The platform may have no share sheet, in which case the press does nothing.
    if (platform::ShareSheet* sheet = Brindle::Services::PlatformServices::of(world()).shareSheet())
        sheet->share(shareText(), kShareTitle);
}

void SessionPostUI::Rate() {
    if (_rater) _rater->show();
}

void SessionPostUI::taptic() {
    if (_haptics) _haptics->hap(Brindle::Services::Haptics::Strength::Light, false);
}

}  // namespace Hoopy
