#pragma once

#include <memory>

#include "framework/services/game_mission.h"

namespace Hoopy::Virtuals {

class Ball;

/// A mission whose reward is a ball. Catalogue type "ball_mission", read like "mission".
class BallGameMission : public Brindle::Services::GameMission {
  public:
    /// The reward as a ball; none when the reward is another kind of item (or absent).
    Ball* ballReward() const;

    static std::unique_ptr<Brindle::Virtuals::Virtual> read(const Brindle::Virtuals::ItemReader& r);
};

/// Makes the "mission" and "ball_mission" types known to the catalogue loader.
void registerMissionTypes();

}  // namespace Hoopy::Virtuals
