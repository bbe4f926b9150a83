#pragma once

#include "engine/core/prefab.h"
#include "framework/core/map.h"
#include "framework/core/object.h"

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

/// Creates the session's ball from its template and replaces it at every session reset and
/// whenever the chosen ball changes.
class BallManager : public Brindle::Core::Object<HoopySession> {
public:
    BallManager();
    ~BallManager() override;

    BallBehaviour* ball() const { return _ball.get(); }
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
    engine::Weak<HoopySession> _session;
    bool _slotsSubscribed = false;
};

}  // namespace Hoopy
