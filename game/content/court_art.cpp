/*
 * Draws the court's pictures in code: the basket's parts, the star, a shadow, the floor, the
 * background and the spikes. Each function paints an Image from back to front and hands it to
 * makeSprite with a scale and, where the default will not do, a pivot. The basket's parts take
 * their sizes from Geometry; board and rim pivot on the basket's origin and the net on its top
 * centre, so they fit together by position alone. Scattered details come from hash01, so repeated
 * runs place them alike.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/paint.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/content/geometry.h"

namespace Hoopy::Content::art {
namespace {

using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Vec2;
namespace paint = engine::paint;
using paint::Gradient;
using paint::Paint;
namespace G = Geometry;

// Pixels per world unit for the pictures here, except the background, which has its own scale.
constexpr float kPpu = G::kPixelsPerUnit;

// A repeatable value from 0 to 1, both included. The salt gives separate series for the same i.
// The unsigned products wrap by design, and the 24 bits kept fit a float exactly.
float hash01(int i, int salt) {
    uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(salt) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Gives steps + 1 points, both ends included. With fromDeg above toDeg the arc runs backwards,
// which halfRing needs.
std::vector<Vec2> ellipseArc(Vec2 c, Vec2 radii, float fromDeg, float toDeg, int steps) {
    std::vector<Vec2> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * i / steps) * engine::kDeg2Rad;
        // Image y grows downwards: positive angles go up on screen.
        out.push_back({c.x + std::cos(a) * radii.x, c.y - std::sin(a) * radii.y});
    }
    return out;
}

/// Half of an elliptic ring: the upper (far) half or the lower (near) half.
std::vector<Vec2> halfRing(Vec2 c, Vec2 outer, Vec2 inner, bool upper) {
    // The outer edge runs one way and the inner edge back, 49 points each, so that joined they
    // make one closed outline. If both ran the same way, the outline would cross itself.
    std::vector<Vec2> pts =
        upper ? ellipseArc(c, outer, 0, 180, 48) : ellipseArc(c, outer, 180, 360, 48);
    std::vector<Vec2> in =
        upper ? ellipseArc(c, inner, 180, 0, 48) : ellipseArc(c, inner, 360, 180, 48);
    pts.insert(pts.end(), in.begin(), in.end());
    return pts;
}

// The rim in its own picture: the basket's origin (where the rim meets the board) sits at the
// left end of the bar, on its centre line.
constexpr float kRimMargin = 4;
// In image pixels. Both rim pictures are built from the same layout, so with equal canvas and
// pivot the two halves meet when drawn at one position.
struct RimLayout {
    int w, h;
    Vec2 origin, centre, outer, inner;
};
RimLayout rimLayout() {
    RimLayout l;
    const float len = (G::kRimEnd - G::kRimStart) * kPpu;
    const float thick = G::kRimThickness * kPpu;
    l.w = static_cast<int>(std::ceil(len + 2 * kRimMargin));
    l.h = static_cast<int>(std::ceil(thick + 2 * kRimMargin));
    // Taking off kRimStart puts the world point x = kRimStart on column kRimMargin, where the bar
    // begins.
    l.origin = {kRimMargin - G::kRimStart * kPpu, kRimMargin + thick * 0.5f};
    l.centre = {kRimMargin + len * 0.5f, l.origin.y};
    l.outer = {len * 0.5f, thick * 0.5f};
    // The band is 0.06 units wide at the sides and 0.05 at top and bottom, so kRimThickness must
    // stay above 0.1 or the hole vanishes.
    l.inner = {len * 0.5f - 0.06f * kPpu, thick * 0.5f - 0.05f * kPpu};
    return l;
}

}  // namespace

engine::SpritePtr backboard() {
    // The margin gives the shadow room, which lies off to the right and below and is blurred
    // outwards.
    constexpr float m = 6;
    const float bw = G::kBoardWidth * kPpu, bh = (G::kBoardTop - G::kBoardBottom) * kPpu;
    Image img(static_cast<int>(std::ceil(bw + 2 * m)), static_cast<int>(std::ceil(bh + 2 * m)));
    const Rect board{m, m, bw, bh};
    // The board's right edge at world height 0. Row m stands for kBoardTop, so height 0 lies
    // kBoardTop units further down.
    const Vec2 origin{m + bw, m + G::kBoardTop * kPpu};

    Image shape(img.width(), img.height());
    paint::fillRoundedRect(shape, {board.x + 1.5f, board.y + 2.5f, board.w, board.h}, 4,
                           Color::white());
    // Blurred on an image of its own and composited before the board is painted, so only the part
    // sticking out from behind the board shows.
    blurAlpha(shape, 2.5f, palette::kInk.withAlpha(0.55f));
    composite(img, shape);

    paint::fillRoundedRect(img, board, 4,
                           Paint::linear({board.x, 0}, {board.x + board.w, 0},
                                         Gradient(hex(0x4A5590), hex(0x262E5C))));
    // Inset by 3.5 pixels all round; what stays uncovered of the dark board is its frame.
    const Rect face{board.x + 3.5f, board.y + 3.5f, board.w - 7, board.h - 7};
    paint::fillRoundedRect(
        img, face, 2.5f,
        Paint::linear({0, face.y}, {0, face.y + face.h},
                      Gradient(palette::kWhite, hex(0xD9DFF2)).add(0.55f, hex(0xF1F4FD))));
    // Glass reflections.
    for (int i = 0; i < 5; ++i) {
        // The streaks sit at 8, 27, 46, 65 and 84 percent of the face's height, each 10 pixels
        // lower at its left end.
        const float y = face.y + face.h * (0.08f + 0.19f * i);
        paint::line(img, {face.x, y + 10}, {face.x + face.w, y}, 2.5f,
                    palette::kWhite.withAlpha(0.55f), paint::Cap::Butt);
    }
    paint::line(img, {face.x + 2, face.y + 4}, {face.x + 2, face.y + face.h - 4}, 1.6f,
                palette::kWhite.withAlpha(0.8f));
    // The shooter's square, seen edge-on: a tall box above the rim.
    const float sqBottom = origin.y - 0.06f * kPpu, sqTop = origin.y - 0.78f * kPpu;
    // Image y grows downwards, so sqTop is the smaller number and the height comes out positive:
    // 0.78 - 0.06 = 0.72 units.
    paint::strokeRoundedRect(img, {face.x + 3.5f, sqTop, face.w - 7, sqBottom - sqTop}, 2, 3.2f,
                             palette::kOrangeDeep);
    // Mounting plate where the rim is bolted on.
    paint::fillRoundedRect(img, {face.x + face.w - 6, origin.y - 9, 7.5f, 18}, 2,
                           Paint::linear({0, origin.y - 9}, {0, origin.y + 9},
                                         Gradient(palette::kSteel, hex(0x5C6690))));
    return makeSprite(std::move(img), "backboard", kPpu, pivotAt(img, origin));
}

// The part of the hoop that belongs behind the ball; rimFront is drawn after it.
engine::SpritePtr rimBack() {
    const RimLayout l = rimLayout();
    Image img(l.w, l.h);
    // The bracket between board and hoop, then the far half of the hoop in shade.
    paint::fillRoundedRect(img, {l.origin.x - 1, l.origin.y - 5, 0.2f * kPpu, 10}, 3,
                           Paint::linear({0, l.origin.y - 5}, {0, l.origin.y + 5},
                                         Gradient(palette::kSteel, hex(0x4B5482))));
    // The upper half of the ring is its far side, as the hoop is seen a little from above.
    const auto back = halfRing(l.centre, l.outer, l.inner, true);
    paint::fillPolygon(img, back,
                       Paint::linear({0, l.centre.y - l.outer.y}, {0, l.centre.y},
                                     Gradient(darken(palette::kOrangeDeep, 0.2f),
                                              darken(palette::kOrangeDeep, 0.5f))));
    return makeSprite(std::move(img), "rim_back", kPpu, pivotAt(img, l.origin));
}

engine::SpritePtr rimFront() {
    const RimLayout l = rimLayout();
    Image img(l.w, l.h);
    const Color edge = hex(0x7A2406);
    const auto front = halfRing(l.centre, l.outer, l.inner, false);
    // A dark rim line first, so the hoop reads crisply over the ball and the net.
    paint::polyline(img, front, 2.2f, edge, true);
    paint::fillPolygon(
        img, front,
        Paint::linear({0, l.centre.y}, {0, l.centre.y + l.outer.y},
                      Gradient(hex(0xFFA445), palette::kOrangeDeep).add(0.4f, palette::kOrange)));
    // Runs midway between the outer and inner edge in height and stops 10 degrees short of both
    // ends, where the tips are painted next.
    auto lip =
        ellipseArc(l.centre, {l.outer.x - 3.5f, (l.outer.y + l.inner.y) * 0.5f}, 190, 350, 40);
    paint::polyline(img, lip, 1.5f, palette::kYellow.withAlpha(0.8f));
    // Half the width of the band at the sides, plus half a pixel.
    const float tipR = (l.outer.x - l.inner.x) * 0.5f + 0.5f;
    // Caps at both ends of the hoop cover the cut ends of the half ring. Each centre lies tipR
    // inside the outer edge, so the coloured cap just touches that edge.
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 tip{l.centre.x + side * (l.outer.x - tipR), l.centre.y};
        paint::fillEllipse(img, tip, {tipR + 1, l.outer.y}, edge);
        // One pixel smaller on each radius than the dark ellipse beneath, which leaves that one as
        // an outline.
        paint::fillEllipse(img, tip, {tipR, l.outer.y - 1},
                           Paint::linear({0, tip.y - l.outer.y}, {0, tip.y + l.outer.y},
                                         Gradient(hex(0xFFB45C), palette::kOrangeDeep)));
    }
    return makeSprite(std::move(img), "rim_front", kPpu, pivotAt(img, l.origin));
}

// Draws one frame of the moving net. The frame picks a shape that stretches the bottom, the depth
// and the bulge; numbers out of range are clamped to the first or last frame.
engine::SpritePtr net(int frame, const std::string& name) {
    struct Shape {
        float bottom, depth, bulge;
    };
    // The first row is the net at rest, with all factors neutral. Raising kNetFrames without
    // adding a row would give a shape of zeros, a net without depth.
    static constexpr Shape kShapes[kNetFrames] = {
        {1.0f, 1.0f, 0.0f}, {1.08f, 1.06f, 0.12f}, {0.84f, 1.22f, 0.04f}, {1.12f, 0.84f, 0.0f}};
    const Shape s = kShapes[std::clamp(frame, 0, kNetFrames - 1)];

    constexpr float m = 4;
    const float topHalf = (0.5f * (G::kRimEnd - G::kRimStart) - G::kNetTopInset) * kPpu;
    const float bottomHalf =
        (0.5f * (G::kRimEnd - G::kRimStart) - G::kNetBottomInset) * kPpu * s.bottom;
    const float depth = G::kNetDepth * kPpu * s.depth;
    // Every frame has the same canvas and pivot, so frames can be swapped in place.
    const float halfW = topHalf * 1.18f + m;
    // The height allows 1.3 times the depth at rest; the deepest frame needs 1.22. A frame that
    // hangs lower needs a larger canvas here, for all frames alike.
    Image img(static_cast<int>(std::ceil(2 * halfW)),
              static_cast<int>(std::ceil(G::kNetDepth * kPpu * 1.3f + 2 * m)));
    const Vec2 top{img.width() * 0.5f, m};

    // Half the net's width at depth t: topHalf at 0, bottomHalf at 1. The power 0.8 lets it narrow
    // faster near the rim, and the sine adds the bulge in the middle without moving the ends.
    const auto halfWidth = [&](float t) {
        return topHalf + (bottomHalf - topHalf) * std::pow(t, 0.8f) +
               s.bulge * topHalf * std::sin(engine::kPi * t);
    };
    const auto at = [&](float u, float t) {  // u: 0..1 across, t: 0..1 down
        // Strings hang in a slight curve: the middle sags a little more than the sides (the top
        // and bottom edges stay where the geometry puts them).
        const float sag = 2.5f * std::sin(engine::kPi * u) * std::sin(engine::kPi * t);
        return Vec2{top.x + (u - 0.5f) * 2 * halfWidth(t), top.y + t * depth + sag};
    };

    constexpr int kColumns = 9;
    // Each string also moves this many columns sideways on its way from top to bottom.
    constexpr float kTwist = 2.6f;  // diamonds along the depth
    std::vector<std::vector<Vec2>> strings;
    // Two sets of strings, leaning left and right. Indices beyond 0 to kColumns are needed for
    // strings that come in from the side part of the way down; those that stay outside add
    // nothing.
    for (int dir : {-1, 1})
        for (int i = -12; i <= kColumns + 12; ++i) {
            std::vector<Vec2> pts;
            for (int k = 0; k <= 40; ++k) {
                const float t = k / 40.0f;
                // String 0 going right is at (0 + 0.5 * 2.6) / 9 = 0.14 of the width halfway down.
                const float u = (i + dir * t * kTwist) / kColumns;
                if (u < 0 || u > 1) {
                    // On leaving the net the piece so far is kept and a new one begun. A single
                    // point is dropped, as it makes no line.
                    if (pts.size() > 1) strings.push_back(pts);
                    pts.clear();
                    continue;
                }
                pts.push_back(at(u, t));
            }
            // Keeps the piece of a string that is still inside at the bottom.
            if (pts.size() > 1) strings.push_back(pts);
        }
    // The two side edges, which the slanting strings only touch.
    for (float u : {0.0f, 1.0f}) {
        std::vector<Vec2> side;
        for (int k = 0; k <= 30; ++k) side.push_back(at(u, k / 30.0f));
        strings.push_back(side);
    }
    // Shifted copies, stroked wider and before all the strings, so that no string's shadow falls
    // on another string.
    std::vector<std::vector<Vec2>> shadows = strings;
    for (auto& str : shadows)
        for (Vec2& p : str) p += {0.8f, 1.2f};
    strokePaths(img, shadows, 3.4f, hex(0x1A2250, 0.35f));
    strokePaths(img, strings, 2.3f,
                Paint::linear({0, top.y}, {0, top.y + depth},
                              Gradient(palette::kWhite, hex(0xDCE2F5, 0.9f))));
    // Knots where the strings cross: string i going one way meets string j going the other at
    // u = (i + j) / 2N, t = (j - i) / 2K, so both sums share a parity.
    for (int a = 0; a <= 2 * kColumns; ++a)
        for (int b = 1; b <= static_cast<int>(2 * kTwist); ++b) {
            // Strings i = 2 and j = 4 meet at a = 6, b = 2: u = 6 / 18 = 0.33 and t = 2 / 5.2 =
            // 0.38. Odd sums belong to no pair of strings.
            if ((a + b) % 2 != 0) continue;
            const float u = a / (2.0f * kColumns), t = b / (2 * kTwist);
            if (t > 1) continue;
            paint::fillCircle(img, at(u, t), 1.9f, palette::kWhite);
        }
    return makeSprite(std::move(img), name, kPpu, pivotAt(img, top));
}

engine::SpritePtr star() {
    constexpr int kSize = 176;
    const Vec2 c{kSize * 0.5f, kSize * 0.5f + 3};
    constexpr float R = 60, ratio = 0.48f;
    Image img(kSize, kSize);
    const auto pts = paint::starPoints(c, R, R * ratio, 5, 90);

    Image glow(kSize, kSize);
    // A little larger than the star and with shallower notches, so the glow shows all round once
    // the star covers its middle.
    paint::fillPolygon(glow, paint::starPoints(c, R * 1.12f, R * ratio * 1.2f, 5, 90),
                       Color::white());
    blurAlpha(glow, 11, palette::kAmber.withAlpha(0.85f));
    composite(img, glow);

    // The stroke is centred on the edge. The fill painted next hides its inner half and leaves 5.5
    // pixels outside.
    paint::polyline(img, pts, 11, darken(palette::kOrangeDeep, 0.15f), true);
    paint::fillPolygon(
        img, pts,
        Paint::linear({0, c.y - R}, {0, c.y + R}, Gradient(palette::kYellow, palette::kOrange)));
    // Facets: every point has a lit and a shaded half.
    for (int i = 0; i < 10; ++i) {
        // The remainder closes the ring: the last triangle joins point 9 to point 0.
        const Vec2 a = pts[i], b = pts[(i + 1) % 10];
        const std::vector<Vec2> tri{c, a, b};
        if (i % 2 == 0)
            paint::fillPolygon(img, tri, palette::kWhite.withAlpha(0.22f));
        else
            paint::fillPolygon(img, tri, hex(0xB8420A, 0.16f));
    }
    paint::fillCircle(img, {c.x - 14, c.y - 16}, 5, palette::kWhite.withAlpha(0.85f));
    paint::fillCircle(img, {c.x - 5, c.y - 24}, 2.5f, palette::kWhite.withAlpha(0.7f));
    return makeSprite(std::move(img), "star", kPpu);
}

engine::SpritePtr shadow() {
    Image img(192, 64);
    // Leaves 22 pixels at the sides and 15 above and below, where the blur can fade out before the
    // picture ends.
    paint::fillEllipse(img, {96, 32}, {74, 17}, Color::white());
    blurAlpha(img, 7, palette::kInk.withAlpha(0.6f));
    return makeSprite(std::move(img), "shadow", kPpu);
}

engine::SpritePtr floor() {
    // Wider than the widest screen (9 units at 16:9).
    constexpr int W = 1280, H = 192;
    Image img(W, H);
    const Gradient shade =
        Gradient(hex(0xB4602A), hex(0x1A1238)).add(0.12f, hex(0x9C4E22)).add(0.55f, hex(0x5A2A1A));
    // Boards run along the court; seen at a grazing angle they widen towards the viewer.
    std::vector<float> seams;
    // Each board is 1.32 times as deep as the one before: seams at 8, 17, 28.9, 44.6 and so on.
    for (float y = 8, gap = 9; y < H; y += gap, gap *= 1.32f) seams.push_back(y);
    // Wood streaks: one long 1D pattern, read at a different offset on every board.
    std::vector<float> streak(4096);
    // The weights add up to 1, so the pattern stays within -1 and 1 and the grain changes the
    // brightness by at most 7 percent.
    for (size_t i = 0; i < streak.size(); ++i) {
        const float t = static_cast<float>(i);
        streak[i] = 0.5f * std::sin(t * 0.021f) + 0.3f * std::sin(t * 0.057f + 1.3f) +
                    0.2f * std::sin(t * 0.143f + 0.4f);
    }
    uint8_t* px = img.data();
    size_t board = 0;
    for (int y = 0; y < H; ++y) {
        while (board + 1 < seams.size() && y >= seams[board + 1]) ++board;
        const Color row = shade.at((y + 0.5f) / H);
        for (int x = 0; x < W; ++x) {
            // Each board starts 523 entries further on. The mask wraps the index, which works
            // because the pattern's length, 4096, is a power of two.
            const float grainK = 1.0f + 0.07f * streak[(x + board * 523) & 4095];
            // The arena lights reflected on the varnish.
            const float dx = (x + 0.5f - W * 0.5f) / (W * 0.42f), dy = (y + 0.5f - 34) / 30.0f;
            // An ellipse of light around row 34, 30 rows high and 0.42 of the width to each side.
            // It is 0.35 at the centre; the max cuts it to 0 outside, where it would turn
            // negative.
            const float glow = std::max(0.0f, 1.0f - (dx * dx + dy * dy)) * 0.35f;
            Color c = mix(scaled(row, grainK), hex(0xFFE3B0), glow);
            uint8_t* p = px + (static_cast<size_t>(y) * W + x) * 4;
            p[0] = engine::toByte(c.r);
            p[1] = engine::toByte(c.g);
            p[2] = engine::toByte(c.b);
            p[3] = 255;
        }
    }
    // Comes after the pixel loop, which would overwrite the seams.
    for (size_t row = 0; row < seams.size(); ++row) {
        const float y = seams[row],
                    next = row + 1 < seams.size() ? seams[row + 1] : static_cast<float>(H);
        paint::fillRect(img, {0, y - 0.7f, static_cast<float>(W), 1.4f}, hex(0x2A120A, 0.35f));
        for (int j = 0; j < 8; ++j) {
            // One joint in each stretch of 160 pixels. The hash depends on the board only, so
            // joints are evenly spaced along a board but shifted from one to the next: 0.5 puts
            // them at 80, 240, 400.
            const float x = (j + hash01(static_cast<int>(row), 3)) * W / 8.0f;
            paint::fillRect(img, {x - 0.6f, y, 1.2f, next - y}, hex(0x2A120A, 0.3f));
        }
    }
    paint::fillRect(img, {0, 0, static_cast<float>(W), 3}, palette::kAmber.withAlpha(0.9f));
    paint::fillRect(img, {0, 5.75f, static_cast<float>(W), 2.5f}, palette::kWhite.withAlpha(0.45f));
    // The pivot is the middle of the top edge, so the sprite's position gives the height of the
    // floor's upper line.
    return makeSprite(std::move(img), "floor", kPpu, {0.5f, 1.0f});
}

// Only 270 x 480 pixels, but at H / 16 = 30 pixels per unit it covers the 9 x 16 unit screen. It
// is opaque throughout.
engine::SpritePtr background() {
    constexpr int W = 270, H = 480;
    Image img(W, H);
    const Gradient sky = Gradient(palette::kNight, hex(0x0C1234)).add(0.62f, hex(0x1B2460));
    const Color beam = hex(0x9FB4FF);
    uint8_t* px = img.data();
    for (int y = 0; y < H; ++y) {
        const Color row = sky.at((y + 0.5f) / H);
        for (int x = 0; x < W; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            // Two spotlights from the roof, soft-edged cones fading downwards.
            float light = 0;
            for (float side : {-1.0f, 1.0f}) {
                // The lamps hang outside the picture, 32 pixels beyond either side and 20 above
                // the top, so only their beams are seen.
                const Vec2 from{W * 0.5f + side * W * 0.62f, -20};
                const Vec2 axis = (Vec2{W * 0.5f + side * 64, H * 0.78f} - from).normalized();
                const Vec2 d = p - from;
                const float along = Vec2::dot(d, axis);
                // Leaves out points behind the lamp and keeps the division below from meeting
                // zero.
                if (along <= 0) continue;
                const float across =
                    std::fabs(d.x * axis.y - d.y * axis.x) / along;  // tangent of the angle
                // Full light up to a tangent of 0.10, none from 0.16 on; 0.13 gives half.
                const float edge = engine::clamp01((0.16f - across) / 0.06f);
                // The beam fades to nothing 456 pixels from the lamp. Each adds at most 0.16, so
                // two together stay at 0.32 or less.
                light += edge * engine::clamp01(1.0f - along / (H * 0.95f)) * 0.16f;
            }
            // Both axes are divided by the same length, 298 pixels, so the vignette is round. It
            // starts 179 pixels from the centre: the corners, at 275, are darkened by 0.45, the
            // middle of the sides not at all.
            const float vx = (p.x - W * 0.5f) / (H * 0.62f), vy = (p.y - H * 0.5f) / (H * 0.62f);
            const float vignette =
                engine::clamp01((std::sqrt(vx * vx + vy * vy) - 0.6f) / 0.4f) * 0.55f;
            Color c = mix(row, beam, light);
            // Applied after the light, so the beams darken towards the corners too.
            c = mix(c, palette::kInk, vignette);
            uint8_t* o = px + (static_cast<size_t>(y) * W + x) * 4;
            o[0] = engine::toByte(c.r);
            o[1] = engine::toByte(c.g);
            o[2] = engine::toByte(c.b);
            o[3] = 255;
        }
    }
    // Camera flashes in the stands.
    for (int i = 0; i < 70; ++i) {
        // Salts 1 to 4 make place, size and brightness independent of each other. The flashes stay
        // between rows 40 and 220.
        const Vec2 p{hash01(i, 1) * W, 40 + hash01(i, 2) * 180};
        paint::fillCircle(img, p, 0.6f + 1.1f * hash01(i, 3),
                          palette::kWhite.withAlpha(0.08f + 0.3f * hash01(i, 4)));
    }
    // The far court's centre circle and line, barely there.
    paint::strokeCircle(img, {W * 0.5f, H * 0.56f}, 64, 2, palette::kWhite.withAlpha(0.035f));
    paint::strokeCircle(img, {W * 0.5f, H * 0.56f}, 16, 2, palette::kWhite.withAlpha(0.035f));
    paint::fillRect(img, {W * 0.5f - 1, H * 0.38f, 2, H * 0.36f}, palette::kWhite.withAlpha(0.03f));
    return makeSprite(std::move(img), "background", H / 16.0f);
}

engine::SpritePtr spikes() {
    constexpr int W = 320, H = 96, kCount = 5;
    Image img(W, H);
    constexpr float base = 80, tipY = 10;
    const float width = static_cast<float>(W) / kCount;
    for (int i = 0; i < kCount; ++i) {
        // Each spike has 64 pixels less 3 at either side: the first runs from 3 to 61 with its tip
        // at 32. The outline reaches out 2.5, so neighbours do not touch.
        const float x0 = i * width + 3, x1 = (i + 1) * width - 3, mid = 0.5f * (x0 + x1);
        const std::vector<Vec2> whole{{x0, base}, {mid, tipY}, {x1, base}};
        // Goes first, so the two facets cover the inner half of the stroke.
        paint::polyline(img, whole, 5, hex(0x1B2147), true);
        paint::fillPolygon(
            img, std::vector<Vec2>{{x0, base}, {mid, tipY}, {mid, base}},
            Paint::linear({x0, 0}, {mid, 0}, Gradient(hex(0xDDE2F2), palette::kWhite)));
        paint::fillPolygon(
            img, std::vector<Vec2>{{mid, tipY}, {x1, base}, {mid, base}},
            Paint::linear({mid, 0}, {x1, 0}, Gradient(hex(0xA8B0CC), hex(0x7E88AC))));
        paint::line(img, {mid - 1.5f, tipY + 8}, {x0 + 12, base - 8}, 2,
                    palette::kWhite.withAlpha(0.8f));
    }
    // Painted after the spikes to hide their feet. It runs from row 76 to 94.5, which leaves the
    // outline's outer 1.25 pixels just inside the picture.
    paint::fillRoundedRect(
        img, {1.5f, base - 4, W - 3.0f, H - base + 2.5f}, 5,
        Paint::linear({0, base - 4}, {0, H - 1.5f}, Gradient(hex(0xE6EAF7), hex(0x8C95B6))));
    paint::strokeRoundedRect(img, {1.5f, base - 4, W - 3.0f, H - base + 2.5f}, 5, 2.5f,
                             hex(0x1B2147));
    // The pivot is the middle of the bottom edge, so the spikes stand on the position they are
    // given.
    return makeSprite(std::move(img), "spikes", kPpu, {0.5f, 0.0f});
}

}  // namespace Hoopy::Content::art
