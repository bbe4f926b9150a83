/*
 * Paints the interface pictures in code and hands them back as sprites, plain or nine-sliced.
 * Where a shadow or glow is wanted, a white silhouette goes on a scratch image, is blurred and
 * tinted by blurAlpha, and is composited into the picture. The bars share pill and the buttons
 * share raisedButton, and their callers choose the slice border to suit the round ends. The logo
 * takes two stages, the mark and then the lettering, and the second stage accepts an already
 * painted image. Nothing is kept between calls, so a repeated call paints again.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/paint.h"
#include "engine/render/text.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/progression/ball.h"

namespace Hoopy::Content::art {
namespace {

using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Vec2;
namespace paint = engine::paint;
using paint::Gradient;
using paint::Paint;

// Interface pictures are laid out on the 1080x1920 reference canvas: one pixel, one unit of
// the UI, so their density only matters when one is shown in the world.
constexpr float kUiPpu = 100;

/// A pill-shaped bar: a recessed back or a glossy fill, nine-sliced at the round ends.
Image pill(int w, int h, bool recessed, Color top, Color bottom) {
    // The radius is half the height, so callers slice at h / 2 (28 for a 56-pixel bar) to keep the
    // round ends unstretched. The recessed form ignores top and bottom, which is why its callers
    // pass empty colours.
    Image img(w, h);
    const float r = h * 0.5f;
    if (recessed) {
        paint::fillRoundedRect(img, {0.5f, 0.5f, w - 1.0f, h - 1.0f}, r - 0.5f,
                               palette::kInk.withAlpha(0.72f));
        // Inner shadow: the ring sits two pixels lower than a centred one would, spanning y 5 to h
        // - 1. Its upper part therefore shades the inside of the bar while its lower part runs
        // into the rim, which reads as depth.
        Image inner(w, h);
        paint::strokeRoundedRect(inner, {3, 5, w - 6.0f, h - 6.0f}, r - 3, 4, Color::white());
        blurAlpha(inner, 2, palette::kInk.withAlpha(0.6f));
        composite(img, inner);
        paint::strokeRoundedRect(img, {1.5f, 1.5f, w - 3.0f, h - 3.0f}, r - 1.5f, 2,
                                 palette::kWhite.withAlpha(0.16f));
        return img;
    }
    // The fill keeps a 6-pixel margin inside a picture as large as its back, so both can be laid
    // over the same rectangle and the back shows as a rim. A 256x56 bar gets a 244x44 body with
    // radius 22.
    const float inset = 6;
    const Rect body{inset, inset, w - 2 * inset, h - 2 * inset};
    const float br = body.h * 0.5f;
    paint::fillRoundedRect(img, body, br,
                           Paint::linear({0, body.y}, {0, body.y + body.h}, Gradient(top, bottom)));
    paint::fillRoundedRect(img, {body.x + br * 0.5f, body.y + 2.5f, body.w - br, body.h * 0.36f},
                           body.h * 0.18f, palette::kWhite.withAlpha(0.42f));
    paint::strokeRoundedRect(img, body, br, 1.5f, darken(bottom, 0.25f).withAlpha(0.7f));
    return img;
}

/// Distance in pixels from each pixel to a shape's silhouette (0 inside). Two chamfer passes
/// approximate the true distance well enough for thick lettering outlines.
std::vector<float> distanceField(const Image& shape) {
    // Steps cost 1 straight and 1.4142 diagonally. A pixel two across and one down from the shape
    // gets 2.414, where the true distance is 2.236.
    const int w = shape.width(), h = shape.height();
    // The huge start value means "not reached yet". If no pixel is opaque enough to seed the
    // field, it stays huge and grown adds no outline.
    std::vector<float> d(static_cast<size_t>(w) * h, 1e6f);
    const uint8_t* src = shape.data();
    for (size_t i = 0; i < d.size(); ++i)
        if (src[i * 4 + 3] >= 128) d[i] = 0;
    constexpr float a = 1.0f, b = 1.4142f;
    // The first pass reads only the left neighbour and the row above, which this scan order has
    // already settled, so distances spread right and down.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float& v = d[static_cast<size_t>(y) * w + x];
            if (x > 0) v = std::min(v, d[static_cast<size_t>(y) * w + x - 1] + a);
            if (y > 0) {
                const float* up = &d[static_cast<size_t>(y - 1) * w + x];
                v = std::min(v, up[0] + a);
                if (x > 0) v = std::min(v, up[-1] + b);
                if (x + 1 < w) v = std::min(v, up[1] + b);
            }
        }
    // The second pass runs backwards and carries distances left and up. Without it, pixels above a
    // shape would keep the start value.
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            float& v = d[static_cast<size_t>(y) * w + x];
            if (x + 1 < w) v = std::min(v, d[static_cast<size_t>(y) * w + x + 1] + a);
            if (y + 1 < h) {
                const float* down = &d[static_cast<size_t>(y + 1) * w + x];
                v = std::min(v, down[0] + a);
                if (x + 1 < w) v = std::min(v, down[1] + b);
                if (x > 0) v = std::min(v, down[-1] + b);
            }
        }
    return d;
}

/// The shape grown by `radius` pixels, in `color`.
Image grown(const Image& shape, const std::vector<float>& distance, float radius, Color color) {
    // The distances must come from an image of the same size, because one index walks the field,
    // the source and the output. With radius 9.8, a pixel at distance 9 is fully covered, one at
    // 10 gets 0.3, and coverage ends at 10.3.
    Image out(shape.width(), shape.height());
    const uint8_t* src = shape.data();
    uint8_t* o = out.data();
    const uint8_t rgb[3] = {engine::toByte(color.r), engine::toByte(color.g),
                            engine::toByte(color.b)};
    for (size_t i = 0; i < distance.size(); ++i) {
        // Inside pixels keep their own soft edge; outside ones fade over the last pixel.
        const float cov = distance[i] == 0 ? 1.0f : engine::clamp01(radius - distance[i] + 0.5f);
        // Pixels fainter than the 128 threshold count as outside in the field; taking the larger
        // value keeps the grown shape at least as opaque as the source there.
        const float alpha = std::max(cov, src[i * 4 + 3] / 255.0f);
        if (alpha <= 0) continue;
        o[i * 4 + 0] = rgb[0];
        o[i * 4 + 1] = rgb[1];
        o[i * 4 + 2] = rgb[2];
        o[i * 4 + 3] = engine::toByte(alpha * color.a);
    }
    return out;
}

// The logo, laid out for 1024 pixels across and drawn at kLogo of that.
constexpr float kLogo = 0.7f;
// The casts drop the fraction: 1024 * 0.7 becomes 716.
constexpr int kLogoW = static_cast<int>(1024 * kLogo), kLogoH = static_cast<int>(600 * kLogo);

}  // namespace

engine::SpritePtr white() {
    return makeSprite(Image(4, 4, Color::white()), "white", kUiPpu);
}

engine::SpritePtr flash() {
    // The corners lie about 65 pixels from the centre, inside the gradient radius of about 70.7,
    // so even they stay a little above the final alpha of 0.78.
    constexpr int W = 64, H = 114;
    Image img(W, H);
    // Nearly flat white; the faint falloff keeps a full-screen flash from looking like a blank
    // card.
    paint::fillAll(
        img,
        Paint::radial(
            {W * 0.5f, H * 0.5f}, H * 0.62f,
            Gradient(Color(1, 1, 1, 1), Color(1, 1, 1, 0.78f)).add(0.5f, Color(1, 1, 1, 0.97f))));
    // The density is derived from the height, 114 / 16 = 7.125 pixels per unit, making the picture
    // 16 units high and about 9 wide.
    return makeSprite(std::move(img), "flash", H / 16.0f);
}

engine::SpritePtr timerBack() {
    return makeSliced(pill(256, 56, true, {}, {}), "timer_back", 28, kUiPpu);
}

// Low time changes both the gradient and the sprite name, so the two looks stay distinct. The size
// and border match timerBack.
engine::SpritePtr timerFill(bool low) {
    Image img = low ? pill(256, 56, false, hex(0xFF8A5C), palette::kRed)
                    : pill(256, 56, false, palette::kYellow, palette::kOrange);
    return makeSliced(std::move(img), low ? "timer_fill_low" : "timer_fill", 28, kUiPpu);
}

engine::SpritePtr progressBack() {
    return makeSliced(pill(160, 40, true, {}, {}), "progress_back", 20, kUiPpu);
}

engine::SpritePtr progressFill() {
    return makeSliced(pill(160, 40, false, hex(0x8CF0FF), hex(0x2F7BFF)), "progress_fill", 20,
                      kUiPpu);
}

engine::SpritePtr tapCircle() {
    // The glow ring ends near radius 118 of 128, leaving about ten pixels for the blur to fade
    // before the picture's edge cuts it off.
    constexpr int kSize = 256;
    const Vec2 c{kSize * 0.5f, kSize * 0.5f};
    Image img(kSize, kSize);
    Image glow(kSize, kSize);
    paint::strokeCircle(glow, c, 108, 20, Color::white());
    blurAlpha(glow, 7, palette::kWhite.withAlpha(0.5f));
    composite(img, glow);
    paint::fillCircle(img, c, 100,
                      Paint::radial(c, 100, Gradient(Color(1, 1, 1, 0.0f), Color(1, 1, 1, 0.22f))));
    paint::strokeCircle(img, c, 106, 12, palette::kWhite);
    // At 128 pixels per unit the 256-pixel picture is two units across, unlike the pictures that
    // use kUiPpu.
    return makeSprite(std::move(img), "tap_circle", 128);
}

engine::SpritePtr panel() {
    constexpr int kSize = 128;
    constexpr float m = 10, r = 30;
    Image img(kSize, kSize);
    const Rect body{m, m - 2, kSize - 2 * m, kSize - 2 * m};
    Image sh(kSize, kSize);
    paint::fillRoundedRect(sh, {body.x, body.y + 5, body.w, body.h}, r, Color::white());
    blurAlpha(sh, 4, palette::kInk.withAlpha(0.6f));
    composite(img, sh);
    paint::fillRoundedRect(
        img, body, r,
        Paint::linear({0, body.y}, {0, body.y + body.h}, Gradient(hex(0x2A3679), palette::kNavy)));
    paint::strokeRoundedRect(img, {body.x + 1.5f, body.y + 1.5f, body.w - 3, body.h - 3}, r - 1.5f,
                             3,
                             Paint::linear({0, body.y}, {0, body.y + body.h},
                                           Gradient(hex(0x6F7FD8, 0.9f), hex(0x3A46A0, 0.6f))));
    // The border must exceed margin plus corner radius, 10 + 30 = 40, or the rounded corners would
    // stretch. With 46, a strip of 36 pixels is left to stretch.
    return makeSliced(std::move(img), "panel", 46, kUiPpu);
}

namespace {

/// A white, tintable raised button: a face over a darker lip and a soft shadow.
Image raisedButton(int w, int h, bool round) {
    Image img(w, h);
    const float m = 6, lip = 8;
    // The face gives up height for the lip. At 200x110 it is 188x92 and ends at y 96, the lip ends
    // at 104 and the shadow at 107, so all of them fit before the blur.
    const Rect face{m, m - 2, w - 2 * m, h - 2 * m - lip + 2};
    const float r = round ? face.w * 0.5f : face.h * 0.5f;
    // The shadow, lip and face pass rectangles of equal size, so the one radius taken from the
    // face fits all three.
    const auto shape = [&](Image& dst, Rect rc, const Paint& p) {
        if (round)
            paint::fillEllipse(dst, rc.center(), {rc.w * 0.5f, rc.h * 0.5f}, p);
        else
            paint::fillRoundedRect(dst, rc, r, p);
    };
    Image sh(w, h);
    shape(sh, {face.x, face.y + lip + 3, face.w, face.h}, Color::white());
    blurAlpha(sh, 3, palette::kInk.withAlpha(0.5f));
    composite(img, sh);
    // The lip is the face's shape moved 8 pixels down. It has to be painted first, so that the
    // face hides all but its lower edge.
    shape(img, {face.x, face.y + lip, face.w, face.h}, hex(0x9CA4C4));
    shape(
        img, face,
        Paint::linear({0, face.y}, {0, face.y + face.h}, Gradient(palette::kWhite, hex(0xE2E6F3))));
    const Rect gloss{face.x + face.w * 0.12f, face.y + 3, face.w * 0.76f, face.h * 0.4f};
    if (round)
        paint::fillEllipse(img, gloss.center(), {gloss.w * 0.5f, gloss.h * 0.5f},
                           palette::kWhite.withAlpha(0.7f));
    else
        paint::fillRoundedRect(img, gloss, gloss.h * 0.5f, palette::kWhite.withAlpha(0.7f));
    return img;
}

}  // namespace

engine::SpritePtr button() {
    return makeSliced(raisedButton(200, 110, false), "button", 50, kUiPpu);
}

engine::SpritePtr buttonRound() {
    return makeSprite(raisedButton(160, 168, true), "button_round", kUiPpu);
}

engine::SpritePtr giftMarker() {
    constexpr int kSize = 72;
    // The centre sits one pixel high to balance the shadow, which is drawn 3 pixels lower.
    const Vec2 c{kSize * 0.5f, kSize * 0.5f - 1};
    Image img(kSize, kSize);
    Image sh(kSize, kSize);
    paint::fillCircle(sh, {c.x, c.y + 3}, 28, Color::white());
    blurAlpha(sh, 2.5f, palette::kInk.withAlpha(0.5f));
    composite(img, sh);
    paint::fillCircle(img, c, 28, palette::kWhite);
    paint::fillCircle(
        img, c, 24,
        Paint::linear({0, c.y - 24}, {0, c.y + 24}, Gradient(hex(0xFF5A5F), hex(0xC8102E))));
    paint::fillEllipse(img, {c.x, c.y - 13}, {13, 6}, palette::kWhite.withAlpha(0.3f));
    // A short bar with a dot below it forms an exclamation mark.
    paint::line(img, {c.x, c.y - 13}, {c.x, c.y + 4}, 8, palette::kWhite);
    paint::fillCircle(img, {c.x, c.y + 14}, 4.5f, palette::kWhite);
    return makeSprite(std::move(img), "gift_marker", kUiPpu);
}

// Returns a bare image rather than a sprite, so that logoLettering can go on painting on it.
// Layout numbers are in the 1024-wide design and take the factor k; W and H are already scaled.
engine::Image logoMark() {
    constexpr float k = kLogo;
    constexpr int W = kLogoW, H = kLogoH;
    Image img(W, H);
    const Vec2 mark{W * 0.5f, 168 * k};

    // A ball dropping through a hoop, with a swoosh behind it.
    for (int i = 0; i < 3; ++i) {
        // Each further streak starts 18 design units to the right, arches lower, and is thinner
        // and fainter: widths 14, 10, 6 and alphas 0.8, 0.6, 0.4.
        const float off = i * 18.0f;
        std::vector<Vec2> swoosh;
        for (int j = 0; j <= 40; ++j) {
            const float t = j / 40.0f;
            // Only the second vector is multiplied by k, because mark is already in final pixels;
            // scaling the sum would pull the swoosh away from the hoop.
            swoosh.push_back(
                Vec2{mark.x, mark.y} +
                Vec2{-330 + t * 260 + off, 30 - std::sin(t * 2.6f) * (120 - off) + t * 10} * k);
        }
        strokePaths(img, {swoosh}, (14 - i * 4.0f) * k, palette::kAmber.withAlpha(0.8f - 0.2f * i));
    }

    Virtuals::BallLook look;
    look.gloss = 0.45f;
    const auto ballSprite = ball(look, false, "logo_ball");
    const float ballPx = 210 * k;
    const Vec2 ballC{mark.x, mark.y - 8 * k};
    const Vec2 rimC{mark.x, mark.y + 86 * k};
    const Vec2 rimR{150 * k, 26 * k};
    // Image y grows downwards, so the sine is subtracted: angles 0 to pi give the upper, far half
    // of the rim and pi to 2 pi the lower, near half.
    const auto arc = [&](float from, float to) {
        std::vector<Vec2> pts;
        for (int j = 0; j <= 48; ++j) {
            const float a = from + (to - from) * j / 48;
            pts.push_back({rimC.x + std::cos(a) * rimR.x, rimC.y - std::sin(a) * rimR.y});
        }
        return std::vector<std::vector<Vec2>>{pts};
    };
    // Far half of the rim, the ball, the net and then the near half over everything.
    strokePaths(img, arc(0, engine::kPi), 15 * k, palette::kInk);
    strokePaths(img, arc(0, engine::kPi), 9 * k, darken(palette::kOrangeDeep, 0.35f));
    // This disc is 7 design units wider in radius than the ball stamped over it, and what remains
    // visible is the ball's outline.
    paint::fillCircle(img, ballC, ballPx * 0.5f + 7 * k, palette::kInk);
    paint::StampOptions o;
    o.pivot = {0.5f, 0.5f};
    // Scaling by the sprite's own size makes the ball 147 pixels across whatever resolution it was
    // painted at.
    o.scale = {ballPx / ballSprite->rect.w, ballPx / ballSprite->rect.h};
    paint::stamp(img, ballSprite->texture->image(), ballC, o);
    std::vector<std::vector<Vec2>> strings, crossing;
    // The tops spread over 138 design units either side of the centre and the bottoms over 70, so
    // the net narrows. Crossing strings take the mirrored bottom: the first runs from top left to
    // bottom right.
    for (int i = 0; i <= 8; ++i) {
        const float u = i / 8.0f;
        const Vec2 top{rimC.x - rimR.x + 12 * k + u * (2 * rimR.x - 24 * k), rimC.y + 6 * k};
        strings.push_back({top, {rimC.x + (-70 + u * 140) * k, rimC.y + 92 * k}});
        crossing.push_back({top, {rimC.x + (-70 + (1 - u) * 140) * k, rimC.y + 92 * k}});
    }
    strokePaths(img, crossing, 4 * k, palette::kWhite.withAlpha(0.55f));
    strokePaths(img, strings, 4 * k, palette::kWhite.withAlpha(0.9f));
    strokePaths(img, arc(engine::kPi, 2 * engine::kPi), 17 * k, palette::kInk);
    strokePaths(img, arc(engine::kPi, 2 * engine::kPi), 11 * k, palette::kOrange);
    strokePaths(img, arc(engine::kPi, 2 * engine::kPi), 3 * k, palette::kYellow.withAlpha(0.8f));
    return img;
}

engine::SpritePtr logoLettering(engine::Image img) {
    constexpr float k = kLogo;
    const int W = img.width();
    // Warm gradient letters with a thick navy outline and a drop shadow, worked on a band just
    // around the letters.
    engine::TextStyle style;
    style.pixelSize = 105;  // fits the band unscaled, so the glyphs are copied, not resampled
    const engine::TextImage text = engine::TextRenderer::instance().render("HOOPLAND", style);
    if (text.texture && !text.texture->empty()) {
        const Image& glyphs = text.texture->image();
        const int pad = static_cast<int>(30 * k);
        // The padding of 21 pixels leaves room for the 9.8-pixel outline and its blurred shadow.
        // The band never gets wider than the logo; if it is clamped, the glyphs are still centred
        // in it.
        const int bandW = std::min(W, glyphs.width() + 2 * pad);
        const int bandH = glyphs.height() + 2 * pad;
        const int bandX = (W - bandW) / 2, bandY = static_cast<int>(450 * k) - bandH / 2;
        Image letters(bandW, bandH);
        composite(letters, glyphs, 1, (bandW - glyphs.width()) / 2, pad);
        const float th = static_cast<float>(glyphs.height());
        // The gradient spans roughly the letters themselves, from 0.36 of the text height above
        // the middle to 0.34 below, since the glyph image may include empty space that would waste
        // part of the colour range.
        const float top = bandH * 0.5f - th * 0.36f, bottom = bandH * 0.5f + th * 0.34f;
        const std::vector<float> distance = distanceField(letters);
        const Image outline = grown(letters, distance, 14 * k, palette::kInk);
        Image shadowLayer = outline;
        blurAlpha(shadowLayer, 5 * k, palette::kInk.withAlpha(0.6f));
        // Layers go from back to front: shadow 8 pixels lower, ink outline, thin orange edge, then
        // the letters. Each smaller layer leaves a rim of the one beneath.
        composite(img, shadowLayer, 1, bandX, bandY + static_cast<int>(12 * k));
        composite(img, outline, 1, bandX, bandY);
        composite(img, grown(letters, distance, 5 * k, palette::kOrangeDeep), 1, bandX, bandY);
        uint8_t* px = letters.data();
        for (int y = 0; y < bandH; ++y) {
            const float t = engine::clamp01((y - top) / (bottom - top));
            // Two blends meet at amber: t = 0.25 is halfway from yellow to amber, t = 0.75 halfway
            // from amber to orange.
            Color c = t < 0.5f ? mix(palette::kYellow, palette::kAmber, t * 2)
                               : mix(palette::kAmber, palette::kOrange, (t - 0.5f) * 2);
            // The lightening stops abruptly at 0.42, which draws a hard shine line across the
            // letters.
            if (t < 0.42f) c = lighten(c, 0.25f);
            const uint8_t rgb[3] = {engine::toByte(c.r), engine::toByte(c.g), engine::toByte(c.b)};
            for (int x = 0; x < bandW; ++x) {
                uint8_t* p = px + (static_cast<size_t>(y) * bandW + x) * 4;
                // Only the colour is replaced; the alpha stays, so the letters keep their smooth
                // edges.
                if (p[3] == 0) continue;
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
            }
        }
        composite(img, letters, 1, bandX, bandY);
    } else {
        engine::log::warning("Content: the logo is drawn without its lettering (no font)");
    }
    return makeSprite(std::move(img), "logo", kUiPpu);
}

engine::SpritePtr logo() {
    return logoLettering(logoMark());
}

}  // namespace Hoopy::Content::art
