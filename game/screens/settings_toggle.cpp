/*
 * Ties a button to one boolean preference. A click only writes the flipped value; the look is
 * redrawn by refresh, which runs once at setup and then on the preferences' update event while the
 * object is active.
 */
#include "game/screens/settings_toggle.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/storage/preferences.h"

namespace Hoopy {

SettingsToggle::~SettingsToggle() = default;

void SettingsToggle::initialize() {
    if (auto* button = gameObject().getComponent<engine::ui::Button>())
        _clickListener = button->onClick.add([this] { toggle(); });
    refresh();
}

void SettingsToggle::onActive() {
    if (Brindle::Core::App* a = app()) a->prefs().onUpdate.add(this, &SettingsToggle::refresh);
}

// Must mirror onActive, with the same object and method, or the event would keep calling a toggle
// that is no longer active.
void SettingsToggle::onDeactive() {
    if (Brindle::Core::App* a = app()) a->prefs().onUpdate.remove(this, &SettingsToggle::refresh);
}

void SettingsToggle::refresh() {
    Brindle::Core::App* a = app();
    // A key that was never stored, or a missing app, reads as off.
    _enabled = a && a->prefs().get(_settingsKey, false);
    if (engine::ui::Image* image = _image.get())
        image->setSprite(_enabled ? _enabledSprite : _disabledSprite);
    if (engine::ui::Text* t = stateText.get()) {
        t->setText(_enabled ? kOnText : kOffText);
        t->setColor(_enabled ? onColor : offColor);
    }
    if (engine::ui::Image* face = _face.get()) face->setColor(_enabled ? onFace : offFace);
}

void SettingsToggle::toggle() {
    Brindle::Core::App* a = app();
    if (!a) return;
    // Flips the stored value rather than _enabled, which is just the state last drawn.
    a->prefs().set(_settingsKey, !a->prefs().get(_settingsKey, false));
}

}  // namespace Hoopy
