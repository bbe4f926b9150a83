/*
 * Paints still pictures of the sprites on the CPU: a labelled grid, an assembled basket and a mock
 * play screen. Sprites are fetched from the Library by name and painted back to front, so the
 * order of the calls is the depth order. regionOf cuts a sprite's pixels out of its texture, and
 * place stamps them at a world scale through the sprite's own pivot; the grid fits and centres its
 * pictures itself. Both previews have a local world lambda that turns units with y up into pixels
 * with y down.
 */
#include "game/content/contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "engine/render/paint.h"
#include "engine/render/text.h"
#include "engine/render/texture.h"
#include "game/content/art_common.h"
#include "game/content/geometry.h"
#include "game/content/library.h"

namespace Hoopy::Content {
namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;
namespace paint = engine::paint;

/// Copies the sprite's region out of its texture.
Image regionOf(const engine::Sprite& s) {
    const Image& src = s.texture->image();
    // Fractions of the rect are cut off: a width of 63.9 gives 63 columns.
    const int w = static_cast<int>(s.rect.w), h = static_cast<int>(s.rect.h);
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y,
                         src.pixel(static_cast<int>(s.rect.x) + x, static_cast<int>(s.rect.y) + y));
    return out;
}

/// Draws a sprite with its pivot at `at` (image pixels), `ppu` output pixels per world unit.
void place(Image& dst, const engine::Sprite& s, Vec2 at, float ppu) {
    const Image src = regionOf(s);
    paint::StampOptions o;
    // Sprite pivots count y from the bottom, the stamp's from the top. The floor's {0.5, 1}, its
    // top edge, becomes {0.5, 0}.
    o.pivot = {s.pivot.x, 1.0f - s.pivot.y};
    // The background has 30 pixels per unit, so at a ppu of 60 it is doubled from 270 x 480 to 540
    // x 960.
    const float k = ppu / s.pixelsPerUnit;
    o.scale = {k, k};
    paint::stamp(dst, src, at, o);
}

}  // namespace

Image contactSheet(const Library& library, std::vector<std::string> names, int columns, int tile) {
    if (names.empty()) names = library.spriteNames();
    const int labelH = 22;
    // Division rounded up: 9 names in 8 columns give (9 + 7) / 8 = 2 rows. columns must be at
    // least 1.
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    // With no names at all the sheet still gets one row, so its height is not zero.
    Image sheet(columns * tile, std::max(1, rows) * (tile + labelH));
    paint::fillAll(sheet, palette::kNavy);
    engine::TextStyle style;
    style.pixelSize = 14;
    for (size_t i = 0; i < names.size(); ++i) {
        const int cx = static_cast<int>(i) % columns, cy = static_cast<int>(i) / columns;
        const Vec2 origin{static_cast<float>(cx * tile), static_cast<float>(cy * (tile + labelH))};
        // A checker behind each tile shows which parts are see-through.
        Image back(tile - 8, tile - 8);
        paint::fillAll(back, palette::kNight);
        paint::checker(back, 12, palette::kNavyLight.withAlpha(0.35f));
        // The backing is 8 pixels smaller than the tile; an offset of 4 centres it and leaves 8
        // pixels between neighbours.
        paint::stamp(sheet, back, origin + Vec2{4, 4});
        const engine::SpritePtr s = library.sprite(names[i]);
        const Image src = regionOf(*s);
        if (!src.empty()) {
            // Keeps 8 pixels free on each side and never enlarges. In a tile of 200 a sprite 368
            // wide gets 184 / 368 = 0.5, while one 50 wide and high stays as it is.
            const float k = std::min(
                1.0f, std::min((tile - 16.0f) / src.width(), (tile - 16.0f) / src.height()));
            paint::StampOptions o;
            o.pivot = {0.5f, 0.5f};
            o.scale = {k, k};
            paint::stamp(sheet, src, origin + Vec2{tile * 0.5f, tile * 0.5f}, o);
        }
        const engine::TextImage label = engine::TextRenderer::instance().render(names[i], style);
        if (label.texture) {
            paint::StampOptions o;
            // Hung by its top centre from the tile's lower edge, so the text falls into the labelH
            // strip below.
            o.pivot = {0.5f, 0};
            // The inner max keeps a label of zero width from dividing by zero; long names shrink
            // to the tile's width less 6.
            const float k = std::min(1.0f, (tile - 6.0f) / std::max(1.0f, label.size.x));
            o.scale = {k, k};
            o.tint = palette::kSteel;
            paint::stamp(sheet, label.texture->image(),
                         origin + Vec2{tile * 0.5f, static_cast<float>(tile)}, o);
        }
    }
    return sheet;
}

Image basketPreview(const Library& library, const std::string& ballName, float ppu) {
    namespace G = Geometry;
    const int w = static_cast<int>(3.0f * ppu), h = static_cast<int>(4.0f * ppu);
    Image img(w, h);
    paint::fillAll(img, paint::Paint::linear({0, 0}, {0, static_cast<float>(h)},
                                             paint::Gradient(palette::kNight, hex(0x1B2460))));
    // The basket's origin a little in from the left edge, the rim in the upper half.
    const Vec2 origin{0.5f * ppu, 1.6f * ppu};
    // At a ppu of 128 the origin is at row 204.8, and a point one unit above it at row 76.8.
    const auto world = [&](float x, float y) {
        return Vec2{origin.x + x * ppu, origin.y - y * ppu};
    };
    // The ball goes between the far and the near half of the rim, with the net over it; another
    // order would take it out of the hoop.
    place(img, *library.sprite("backboard"), world(0, 0), ppu);
    place(img, *library.sprite("rim_back"), world(0, 0), ppu);
    place(img, *library.sprite(ballName), world(0.5f * (G::kRimStart + G::kRimEnd), 0.15f), ppu);
    // The net's pivot is its top centre, so it needs the middle of the rim, while the board and
    // rim pictures pivot on the basket's origin.
    place(img, *library.sprite("net"), world(0.5f * (G::kRimStart + G::kRimEnd), 0), ppu);
    place(img, *library.sprite("rim_front"), world(0, 0), ppu);
    // The geometry the colliders use, as thin guides.
    const Color guide = palette::kCyan.withAlpha(0.8f);
    paint::line(img, world(-G::kBoardWidth, G::kBoardBottom), world(-G::kBoardWidth, G::kBoardTop),
                1, guide);
    paint::line(img, world(G::kRimStart, 0), world(G::kRimEnd, 0), 1, guide);
    paint::line(img, world(G::kNetBottomInset, -G::kNetDepth),
                world(G::kRimEnd - G::kNetBottomInset, -G::kNetDepth), 1, guide);
    return img;
}

Image scenePreview(const Library& library, const std::string& ballName, float ppu) {
    namespace G = Geometry;
    const int w = static_cast<int>(9 * ppu), h = static_cast<int>(16 * ppu);
    Image img(w, h);
    // World origin in the middle of the screen, y up.
    const auto world = [&](float x, float y) {
        return Vec2{w * 0.5f + x * ppu, h * 0.5f - y * ppu};
    };
    place(img, *library.sprite("background"), world(0, 0), ppu);
    place(img, *library.sprite("floor"), world(0, -6.2f), ppu);
    // The view's left edge is x = -4.5. The board lies on the negative side of the origin, so the
    // 0.55 leaves room for it.
    const Vec2 basket{-4.5f + 0.55f, 1.2f};
    place(img, *library.sprite("backboard"), world(basket.x, basket.y), ppu);
    place(img, *library.sprite("rim_back"), world(basket.x, basket.y), ppu);
    place(img, *library.sprite("net"),
          world(basket.x + 0.5f * (G::kRimStart + G::kRimEnd), basket.y), ppu);
    place(img, *library.sprite("rim_front"), world(basket.x, basket.y), ppu);
    place(img, *library.sprite("shadow"), world(1.2f, -6.25f), ppu);
    // A trail of soft dots behind the ball, as the trail effect lays them.
    const engine::SpritePtr dot = library.sprite("particle_dot");
    // Runs from the far end to the ball, so nearer dots cover farther ones. At i = 8 the alpha is
    // 0; at i = 1 it is 0.44 and the dot is 0.585 units wide.
    for (int i = 8; i >= 1; --i) {
        const float t = i / 8.0f;
        // A fresh copy for each dot, because tint changes the image in place.
        Image d = regionOf(*dot);
        paint::tint(d, Color(1, 0.93f, 0.8f, 0.5f * (1 - t)));
        paint::StampOptions o;
        o.pivot = {0.5f, 0.5f};
        // Dividing by the picture's width makes the size a world measure, whatever resolution the
        // dot was drawn at.
        const float size = 0.65f * (1 - 0.8f * t) * ppu / d.width();
        o.scale = {size, size};
        paint::stamp(img, d, world(1.2f + t * 2.2f, 0.4f - t * t * 1.6f), o);
    }
    place(img, *library.sprite(ballName), world(1.2f, 0.4f), ppu);
    // Only the star's size shrinks to 0.7; its place still comes from world at the full ppu.
    place(img, *library.sprite("star"), world(2.6f, 3.2f), ppu * 0.7f);
    // The timer bar near the top, as the HUD lays it out on the 1080-wide canvas.
    const float ui = w / 1080.0f;
    const engine::SpritePtr back = library.sprite("timer_back"),
                            fill = library.sprite("timer_fill");
    paint::StampOptions o;
    o.pivot = {0.5f, 0.5f};
    o.scale = {ui * 3, ui * 1.4f};
    paint::stamp(img, regionOf(*back), {w * 0.5f, h * 0.12f}, o);
    // The pivot stays in the centre, so narrowing alone would pull in both ends; the shift of 100
    // canvas units moves the fill left.
    o.scale = {ui * 2.2f, ui * 1.4f};
    paint::stamp(img, regionOf(*fill), {w * 0.5f - ui * 100, h * 0.12f}, o);
    return img;
}

}  // namespace Hoopy::Content
