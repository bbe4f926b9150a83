#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class World;
}
namespace engine::ui {
class Button;
class CanvasGroup;
class Text;
}  // namespace engine::ui

namespace Hoopy {

/// The short line that tells how a "Save replay" went: it shows over the screens and fades out
/// after a few seconds of real time (the pause screen stops the game clock). Nothing in it
/// catches a touch. Its object stays active and shows through its group's opacity, so that a
/// notice hidden with its layer (back home) is over, not shown again with the next game.
class ReplayNotice : public engine::Cloneable<ReplayNotice> {
  public:
    engine::ui::Text* _text = nullptr;
    engine::ui::CanvasGroup* _group = nullptr;
    float showSeconds = 4;
    float fadeSeconds = 0.4f;

    void show(const std::string& message, engine::Color color);
    const std::string& message() const { return _message; }
    bool showing() const { return _left > 0; }
    void awake() override;
    void onDisable() override;
    void update() override;

  private:
    std::string _message;
    float _left = 0;
};

/// The "Save replay" action of the pause and result screens: asks the program's host to write
/// the replay of the game so far into the "replays" folder of the player's data folder, and has
/// `notice` name the file, or say why nothing was written.
void saveReplay(engine::World& world, ReplayNotice* notice);
/// The folder "Save replay" asks for: "replays" in the data folder (empty without one).
std::string playerReplaysFolder();
/// Makes `button` the "Save replay" action, told through `notice`.
void wireSaveReplay(engine::ui::Button& button, ReplayNotice& notice);

}  // namespace Hoopy
