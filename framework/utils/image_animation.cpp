#include "framework/utils/image_animation.h"

#include "engine/core/game_object.h"
#include "engine/ui/image.h"

namespace Brindle::Extra {

void ImageAnimation::awake() {
    _image = gameObject().getComponent<engine::ui::Image>();
}

void ImageAnimation::onEnable() {
    // One loop at a time: a re-enable replaces the loop and starts from the first frame.
    stopRoutine(_loop);
    _currIndex = -1;
    _loop = startRoutine(loop());
}

void ImageAnimation::onDisable() {
    stopRoutine(_loop);
    _loop = {};
}

void ImageAnimation::remapReferences(const engine::CloneMap& map) {
    _image = map.remap(_image);
}

engine::Routine ImageAnimation::loop() {
    while (true) {
        if (!_sprites.empty()) {
            _currIndex += 1;
            if (_currIndex >= static_cast<int>(_sprites.size())) _currIndex = 0;
            if (_image) _image->setSprite(_sprites[static_cast<size_t>(_currIndex)]);
        }
        co_await engine::wait::seconds(_interval);
    }
}

}  // namespace Brindle::Extra
