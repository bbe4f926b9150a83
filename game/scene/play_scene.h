#pragma once

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace Hoopy::Scenes {

/// The physics layers of the play and which of them meet.
namespace Layers {
constexpr int Default = 0;
constexpr int Ball = 8;
constexpr int ScoreTriggers = 9;
constexpr int Baskets = 10;
constexpr int Star = 11;
constexpr int Spikes = 12;
constexpr const char* DefaultName = "Default";
constexpr const char* BallName = "Ball";
constexpr const char* ScoreTriggersName = "Score_Triggers";
constexpr const char* BasketsName = "Baskets";
constexpr const char* StarName = "Star";
constexpr const char* SpikesName = "Spikes";
}  // namespace Layers

/// Names the play's layers and sets the collision matrix: the ball meets the court (Default),
/// the baskets, the star and the spikes; the score colliders meet nothing (the ball finds them
/// by a ray) and nothing else meets anything but the ball.
void definePlayLayers();

/// Builds the play part of the game scene as a root of `scene`: the game root (HoopyGame,
/// inactive until the application activates it), its visual root (background and floor), the
/// session with the ball manager, the baskets, the session sounds, the star template and the
/// tap hint. Every template is built in code; the tuned values are in play_tuning.h.
///
/// The screens' builder adds the HUD, the screen controller and the play area's tap capture
/// below the returned root and sets the session's `_sessionUi`, `_hoopyScreen` and
/// `_sessionTips` (the latter is already set to the hint built here).
engine::GameObject& buildGameRoot(engine::Scene& scene);

}  // namespace Hoopy::Scenes
