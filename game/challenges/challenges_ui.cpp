/*
 * Runs the menus around challenges: the numbered grid, the dialog that starts a challenge, the
 * panel that reports its result, and the button that shows overall progress. A pick travels from
 * grid item to screen to dialog, which hands the challenge's id to HoopyGame; afterwards the panel
 * reads the outcome from the session and ends it with finish(). The app's completed missions are
 * the shared state: the screen and its items listen to them only while active and refresh on each
 * activation to catch up, while the progress button counts them again shortly after it is shown.
 */
#include "game/challenges/challenges_ui.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/format.h"
#include "framework/utils/help.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"
#include "game/screens/sbutton.h"

namespace Hoopy {

using Brindle::Core::StorageExtensions;

namespace {

// A null app or challenge counts as not completed, so callers need no checks of their own.
bool completed(Brindle::Core::App* a, const Virtuals::Challenge* c) {
    return a && c && StorageExtensions::has(a->completedMissions(), c->id());
}

}  // namespace

// ---- The challenges screen ----------------------------------------------------------------------

ChallengesUI::~ChallengesUI() = default;

void ChallengesUI::preInitialize() {
    if (Brindle::Core::App* a = app()) {
        // Only the first list in the pool is used, and its order decides the numbers on the grid.
        auto lists = a->pool().get<Virtuals::ChallengesList>();
        if (!lists.empty())
            for (Virtuals::Challenge* c : lists.front()->Challenges()) _challenges.push_back(c);
    }
    if (auto* b = _homeButton.get()) b->onClick.add([this] { GotoHome(); });
    if (auto* b = _ballsButton.get()) b->onClick.add([this] { GotoCustomize(); });
    // Needs _challenges filled above, since it makes one item per entry; the counter takes its
    // total from the same vector.
    buildGrid();
    refreshCounter();
}

void ChallengesUI::buildGrid() {
    engine::ui::RectTransform* list = _challengesList.get();
    if (!list || !_itemTemplate) return;
    for (size_t i = 0; i < _challenges.size(); ++i) {
        engine::GameObject& o =
            Brindle::Utils::Help::instantiate(_itemTemplate, list->gameObject(), true, false);
        // The index is zero-based here; the item adds one when it writes its number.
        if (ChallengeItem* item = o.getComponent<ChallengeItem>())
            item->SetChallenge(_challenges[i], static_cast<int>(i));
    }
}

void ChallengesUI::refreshCounter() {
    const HoopyGame* game = getParent<HoopyGame>();
    // Without a HoopyGame above this screen the counter reads as 0 done rather than keeping an old
    // figure.
    const int done = game ? game->CompletedChallengesCount() : 0;
    const int total = static_cast<int>(_challenges.size());
    if (auto* t = _challengesCountText.get())
        t->setText(Brindle::formatv(kCountFormat, done, total));
    if (auto* s = _challengesCountSlider.get()) {
        // The range goes first, so that the value is placed on the new scale.
        s->setRange(0, static_cast<float>(total));
        s->setValueWithoutNotify(static_cast<float>(done));
    }
}

void ChallengesUI::onActive() {
    Brindle::Core::App* a = app();
    if (a && !_subscribed) {
        a->completedMissions().onUpdate.add(this, &ChallengesUI::refreshCounter);
        _subscribed = true;
    }
    // Updates raised while the screen was inactive were not heard, so the counter is brought up to
    // date here.
    refreshCounter();
}

void ChallengesUI::onDeactive() {
    Brindle::Core::App* a = app();
    // The store belongs to the app, so it is touched only while the app is alive; the flag is
    // reset either way, so a later activation subscribes again.
    if (a && a->alive() && _subscribed)
        a->completedMissions().onUpdate.remove(this, &ChallengesUI::refreshCounter);
    _subscribed = false;
}

void ChallengesUI::onDestroy() {
    // If the screen was already deactivated, _subscribed is false and this second pass removes
    // nothing.
    onDeactive();
}

void ChallengesUI::SelectChallenge(const Virtuals::Challenge* challenge) {
    if (ChallengeDialog* d = _challengeDialog.get()) {
        // The challenge is set before showing: a closed dialog only stores it and fills its texts
        // on activation, while an open one refills at once.
        d->SetChallenge(challenge);
        d->Show();
    }
}

void ChallengesUI::GotoHome() {
    if (HoopyScreen* s = getParent<HoopyScreen>()) s->GotoHome();
}

void ChallengesUI::GotoCustomize() {
    if (HoopyScreen* s = getParent<HoopyScreen>()) s->GotoCustomize();
}

// ---- Grid item
// ------------------------------------------------------------------------------------

ChallengeItem::~ChallengeItem() = default;

void ChallengeItem::preInitialize() {
    if (auto* b = _button.get()) b->onClick.add([this] { SelectChallenge(); });
}

void ChallengeItem::SetChallenge(const Virtuals::Challenge* challenge, int index) {
    _challenge = challenge;
    _index = index;
    // An inactive item just keeps the values; onActive() draws them later.
    if (gameObject().activeInHierarchy()) Refresh();
}

void ChallengeItem::SelectChallenge() {
    if (!_challenge) return;
    if (ChallengesUI* ui = getParent<ChallengesUI>()) ui->SelectChallenge(_challenge);
}

engine::Color ChallengeItem::difficultyColor() const {
    // An item without a challenge maps to -1 and so, like any difficulty outside 0 to 2, comes out
    // black.
    switch (_challenge ? _challenge->Difficulty() : -1) {
        case 2:
            return _hardColor;
        case 1:
            return _mediumColor;
        case 0:
            return _easyColor;
        default:
            return engine::Color::black();
    }
}

void ChallengeItem::Refresh() {
    if (!_challenge) return;
    const engine::Color colour = difficultyColor();
    const bool done = completed(app(), _challenge);
    if (auto* t = _buttonText.get()) {
        t->setText(std::to_string(_index + 1));
        // A completed item swaps its colours: the number turns white and the difficulty colour
        // moves to the mark. Until then the number carries the colour and the mark is hidden.
        // Index 0 shows as "1".
        t->setColor(done ? engine::Color::white() : colour);
    }
    if (auto* mark = _diffImage.get()) {
        mark->gameObject().setActive(done);
        mark->setColor(colour);
    }
}

void ChallengeItem::onActive() {
    Brindle::Core::App* a = app();
    if (a && !_subscribed) {
        a->completedMissions().onUpdate.add(this, &ChallengeItem::Refresh);
        _subscribed = true;
    }
    Refresh();
}

void ChallengeItem::onDeactive() {
    Brindle::Core::App* a = app();
    if (a && a->alive() && _subscribed)
        a->completedMissions().onUpdate.remove(this, &ChallengeItem::Refresh);
    _subscribed = false;
}

// ---- Dialog
// ---------------------------------------------------------------------------------------

void ChallengeDialog::preInitialize() {
    if (auto* b = _startButton.get()) b->onClick.add([this] { StartChallenge(); });
    if (auto* b = _closeButton.get()) b->onClick.add([this] { CloseDialog(); });
}

void ChallengeDialog::onActive() {
    fill();
}

void ChallengeDialog::SetChallenge(const Virtuals::Challenge* challenge) {
    _challenge = challenge;
    if (gameObject().activeInHierarchy()) fill();
}

void ChallengeDialog::fill() {
    // With no challenge set, the texts keep whatever they last held.
    if (!_challenge) return;
    if (auto* t = _challengeTitle.get()) t->setText(_challenge->display());
    if (auto* t = _challengeDesc.get()) t->setText(_challenge->description());
    if (auto* t = challengeReward.get())
        t->setText(Brindle::formatv(kRewardFormat, _challenge->rewardStars()));
}

void ChallengeDialog::Show() {
    gameObject().setActive(true);
}

void ChallengeDialog::StartChallenge() {
    // The dialog closes first, so it goes away even when there is no challenge to start.
    gameObject().setActive(false);
    if (!_challenge) return;
    if (HoopyGame* game = getParent<HoopyGame>()) game->startChallenge(_challenge->id());
}

void ChallengeDialog::CloseDialog() {
    gameObject().setActive(false);
}

// ---- Post-challenge panel
// -------------------------------------------------------------------------

void PostChallengeUI::preInitialize() {
    if (auto* b = _okButton.get()) b->onClick.add([this] { close(); });
    if (auto* b = _closeButton.get()) b->onClick.add([this] { close(); });
    if (auto* b = _restartButton.get()) b->onClick.add([this] { restart(); });
    // The game and session are looked up once, here; the weak references let the later handlers do
    // nothing if either has gone.
    _game.reset(getParent<HoopyGame>());
    if (HoopyGame* g = _game.get()) _session.reset(g->Session());
}

void PostChallengeUI::onActive() {
    HoopySession* s = _session.get();
    if (!s) return;
    // The outcome is read anew on each activation, and the challenge is kept for restart().
    _challenge = s->Config()->get<const Virtuals::BallChallenge*>(HoopyConfig::Challenge, nullptr);
    // Won only when the goal was reached: a panel shown for anything else says "Failed".
    const bool lost = !s->Instance()->get<bool>(HoopyInstance::ChallengeSuccess, false);
    if (auto* b = _restartButton.get()) b->gameObject().setActive(lost);
    if (auto* b = _closeButton.get()) b->gameObject().setActive(lost);
    if (auto* b = _okButton.get()) b->gameObject().setActive(!lost);
    if (auto* t = _challengeStatusText.get()) t->setText(lost ? kLostText : kWonText);
    if (auto* t = _challengeNameText.get())
        t->setText(_challenge ? _challenge->display() : std::string());
    // The reward line is the panel's own addition: what the win paid.
    if (auto* t = _challengeRewardText.get(); t && _challenge)
        t->setText(Brindle::formatv(kRewardFormat, _challenge->rewardStars()));
    if (engine::GameObject* row = rewardRow.get()) row->setActive(!lost);
    if (auto* t = lostReasonText.get()) {
        std::string why = s->Instance()->get<std::string>(HoopyInstance::LostReason, std::string());
        // The rule's own reason wins; the timeout text only fills a gap. A loss with no reason but
        // TimedOut set shows "Time's up", a loss with neither hides the line, and a win hides it
        // in every case.
        if (why.empty() && s->Instance()->has(HoopyInstance::TimedOut)) why = kTimeUpReason;
        t->setText(why);
        t->gameObject().setActive(lost && !why.empty());
    }
}

void PostChallengeUI::close() {
    if (HoopySession* s = _session.get()) s->finish();
}

void PostChallengeUI::restart() {
    HoopySession* s = _session.get();
    if (!s) return;
    const Virtuals::BallChallenge* c = _challenge;
    // The old session is finished before the new one is requested. If the game or the challenge is
    // absent, restart amounts to a plain close.
    s->finish();
    if (HoopyGame* g = _game.get(); g && c) g->startChallenge(c->id());
}

// ---- Challenges button
// ----------------------------------------------------------------------------

void ChallengesButton::preInitialize() {
    // Counts every BallChallenge in the pool, not the catalogue list the grid uses, so the two
    // totals need not agree.
    if (Brindle::Core::App* a = app())
        for (Virtuals::BallChallenge* c : a->pool().get<Virtuals::BallChallenge>())
            _challenges.push_back(c);
    _button.reset(gameObject().getComponent<SButton>());
    if (SButton* b = _button.get()) b->onDown.add(this, 1, [this] { hideNew(); });
    // Taken as the baseline, so challenges finished before this point do not raise the "new"
    // marker.
    _lastFinishedChallengesCount = finishedCount();
    if (engine::GameObject* n = _newObj.get()) n->setActive(false);
}

int ChallengesButton::finishedCount() const {
    Brindle::Core::App* a = app();
    return static_cast<int>(
        std::count_if(_challenges.begin(), _challenges.end(),
                      [a](const Virtuals::BallChallenge* c) { return completed(a, c); }));
}

void ChallengesButton::onActive() {
    // The recount is put off by kInvalidateDelay instead of running within the activation itself.
    invoke("invalidate", kInvalidateDelay, [this] { invalidate(); });
}

void ChallengesButton::invalidate() {
    const int count = finishedCount();
    // Only a rise turns the marker on. Going from 3 to 4 shows it and stores 4; the next call sees
    // 4 again and leaves it showing until hideNew() runs on a press.
    if (count > _lastFinishedChallengesCount)
        if (engine::GameObject* n = _newObj.get()) n->setActive(true);
    _lastFinishedChallengesCount = count;
    engine::ui::RectTransform* mask = _mask.get();
    // The empty check also guards the division below.
    if (!mask || _challenges.empty()) return;
    const float f =
        std::clamp(static_cast<float>(count) / static_cast<float>(_challenges.size()), 0.0f, 1.0f);
    engine::Vec2 top = mask->offsetMax();
    // Only the top edge moves. With sizes 10 to 110 and 3 of 12 finished, f is 0.25 and the edge
    // lands at 35.
    top.y = _minMaskSize + (_maxMaskSize - _minMaskSize) * f;
    mask->setOffsetMax(top);
}

void ChallengesButton::hideNew() {
    if (engine::GameObject* n = _newObj.get()) n->setActive(false);
}

}  // namespace Hoopy
