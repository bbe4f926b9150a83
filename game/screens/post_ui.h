#pragma once

#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine::ui {
class CanvasGroup;
}
namespace Hoopy::Virtuals {
class BallChallenge;
}

namespace Hoopy {

class HoopyScreen;
class HoopySession;

/// The post-session group's container: each time it is shown it picks the challenge result
/// when the session was a challenge, otherwise the plain result screen, and fades it in.
class PostUI : public Brindle::Core::Object<HoopyScreen> {
  public:
    static constexpr float kFadeDuration = 0.25f;

    // Set in the layout.
    engine::Weak<engine::ui::CanvasGroup> _postUI;
    engine::Weak<engine::ui::CanvasGroup> _postChallengeUI;

    const Virtuals::BallChallenge* challenge() const { return _challenge; }
    HoopySession* session() const { return _session.get(); }

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    const Virtuals::BallChallenge* _challenge = nullptr;
    engine::Weak<HoopySession> _session;
};

}  // namespace Hoopy
