#pragma once

#include <string>
#include <vector>

#include "engine/core/world.h"

namespace Hoopy {
class HoopyScreen;
}

namespace Hoopy::Scenes {

/// The screens a start can open directly, by name: "home", "challenges", "balls", "shop".
const std::vector<std::string>& screenNames();
/// Asks the screen controller for the named screen; false for an unknown name.
bool openScreen(HoopyScreen& screen, const std::string& name);

/// What the program was asked to show first: a screen, or a challenge started at once.
struct StartRequest {
    std::string screen;
    std::string challengeId;
};

/// Carries the start request out once the game's home screen has settled.
class StartRequestSystem : public engine::System {
  public:
    explicit StartRequestSystem(engine::World&) {}
    void set(StartRequest r) {
        _request = std::move(r);
        _done = false;
    }
    bool done() const { return _done; }
    void stage(engine::Stage s) override;
    int order() const override { return -300; }

  private:
    StartRequest _request;
    bool _done = true;
    int _readyFrames = 0;
};

}  // namespace Hoopy::Scenes
