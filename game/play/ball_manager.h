#pragma once

#include "engine/core/prefab.h"
#include "framework/core/map.h"
#include "framework/core/object.h"

namespace engine {
class SpriteRenderer;
}

namespace Hoopy {

class BallBehaviour;
class BallManager;
class HoopySession;

/// A shadow on the floor under the ball: it follows the ball's x and shrinks as the ball rises.
class BallShadow : public Brindle::Core::Object<BallManager> {
  public:
    /// The ball it follows; set by the manager.
    engine::Weak<BallBehaviour> Ball;

  protected:
    void preInitialize() override;
    void update() override;

  private:
    float _initialScale = 1;
};

/// A small picture of the ball at the top edge of the view, over the ball's x, while the ball is
/// above the view: the player sees where it will come down.
class BallMarker : public Brindle::Core::Object<BallManager> {
  public:
    /// The ball it follows; set by the manager.
    engine::Weak<BallBehaviour> Ball;
    /// How far below the top edge the marker's centre stands, and its size, in world units.
    static constexpr float kInset = 0.45f;
    static constexpr float Size = 0.5f;
    bool showing() const;

  protected:
    void preInitialize() override;
    void lateUpdate() override;

  private:
    engine::SpriteRenderer* _renderer = nullptr;
};

/// Creates the session's ball from its template and replaces it at every session reset and
/// whenever the chosen ball changes.
class BallManager : public Brindle::Core::Object<HoopySession> {
  public:
    BallManager();
    ~BallManager() override;

    BallBehaviour* ball() const { return _ball.get(); }
    BallMarker* marker() const { return _ballMarker.get(); }
    /// Destroys the current ball and creates a fresh one with the chosen catalogue ball.
    void ResetBall();

    /// The ball template (set in the scene).
    engine::Prefab _ballTemplate;

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onSessionLose();
    void onSessionRevive();
    void onSessionFinish(const Brindle::Core::MapRef& instance);
    void destroyBall();
    void showShadow(bool show);

    engine::Weak<BallBehaviour> _ball;
    engine::Weak<BallShadow> _ballShadow;
    engine::Weak<BallMarker> _ballMarker;
    engine::Weak<HoopySession> _session;
    bool _slotsSubscribed = false;
};

}  // namespace Hoopy
