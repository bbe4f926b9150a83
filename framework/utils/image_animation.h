#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/render/sprite.h"

namespace engine::ui {
class Image;
}

namespace Brindle::Extra {

/// Loops the image on its object through `_sprites`, `_interval` seconds a frame, for as long as
/// the behaviour is enabled; every enable starts again at the first frame. Placed in the layout,
/// it needs no code to run. With no sprites the image is left as it is.
class ImageAnimation : public engine::Cloneable<ImageAnimation> {
  public:
    std::vector<engine::SpritePtr> _sprites;
    float _interval = 0.1f;
    engine::ui::Image* _image = nullptr;
    int _currIndex = -1;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void remapReferences(const engine::CloneMap& map) override;

  private:
    engine::Routine loop();
    engine::RoutineId _loop;
};

}  // namespace Brindle::Extra
