#pragma once

#include <vector>

#include "framework/core/act.h"
#include "framework/core/map.h"
#include "framework/core/services.h"

namespace Brindle::Services {
class Analytics;
class GameMission;
}  // namespace Brindle::Services

namespace Hoopy {

/// The mission service: evaluates every mission of the catalogue against the stats, records
/// completed missions for good, unlocks their rewards and announces each completion.
///
/// The first evaluation runs 1 s after the application's start (the delayed call "init"); from
/// then on every change of any stat evaluates all missions again.
class Missionare : public Brindle::Core::Service {
  public:
    Missionare();
    ~Missionare() override;

    /// Raised once per newly completed mission, after every reward of that evaluation is unlocked.
    Brindle::Core::Act<Brindle::Services::GameMission*> onMissionComplete;

    /// Evaluates all missions now, in catalogue order.
    void InvalidateMissions();
    /// Whether the mission's condition is met by the current stats (a stat never written is 0).
    bool IsMissionCompleted(const Brindle::Services::GameMission& mission) const;
    /// The first evaluation, then the subscription to the stats.
    void init();

    const std::vector<Brindle::Services::GameMission*>& missions() const { return _missions; }

  protected:
    void preInitialize() override;
    void onDestroy() override;

  private:
    void onAppStart(const Brindle::Core::MapRef& instance);

    Brindle::Services::Analytics* _analytics = nullptr;
    std::vector<Brindle::Services::GameMission*> _missions;
    bool _statsSubscribed = false;
};

}  // namespace Hoopy
