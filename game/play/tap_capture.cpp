#include "game/play/tap_capture.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"

namespace Hoopy {

void TapCapture::preInitialize() {
    _capture = &gameObject().addComponent<engine::ui::Button>();
    _capture->transition = engine::ui::Button::Transition::None;
    // Tap to play and the tap in play: Enter or Space presses it while nothing else has the focus.
    _capture->focusRole = engine::ui::Button::FocusRole::Main;
    _listener = _capture->onPointerDown.add([this] { onTap.invoke(); });
}

void TapCapture::onDestroy() {
    if (_capture && _capture->alive()) _capture->onPointerDown.remove(_listener);
}

}  // namespace Hoopy
