/*
 * Stands in for an online game service with a local leaderboard and an in-game panel that lists
 * its scores. Signing in opens the way for posting scores, while the panel can be shown without
 * it. Callbacks are optional and run before the call returns.
 */
#include "platform/game_services/desktop_game_services.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "platform/desktop_ui/overlay.h"

namespace platform {

DesktopGameServices::DesktopGameServices(engine::World& world, std::string folder)
    : _world(world), _board(std::move(folder)) {}

DesktopGameServices::~DesktopGameServices() {
    if (engine::GameObject* p = _panel.get()) p->destroy();
}

void DesktopGameServices::authenticate(std::function<void(bool)> callback) {
    // Set before the callback runs, so the callback can report a score straight away.
    _signedIn = true;
    if (callback) callback(true);
}

void DesktopGameServices::reportScore(int64_t score, const std::string& leaderboardId,
                                      std::function<void(bool)> callback) {
    // Before sign-in the board is not touched and the callback gets false.
    const bool ok = _signedIn && _board.post(leaderboardId, score, LocalLeaderboard::nowText());
    if (callback) callback(ok);
}

void DesktopGameServices::showLeaderboardUI(const std::string& leaderboardId) {
    // An open panel is replaced, not kept, so the new one shows the current scores of the
    // requested board.
    if (engine::GameObject* open = _panel.get()) open->destroy();
    desktop_ui::Overlay o = desktop_ui::createOverlay(_world, "Leaderboard", {900, 1400});
    desktop_ui::addLine(*o.panel, "Title", "Leaderboard", 0.92f, 80);
    const std::vector<LeaderboardEntry>& entries = _board.entries(leaderboardId);
    if (entries.empty())
        desktop_ui::addLine(*o.panel, "Empty", "No scores yet", 0.6f, 48, {0.7f, 0.75f, 0.9f, 1});
    for (size_t i = 0; i < entries.size() && i < kShownRows; ++i) {
        // Keeps at most the first ten characters; a shorter or empty date passes unchanged.
        const std::string date = entries[i].date.substr(0, 10);
        const std::string row =
            std::to_string(i + 1) + ".   " + std::to_string(entries[i].score) + "   " + date;
        // Rows step down by 0.06 of the anchor height, from 0.8 for the first to 0.26 for the
        // tenth.
        desktop_ui::addLine(*o.panel, "Row " + std::to_string(i + 1), row,
                            0.8f - 0.06f * static_cast<float>(i), 44);
    }
    engine::ui::Button& close =
        desktop_ui::addButton(*o.panel, "Close", "Close", {0.5f, 0}, {0, 110}, {360, 110});
    close.focusRole = engine::ui::Button::FocusRole::Back;  // Escape closes the panel
    engine::Weak<engine::GameObject> panel(&o.object());
    close.onClick.add([panel] {
        if (engine::GameObject* p = panel.get()) p->destroy();
    });
    _panel = panel;
}

}  // namespace platform
