/*
 * Drives the home part of the menu. Setup looks up the leaderboards and the game and wires the
 * buttons, whose presses go to the parent screen for navigation or are handled here. While active,
 * it listens to the stats store, so the best-score text is redrawn both on activation and on each
 * update. The free-gift marker is not tied to an event: it is recomputed on activation and
 * whenever the screen calls for it.
 */
#include "game/screens/home_ui.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/leaderboards.h"
#include "framework/services/rater.h"
#include "framework/storage/storage.h"
#include "framework/utils/format.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"
#include "game/screens/sbutton.h"

namespace Hoopy {

HomeUI::~HomeUI() = default;

void HomeUI::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services())
        _leaderboards = a->services()->get<Brindle::Services::Leaderboards>();
    _game.reset(Object<void>::getParent<HoopyGame>());
    if (auto* b = _settingsButton.get()) b->onClick.add([this] { ToggleSettingsPanel(); });
    if (auto* b = _leaderboardsButton.get()) b->onClick.add([this] { ShowLeaderboards(); });
    if (auto* b = _customizeButton.get())
        b->onDown.add(this, 0, [this] {
            if (HoopyScreen* s = getParent()) s->GotoCustomize();
        });
    if (auto* b = _challengesButton.get())
        b->onDown.add(this, 0, [this] {
            if (HoopyScreen* s = getParent()) s->GotoChallenges();
        });
    if (auto* b = _shopButton.get())
        b->onDown.add(this, 0, [this] {
            if (HoopyScreen* s = getParent()) s->GotoShopping();
        });
}

void HomeUI::onActive() {
    UpdateStats();
    // The flag keeps one handler per active period: without it, a second activation with no
    // deactivation between would add UpdateStats again. onDeactive clears it.
    if (Brindle::Core::App* a = app(); a && !_statsSubscribed) {
        a->stats().onUpdate.add(this, &HomeUI::UpdateStats);
        _statsSubscribed = true;
    }
    // Closes the panel on every activation, so one left open earlier does not come back with the
    // menu.
    if (engine::GameObject* panel = _settingsPanel.get()) panel->setActive(false);
    RefreshFreeGiftAlert();
    // A rating prompt held during play opens now that the player is home.
    if (Brindle::Core::App* a = app(); a && a->services())
        if (auto* rater = a->services()->get<Brindle::Services::Rater>()) rater->showPending();
}

void HomeUI::onDeactive() {
    if (Brindle::Core::App* a = app(); a && _statsSubscribed)
        a->stats().onUpdate.remove(this, &HomeUI::UpdateStats);
    _statsSubscribed = false;
}

void HomeUI::onDestroy() {
    // The press handlers capture this and were added under the pair (this, 0), so the same pair
    // takes them off before this object is gone.
    for (auto* b : {&_customizeButton, &_challengesButton, &_shopButton})
        if (SButton* button = b->get()) button->onDown.remove(this, 0);
}

void HomeUI::UpdateStats() {
    Brindle::Core::App* a = app();
    if (!a) return;
    const float best =
        a->stats().get(Constants::Stats::Highscore, Constants::Stats::NoHighscore, false);
    if (engine::ui::Text* t = _bestScoreText.get())
        t->setText(Brindle::formatv(kBestScoreFormat, best));
}

void HomeUI::RefreshFreeGiftAlert() {
    engine::GameObject* alert = _freeGiftAlert.get();
    HoopyGame* game = _game.get();
    // With no game to ask, the marker is hidden rather than left in its last state.
    if (alert) alert->setActive(game && game->freeGiftAvailable());
}

void HomeUI::ShowLeaderboards() {
    if (_leaderboards) _leaderboards->show();
}

void HomeUI::ToggleSettingsPanel() {
    if (engine::GameObject* panel = _settingsPanel.get()) panel->setActive(!panel->activeSelf());
}

}  // namespace Hoopy
