/*
 * Keeps the player's progress across sessions: which balls are unlocked, how many challenges are
 * completed and when the next free gift is due. preInitialize loads this from the app's storages
 * and subscribes to unlocks and completed missions; initialize then announces the session, and
 * onDestroy takes the subscriptions back. Later unlocks arrive through InvalidateUnlockedBalls,
 * which extends the list and raises onBallUnlocked.
 */
#include "game/progression/hoopy_game.h"

#include "platform/save/save_file.h"

#include <algorithm>
#include <cctype>

#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/analytics.h"
#include "framework/services/game_mission.h"
#include "framework/services/platform_services.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/missionare.h"
#include "platform/analytics/analytics_services.h"

namespace Hoopy {

using Brindle::Core::StorageExtensions;
using Brindle::Utils::TimeHelp;

namespace {

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter since tolower is undefined for negative char values.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

HoopyGame::HoopyGame() = default;
HoopyGame::~HoopyGame() = default;

// The owner and the slot number 0 together identify the listener, so unsubscribeSessionReady has
// to pass the same pair.
void HoopyGame::subscribeSessionReady(const void* owner,
                                      std::function<void(Brindle::Game::ISession* const&)> fn) {
    onSessionReady.add(owner, 0, std::move(fn));
}

void HoopyGame::unsubscribeSessionReady(const void* owner) {
    onSessionReady.remove(owner, 0);
}

void HoopyGame::preInitialize() {
    Brindle::Game::Game::preInitialize();
    Brindle::Core::App* a = app();
    if (!a) return;
    _balls = a->pool().get<Virtuals::Ball>();
    _playedBalls = std::make_unique<Brindle::Core::Storage<bool>>(a->AppSave(), PlayedBallsKey);
    // As for the application's sections: an entry of the wrong type is dropped with a warning
    // and the file kept beside it, never read as a default and written over.
    a->AppSave().file().expect(std::string(PlayedBallsKey) + "-", platform::SaveType::Bool);
    a->AppSave().file().expect(LastFreeGiftClaim, platform::SaveType::Long, true);
    // Balls unlocked in earlier runs are listed directly, without onBallUnlocked, so they are not
    // announced again at start-up.
    _unlockedBalls.clear();
    for (Virtuals::Ball* b : _balls)
        if (StorageExtensions::has(a->unlocks(), *b)) _unlockedBalls.push_back(b);
    if (a->services())
        if (Missionare* m = a->services()->get<Missionare>()) {
            m->onMissionComplete.add(this, &HoopyGame::OnMissionComplete);
            // Kept so that onDestroy can unsubscribe from the same object.
            _missionare.reset(m);
        }
    a->unlocks().onUpdate.add(this, &HoopyGame::InvalidateUnlockedBalls);
    // Without an app, preInitialize returns before this point; the flag tells onDestroy whether
    // there is a subscription to remove.
    _unlocksSubscribed = true;
    if (a->services()) _analytics = a->services()->get<Brindle::Services::Analytics>();
}

void HoopyGame::initialize() {
    // The root is activated before the session is announced, so listeners find it active.
    if (_root) _root->setActive(true);
    Brindle::Game::ISession* s = _session.get();
    onSessionReady.invoke(s);
}

void HoopyGame::onDestroy() {
    if (Missionare* m = _missionare.get())
        m->onMissionComplete.remove(this, &HoopyGame::OnMissionComplete);
    // The app may be gone before the game at shutdown, hence the alive() check before its storage
    // is used.
    Brindle::Core::App* a = app();
    if (_unlocksSubscribed && a && a->alive())
        a->unlocks().onUpdate.remove(this, &HoopyGame::InvalidateUnlockedBalls);
}

// Counted afresh on each call. Challenges are looked up by id in the same storage as completed
// missions.
int HoopyGame::CompletedChallengesCount() const {
    Brindle::Core::App* a = app();
    if (!a) return 0;
    int n = 0;
    for (Virtuals::Challenge* c : a->pool().get<Virtuals::Challenge>())
        if (StorageExtensions::has(a->completedMissions(), c->id())) ++n;
    return n;
}

void HoopyGame::startChallenge(const std::string& challengeId) {
    Brindle::Core::App* a = app();
    HoopySession* s = _session.get();
    if (!a || !s) return;
    Virtuals::Challenge* c = nullptr;
    try {
        c = a->pool().get<Virtuals::Challenge>(challengeId);
    } catch (const std::exception&) {
        c = nullptr;  // the id names an item of another kind
    }
    // An unknown id and one that names another kind of item both end here: it is logged and the
    // session is left as it was.
    if (!c) {
        log("startChallenge: no challenge {0}", challengeId);
        return;
    }
    s->start(c->getSessionConfig());
}

Brindle::Utils::TimeSpan HoopyGame::sinceFreeGiftSpan() const {
    Brindle::Core::App* a = app();
    static const std::string key = LastFreeGiftClaim;  // built once: read on every return home
    // With no claim stored, or no app, the time is measured from tick 0.
    const int64_t claim = a ? a->AppSave().getValue<int64_t>(key, 0) : 0;
    return TimeHelp::GetTimeSince(claim);
}

bool HoopyGame::freeGiftAvailable() const {
    return sinceFreeGiftSpan().totalHours() >= FreeGiftCooldownHours;
}

// The amount is stored as a float among the currencies and truncated to an int here. Until a first
// claim stores one, the default applies.
int HoopyGame::freeGiftAmount() const {
    Brindle::Core::App* a = app();
    if (!a) return FreeGiftDefaultAmount;
    return static_cast<int>(a->currencies().get(Constants::Currencies::FreeGiftAmount,
                                                static_cast<float>(FreeGiftDefaultAmount)));
}

void HoopyGame::ClaimFreeGift() {
    if (!freeGiftAvailable()) return;
    Brindle::Core::App* a = app();
    if (!a) return;
    // Storing the claim time restarts the cooldown that freeGiftAvailable checks.
    a->AppSave().SetValue<int64_t>(LastFreeGiftClaim, TimeHelp::Current().ticks);
    // Read before the raised amount is stored below, so the player is credited with the amount on
    // offer until now.
    const int amount = freeGiftAmount();
    StorageExtensions::increase(a->currencies(), Constants::Currencies::Stars, amount);
    // The gift grows by 5 with each claim until it reaches 50: 20 becomes 25, 45 becomes 50, and
    // 50 stays 50.
    const int next = amount > 49 ? 50 : amount + 5;
    a->currencies().set(Constants::Currencies::FreeGiftAmount, static_cast<float>(next));
    if (_analytics)
        _analytics->logEvent(FreeGiftClaimedEvent, "gift_amount", platform::EventValue(next));
}

void HoopyGame::OnMissionComplete(Brindle::Services::GameMission* const& mission) {
    // Of all completed missions only the highscore one is passed on to attribution, its id
    // compared without regard to case.
    if (!mission || !equalsIgnoreCase(mission->id(), HighscoreMissionId)) return;
    platform::Attribution* attribution =
        Brindle::Services::PlatformServices::of(world()).attribution();
    if (!attribution) return;
    const std::string apiKey = Brindle::Services::Analytics::AttributionAppKey();
    // Without an app key there is no instance to ask for, so the event is dropped.
    if (apiKey.empty()) return;
    attribution->getInstance(apiKey).trackCustomEvent(HighscoreMissionId);
}

// The update does not say which ball changed, so all are compared with the list. If two were
// unlocked at once, both are announced, and _lastUnlockedBall ends as the later one in the order
// of _balls.
void HoopyGame::InvalidateUnlockedBalls() {
    Brindle::Core::App* a = app();
    if (!a) return;
    for (Virtuals::Ball* b : _balls) {
        if (!StorageExtensions::has(a->unlocks(), *b)) continue;
        const bool listed =
            std::any_of(_unlockedBalls.begin(), _unlockedBalls.end(),
                        [&](const Virtuals::Ball* u) { return u->id() == b->id(); });
        if (listed) continue;
        // The ball is listed before listeners are told, so one that causes another unlock, and
        // with it a nested call, does not get the same ball announced twice.
        _unlockedBalls.push_back(b);
        _lastUnlockedBall = b;
        onBallUnlocked.invoke(b);
    }
}

}  // namespace Hoopy
