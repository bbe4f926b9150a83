/*
 * Reads missions from catalogue files and tests stat values against their thresholds. Loading has
 * two stages: readInto stores the reward as an id, and resolve later turns that id into a
 * reference, when other items can be looked up. Until then reward() is null even if rewardId() is
 * set.
 */
#include "framework/services/game_mission.h"

#include <cmath>

#include "framework/virtuals/catalogue.h"

namespace Brindle::Services {

bool StatCondition::isMet(float value) const {
    switch (_condition) {
        // The target itself counts for both kinds: with target 100, a value of 100 meets either,
        // 99 only LessThan. NaN meets neither.
        case ConditionType::MoreThan:
            return value >= _targetValue;
        case ConditionType::LessThan:
            return value <= _targetValue;
    }
    return false;
}

void GameMission::readInto(GameMission& m, const Virtuals::ItemReader& r) {
    if (r.has("condition")) {
        Virtuals::ItemReader c = r.object("condition");
        StatCondition cond;
        cond._statKey = c.string("stat");
        cond._targetValue = c.number("target");
        // A NaN target could never be met, because comparisons with it are false.
        if (!std::isfinite(cond._targetValue)) c.fail("target", "must be a finite number");
        const std::string comparison = c.string("comparison", std::string("MoreThan"));
        if (comparison == "MoreThan")
            cond._condition = StatCondition::ConditionType::MoreThan;
        else if (comparison == "LessThan")
            cond._condition = StatCondition::ConditionType::LessThan;
        else
            c.fail("comparison", "must be MoreThan or LessThan, not \"" + comparison + "\"");
        // Stored only after every field has been checked, so a rejected condition is not left half
        // filled.
        m._condition = std::move(cond);
    }
    m._rewardId = r.string("reward", std::string());
}

std::unique_ptr<Virtuals::Virtual> GameMission::read(const Virtuals::ItemReader& r) {
    auto m = std::make_unique<GameMission>();
    readInto(*m, r);
    return m;
}

void GameMission::resolve(const Virtuals::ResolveContext& ctx) {
    if (_rewardId.empty()) return;
    _reward.reset(ctx.require<Virtuals::Virtual>(*this, "reward", _rewardId));
}

void registerMissionType() {
    Virtuals::registerVirtualType("mission", &GameMission::read);
}

}  // namespace Brindle::Services
