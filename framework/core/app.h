#pragma once

#include <memory>
#include <string>

#include "engine/core/routine.h"
#include "framework/core/act.h"
#include "framework/core/app_settings.h"
#include "framework/core/map.h"
#include "framework/core/object.h"

namespace engine {
class Scene;
}

namespace Brindle::Virtuals {
class VirtualsPool;
}

namespace Brindle::Core {

class Config;
class Preferences;
class PersistedFile;
class Services;
template <class T>
class Storage;

/// The application root: one object at the top of the first scene. Its creation step sets up the
/// app-wide data and activates the services registry; its first start loads the game scene, moves
/// the game's objects under itself, activates the game root and announces the start.
class App : public Object<App> {
  public:
    App();
    ~App() override;

    struct States {
        static constexpr const char* Initialized = "initialized";
        static constexpr const char* Loading = "loading";
        static constexpr const char* Started = "started";
    };
    struct Constants {
        static constexpr const char* IsFirstLaunch = "app_first_launch";
        static constexpr const char* IsDayFirstLaunch = "app_first_launch_day";
    };

    /// The application root; set at the start of the creation step and never cleared.
    static App* AppInstance();

    const AppSettings& appSettings() const { return _appSettings; }
    /// Build settings come with the scene (they are read-only afterwards).
    void setAppSettings(AppSettings s) { _appSettings = std::move(s); }
    const MapRef& Instance() const { return _instance; }
    Services* services() const { return _services; }

    Config& config() const { return *_config; }
    Preferences& prefs() const { return *_prefs; }
    PersistedFile& AppSave() const { return *_appSave; }
    /// Writes the save file now (at the end of every session, besides pause and quit), so a
    /// process that dies loses at most the game in progress. False when it could be neither
    /// written nor queued; a queued write that fails later is reported as PersistedFile::Sync says.
    bool saveProgress();
    Storage<float>& stats() const { return *_stats; }
    Storage<float>& currencies() const { return *_currencies; }
    Storage<std::string>& slots() const { return *_slots; }
    Storage<bool>& toggles() const { return *_toggles; }
    Storage<bool>& unlocks() const { return *_unlocks; }
    Storage<bool>& completedMissions() const { return *_completedMissions; }
    Virtuals::VirtualsPool& pool() const { return *_pool; }

    /// Raised with Instance when the game scene starts loading; its built-in subscriber sets
    /// "loading".
    Act<MapRef> onLoading;
    /// Raised when loading has finished.
    Act<> onLoaded;
    /// Raised with Instance when the application starts; its built-in subscriber sets "started".
    Act<MapRef> onStart;

    /// Hook for derived classes: the application was paused (true) or resumed (false).
    virtual void OnPause(bool pauseStatus);

    /// The full class name of the actual class, with points between namespaces ("Hoopy.HoopyApp").
    std::string fullClassName() const;

  protected:
    void preInitialize() override;
    void initialize() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;

  private:
    void setupData();
    void dailyLogin();
    void load();
    void loaded();
    void start();
    engine::Routine SceneLoadCo();

    AppSettings _appSettings;
    MapRef _instance;
    Services* _services = nullptr;
    std::unique_ptr<Config> _config;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<PersistedFile> _appSave;
    std::unique_ptr<Storage<float>> _stats;
    std::unique_ptr<Storage<float>> _currencies;
    std::unique_ptr<Storage<std::string>> _slots;
    std::unique_ptr<Storage<bool>> _toggles;
    std::unique_ptr<Storage<bool>> _unlocks;
    std::unique_ptr<Storage<bool>> _completedMissions;
    std::unique_ptr<Virtuals::VirtualsPool> _pool;
};

}  // namespace Brindle::Core
