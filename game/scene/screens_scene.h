#pragma once

namespace engine {
class GameObject;
}

namespace Hoopy::Scenes {

/// Builds the game's screens under the game root: the screen controller on its own canvas with
/// the play area's tap capture, the main menu (home and the sub-screens, logo, star counter),
/// the session layer (HUD, pause, time-out, revive and result screens) and the fader, and wires
/// the session to its HUD, screen controller and tap hint. Call it while the game root is still
/// inactive, after the root and its session are built; answers the screen controller's object.
engine::GameObject& buildScreens(engine::GameObject& gameRoot);

}  // namespace Hoopy::Scenes
