/*
 * Registers both mission types and builds ball missions by filling a new object through readInto.
 */
#include "game/progression/ball_game_mission.h"

#include "framework/virtuals/catalogue.h"
#include "game/progression/ball.h"

namespace Hoopy::Virtuals {

// The cast gives null both for an absent reward and for one that isn't a Ball.
Ball* BallGameMission::ballReward() const {
    return dynamic_cast<Ball*>(reward());
}

std::unique_ptr<Brindle::Virtuals::Virtual> BallGameMission::read(
    const Brindle::Virtuals::ItemReader& r) {
    auto m = std::make_unique<BallGameMission>();
    readInto(*m, r);
    return m;
}

void registerMissionTypes() {
    Brindle::Services::registerMissionType();
    Brindle::Virtuals::registerVirtualType("ball_mission", &BallGameMission::read);
}

}  // namespace Hoopy::Virtuals
