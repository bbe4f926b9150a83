#pragma once

#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/sprite.h"

namespace engine::ui {
class Button;
class Image;
class RectTransform;
class Text;
}  // namespace engine::ui

namespace Hoopy {
class SButton;
}

// The look of the menus, in one place: the palette, type sizes and the few widgets every screen
// is made of (panels with soft shadows, shadowed labels, round icon buttons and pill buttons
// that squeeze when pressed). Sizes are canvas units of the 1080 x 1920 reference.
namespace Hoopy::Scenes::Kit {

namespace Palette {
constexpr engine::Color kNight = engine::Color::rgb8(0x0A, 0x0F, 0x2C);
constexpr engine::Color kNavy = engine::Color::rgb8(0x14, 0x1C, 0x48);
constexpr engine::Color kNavyLight = engine::Color::rgb8(0x24, 0x30, 0x6E);
constexpr engine::Color kIndigo = engine::Color::rgb8(0x4A, 0x58, 0xC8);
constexpr engine::Color kOrange = engine::Color::rgb8(0xFF, 0x8A, 0x1F);
constexpr engine::Color kAmber = engine::Color::rgb8(0xFF, 0xC2, 0x3A);
constexpr engine::Color kYellow = engine::Color::rgb8(0xFF, 0xE2, 0x7A);
constexpr engine::Color Red = engine::Color::rgb8(0xFF, 0x43, 0x26);
constexpr engine::Color Cyan = engine::Color::rgb8(0x2E, 0xB8, 0xF0);
constexpr engine::Color kGreen = engine::Color::rgb8(0x2F, 0xC9, 0x74);
constexpr engine::Color kPink = engine::Color::rgb8(0xF2, 0x4E, 0x8A);
constexpr engine::Color White = engine::Color::white();
constexpr engine::Color kMuted = engine::Color::rgb8(0xB8, 0xC0, 0xE2);
constexpr engine::Color kInk = engine::Color::rgb8(0x07, 0x0A, 0x1C);
constexpr engine::Color kDim = engine::Color(0.02f, 0.03f, 0.10f, 0.72f);
}  // namespace Palette

/// The canvas anchors, and where the corner buttons stand: the same on every screen.
constexpr engine::Vec2 kTop{0.5f, 1};
constexpr engine::Vec2 kCentre{0.5f, 0.5f};
constexpr engine::Vec2 kBottom{0.5f, 0};
constexpr engine::Vec2 kLeft{0, 0.5f};
constexpr engine::Vec2 kRight{1, 0.5f};
constexpr engine::Vec2 kTopLeft{0, 1};
constexpr engine::Vec2 kTopRight{1, 1};
constexpr float kMargin = 40;  // distance of corner buttons from the screen's edges
constexpr float kCornerButton = 150;

namespace Type {
constexpr float kHuge = 230;
constexpr float Title = 120;
constexpr float Large = 84;
constexpr float Body = 60;
constexpr float Label = 44;
constexpr float Small = 34;
}  // namespace Type

/// A sprite of the generated library.
engine::SpritePtr sprite(std::string_view name);

/// A soft round glow (white at the centre fading to clear), for tinting.
const engine::SpritePtr& glow();

/// A child placed with anchor and pivot at `anchor` (the parent's normalised point), `position`
/// away from it, `size` large.
engine::ui::RectTransform& box(engine::ui::RectTransform& parent, const std::string& name,
                               engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size);
/// A child filling its parent.
engine::ui::RectTransform& fill(engine::ui::RectTransform& parent, const std::string& name);

/// A nine-sliced rounded panel over a soft shadow, both in a holder object named `name` (show or
/// hide the holder); touches on the panel stop there. Answers the panel body, to add content to.
engine::ui::Image& panel(engine::ui::RectTransform& parent, const std::string& name,
                         engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                         engine::Color tint = Palette::White);
/// A full-area backdrop that dims what is behind and catches every touch.
engine::ui::Image& backdrop(engine::ui::RectTransform& parent, const std::string& name,
                            engine::Color color = Palette::kDim);

/// A label over a soft drop shadow that follows it (string, size, placement, opacity).
engine::ui::Text& label(engine::ui::RectTransform& parent, const std::string& name,
                        const std::string& text, float size, engine::Color color,
                        engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 boxSize,
                        bool shadow = true);

/// An icon image (white glyph, tinted).
engine::ui::Image& icon(engine::ui::RectTransform& parent, const std::string& name,
                        std::string_view iconName, engine::Vec2 anchor, engine::Vec2 position,
                        float size, engine::Color tint = Palette::White);

/// A round button: a raised disc in `face` with a white icon, squeezing when pressed. With
/// `caption` a small label sits under it.
engine::ui::Button& roundButton(engine::ui::RectTransform& parent, const std::string& name,
                                std::string_view iconName, engine::Color face, engine::Vec2 anchor,
                                engine::Vec2 position, float diameter,
                                const std::string& caption = {});
/// The same as a press-down navigation button.
SButton& roundSButton(engine::ui::RectTransform& parent, const std::string& name,
                      std::string_view iconName, engine::Color face, engine::Vec2 anchor,
                      engine::Vec2 position, float diameter, const std::string& caption = {});
/// A pill button with a text (and an icon before it when `iconName` is given).
engine::ui::Button& pillButton(engine::ui::RectTransform& parent, const std::string& name,
                               const std::string& text, engine::Color face, engine::Vec2 anchor,
                               engine::Vec2 position, engine::Vec2 size,
                               std::string_view iconName = {}, float textSize = Type::Large);
/// A flat text button (no face), e.g. "Skip".
engine::ui::Button& textButton(engine::ui::RectTransform& parent, const std::string& name,
                               const std::string& text, engine::Color color, engine::Vec2 anchor,
                               engine::Vec2 position, engine::Vec2 size,
                               float textSize = Type::Body);

}  // namespace Hoopy::Scenes::Kit
