/*
 * Decides when missions are done and what follows from it. The start event fills the cached
 * mission list and schedules a first evaluation; later ones come from stats updates. An evaluation
 * reads the stats, writes the completed-missions and unlocks storages, and raises
 * onMissionComplete last, so listeners run after both storages are written.
 */
#include "game/progression/missionare.h"

#include <exception>
#include <string>

#include "framework/core/app.h"
#include "framework/services/analytics.h"
#include "framework/services/game_mission.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/virtuals/virtuals_pool.h"

namespace Hoopy {

using Brindle::Core::StorageExtensions;
using Brindle::Services::GameMission;

Missionare::Missionare() = default;
Missionare::~Missionare() = default;

void Missionare::preInitialize() {
    if (Brindle::Core::App* a = app()) a->onStart.add(this, &Missionare::onAppStart);
}

void Missionare::onDestroy() {
    Brindle::Core::App* a = app();
    if (!a || !a->alive()) return;
    a->onStart.remove(this, &Missionare::onAppStart);
    if (_statsSubscribed) a->stats().onUpdate.remove(this, &Missionare::InvalidateMissions);
    _statsSubscribed = false;
}

void Missionare::onAppStart(const Brindle::Core::MapRef&) {
    Brindle::Core::App* a = app();
    _missions = a->pool().get<GameMission>();
    _analytics = a->services() ? a->services()->get<Brindle::Services::Analytics>() : nullptr;
    invoke("init", 1.0, [this] { init(); });
}

void Missionare::init() {
    InvalidateMissions();
    // init is public, so a repeated call must not subscribe twice: a second handler would evaluate
    // the catalogue twice per stats update.
    if (!_statsSubscribed) {
        app()->stats().onUpdate.add(this, &Missionare::InvalidateMissions);
        _statsSubscribed = true;
    }
}

bool Missionare::IsMissionCompleted(const GameMission& mission) const {
    const Brindle::Services::StatCondition* c = mission.condition();
    // A mission without a condition, or whose condition names no stat, is not completed through
    // this check.
    if (!c || c->statKey().empty()) return false;
    return c->isMet(app()->stats().get(c->statKey(), 0.0f));
}

void Missionare::InvalidateMissions() {
    Brindle::Core::App* a = app();
    if (!a) return;
    Brindle::Core::Storage<bool>& completed = a->completedMissions();
    Brindle::Core::Storage<bool>& unlocks = a->unlocks();

    std::vector<std::string> toUnlock;
    std::vector<GameMission*> completedNow;
    for (GameMission* mission : _missions) {
        Brindle::Virtuals::Virtual* reward = mission->reward();
        if (StorageExtensions::has(completed, mission->id())) {
            // A reward that went missing is granted again, without a new announcement.
            if (reward && !StorageExtensions::has(unlocks, *reward))
                toUnlock.push_back(reward->id());
        } else if (IsMissionCompleted(*mission)) {
            // Recorded before any unlock or announcement: should a listener change a stat and so
            // re-enter this method, the mission takes the branch above and is not announced again.
            completed.set(mission->id(), true);
            if (reward && !StorageExtensions::has(unlocks, *reward))
                toUnlock.push_back(reward->id());
            completedNow.push_back(mission);
            if (_analytics) _analytics->logEvent("mission_complete", "mission_id", mission->id());
        }
    }
    for (const std::string& id : toUnlock) StorageExtensions::unlock(unlocks, id);
    for (GameMission* mission : completedNow) {
        // A throwing listener does not stop the loop, so the next missions are still announced.
        // The completion is already stored, so a later evaluation does not repeat the failed
        // announcement.
        try {
            onMissionComplete.invoke(mission);
        } catch (const std::exception& e) {
            log("Error triggering onMissionComplete event: {0}", std::string(e.what()));
        } catch (...) {
            log("Error triggering onMissionComplete event: {0}", std::string("unknown error"));
        }
    }
}

}  // namespace Hoopy
