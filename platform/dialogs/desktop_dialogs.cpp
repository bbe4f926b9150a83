/*
 * Shows the rating question and the share notice as in-game panels built with the desktop_ui
 * helpers. The rating dialog makes a button for each non-empty label, and pressing one closes the
 * panel. Both classes hold their screen object through a weak handle, which reads as null once
 * that object is gone, and destroy what is still shown in their destructors.
 */
#include "platform/dialogs/desktop_dialogs.h"

#include <string_view>

#include <SDL2/SDL.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "platform/desktop_ui/overlay.h"
#include "platform/web/url_opener.h"

namespace platform {

DesktopRatingDialog::DesktopRatingDialog(engine::World& world, UrlOpener& opener)
    : _world(world), _opener(opener) {}

// The rate button's handler captures this, so an open dialog must not outlive its owner.
DesktopRatingDialog::~DesktopRatingDialog() {
    if (engine::GameObject* d = _dialog.get()) d->destroy();
}

void DesktopRatingDialog::showNow(const RatingDialogTexts& texts) {
    if (_dialog) return;
    desktop_ui::Overlay o = desktop_ui::createOverlay(_world, "Rating Dialog", {860, 640});
    desktop_ui::addLine(*o.panel, "Title", texts.title, 0.8f, 64);
    desktop_ui::addLine(*o.panel, "Message", texts.message, 0.58f, 48, {0.8f, 0.85f, 1, 1});
    // The handlers share a weak handle, so a press that comes after the dialog has gone finds null
    // and does nothing.
    engine::Weak<engine::GameObject> dialog(&o.object());
    auto closeDialog = [dialog] {
        if (engine::GameObject* d = dialog.get()) d->destroy();
    };
    struct ButtonSpec {
        const std::string* label;
        const char* name;
        bool rates;
    };
    // The names are also looked up by answerButton as "Panel/Rate" and so on, so change them
    // together. The label pointers refer to the caller's texts and are used only during this call.
    const ButtonSpec buttonSpecs[] = {{&texts.rateButton, "Rate", true},
                                      {&texts.postponeButton, "Later", false},
                                      {&texts.rejectButton, "Never", false}};
    int shown = 0;
    for (const ButtonSpec& s : buttonSpecs) shown += s.label->empty() ? 0 : 1;
    int index = 0;
    for (const ButtonSpec& s : buttonSpecs) {
        if (s.label->empty()) continue;
        // Centres the row on the buttons actually shown, 300 apart: three sit at -300, 0 and 300,
        // two at -150 and 150, one at 0. With a width of 260 that leaves gaps of 40.
        const float x = (static_cast<float>(index) - (static_cast<float>(shown) - 1) / 2) * 300;
        engine::ui::Button& b = desktop_ui::addButton(
            *o.panel, s.name, *s.label, {0.5f, 0}, {x, 120}, {260, 110},
            s.rates ? engine::Color{0.98f, 0.55f, 0.16f, 1} : engine::Color{0.35f, 0.37f, 0.5f, 1});
        if (s.rates) {
            b.onClick.add([this, closeDialog] {
                // A store page that cannot be opened is said so, not silently dropped.
                if (!_opener.open(_setup.rateUrl))
                    desktop_ui::showToast(_world, "Rate Notice", kRateFailed, kFailedSeconds);
                closeDialog();
            });
        } else {
            b.onClick.add(closeDialog);
            // Escape (or a gamepad's B) answers "later".
            if (std::string_view(s.name) == "Later")
                b.focusRole = engine::ui::Button::FocusRole::Back;
        }
        ++index;
    }
    _dialog = dialog;
}

engine::ui::Button* DesktopRatingDialog::answerButton(RatingAnswer answer) const {
    engine::GameObject* dialog = _dialog.get();
    if (!dialog) return nullptr;
    const char* path = answer == RatingAnswer::Rate    ? "Panel/Rate"
                       : answer == RatingAnswer::Later ? "Panel/Later"
                                                       : "Panel/Never";
    engine::GameObject* button = dialog->find(path);
    return button ? button->getComponent<engine::ui::Button>() : nullptr;
}

DesktopShareSheet::DesktopShareSheet(engine::World& world) : _world(world) {}

DesktopShareSheet::~DesktopShareSheet() {
    if (engine::GameObject* n = _notice.get()) n->destroy();
}

void DesktopShareSheet::share(const std::string& text, const std::string&) {
    // Kept before the system clipboard is tried, so clipboard() answers with this text even
    // without a video subsystem or when SDL refuses it.
    _clipboard = text;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0)
        engine::log::warning(std::string("share: cannot set the clipboard: ") + SDL_GetError());

    // A second share replaces the notice instead of stacking another, and its time starts afresh.
    if (engine::GameObject* old = _notice.get()) old->destroy();
    // Below the bottom row of the result screen, in the look of the game's own notices.
    _notice.reset(&desktop_ui::showToast(_world, "Share Notice", kNotice, kNoticeSeconds));
}

}  // namespace platform
