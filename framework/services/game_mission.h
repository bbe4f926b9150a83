#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/virtuals/virtual.h"

namespace Brindle::Virtuals {
class ItemReader;
}

namespace Brindle::Services {

/// A threshold on one stat of the player.
class StatCondition {
  public:
    enum class ConditionType : int32_t {
        MoreThan = 0,  // met when the stat is at least the target
        LessThan = 1,  // met when the stat is at most the target
    };

    StatCondition() = default;
    StatCondition(std::string statKey, float targetValue, ConditionType condition)
        : _statKey(std::move(statKey)), _targetValue(targetValue), _condition(condition) {}

    const std::string& statKey() const { return _statKey; }
    float targetValue() const { return _targetValue; }
    ConditionType condition() const { return _condition; }

    /// Whether `value` meets the threshold; false for a comparison that is neither kind.
    bool isMet(float value) const;

    std::string _statKey;
    float _targetValue = 0;
    ConditionType _condition = ConditionType::MoreThan;
};

/// A catalogue item that completes when one stat reaches a threshold; its reward (any catalogue
/// item, usually a ball) is unlocked then. The description is the text shown to the player.
///
/// Catalogue file ("mission"):
///   {"type": "mission", "id": "mission_highscore_100", "description": "Score 100 in one game",
///    "condition": {"stat": "highscore", "target": 100, "comparison": "MoreThan"},
///    "reward": "ball_14"}
/// "condition" and "reward" may be left out; "comparison" is MoreThan or LessThan.
class GameMission : public Virtuals::Virtual {
  public:
    /// None when the mission has no condition.
    const StatCondition* condition() const { return _condition ? &*_condition : nullptr; }
    /// None when the mission has no reward.
    Virtuals::Virtual* reward() const { return _reward.get(); }
    const std::string& rewardId() const { return _rewardId; }

    /// The reward id becomes a reference; an id that names no item is an error naming the file.
    void resolve(const Virtuals::ResolveContext& ctx) override;

    /// Fills a mission from its catalogue file (errors name the file and the field).
    static void readInto(GameMission& mission, const Virtuals::ItemReader& r);
    static std::unique_ptr<Virtuals::Virtual> read(const Virtuals::ItemReader& r);

    std::optional<StatCondition> _condition;
    engine::Weak<Virtuals::Virtual> _reward;
    std::string _rewardId;
};

/// Makes the "mission" type known to the catalogue loader.
void registerMissionType();

}  // namespace Brindle::Services
