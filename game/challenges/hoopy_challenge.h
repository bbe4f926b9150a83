#pragma once

#include "engine/core/tracked.h"
#include "framework/core/act.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class RectTransform;
}
namespace Brindle::Services {
class Analytics;
}
namespace Hoopy::Virtuals {
class Challenge;
}

namespace Hoopy {

class HoopySession;

/// The runner that lives inside a challenge session, created by the session from its runner
/// template. It builds the challenge's rule object and progress display, and pays out and
/// records the first success of its session.
class HoopyChallenge : public Brindle::Core::Object<HoopySession> {
  public:
    static constexpr const char* kSuccessEvent = "challenge_success";
    static constexpr const char* kChallengeIdKey = "challenge_id";

    /// Raised once when the challenge succeeds.
    Brindle::Core::Act<> onSuccess;

    /// Declares the challenge won: pays, records, raises onSuccess, logs; once per session.
    void NotifySuccess();
    bool isSuccess() const { return _isSuccess; }

    HoopySession* Session() const { return _sessionRef.get(); }
    const Virtuals::Challenge* challenge() const { return _challenge; }
    /// The object built from the challenge's behaviour template (null when it has none).
    engine::GameObject* Challenge() const { return _challengeObject.get(); }
    /// The object built from the challenge's screen template (null when it has none).
    engine::GameObject* ChallengeScreen() const { return _challengeScreen.get(); }

    /// Where the screen template is placed (set in the runner's template).
    engine::Weak<engine::ui::RectTransform> _screen;

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    Brindle::Services::Analytics* _analytics = nullptr;
    const Virtuals::Challenge* _challenge = nullptr;
    bool _isSuccess = false;
    bool _built = false;
    engine::Weak<HoopySession> _sessionRef;
    engine::Weak<engine::GameObject> _challengeObject;
    engine::Weak<engine::GameObject> _challengeScreen;
};

}  // namespace Hoopy
