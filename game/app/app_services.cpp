/*
 * Builds the child objects that carry the app-wide services. One template creates a named object
 * under the registry, switches it off and adds a single component; addAppServices calls it once
 * per service, so the call order is the order of the children.
 */
#include "game/app/app_services.h"

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "framework/services/ads.h"
#include "framework/services/analytics.h"
#include "framework/services/haptics.h"
#include "framework/services/leaderboards.h"
#include "framework/services/music.h"
#include "framework/services/rater.h"
#include "framework/services/sound.h"
#include "game/progression/missionare.h"

namespace Hoopy {
namespace {

template <class S>
S& addService(engine::GameObject& registry, const char* name) {
    engine::GameObject& o = engine::GameObject::create(registry.world(), name, &registry);
    // Switched off before the component is added, so the service is attached to an object that is
    // already inactive.
    o.setActive(false);
    return o.addComponent<S>();
}

}  // namespace

void addAppServices(engine::GameObject& registry) {
    addService<Brindle::Services::Ads>(registry, "Ads");
    addService<Brindle::Services::Analytics>(registry, "Analytics");
    addService<Brindle::GameServices::UserAnalytics>(registry, "UserAnalytics");
    addService<Brindle::Services::Leaderboards>(registry, "Leaderboards");
    Brindle::Services::Sound& sound = addService<Brindle::Services::Sound>(registry, "Sound");
    // The audio source joins Sound on the same object, reached through the reference addService
    // returns.
    sound.gameObject().addComponent<engine::AudioSource>();
    addService<Brindle::Services::Music>(registry, "Music");
    addService<Brindle::Services::Haptics>(registry, "Haptics");
    addService<Brindle::Services::Rater>(registry, "Rater");
    addService<Missionare>(registry, "Missionare");
}

}  // namespace Hoopy
