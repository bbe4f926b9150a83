#include "game/scene/start_request.h"

#include <functional>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "framework/core/app.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"

namespace Hoopy::Scenes {

namespace {

/// The one table from a screen's name to the controller's way there.
const std::vector<std::pair<std::string, void (HoopyScreen::*)()>>& table() {
    static const std::vector<std::pair<std::string, void (HoopyScreen::*)()>> t = {
        {"home", &HoopyScreen::GotoHome},
        {"challenges", &HoopyScreen::GotoChallenges},
        {"balls", &HoopyScreen::GotoCustomize},
        {"shop", &HoopyScreen::GotoShopping},
    };
    return t;
}

/// The home screen takes this many frames to settle (its opening transition).
constexpr int kSettleFrames = 30;
constexpr int kScreenFrames = 3;

}  // namespace

const std::vector<std::string>& screenNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [name, go] : table()) n.push_back(name);
        return n;
    }();
    return names;
}

bool openScreen(HoopyScreen& screen, const std::string& name) {
    for (const auto& [n, go] : table())
        if (n == name) {
            (screen.*go)();
            return true;
        }
    return false;
}

void StartRequestSystem::stage(engine::Stage s) {
    if (s != engine::Stage::Input || _done) return;
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    if (!app || !app->alive()) return;
    engine::GameObject* root = app->gameObject().find("HoopyGame");
    HoopyGame* game = root ? root->getComponent<HoopyGame>() : nullptr;
    if (!game || !root->activeInHierarchy() || !game->Session()) return;
    HoopyScreen* screen = root->getComponentInChildren<HoopyScreen>(true);
    if (!screen || !screen->isInitialized() ||
        !app->Instance()->has(Brindle::Core::App::States::Started))
        return;
    // The controller opens home at its first start, a frame or two after the application
    // started: a screen follows that; a challenge waits for home to settle.
    if (++_readyFrames < (_request.challengeId.empty() ? kScreenFrames : kSettleFrames)) return;
    _done = true;
    if (!_request.screen.empty() && !openScreen(*screen, _request.screen))
        engine::log::error("--screen: no screen named " + _request.screen);
    if (!_request.challengeId.empty()) game->startChallenge(_request.challengeId);
}

}  // namespace Hoopy::Scenes
