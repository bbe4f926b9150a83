#pragma once

#include "engine/core/math.h"
#include "framework/core/object.h"

namespace engine {
class SpriteRenderer;
class Transform;
}  // namespace engine

namespace Hoopy {

class HoopySession;

/// The tap hint shown while the game waits for its first tap: a circle that widens and fades,
/// and a text that is pressed once.
class TutorialAnimation : public Brindle::Core::Object<HoopySession> {
  public:
    /// Plays the hint once, from its initial look.
    void animate();

    // Set in the scene.
    engine::SpriteRenderer* _renderer = nullptr;
    engine::GameObject* _textTransform = nullptr;

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    engine::GameObject* _radiusTransform = nullptr;
    engine::Vec3 _initialScale{1, 1, 1};
    engine::Vec3 _initialTextPosition;
};

}  // namespace Hoopy
