#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "engine/render/sprite.h"
#include "framework/core/object.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace Hoopy {

/// A button of the settings panel that switches one preference (its `_settingsKey`, e.g.
/// "sfx_enabled") and shows its state with one of two pictures. The picture follows the
/// preferences' update event, so every toggle of the same key stays in step.
class SettingsToggle : public Brindle::Core::Object<Brindle::Core::App> {
  public:
    ~SettingsToggle() override;

    // Set in the layout.
    std::string _settingsKey;
    engine::Weak<engine::ui::Image> _image;
    engine::SpritePtr _enabledSprite;
    engine::SpritePtr _disabledSprite;
    /// Optional: the state in words ("On" / "Off") and the button's face, coloured by the state,
    /// so that on and off read at a glance, not only by the picture.
    engine::Weak<engine::ui::Text> stateText;
    engine::Weak<engine::ui::Image> _face;
    engine::Color onColor = engine::Color::white(), offColor = engine::Color::white();
    engine::Color onFace = engine::Color::white(), offFace = engine::Color::white();
    static constexpr const char* kOnText = "On";
    static constexpr const char* kOffText = "Off";

    bool enabled() const { return _enabled; }
    void refresh();
    void toggle();

  protected:
    void initialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    bool _enabled = false;
    int _clickListener = 0;
};

}  // namespace Hoopy
