#pragma once

#include <map>
#include <string>

#include "framework/core/app.h"

namespace Hoopy {

/// The game's application root: the framework's App with the game's start-up work. Its creation
/// step puts the platform's service keys into the configuration and moves the unlocks of
/// earlier versions over; every start reports the launch to the social and attribution
/// services, gives a first launch its defaults and makes sure the starting ball is unlocked and
/// chosen; every resume reports again.
///
/// The platform keys come from the settings ("platformKeys" / "android", "ios" or "desktop":
/// "adsAppKey" and "leaderboardsId"); the ad key is a secret of the configuration.
///
/// Earlier versions kept their unlocks in the save-file library's default file (default.json
/// in the save folder) as one dictionary of strings "app_unlocks" (ball id -> any text); each
/// key is unlocked once, then the preference "app_migrated_V206" stops further migrations.
class HoopyApp : public Brindle::Core::App {
  public:
    static constexpr int kFirstLaunchStars = 200;
    static constexpr const char* kMigrationFlag = "app_migrated_V206";
    static constexpr const char* kLaunchedToggle = "launched";
    static constexpr const char* kOldUnlocksKey = "app_unlocks";

    void OnPause(bool paused) override;
    /// The player's "reduced_motion_enabled" preference, kept at hand: reading the preferences
    /// builds strings, and the play asks during quiet frames.
    bool reducedMotion() const { return _reducedMotion; }

  protected:
    void preInitialize() override;

  private:
    void Configure();
    void MigrateOldVersions();
    void start(const Brindle::Core::MapRef& instance);
    void checkFirstLaunch();
    void applyMotionPreference();
    bool _reducedMotion = false;
    void onFirstLaunch();
    void initDebug();
    void activateSocial();
    void activateAttribution();
    void handleAttributionLink(const std::map<std::string, std::string>& data);
};

}  // namespace Hoopy
