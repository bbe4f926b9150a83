#include "game/screens/sbutton.h"

namespace Hoopy {

void SButton::awake() {
    engine::ui::Button::awake();
    // The toolkit raises onPointerDown only while the button can be pressed.
    onPointerDown.add([this] { onDown.invoke(); });
}

}  // namespace Hoopy
