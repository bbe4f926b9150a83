#pragma once

#include <vector>

#include "engine/core/prefab.h"
#include "framework/core/map.h"
#include "framework/core/object.h"
#include "game/play/score_info.h"

namespace engine {
class Animator;
class Collider2D;
class SpriteRenderer;
struct Collision2D;
}  // namespace engine
namespace Hoopy::Virtuals {
class BallChallenge;
}

namespace Hoopy {

class Basket;
class HoopySession;

/// The rim and net part of a basket (a child of the basket): holds the rim colliders and
/// forwards every hit on them to its basket.
class Lanwang : public Brindle::Core::Object<Basket> {
  public:
    static constexpr const char* kNetObjectName = "Sprite_Net";
    void setCollidersEnabled(bool enabled);

  protected:
    void onCollisionEnter2D(const engine::Collision2D& c) override;

  private:
    void takeColliders();
    std::vector<engine::Weak<engine::Collider2D>> _colliders;
    engine::Weak<engine::Collider2D> _netCollider;
    bool _taken = false;
};

/// The net's animation, driven by a body passing through the net's trigger.
class Net : public Brindle::Core::Object<HoopySession> {
  public:
    static constexpr const char* kScoreCenterTrigger = "score_center";
    static constexpr const char* kTouchUpTrigger = "touch_up";
    engine::Animator* _animator = nullptr;

  protected:
    void preInitialize() override;
    void onTriggerStay2D(engine::Collider2D& other) override;
};

/// One basket. The active basket stands just inside its screen edge with its colliders on; the
/// other waits outside the screen with its colliders off. The right basket is the left one
/// turned 180° about y.
class Basket : public Brindle::Core::Object<HoopySession> {
  public:
    static constexpr const char* BallTag = "ball";

    Basket();
    ~Basket() override;

    void enter(int combo);
    void leave(int combo);
    void toggle(int combo);
    void onLanwangCollision(const engine::Collision2D& c);
    bool isLeftBasket() const { return Direction == 1; }
    /// Reads the session's challenge (moving, hiding); at every session start.
    void sessionStarted();
    bool isActive() const { return _isActive; }
    bool isMoving() const { return _isMoving; }
    bool isHiding() const { return _isHiding; }
    /// The board lets the ball through (a from-behind session).
    bool boardOpen() const { return _boardOpen; }
    /// A basket that rescued the game from its timeout: the challenge's moving or hiding
    /// goes on, as after a revive.
    void resumeRules();
    /// Places the basket again when the view's edges moved (a resized window).
    void layOutForView();
    /// The rim and net part.
    Lanwang* lanwang() const { return _lanwang.get(); }

    // Set in the scene.
    float _maxDistanceFromCenter = 1.0f;
    float _xOffset = 0.0f;
    std::vector<engine::SpriteRenderer*> _renderers;
    // Set by the baskets.
    int Direction = 1;

  protected:
    void preInitialize() override;
    void initialize() override;
    void onActive() override;
    void onDeactive() override;
    void update() override;

  private:
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onTimeout();
    void onRevive();
    void setCollidersEnabled(bool enabled);
    void startHiding();
    void tint(engine::Color c);
    float width();
    float leftEdge() const;
    float rightEdge() const;

    std::vector<engine::Weak<engine::Collider2D>> _colliders;
    engine::Weak<Lanwang> _lanwang;
    bool _first = true;
    bool _isActive = false;
    bool _isMoving = false;
    bool _isHiding = false;
    bool _boardOpen = false;
    float _minXOffset = 0;
    const Virtuals::BallChallenge* _challenge = nullptr;
    bool _currentlyMoving = false;
    engine::Weak<HoopySession> _subscribedTo;
    /// The view's edges the basket was last placed for.
    float _placedLeft = 0, _placedRight = 0;
    bool _placed = false;
};

/// Creates the pair of baskets at every session reset and switches them at every score.
class Baskets : public Brindle::Core::Object<HoopySession> {
  public:
    Baskets();
    ~Baskets() override;

    Basket* leftBasket() const { return _leftBasket.get(); }
    Basket* rightBasket() const { return _rightBasket.get(); }
    /// The basket in play, or null.
    Basket* activeBasket() const;
    /// The baskets change places, as after a score (a rule that counts its own baskets).
    void swap(int combo);

    /// The basket template (set in the scene).
    engine::Prefab _basketTemplate;

  protected:
    void preInitialize() override;
    void onDestroy() override;

  private:
    void onSessionReset();
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onSessionScore(const ScoreInfo& info);

    engine::Weak<Basket> _leftBasket, _rightBasket;
    engine::Weak<HoopySession> _session;
};

}  // namespace Hoopy
