/*
 * Lays out a private assets folder and save folder under the system's temporary directory, then
 * starts and stops the application on them inside an engine world. The constructor prepares the
 * files once. boot() points the framework at them, installs the outside services and runs the boot
 * scene until the application reports that it has started. quit() drops the world but leaves the
 * files, so a later boot() finds the same save folder; the destructor deletes them.
 */
#include "hoopy_harness.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "framework/core/app_settings.h"
#include "framework/core/services.h"
#include "framework/game/game.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/virtuals/catalogue.h"
#include "game/app/app_services.h"
#include "game/app/hoopy_app.h"
#include "game/challenges/challenge.h"
#include "game/progression/ball.h"
#include "game/progression/ball_game_mission.h"
#include "game/progression/missionare.h"
#include "game/scene/challenge_templates.h"
#include "game/scene/game_content.h"
#include "platform/remote_config/fake_remote_config.h"

namespace hoopy_test {
namespace fs = std::filesystem;

namespace {

/// Stands in for the game root: the application only needs one to activate.
struct TestGameRoot : Brindle::Game::Game {
    // The callback is dropped, so nobody who subscribes here hears of a session.
    void subscribeSessionReady(const void*,
                               std::function<void(Brindle::Game::ISession* const&)>) override {}
    void unsubscribeSessionReady(const void*) override {}
};

// A file that cannot be opened gives an empty string rather than an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

HoopyHarness::HoopyHarness(HoopyHarnessOptions options) : _options(std::move(options)) {
    // The process id keeps parallel test processes apart and the counter keeps the harnesses of
    // one process apart: the second harness of process 4321 uses "hoopland-app-4321-2".
    static int counter = 0;
    _dir = fs::temp_directory_path() /
           ("hoopland-app-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // A folder left by an earlier process with the same id would make the symlink calls below
    // throw. remove_all deletes links themselves and does not follow them, so the shipped folders
    // stay untouched.
    fs::remove_all(_dir);
    _saveDir = _dir / "save";
    _assets = _dir / "assets";
    fs::create_directories(_saveDir);
    // "Virtuals" is a real folder that holds links, so "TestMissions" can be added beside them
    // without writing into the shipped assets.
    fs::create_directories(_assets / "Virtuals");
    const fs::path shipped = Hoopy::defaultAssetsDir();
    fs::create_directory_symlink(shipped / "Virtuals/Balls", _assets / "Virtuals/Balls");
    fs::create_directory_symlink(shipped / "Virtuals/Missions", _assets / "Virtuals/Missions");
    fs::create_directory_symlink(shipped / "Virtuals/Challenges", _assets / "Virtuals/Challenges");
    std::string settings = readFile(shipped / "settings.json");
    if (!_options.extraMissions.empty()) {
        fs::create_directories(_assets / "Virtuals/TestMissions");
        for (auto& [name, body] : _options.extraMissions)
            std::ofstream(_assets / "Virtuals/TestMissions" / name) << body;
        // The match is exact, spaces included. If the shipped list changes, the harness throws
        // here, since the extra items would otherwise be written to disk without the settings
        // naming their folder.
        const std::string from = "\"virtuals\": [\"Balls\", \"Missions\", \"Challenges\"]";
        const size_t at = settings.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("harness: the settings' virtuals list changed");
        settings.replace(at, from.size(),
                         "\"virtuals\": [\"Balls\", \"Missions\", \"Challenges\", \"TestMissions\"]");
    }
    // Runs after the list was extended, so the callback sees "TestMissions" in the text and has
    // the last word on it.
    if (_options.editSettings) settings = _options.editSettings(settings);
    std::ofstream(_assets / "settings.json") << settings;
    Hoopy::Virtuals::registerBallType();
    Hoopy::Virtuals::registerMissionTypes();
    Hoopy::Virtuals::registerChallengeTypes();
    Hoopy::Scenes::registerChallengeTemplates();
}

HoopyHarness::~HoopyHarness() {
    // Quitting comes first because the application saves into the folder that is about to go.
    quit();
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(_dir, ec);
}

void HoopyHarness::boot() {
    if (_world) throw std::runtime_error("harness: already booted");
    Brindle::Core::Object<>::setDebugOverride(true);
    // Both folders are set at each boot, as another harness may have pointed them elsewhere in the
    // meantime.
    Brindle::Virtuals::setAssetsFolder(_assets.string());
    Brindle::Core::setSaveFolder(_saveDir.string());
    const Brindle::Core::AppSettings settings =
        Brindle::Core::readAppSettings((_assets / "settings.json").string());

    _world = std::make_unique<engine::World>();
    _world->platform.kind = _options.platform;
    _world->platform.editor = _options.editor;
    // Needs the new world's main thread, so it is rebuilt at each boot, after the world.
    _remote = std::make_unique<platform::FakeRemoteConfig>(_world->mainThread());
    Brindle::Core::setRemoteConfigService(_remote.get());
    if (_options.desktopServices) {
        Brindle::Services::installDesktopServices(*_world, settings);
        // fakes() dereferences this pointer, so it must not be called with desktop services.
        _fakes = nullptr;
    } else {
        // The script runs before scene 0 is loaded, so the application meets the scripted fakes
        // from its first call.
        _fakes = &Brindle::Services::installFakeServices(*_world);
        if (_options.scriptFakes) _options.scriptFakes(*_fakes);
    }

    _world->registerScene(
        0, engine::SceneRecipe{
               "Boot", [settings] {
                   return std::vector<std::function<void(engine::Scene&)>>{
                       [settings](engine::Scene& s) {
                           engine::GameObject& root = engine::GameObject::createIn(s, "HoopyApp");
                           // Components are added while the root is inactive, so the settings and
                           // services are in place before the closing setActive(true) wakes the
                           // application.
                           root.setActive(false);
                           root.addComponent<Hoopy::HoopyApp>().setAppSettings(settings);
                           engine::GameObject& registry =
                               engine::GameObject::create(s.world(), "Services", &root);
                           registry.setActive(false);
                           registry.addComponent<Brindle::Core::Services>();
                           Hoopy::addAppServices(registry);
                           root.setActive(true);
                       }};
               }});
    _world->registerScene(
        1, engine::SceneRecipe{
               "Game", [] {
                   return std::vector<std::function<void(engine::Scene&)>>{[](engine::Scene& s) {
                       engine::GameObject& game = engine::GameObject::createIn(s, "HoopyGame");
                       game.setActive(false);
                       game.addComponent<TestGameRoot>();
                   }};
               }});
    _world->loadScene(0);
    // 600 frames of 1/60 s are 10 s of game time, not of real time. The check precedes the frame,
    // so an application that starts during loadScene returns at once.
    for (int i = 0; i < 600; ++i) {
        Brindle::Core::App* a = Brindle::Core::App::AppInstance();
        if (a && a->Instance()->has("started")) return;
        frame();
    }
    throw std::runtime_error("harness: the application did not start within 10 s");
}

void HoopyHarness::quit() {
    if (!_world) return;
    // The order matters: the quit message needs a live world, the world goes while the remote
    // config service is still registered, and the fake is freed only after its registration is
    // cleared.
    _world->broadcastApplicationQuit();
    _world.reset();
    Brindle::Core::setRemoteConfigService(nullptr);
    _remote.reset();
    _fakes = nullptr;
}

Hoopy::HoopyApp& HoopyHarness::app() {
    auto* a = dynamic_cast<Hoopy::HoopyApp*>(Brindle::Core::App::AppInstance());
    if (!a) throw std::runtime_error("harness: no HoopyApp (boot first)");
    return *a;
}

Hoopy::Missionare& HoopyHarness::missions() {
    auto* m = app().services()->get<Hoopy::Missionare>();
    if (!m) throw std::runtime_error("harness: no mission service");
    return *m;
}

}  // namespace hoopy_test
