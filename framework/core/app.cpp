/*
 * Takes the application root from creation to quit. preInitialize builds the data and switches the
 * game child off; initialize then either schedules loaded() or loads scene 1 in a coroutine that
 * ends in loaded(). That step switches the game on and calls start(), which the flags in _instance
 * can refuse. Pause and quit both write the save file out.
 */
#include "framework/core/app.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/type_name.h"
#include "engine/core/world.h"
#include "engine/io/background_writer.h"
#include "framework/core/services.h"
#include "framework/game/game.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/storage/storage.h"
#include "framework/virtuals/virtuals_pool.h"

namespace Brindle::Core {
namespace {
App* gAppInstance = nullptr;
}

App::App()
    : onLoading([](const MapRef& m) { m->on(States::Loading); }),
      onStart([](const MapRef& m) { m->on(States::Started); }),
      _instance(newMap()) {}

App::~App() {
    // Leaves the pointer alone when another App has since taken it over.
    if (gAppInstance == this) gAppInstance = nullptr;
}

App* App::AppInstance() {
    return gAppInstance;
}

std::string App::fullClassName() const {
    std::string full = engine::fullTypeName(typeid(*this));
    std::string out;
    for (size_t i = 0; i < full.size(); ++i) {
        // Turns each "::" into one point and skips its second colon: "Hoopy::HoopyApp" gives
        // "Hoopy.HoopyApp".
        if (full[i] == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            out.push_back('.');
            ++i;
        } else {
            out.push_back(full[i]);
        }
    }
    return out;
}

void App::OnPause(bool) {}

void App::preInitialize() {
    gAppInstance = this;
    world().targetFrameRate = 60;
    // Must precede the activation of Services below: until it has run, config(), stats() and the
    // like dereference null pointers.
    setupData();

    engine::GameObject& self = gameObject();
    for (size_t i = 0; i < self.childCount(); ++i) {
        if (Services* s = self.child(i)->getComponent<Services>()) {
            _services = s;
            s->gameObject().setActive(true);
            break;
        }
    }
    for (size_t i = 0; i < self.childCount(); ++i) {
        if (self.child(i)->getComponent<Game::Game>()) {
            self.child(i)->setActive(false);
            break;
        }
    }
}

void App::initialize() {
    _instance->on(States::Initialized);
    // This path never raises onLoading, so the Loading flag stays off and start() can pass.
    if (_appSettings.NoPreload) {
        invoke("loaded", 0.25, [this] { loaded(); });
        return;
    }
    load();
}

void App::load() {
    onLoading.invoke(_instance);
    startRoutine(SceneLoadCo());
}

engine::Routine App::SceneLoadCo() {
    engine::World& w = world();
    engine::AsyncOperation& op = w.loadSceneAsync(1);
    op.allowSceneActivation = false;
    while (op.progress() < 0.9f) {
        log("{0}: Loading scene..", op.progress());
        co_await engine::wait::nextFrame();
    }
    op.allowSceneActivation = true;
    co_await engine::wait::seconds(0.1);

    // With no second scene the pointer is null: nothing is moved or unloaded, yet loaded() still
    // runs.
    engine::Scene* scene = w.sceneCount() > 1 ? w.sceneAt(1) : nullptr;
    if (scene) {
        engine::GameObject& top = gameObject().root();
        for (engine::GameObject* root : scene->rootObjects()) {
            if (root->getComponent<Game::Game>()) {
                // loaded() looks for the game among direct children only, so it has to hang here.
                root->setParent(&gameObject());
                root->setAsLastSibling();
            } else {
                root->setParent(&top);
            }
        }
    }
    log("loaded scene");
    co_await engine::wait::seconds(0.5);
    if (scene) w.unloadSceneAsync(*scene);
    loaded();
}

void App::loaded() {
    onLoaded.invoke();
    engine::GameObject& self = gameObject();
    for (size_t i = 0; i < self.childCount(); ++i) {
        if (self.child(i)->getComponent<Game::Game>()) {
            self.child(i)->setActive(true);
            break;
        }
    }
    // Has to come before start(), which returns early while Loading is set.
    _instance->off(States::Loading);
    start();
}

void App::start() {
    if (!_instance->has(States::Initialized) || _instance->has(States::Loading)) {
        log("Start(): app not init/loaded yet");
        return;
    }
    onStart.invoke(_instance);
}

void App::onApplicationPause(bool paused) {
    // The hook runs before the sync, so progress it stores is still written.
    OnPause(paused);
    if (!paused) return;
    if (_appSave) _appSave->Sync();
    // Paused may be the last the process hears: have every file on disk before answering.
    engine::fileWriter().drain();
}

bool App::saveProgress() {
    return _appSave && _appSave->Sync();
}

void App::onApplicationQuit() {
    if (_appSave) _appSave->Sync();
    engine::fileWriter().drain();
}

}  // namespace Brindle::Core
