#pragma once

namespace engine {
class GameObject;
}

namespace Hoopy {

/// Puts the game's app-wide services under the services registry's object, one inactive child
/// each, in registration order: Ads, Analytics, UserAnalytics, Leaderboards, Sound (with its
/// audio player), Music, Haptics, Rater, Missionare. The registry activates them at boot.
void addAppServices(engine::GameObject& registry);

}  // namespace Hoopy
