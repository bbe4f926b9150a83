#pragma once

#include <cstdint>
#include <string>

#include "engine/core/tracked.h"
#include "engine/core/world.h"

namespace platform {

/// Tells a player in the window that progress cannot be saved, and why: a small bar at the top of
/// the screen, over every game screen but letting touches through, for as long as the save
/// folder's writers report trouble. Created with `world.system<SaveTroubleNotice>()`.
class SaveTroubleNotice final : public engine::System {
  public:
    static constexpr const char* kPrefix = "Progress cannot be saved: ";

    explicit SaveTroubleNotice(engine::World& world) : _world(world) {}

    void stage(engine::Stage stage) override;
    /// The bar while it is shown; null otherwise.
    engine::GameObject* notice() const { return _notice.get(); }
    /// The text shown, empty when no bar is up.
    const std::string& shownText() const { return _shown; }

  private:
    void show(const std::string& why);
    void hide();

    engine::World& _world;
    uint64_t _generation = 0;
    std::string _shown;
    engine::Weak<engine::GameObject> _notice;
};

}  // namespace platform
