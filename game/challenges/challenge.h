#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/prefab.h"
#include "framework/core/map.h"
#include "framework/virtuals/virtual.h"

namespace Brindle::Virtuals {
class ItemReader;
}

namespace Hoopy::Virtuals {

/// A catalogue item that turns an ordinary session into a task with a goal. It never runs a
/// game loop of its own: it hands the session a configuration (keys of HoopyConfig) that the
/// session reads when it starts, and every such configuration holds "challenge" = the item.
class Challenge : public Brindle::Virtuals::Virtual {
  public:
    int Difficulty() const { return _difficulty; }
    int rewardStars() const { return _rewardStars; }
    /// The rule object of the kind (created inside the challenge runner); null when none.
    const engine::Prefab* BehaviourTemplate() const {
        return _behaviourTemplate ? &*_behaviourTemplate : nullptr;
    }
    /// The progress display (created in the runner's UI area); null when none.
    const engine::Prefab* ScreenTemplate() const {
        return _screenTemplate ? &*_screenTemplate : nullptr;
    }

    /// The session configuration of this challenge. The base answers its `_sessionConfig` (the
    /// same map at every call); every concrete kind builds a new map at every call.
    virtual Brindle::Core::MapRef getSessionConfig() const;
    Brindle::Core::MapRef sessionConfig() const { return getSessionConfig(); }

    // Catalogue data.
    Brindle::Core::MapRef _sessionConfig = Brindle::Core::newMap();
    int _difficulty = 0;  // 0 easy, 1 medium, 2 hard
    int _rewardStars = 0;
    std::optional<engine::Prefab> _behaviourTemplate;
    std::optional<engine::Prefab> _screenTemplate;
    /// The names the catalogue gives the two templates (their builders fill them in by name).
    std::string behaviourTemplateName, screenTemplateName;

    /// Reads the fields every challenge has (difficulty, reward, template names).
    void readCommon(const Brindle::Virtuals::ItemReader& r);
    /// Builds the templates the item names; an unknown name is a catalogue error.
    void resolve(const Brindle::Virtuals::ResolveContext& ctx) override;

  protected:
    /// A new map holding "challenge" = this item.
    Brindle::Core::MapRef newConfig() const;
};

/// The base of the nine kinds: what baskets, HUD and result screens see of a challenge.
class BallChallenge : public Challenge {};

/// The ordered list of challenges the challenges screen shows.
class ChallengesList : public Brindle::Virtuals::Virtual {
  public:
    const std::vector<Challenge*>& Challenges() const { return _challenges; }
    void resolve(const Brindle::Virtuals::ResolveContext& ctx) override;

    std::vector<std::string> challengeIds;
    std::vector<Challenge*> _challenges;
};

/// What sets one kind of challenge apart from the others: its row of the kinds table
/// (challenge.cpp), read by the catalogue loader, the session configuration, the rule and the
/// progress display alike.
struct ChallengeKind {
    /// Where the basket stands: as the session places it, at the catalogue entry's offset, or at
    /// the one offset every spikes session uses.
    enum class Basket { AsSession, FromCatalogue, AtSpikes };
    /// The session counter the goal counts.
    enum class Counter { Baskets, PerfectBaskets, PerfectStreak, HangingBaskets };

    const char* type;         // the catalogue's type name
    const char* targetField;  // the goal's field
    const char* timeField;  // a fixed countdown's length (a score does not restart it); null: none
    int timerShown;         // the countdown shown: 1 on, 0 off, -1 as the session has it
    Basket basket;
    bool inverseBallDirection;  // the ball starts the wrong way
    bool noBall;                // no session ball (the rule brings its own)
    Counter counter;
    bool textAtStart;  // the progress text switches on when the challenge starts
};

/// A challenge of one of the nine kinds: a goal (and for some a countdown) from the catalogue,
/// and the session its kind asks for. Each kind keeps its fields under its own names; this base
/// reaches them through the places the kind hands it.
class KindChallenge : public BallChallenge {
  public:
    KindChallenge(const KindChallenge&) = delete;
    KindChallenge& operator=(const KindChallenge&) = delete;
    const ChallengeKind& kind() const { return _kind; }
    /// The goal, whatever the kind calls it.
    int target() const { return *_goal; }
    Brindle::Core::MapRef getSessionConfig() const override;
    /// Reads the fields of the kind (after the common ones); a kind with more reads them too.
    virtual void readKind(const Brindle::Virtuals::ItemReader& r);

  protected:
    KindChallenge(const ChallengeKind& kind, int& goal, float* time = nullptr,
                  float* basketMinX = nullptr)
        : _kind(kind), _goal(&goal), _time(time), _basketMinX(basketMinX) {}

  private:
    const ChallengeKind& _kind;
    int* _goal;
    float* _time;
    float* _basketMinX;
};

/// Score a number of baskets before a fixed countdown ends, with the baskets further out.
class BrokenBasketChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    BrokenBasketChallenge() : KindChallenge(Kind, _targetScore, &_targetTime, &_basketMinX) {}
    int targetScore() const { return _targetScore; }
    float targetTime() const { return _targetTime; }
    float basketMinX() const { return _basketMinX; }
    int _targetScore = 1;
    float _targetTime = 1;
    float _basketMinX = 0;
};

/// Score with the ball starting the wrong way, before a fixed countdown ends.
class FromBehindChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    FromBehindChallenge() : KindChallenge(Kind, _targetScore, &_targetTime) {}
    int targetScore() const { return _targetScore; }
    float targetTime() const { return _targetTime; }
    int _targetScore = 1;
    float _targetTime = 1;
};

/// No ordinary ball: a ball hangs and turns; no countdown.
class HangingBallChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    HangingBallChallenge() : KindChallenge(Kind, _targetScore) {}
    float RotateSpeed() const { return _rotateSpeed; }
    int targetScore() const { return _targetScore; }
    void readKind(const Brindle::Virtuals::ItemReader& r) override;
    float _rotateSpeed = 5;
    int _targetScore = 10;
};

/// The basket in play slides out of view and back in a fixed rhythm.
class HidingBasketChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    HidingBasketChallenge() : KindChallenge(Kind, _targetScore) {}
    int targetScore() const { return _targetScore; }
    int _targetScore = 10;
};

/// The basket in play keeps drifting; a fixed countdown that a score does not restart.
class MovingBasketsChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    MovingBasketsChallenge() : KindChallenge(Kind, _targetBaskets, &_timerDuration) {}
    int targetBaskets() const { return _targetBaskets; }
    float timerDuration() const { return _timerDuration; }
    float movingSpeed() const { return _movingSpeed; }
    float movingDelay() const { return _movingDelay; }
    void readKind(const Brindle::Virtuals::ItemReader& r) override;
    int _targetBaskets = 1;
    float _timerDuration = 1;
    float _movingSpeed = 1;
    float _movingDelay = 1;
};

/// Only perfect shots count; no countdown.
class PerfectShotsChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    PerfectShotsChallenge() : KindChallenge(Kind, _targetPerfectShots) {}
    int targetPerfectShots() const { return _targetPerfectShots; }
    int _targetPerfectShots = 1;
};

/// Avoid the spikes; no countdown.
class SpikesChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    /// The basket offset every spikes session uses, whatever the catalogue entry says: the
    /// whole basket in view, its board against the screen edge (further out, part of the hoop
    /// would be off screen, where the ball wraps before it can reach it).
    static constexpr float BasketMinX = -0.22f;
    SpikesChallenge() : KindChallenge(Kind, _targetScore) {}
    int targetScore() const { return _targetScore; }
    int _targetScore = 1;
};

/// A number of perfect shots before a fixed countdown ends.
class TimedPerfectsChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    TimedPerfectsChallenge() : KindChallenge(Kind, _targetPerfects, &_targetTime) {}
    int targetPerfects() const { return _targetPerfects; }
    float targetTime() const { return _targetTime; }
    int _targetPerfects = 1;
    float _targetTime = 1;
};

/// A score before a fixed countdown ends.
class TimedScoreChallenge : public KindChallenge {
  public:
    static const ChallengeKind Kind;
    TimedScoreChallenge() : KindChallenge(Kind, _targetScore, &_targetTime) {}
    int targetScore() const { return _targetScore; }
    float targetTime() const { return _targetTime; }
    int _targetScore = 1;
    float _targetTime = 1;
};

/// Makes a behaviour or screen template known by the name catalogue items give it.
void registerChallengeTemplate(const std::string& name, std::function<engine::Prefab()> make);
bool challengeTemplateRegistered(const std::string& name);

/// Makes the challenge types known to the catalogue loader: "challenge" (a plain challenge with
/// its own "sessionConfig"), "challenges_list" and the nine kinds ("broken_basket_challenge",
/// "from_behind_challenge", "hanging_ball_challenge", "hiding_basket_challenge",
/// "moving_baskets_challenge", "perfect_shots_challenge", "spikes_challenge",
/// "timed_perfects_challenge", "timed_score_challenge").
void registerChallengeTypes();

}  // namespace Hoopy::Virtuals
