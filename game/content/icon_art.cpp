/*
 * Draws the interface's icons by code, each by a function that paints white shapes into a clear
 * image. icon looks the name up in the table from glyphs, runs the function on a new image and
 * wraps the result in a sprite; nothing is kept, so each call draws again. Openings are painted
 * into a second image and taken out with cut, which makes the order of steps matter: what is drawn
 * after a cut stays whole. iconNames repeats the table's keys by hand, so a new icon goes into
 * both.
 */
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "engine/render/paint.h"
#include "game/content/art.h"
#include "game/content/art_common.h"

namespace Hoopy::Content::art {
namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;
namespace paint = engine::paint;

// Glyphs are white on clear, 128 pixels square, drawn with 12-pixel strokes; buttons tint them.
constexpr int kSize = 128;
// Width of the main strokes in some glyphs; finer or bolder parts give their own.
constexpr float kStroke = 12;
const Color W = Color::white();

/// Removes `holes` from `img` (alpha times one minus the holes' alpha).
void cut(Image& img, const Image& holes) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const float h = holes.pixel(x, y).a;
            if (h <= 0) continue;
            Color c = img.pixel(x, y);
            c.a *= 1 - h;
            img.setPixel(x, y, c);
        }
}

// Angles run counter-clockwise from the right, because y grows downwards and the sine is
// subtracted: 0 to 180 is the upper half. Both ends are included, giving steps + 1 points, and
// steps must be above 0. toDeg may pass 360, as in "retry".
std::vector<Vec2> arcPoints(Vec2 c, float r, float fromDeg, float toDeg, int steps = 32) {
    std::vector<Vec2> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * i / steps) * engine::kDeg2Rad;
        out.push_back({c.x + std::cos(a) * r, c.y - std::sin(a) * r});
    }
    return out;
}

// The closed outline softens the corners and the fill closes the inside. The shape grows by half
// of rounding on every side, so the points are set that much inside the wanted edge.
void roundedPolygon(Image& img, const std::vector<Vec2>& pts, float rounding) {
    paint::polyline(img, pts, rounding, W, true);
    paint::fillPolygon(img, pts, W);
}

void speaker(Image& img) {
    roundedPolygon(img, {{18, 50}, {36, 50}, {62, 28}, {62, 100}, {36, 78}, {18, 78}}, 8);
}

void phone(Image& img) {
    paint::strokeRoundedRect(img, {40, 16, 48, 96}, 10, 10, W);
    paint::line(img, {56, 98}, {72, 98}, 6, W);
}

void gear(Image& img) {
    std::vector<Vec2> pts;
    constexpr int kTeeth = 8;
    // Four points for a tooth, 11.25 degrees apart: two at radius 54 for its top, two at 42 for
    // the gap after it.
    for (int i = 0; i < kTeeth * 4; ++i) {
        const float a = (i * 360.0f / (kTeeth * 4) + 5.6f) * engine::kDeg2Rad;
        const float r = (i % 4 == 0 || i % 4 == 1) ? 54 : 42;
        pts.push_back({64 + std::cos(a) * r, 64 - std::sin(a) * r});
    }
    roundedPolygon(img, pts, 5);
    // The hole goes in last, since the polygon fills the middle.
    Image hole(kSize, kSize);
    paint::fillCircle(hole, {64, 64}, 17, W);
    cut(img, hole);
}

void musicNotes(Image& img) {
    // Two beamed notes.
    for (Vec2 head : {Vec2{38, 94}, Vec2{90, 84}}) {
        paint::fillEllipse(img, head, {17, 12}, W);
        // The stem rises from the head's right side to 62 pixels above its centre, where its blunt
        // end disappears under the beam: for the first head it stands at x = 50 and ends at y =
        // 32, inside the beam there.
        paint::line(img, {head.x + 12, head.y - 4}, {head.x + 12, head.y - 62}, 9, W,
                    paint::Cap::Butt);
    }
    // The beam slopes by 12 pixels over its length, close to the 10 between the heads, and spans
    // the stems' outer edges, x from 46 to 106.
    roundedPolygon(img, {{46, 26}, {106, 14}, {106, 34}, {46, 46}}, 4);
}

// The outline's width follows r, so small and large stars keep the same shape: about 2.2 pixels at
// radius 14, about 9 at 56.
void starGlyph(Image& img, Vec2 c, float r) {
    roundedPolygon(img, paint::starPoints(c, r, r * 0.47f, 5, 90), r * 0.16f);
}

// Built on the first call and shared afterwards. std::less<> lets icon search with a string_view
// without making a string first.
const std::map<std::string, std::function<void(Image&)>, std::less<>>& glyphs() {
    static const std::map<std::string, std::function<void(Image&)>, std::less<>> table = {
        {"pause",
         [](Image& g) {
             paint::fillRoundedRect(g, {32, 22, 24, 84}, 7, W);
             paint::fillRoundedRect(g, {72, 22, 24, 84}, 7, W);
         }},
        {"home",
         [](Image& g) {
             roundedPolygon(
                 g, {{64, 14}, {114, 60}, {100, 60}, {100, 110}, {28, 110}, {28, 60}, {14, 60}}, 8);
             // The door reaches down to y = 116, past the wall's lower edge at 114 with its
             // rounding, so it opens through the bottom.
             Image door(kSize, kSize);
             paint::fillRoundedRect(door, {53, 76, 22, 40}, 5, W);
             cut(g, door);
         }},
        {"settings", gear},
        {"sound_on",
         [](Image& g) {
             speaker(g);
             // Both waves share a centre at the horn's mouth, x = 62, and spread evenly above and
             // below the horizontal.
             paint::polyline(g, arcPoints({62, 64}, 22, -45, 45), 9, W, false);
             paint::polyline(g, arcPoints({62, 64}, 42, -48, 48), 9, W, false);
         }},
        {"sound_off",
         [](Image& g) {
             speaker(g);
             paint::line(g, {78, 48}, {108, 80}, 10, W);
             paint::line(g, {108, 48}, {78, 80}, 10, W);
         }},
        {"music_on", musicNotes},
        {"music_off",
         [](Image& g) {
             musicNotes(g);
             Image slash(kSize, kSize);
             // The cut is 24 wide and the bar drawn afterwards 10, which leaves a clear gap of 7
             // pixels on each side. Without it the white bar would vanish where it crosses the
             // white notes.
             paint::line(slash, {16, 112}, {112, 16}, 24, W);
             cut(g, slash);
             paint::line(g, {20, 108}, {108, 20}, 10, W);
         }},
        {"haptics_on",
         [](Image& g) {
             phone(g);
             for (float s : {-1.0f, 1.0f}) {
                 // s mirrors the zigzag: x is 26 on the left and 102 on the right, and the bends
                 // point away from the phone, to 18 and 110.
                 const float x = 64 + s * 38;
                 paint::polyline(
                     g,
                     std::vector<Vec2>{{x, 40}, {x + s * 8, 52}, {x, 64}, {x + s * 8, 76}, {x, 88}},
                     6, W);
             }
         }},
        {"haptics_off",
         [](Image& g) {
             phone(g);
             Image slash(kSize, kSize);
             // The same clear gap as in "music_off", here 6 pixels on each side of the bar.
             paint::line(slash, {20, 108}, {108, 20}, 22, W);
             cut(g, slash);
             paint::line(g, {24, 104}, {104, 24}, 10, W);
         }},
        // Reduced motion: one calm wave; full motion: a bold wave with speed lines.
        {"motion_reduced",
         [](Image& g) {
             for (float y : {46.0f, 82.0f}) {
                 std::vector<Vec2> wave;
                 for (int i = 0; i <= 24; ++i) {
                     // 24 steps of 3.83 cover the 92 pixels that the sine below takes as its full
                     // length, so the wave ends where its period does.
                     const float x = 18 + i * 3.83f;
                     wave.push_back({x, y + 6 * std::sin((x - 18) / 92 * 6.2832f)});
                 }
                 paint::polyline(g, wave, 12, W, false);
             }
         }},
        {"motion_full",
         [](Image& g) {
             std::vector<Vec2> wave;
             for (int i = 0; i <= 24; ++i) {
                 const float x = 18 + i * 3.83f;
                 // Twice the angle of the calm wave, so two periods fit in the same 92 pixels, and
                 // the height of 26 swings y between 32 and 84.
                 wave.push_back({x, 58 + 26 * std::sin((x - 18) / 92 * 12.566f)});
             }
             paint::polyline(g, wave, 10, W, false);
             paint::line(g, {24, 104}, {60, 104}, 8, W);
             paint::line(g, {70, 104}, {104, 104}, 8, W);
         }},
        {"leaderboards",
         [](Image& g) {
             // A podium with the winner's star above it.
             paint::fillRoundedRect(g, {14, 60, 30, 46}, 5, W);
             // The three blocks differ in top and height but share a foot at y = 106: 60 + 46, 40
             // + 66 and 72 + 34.
             paint::fillRoundedRect(g, {49, 40, 30, 66}, 5, W);
             paint::fillRoundedRect(g, {84, 72, 30, 34}, 5, W);
             starGlyph(g, {64, 20}, 14);
         }},
        {"share",
         [](Image& g) {
             const Vec2 a{92, 28}, b{36, 64}, c{92, 100};
             paint::line(g, a, b, 9, W);
             paint::line(g, b, c, 9, W);
             // The discs are wider than the lines and cover their ends.
             for (Vec2 p : {a, b, c}) paint::fillCircle(g, p, 17, W);
         }},
        {"rate",
         [](Image& g) {
             starGlyph(g, {64, 50}, 34);
             starGlyph(g, {24, 92}, 17);
             starGlyph(g, {104, 92}, 17);
         }},
        {"video",
         [](Image& g) {
             paint::fillRoundedRect(g, {12, 34, 74, 60}, 12, W);
             roundedPolygon(g, {{90, 56}, {114, 40}, {114, 88}, {90, 72}}, 6);
             // A triangle pointing right, cut out of the camera's body.
             Image lens(kSize, kSize);
             roundedPolygon(lens, {{40, 50}, {62, 64}, {40, 78}}, 4);
             cut(g, lens);
         }},
        {"gift",
         [](Image& g) {
             paint::fillRoundedRect(g, {20, 58, 88, 54}, 6, W);
             paint::fillRoundedRect(g, {14, 40, 100, 22}, 6, W);
             Image ribbon(kSize, kSize);
             paint::fillRect(ribbon, {58, 40, 12, 72}, W);
             // The bar from y = 62 starts right at the lid's lower edge and parts it from the box,
             // which reaches up behind the lid; the upright bar above divides both.
             paint::fillRect(ribbon, {14, 62, 100, 5}, W);
             cut(g, ribbon);
             paint::strokeCircle(g, {50, 28}, 11, 8, W);
             paint::strokeCircle(g, {78, 28}, 11, 8, W);
         }},
        {"balls",
         [](Image& g) {
             paint::fillCircle(g, {64, 64}, 50, W);
             Image seams(kSize, kSize);
             // The seams are drawn as lines and then cut out, so the ball's lines are clear and
             // take the colour behind the icon.
             paint::basketballSeams(seams, {64, 64}, 50, 7, W, 20);
             cut(g, seams);
         }},
        {"challenges",
         [](Image& g) {
             // A trophy: cup, handles, stem and base.
             roundedPolygon(g, {{30, 16}, {98, 16}, {94, 52}, {80, 70}, {48, 70}, {34, 52}}, 8);
             // The rings are centred on the cup's sides, so their inner halves merge with the
             // solid cup and only the outer halves show as handles.
             paint::strokeCircle(g, {30, 38}, 15, 8, W);
             paint::strokeCircle(g, {98, 38}, 15, 8, W);
             paint::fillRect(g, {56, 68, 16, 20}, W);
             paint::fillRoundedRect(g, {34, 88, 60, 22}, 6, W);
             Image shine(kSize, kSize);
             // Cut out of the cup, so the star appears as an opening.
             starGlyph(shine, {64, 40}, 14);
             cut(g, shine);
         }},
        {"shop",
         [](Image& g) {
             roundedPolygon(g, {{22, 44}, {106, 44}, {100, 112}, {28, 112}}, 8);
             // The upper half circle ends at y = 46, inside the bag, which hides the ends of the
             // stroke.
             paint::polyline(g, arcPoints({64, 46}, 22, 0, 180), 9, W);
             Image holes(kSize, kSize);
             paint::fillCircle(holes, {46, 60}, 5, W);
             paint::fillCircle(holes, {82, 60}, 5, W);
             cut(g, holes);
         }},
        {"play",
         [](Image& g) {
             roundedPolygon(g, {{38, 20}, {106, 64}, {38, 108}}, 14);
         }},
        {"retry",
         [](Image& g) {
             // Sweeps 280 degrees, from 110 through 360 to 390, and leaves a gap between 30 and
             // 110 degrees for the arrowhead; 48 steps keep the long arc smooth.
             paint::polyline(g, arcPoints({64, 66}, 38, 110, 390, 48), kStroke, W);
             // The arc's first point, worked out as in arcPoints with the same centre, radius and
             // angle, about (51, 30). Changing the arc means changing these too, or the arrowhead
             // comes loose.
             const Vec2 tip{64 + std::cos(110 * engine::kDeg2Rad) * 38,
                            66 - std::sin(110 * engine::kDeg2Rad) * 38};
             roundedPolygon(
                 g, {{tip.x + 22, tip.y - 4}, {tip.x - 10, tip.y - 20}, {tip.x - 2, tip.y + 16}},
                 5);
         }},
        {"close",
         [](Image& g) {
             paint::line(g, {30, 30}, {98, 98}, 16, W);
             paint::line(g, {98, 30}, {30, 98}, 16, W);
         }},
        {"star",
         [](Image& g) {
             starGlyph(g, {64, 68}, 56);
         }},
        {"lock",
         [](Image& g) {
             paint::polyline(g, arcPoints({64, 52}, 26, 0, 180), kStroke, W);
             // Straight legs carry the half circle from y = 52 down to 62, into the body that
             // starts at 58, so no gap shows between them.
             paint::line(g, {38, 52}, {38, 62}, kStroke, W, paint::Cap::Butt);
             paint::line(g, {90, 52}, {90, 62}, kStroke, W, paint::Cap::Butt);
             paint::fillRoundedRect(g, {22, 58, 84, 58}, 10, W);
             Image hole(kSize, kSize);
             paint::fillCircle(hole, {64, 82}, 9, W);
             // The slot starts inside the round hole, and the two make one keyhole in a single
             // cut.
             paint::line(hole, {64, 84}, {64, 100}, 8, W);
             cut(g, hole);
         }},
        {"check",
         [](Image& g) {
             paint::polyline(g, std::vector<Vec2>{{22, 66}, {52, 96}, {108, 34}}, 17, W);
         }},
        {"save",
         [](Image& g) {
             // An arrow down into a tray: keep this game.
             paint::line(g, {64, 10}, {64, 56}, kStroke, W);
             // The shaft ends at y = 56, inside the head that begins at 46, so both join into one
             // arrow.
             roundedPolygon(g, {{36, 46}, {92, 46}, {64, 78}}, 6);
             paint::polyline(g, std::vector<Vec2>{{20, 70}, {20, 98}, {108, 98}, {108, 70}},
                             kStroke, W, false);
         }},
        {"back",
         [](Image& g) {
             paint::polyline(g, std::vector<Vec2>{{62, 26}, {24, 64}, {62, 102}}, 15, W);
             paint::line(g, {28, 64}, {106, 64}, 15, W);
         }},
    };
    return table;
}

}  // namespace

// The 27 keys of the glyph table, in an order of their own; icon finds a picture for each. The
// list is built once and the reference stays valid for the rest of the run.
const std::vector<std::string>& iconNames() {
    static const std::vector<std::string> names = {
        "pause",          "home",        "settings",    "sound_on",     "sound_off", "music_on",
        "music_off",      "haptics_on",  "haptics_off", "leaderboards", "share",     "rate",
        "video",          "gift",        "balls",       "challenges",   "shop",      "play",
        "retry",          "close",       "star",        "lock",         "check",     "back",
        "motion_reduced", "motion_full", "save"};
    return names;
}

// An unknown name gives null, which the caller has to expect. The sprite is called "icon/" and the
// name, as in "icon/pause", and at 100 pixels per unit it measures 1.28 units a side.
engine::SpritePtr icon(std::string_view name) {
    const auto& table = glyphs();
    const auto it = table.find(name);
    if (it == table.end()) return nullptr;
    Image img(kSize, kSize);
    it->second(img);
    return makeSprite(std::move(img), "icon/" + std::string(name), 100);
}

}  // namespace Hoopy::Content::art
