#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "engine/render/sprite.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine
namespace engine::ui {
class Button;
class Canvas;
class RectTransform;
class Text;
}  // namespace engine::ui

namespace platform::desktop_ui {

/// Canvas order of the desktop's stand-ins for system screens: above every game screen.
constexpr int kOverlaySortOrder = 30000;

/// The look the game gives these stand-ins, so they sit with its own screens: nine-sliced
/// pictures for the panel and the buttons (plain rectangles without them).
struct Style {
    engine::SpritePtr panel;
    engine::SpritePtr button;
    /// The panel picture's tint.
    engine::Color panelTint = engine::Color::white();
    /// Toasts (the share notice) take the look of the game's own notices: this nine-sliced
    /// picture in this tint, the text at this size, the box at the bottom centre this far up.
    engine::SpritePtr notice;
    engine::Color noticeTint{0, 0, 0, 0.8f};
    float noticeTextSize = 48;
    engine::Vec2 noticeSize{760, 110};
    float noticeBottom = 77;
};

/// The tag toasts carry: a short-lived line over the screen (the game's layout check knows it).
inline constexpr const char* kToastTag = "toast";
void setStyle(Style style);
const Style& style();

/// A full-screen layer of its own: a canvas over everything, a dimmed backdrop that takes every
/// touch (the game below gets none while it is shown), and a centred panel.
struct Overlay {
    engine::ui::Canvas* canvas = nullptr;
    engine::ui::RectTransform* root = nullptr;
    engine::ui::RectTransform* panel = nullptr;
    engine::GameObject& object() const;
};

Overlay createOverlay(engine::World& world, const std::string& name, engine::Vec2 panelSize,
                      engine::Color backdrop = {0, 0, 0, 0.75f},
                      engine::Color panelColor = {0.13f, 0.15f, 0.27f, 1});

/// A toast: one line in the notices' look (Style) at the bottom of the screen, over everything
/// and letting every touch through, removed after `seconds` of real time. Answers its object.
engine::GameObject& showToast(engine::World& world, const std::string& name,
                              const std::string& text, float seconds);

/// A labelled button placed in `parent` (anchor and pivot at `anchor`, `position` away from it).
engine::ui::Button& addButton(engine::ui::RectTransform& parent, const std::string& name,
                              const std::string& label, engine::Vec2 anchor, engine::Vec2 position,
                              engine::Vec2 size, engine::Color color = {0.98f, 0.55f, 0.16f, 1});
/// A text line spanning the parent's width at height `anchorY`.
engine::ui::Text& addLine(engine::ui::RectTransform& parent, const std::string& name,
                          const std::string& text, float anchorY, float fontSize,
                          engine::Color color = engine::Color::white());

/// The label of a button made by addButton.
engine::ui::Text* buttonLabel(engine::ui::Button& button);

}  // namespace platform::desktop_ui
