#pragma once

#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui
namespace Brindle::Services {
class Leaderboards;
}

namespace Hoopy {

class HoopyGame;
class HoopyScreen;
class SButton;

/// The home screen: the best-score line, the free-gift marker, the settings panel, the
/// leaderboards button and the three press-down buttons to the balls, challenges and shop
/// screens. Lives on the main menu layer's object.
class HomeUI : public Brindle::Core::Object<HoopyScreen> {
  public:
    static constexpr const char* kBestScoreFormat = "Best {0:0.}";

    ~HomeUI() override;

    // Set in the layout.
    engine::Weak<engine::GameObject> _settingsPanel;
    engine::Weak<engine::ui::Button> _settingsButton;
    engine::Weak<engine::ui::Button> _leaderboardsButton;
    engine::Weak<SButton> _customizeButton, _challengesButton, _shopButton;
    engine::Weak<engine::ui::Text> _bestScoreText;
    engine::Weak<engine::GameObject> _freeGiftAlert;

    void RefreshFreeGiftAlert();
    void UpdateStats();
    void ShowLeaderboards();
    void ToggleSettingsPanel();

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    engine::Weak<HoopyGame> _game;
    Brindle::Services::Leaderboards* _leaderboards = nullptr;
    bool _statsSubscribed = false;
};

}  // namespace Hoopy
