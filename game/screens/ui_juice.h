#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "engine/tween/tween.h"

namespace engine::ui {
class Button;
class CanvasGroup;
class Text;
}  // namespace engine::ui

// Small behaviours that make the menus feel alive. They run on real time, so they keep working
// while the game clock is stopped (the pause screen) or slowed (the timeout grace).
namespace Hoopy::Juice {

/// True when the player chose less motion: screens then fade where they would slide or pop.
bool lessMotion();
/// How long the fades that stand in for slides and pops take.
inline constexpr float kCalmFadeDuration = 0.15f;
/// The group on `o` (made when missing) fading in from clear to the opacity it had, on real
/// time; returns the fade.
engine::tween::Tween fadeInCalm(engine::GameObject& o, float duration = kCalmFadeDuration);

/// Squeezes the button on its object while it is held and springs it back on release; with a
/// click sound, plays it (through the sound service, so the player's setting applies) on press.
class ButtonPop : public engine::Cloneable<ButtonPop> {
  public:
    float pressedScale = 0.9f;
    engine::AudioClipPtr clickSound;

    void awake() override;
    void onDisable() override;

  private:
    void press(bool down);
    engine::Vec3 _rest{1, 1, 1};
    bool _restKnown = false;
};

/// Pops its object in (a small overshoot of its scale) every time it is shown; with less
/// motion it fades in instead, at its full size.
class PopIn : public engine::Cloneable<PopIn> {
  public:
    float fromScale = 0.82f;
    float duration = 0.28f;
    float delay = 0;

    void onEnable() override;
};

/// A gentle, endless breathing of the object's scale.
class Pulse : public engine::Cloneable<Pulse> {
  public:
    float amount = 0.06f;
    float period = 1.1f;

    void onEnable() override;
    void update() override;

  private:
    float _time = 0;
};

/// Keeps a widget that lives outside a group (to draw over later siblings of the group) in step
/// with it: the same opacity, and switched off whenever the group is hidden.
class FollowGroup : public engine::Cloneable<FollowGroup> {
  public:
    engine::Weak<engine::ui::CanvasGroup> _leader;

    void lateUpdate() override;
    void remapReferences(const engine::CloneMap& map) override;
};

/// A soft drop shadow for a text that others change: it sits just before its source among the
/// siblings and copies the source's string, size, placement and opacity every frame.
class TextShadow : public engine::Cloneable<TextShadow> {
  public:
    engine::Weak<engine::ui::Text> source;
    engine::Vec2 offset{5, -7};
    float opacity = 0.45f;

    void lateUpdate() override;
    void remapReferences(const engine::CloneMap& map) override;
};

/// Greys a button out while it cannot be pressed (its faces keep their tint otherwise), through
/// a group on the button's object.
class DimWhenDisabled : public engine::Cloneable<DimWhenDisabled> {
  public:
    float disabledAlpha = 0.45f;

    void lateUpdate() override;
};

}  // namespace Hoopy::Juice
