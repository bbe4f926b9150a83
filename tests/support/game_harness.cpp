/*
 * Puts a game together for a test and steps it on a fixed clock. The constructor picks the save
 * folder, lays out an edited assets folder if the options ask for one, and makes the Boot. boot()
 * then starts that Boot, indexes its fakes by type and runs frames until the application is up;
 * the run and tap helpers afterwards advance the world through frame(). quit() drops the Boot and
 * the fake pointers but keeps both folders, so a later boot() finds the same save.
 */
#include "support/game_harness.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "framework/core/app.h"
#include "framework/core/app_settings.h"
#include "framework/core/services.h"
#include "framework/game/game.h"
#include "framework/services/platform_setup.h"
#include "game/app/app_services.h"
#include "game/app/hoopy_app.h"
#include "game/boot/boot.h"
#include "game/progression/missionare.h"
#include "game/scene/game_content.h"
#include "platform/remote_config/fake_remote_config.h"

namespace hoopland::test {
namespace fs = std::filesystem;

namespace {

/// Stands in for the game root: the application only needs one to activate.
struct TestGameRoot : Brindle::Game::Game {
    // The callback is dropped, so a subscriber to this root never hears of a session.
    void subscribeSessionReady(const void*,
                               std::function<void(Brindle::Game::ISession* const&)>) override {}
    void unsubscribeSessionReady(const void*) override {}
};

/// The application root with its services (no camera, no loading screen) and a stand-in game.
void registerAppOnlyScenes(engine::World& world, const Brindle::Core::AppSettings& settings) {
    world.registerScene(
        0, engine::SceneRecipe{
               "Boot", [settings] {
                   // The settings are captured by value at both levels, so the builders do not
                   // depend on the caller's object still existing when the scene is loaded.
                   return std::vector<std::function<void(engine::Scene&)>>{
                       [settings](engine::Scene& s) {
                           engine::GameObject& root = engine::GameObject::createIn(s, "HoopyApp");
                           // Kept inactive while it is assembled: the settings and the services
                           // must be in place before setActive(true) below wakes the application.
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
    world.registerScene(
        1, engine::SceneRecipe{
               "Game", [] {
                   return std::vector<std::function<void(engine::Scene&)>>{[](engine::Scene& s) {
                       engine::GameObject& game = engine::GameObject::createIn(s, "HoopyGame");
                       // Left inactive by this recipe, unlike the application root, which is
                       // switched on at the end of its own.
                       game.setActive(false);
                       game.addComponent<TestGameRoot>();
                   }};
               }});
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path freshFolder(const char* kind) {
    static int counter = 0;
    // The process id keeps test programs running side by side apart, and the counter does so for
    // folders within one process, as in "hoopland-game-4242-1" and then "hoopland-assets-4242-2".
    // Process ids come round again, so leftovers under the same name are removed first.
    fs::path dir =
        fs::temp_directory_path() / ("hoopland-" + std::string(kind) + "-" +
                                     std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

GameHarness::GameHarness(GameHarnessOptions options) : _options(std::move(options)) {
    if (_options.saveDir.empty()) {
        _saveDir = freshFolder("game");
        // Only a folder made here is deleted by the destructor; one passed in through the options
        // outlives the harness.
        _ownsSaveDir = true;
    } else {
        _saveDir = _options.saveDir;
    }
    // Edited settings or extra catalogue items: the shipped assets seen through a folder of
    // links, with the test's settings file.
    if (_options.editSettingsText || !_options.extraMissions.empty()) {
        _dir = freshFolder("assets");
        _assets = _dir / "assets";
        const fs::path shipped = Hoopy::defaultAssetsDir();
        fs::create_directories(_assets / "Virtuals");
        for (const auto& e : fs::directory_iterator(shipped)) {
            const std::string name = e.path().filename().string();
            // These two must be real entries, not links: writing settings.json or adding
            // TestMissions through a link would change the shipped assets.
            if (name != "settings.json" && name != "Virtuals")
                fs::create_directory_symlink(e.path(), _assets / name);
        }
        for (const auto& e : fs::directory_iterator(shipped / "Virtuals"))
            fs::create_directory_symlink(e.path(), _assets / "Virtuals" / e.path().filename());
        std::string settings = readFile(shipped / "settings.json");
        if (!_options.extraMissions.empty()) {
            fs::create_directories(_assets / "Virtuals/TestMissions");
            for (auto& [name, body] : _options.extraMissions)
                std::ofstream(_assets / "Virtuals/TestMissions" / name) << body;
            // Matched character for character, spaces included. If the shipped list is reworded or
            // reformatted, the constructor throws instead of running a test without its extra
            // missions.
            const std::string from = "\"virtuals\": [\"Balls\", \"Missions\", \"Challenges\"]";
            const size_t at = settings.find(from);
            if (at == std::string::npos)
                throw std::runtime_error("harness: the settings' virtuals list changed");
            settings.replace(
                at, from.size(),
                "\"virtuals\": [\"Balls\", \"Missions\", \"Challenges\", \"TestMissions\"]");
        }
        // Runs after the list was extended, so the test's edit sees "TestMissions" in the text and
        // has the final say on the file.
        if (_options.editSettingsText) settings = _options.editSettingsText(settings);
        std::ofstream(_assets / "settings.json") << settings;
    }
    makeBoot();
}

GameHarness::~GameHarness() {
    // The Boot must go before the folders, since quitting writes the save file. The removals take
    // an error code because a destructor must not throw.
    quit();
    std::error_code ec;
    if (_ownsSaveDir) fs::remove_all(_saveDir, ec);
    if (!_dir.empty()) fs::remove_all(_dir, ec);
}

void GameHarness::makeBoot() {
    Hoopy::BootOptions b;
    if (_options.renderWidth > 0) {
        b.display = Hoopy::BootOptions::Display::Surface;
        b.width = _options.renderWidth;
        b.height = _options.renderHeight;
    }
    b.services = _options.desktopServices ? Hoopy::BootOptions::Services::Desktop
                                          : Hoopy::BootOptions::Services::Fake;
    b.scriptFakes = _options.scriptFakes;
    b.seed = _options.seed;
    b.platform = _options.platform;
    b.editor = _options.editor;
    b.saveDir = _saveDir.string();
    b.assetsDir = _assets.string();
    b.editSettings = _options.editSettings;
    if (_options.appOnly) b.scenes = registerAppOnlyScenes;
    if (_options.editBoot) _options.editBoot(b);
    _boot = std::make_unique<Hoopy::Boot>(std::move(b));
    if (!_boot->ok()) throw std::runtime_error("harness: " + _boot->error());
}

void GameHarness::boot() {
    // The first call uses the Boot made by the constructor; after quit() a new one is made from
    // the current options. The assets folder is written once, in the constructor, so later changes
    // to extraMissions or editSettingsText do not reach it.
    if (!_boot) makeBoot();
    // The application layer's tests read the roots' debug lines.
    if (_options.appOnly) Brindle::Core::Object<>::setDebugOverride(true);
    std::string error;
    if (!_boot->start(error)) throw std::runtime_error("harness: " + error);
    _fakes.clear();
    if (Brindle::Services::FakePlatform* f = _boot->fakes()) {
        // Keyed by the type each fake reports, with the platform itself added below, so that
        // fake<T>() can find either.
        f->forEach([this](const std::type_info& t, void* p) { _fakes[t] = p; });
        _fakes[typeid(Brindle::Services::FakePlatform)] = f;
    }
    // 600 frames at 60 a second are the 10 s named in the message.
    if (!_boot->runUntilStarted(600))
        throw std::runtime_error("harness: the application did not start within 10 s");
}

void GameHarness::quit() {
    // Calling this twice does no harm, which the destructor relies on when a test has already
    // quit.
    _boot.reset();
    _fakes.clear();
}

engine::World& GameHarness::world() {
    if (!_boot) throw std::runtime_error("harness: no world (quit before)");
    return _boot->world();
}

Hoopy::HoopyApp& GameHarness::app() {
    // The cast gives null both when there is no instance and when it is of another type, so one
    // check covers both.
    auto* a = dynamic_cast<Hoopy::HoopyApp*>(Brindle::Core::App::AppInstance());
    if (!a) throw std::runtime_error("harness: no application root (boot first)");
    return *a;
}

Hoopy::Missionare& GameHarness::missions() {
    auto* m = app().services()->get<Hoopy::Missionare>();
    if (!m) throw std::runtime_error("harness: no mission service");
    return *m;
}

engine::GameObject* GameHarness::gameRoot() {
    Brindle::Core::App* a = Brindle::Core::App::AppInstance();
    // Returns null instead of throwing, so a runUntil predicate can poll for the game root.
    if (!a) return nullptr;
    return a->gameObject().find("HoopyGame");
}

platform::FakeRemoteConfig& GameHarness::remoteConfig() {
    return *fakes().remoteConfig;
}

Brindle::Services::FakePlatform& GameHarness::fakes() {
    Brindle::Services::FakePlatform* f = _boot ? _boot->fakes() : nullptr;
    if (!f) throw std::runtime_error("harness: no fakes (desktop services, or not booted)");
    return *f;
}

void* GameHarness::findFake(const std::type_info& t) const {
    // The match is on the exact type: asking for a base class of an installed fake gives null.
    // That keeps the static_cast from void* in fake<T>() valid.
    auto it = _fakes.find(t);
    return it == _fakes.end() ? nullptr : it->second;
}

void GameHarness::frame() {
    world().frame(kFrame);
}

void GameHarness::runFrames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void GameHarness::runSeconds(double seconds) {
    // Rounds to the nearest frame, so a quotient just under a whole number does not lose one: 0.1
    // s gives 6 frames, 0.02 s (1.2 frames) gives 1, and 0.008 s (0.48) gives none.
    const int n = static_cast<int>(seconds / kFrame + 0.5);
    runFrames(n);
}

bool GameHarness::runUntil(const std::function<bool()>& pred, double maxSeconds) {
    const int n = static_cast<int>(maxSeconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) {
        // Checked before each frame and once more after the last, so a condition that already
        // holds costs no frame, and a zero limit still tests it once.
        if (pred()) return true;
        frame();
    }
    return pred();
}

void GameHarness::pointerDown(engine::Vec2 p) {
    world().system<engine::InputSystem>().pushPointer({engine::PointerEvent::Type::Down, 0, p});
}

void GameHarness::pointerUp(engine::Vec2 p) {
    world().system<engine::InputSystem>().pushPointer({engine::PointerEvent::Type::Up, 0, p});
}

// Each event gets a frame of its own, so press and release never share one, and the release has
// been stepped through on return.
void GameHarness::tapAt(engine::Vec2 p) {
    pointerDown(p);
    frame();
    pointerUp(p);
    frame();
}

void GameHarness::tap() {
    tapAt(world().screenSize() * 0.5f);
}

void GameHarness::pause(bool paused) {
    world().broadcastApplicationPause(paused);
}

bool GameHarness::screenshot(const fs::path& path) {
    // After quit() there is no Boot, and the answer is false rather than an exception.
    return _boot && _boot->screenshot(path);
}

}  // namespace hoopland::test
