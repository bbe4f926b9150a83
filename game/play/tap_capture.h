#pragma once

#include "framework/core/act.h"
#include "framework/core/object.h"

namespace engine::ui {
class Button;
}

namespace Hoopy {

class HoopySession;

/// Turns every touch of the play area into the game's one input. The tap fires when the finger
/// touches, not when it lifts; buttons drawn above the area take their touches first.
class TapCapture : public Brindle::Core::Object<HoopySession> {
  public:
    /// Raised once per touch, at touch-down.
    Brindle::Core::Act<> onTap;
    engine::ui::Button* capture() const { return _capture; }

  protected:
    void preInitialize() override;
    void onDestroy() override;

  private:
    engine::ui::Button* _capture = nullptr;
    int _listener = 0;
};

}  // namespace Hoopy
