/*
 * Combines and filters whole images: placing one on another with scale and rotation, masking,
 * tinting, resizing, blurring and building shadows. Resizing and blurring unpack the 8-bit image
 * into a float buffer of premultiplied colour, work on one axis at a time and convert back at the
 * end, so rounding to bytes happens once. Premultiplying keeps the hidden colour of transparent
 * pixels out of the averages. The shadow functions are built from stamp and blur, and stamp itself
 * calls resized when it has to shrink a source noticeably.
 */
#include "engine/render/paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/detail/paint_pixels.h"

namespace engine::paint {

using namespace detail;

namespace {

// --- Premultiplied float buffers for resampling and blurs -----------------------------------

struct Buffer {
    int w = 0, h = 0;
    std::vector<Premul> px;
    // The cast comes before the multiplication so that the product is computed in size_t and not
    // in int.
    Buffer(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_) {}
    Premul& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Premul& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Buffer toBuffer(const Image& img) {
    Buffer b(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) b.at(x, y) = premul(img.pixel(x, y));
    return b;
}

Image toImage(const Buffer& b) {
    Image img(b.w, b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) img.setPixel(x, y, unpremul(b.at(x, y)));
    return img;
}

// Adds p times w to the running sum; boxPass passes -1 to take a sample out again.
void addScaled(Premul& acc, const Premul& p, float w) {
    acc.r += p.r * w;
    acc.g += p.g * w;
    acc.b += p.b * w;
    acc.a += p.a * w;
}

/// Resamples one axis: area weights when shrinking, linear (edge-clamped) when growing.
Buffer resampleAxis(const Buffer& in, int outLen, bool horizontal) {
    // Needs inLen and outLen above 0, which resized checks before calling.
    const int inLen = horizontal ? in.w : in.h;
    const int other = horizontal ? in.h : in.w;
    Buffer out(horizontal ? outLen : in.w, horizontal ? in.h : outLen);
    const float scale = static_cast<float>(inLen) / outLen;
    for (int i = 0; i < outLen; ++i) {
        // Weights of the input samples for output sample i.
        float w[2] = {0, 0};
        int j0 = 0, j1 = -1;
        float lo = 0, hi = 0;
        if (scale > 1.0f) {
            // Output sample i covers the input range lo to hi. Shrinking 5 samples to 2 gives a
            // scale of 2.5: the first output takes samples 0, 1 and 2 with weights 0.4, 0.4 and
            // 0.2.
            lo = i * scale;
            hi = lo + scale;
            j0 = static_cast<int>(std::floor(lo));
            // The limit keeps a rounded-up hi from reaching past the last sample.
            j1 = std::min(inLen - 1, static_cast<int>(std::ceil(hi)) - 1);
        } else {
            // Lines up sample centres. Growing 2 samples to 4, output 1 sits at 0.25 and mixes
            // 0.75 of sample 0 with 0.25 of sample 1; output 0 sits at -0.25, where both indices
            // clamp to sample 0.
            const float c = (i + 0.5f) * scale - 0.5f;
            const int a = static_cast<int>(std::floor(c));
            const float t = c - a;
            j0 = std::clamp(a, 0, inLen - 1);
            j1 = std::clamp(a + 1, 0, inLen - 1);
            w[0] = 1 - t;
            w[1] = t;
        }
        for (int k = 0; k < other; ++k) {
            Premul acc;
            if (scale > 1.0f) {
                for (int j = j0; j <= j1; ++j) {
                    const float overlap =
                        std::min(hi, j + 1.0f) - std::max(lo, static_cast<float>(j));
                    if (overlap > 0)
                        addScaled(acc, horizontal ? in.at(j, k) : in.at(k, j), overlap / scale);
                }
            } else {
                addScaled(acc, horizontal ? in.at(j0, k) : in.at(k, j0), w[0]);
                addScaled(acc, horizontal ? in.at(j1, k) : in.at(k, j1), w[1]);
            }
            (horizontal ? out.at(i, k) : out.at(k, i)) = acc;
        }
    }
    return out;
}

/// One box pass of radius r along an axis; samples beyond the edge are clear.
void boxPass(Buffer& b, int r, bool horizontal, std::vector<Premul>& line) {
    // Slides a window sum along each line, so the cost per pixel does not grow with r. With r = 1,
    // the values 0 0 9 0 0 become 0 3 3 3 0. The divisor stays 2r + 1 at the borders too, which
    // makes the picture fade there.
    const int len = horizontal ? b.w : b.h, other = horizontal ? b.h : b.w;
    line.resize(static_cast<size_t>(len));
    const float inv = 1.0f / (2 * r + 1);
    for (int k = 0; k < other; ++k) {
        // Works from a copy, since the results overwrite samples that still have to be subtracted
        // from the sum.
        for (int i = 0; i < len; ++i) line[i] = horizontal ? b.at(i, k) : b.at(k, i);
        Premul sum;
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < len) addScaled(sum, line[i], 1);
        for (int i = 0; i < len; ++i) {
            Premul& dst = horizontal ? b.at(i, k) : b.at(k, i);
            dst = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
            const int add = i + r + 1, sub = i - r;
            if (add < len) addScaled(sum, line[add], 1);
            if (sub >= 0) addScaled(sum, line[sub], -1);
        }
    }
}

Premul sampleBilinear(const Image& img, float sx, float sy) {
    // Pixel centres lie at halves: sx = 2.25 gives fx = 1.75, so pixel 1 weighs 0.25 and pixel 2
    // weighs 0.75. Neighbours outside the image read as clear, which softens the border of a
    // stamped picture.
    const float fx = sx - 0.5f, fy = sy - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    const float tx = fx - x0f, ty = fy - y0f;
    Premul acc;
    addScaled(acc, premul(img.pixel(x0, y0)), (1 - tx) * (1 - ty));
    addScaled(acc, premul(img.pixel(x0 + 1, y0)), tx * (1 - ty));
    addScaled(acc, premul(img.pixel(x0, y0 + 1)), (1 - tx) * ty);
    addScaled(acc, premul(img.pixel(x0 + 1, y0 + 1)), tx * ty);
    return acc;
}

}  // namespace

// --- Compositing and effects -----------------------------------------------------------------

void stamp(Image& dst, const Image& src, Vec2 at, const StampOptions& o) {
    if (src.empty() || dst.empty()) return;
    // The inverse mapping divides by the scale, so values near zero draw nothing. Negative scales
    // pass and mirror the source.
    if (!finite(o.scale.x) || !finite(o.scale.y) || std::fabs(o.scale.x) < 1e-6f ||
        std::fabs(o.scale.y) < 1e-6f)
        return;
    const Image* source = &src;
    Vec2 scale = o.scale;
    Image shrunk;
    // Bilinear sampling skips source pixels when shrinking; average them first.
    if (std::fabs(scale.x) < 0.75f || std::fabs(scale.y) < 0.75f) {
        const int w = std::max(1, static_cast<int>(std::lround(src.width() * std::fabs(scale.x))));
        const int h = std::max(1, static_cast<int>(std::lround(src.height() * std::fabs(scale.y))));
        shrunk = resized(src, w, h);
        // Carries over the sign and what rounding left: a width of 100 at scale 0.333 shrinks to
        // 33, leaving about 1.009.
        scale = {scale.x * src.width() / w, scale.y * src.height() / h};
        source = &shrunk;
    }
    // Computed from the chosen source, because the pivot is a fraction of a size that shrinking
    // may have changed.
    const Vec2 pivot{o.pivot.x * source->width(), o.pivot.y * source->height()};
    const float cs = std::cos(o.rotationDeg * kDeg2Rad), sn = std::sin(o.rotationDeg * kDeg2Rad);
    // Counter-clockwise on screen in y-down rows.
    auto forward = [&](Vec2 s) {
        const Vec2 v{(s.x - pivot.x) * scale.x, (s.y - pivot.y) * scale.y};
        return Vec2{at.x + v.x * cs + v.y * sn, at.y - v.x * sn + v.y * cs};
    };
    // Undoes forward in reverse order: shift, rotation, scale. Walking over target pixels and
    // looking up the source leaves no gaps when enlarging or rotating.
    auto inverse = [&](Vec2 d) {
        const Vec2 v = d - at;
        const Vec2 u{v.x * cs - v.y * sn, v.x * sn + v.y * cs};
        return Vec2{u.x / scale.x + pivot.x, u.y / scale.y + pivot.y};
    };
    const float sw = static_cast<float>(source->width()), sh = static_cast<float>(source->height());
    const Vec2 corners[4] = {forward({0, 0}), forward({sw, 0}), forward({sw, sh}),
                             forward({0, sh})};
    float minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (Vec2 p : corners) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const PixelBox b = pixelBox(dst, minX, minY, maxX, maxY);
    const Premul t = premul(o.tint);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const Vec2 s = inverse({x + 0.5f, y + 0.5f});
            // Sampling this far outside would find only clear pixels.
            if (s.x < -1 || s.y < -1 || s.x > sw + 1 || s.y > sh + 1) continue;
            Premul p = sampleBilinear(*source, s.x, s.y);
            // Both sides are premultiplied, so colour and alpha each end up multiplied by the tint
            // once.
            p = {p.r * t.r, p.g * t.g, p.b * t.b, p.a * t.a};
            if (p.a > 1e-5f) dst.blendPixel(x, y, unpremul(p), 1.0f);
        }
}

void maskWith(Image& layer, const Image& mask) {
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            Color c = layer.pixel(x, y);
            if (c.a <= 0) continue;
            c.a *= mask.pixel(x, y).a;
            layer.setPixel(x, y, c);
        }
}

void tint(Image& img, Color c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, img.pixel(x, y) * c);
}

Image resized(const Image& src, int width, int height) {
    // An empty source gives a clear image of the requested size; a size of zero or less gives an
    // empty image.
    if (src.empty() || width <= 0 || height <= 0) return Image(width, height);
    Buffer b = toBuffer(src);
    if (width != b.w) b = resampleAxis(b, width, true);
    if (height != b.h) b = resampleAxis(b, height, false);
    return toImage(b);
}

void blur(Image& img, float sigma) {
    if (!(sigma > 0) || img.empty()) return;
    // Three boxes approximate a Gaussian of this sigma (widths chosen as in the classic
    // "boxes for Gauss" construction).
    constexpr int n = 3;
    const float ideal = std::sqrt(12.0f * sigma * sigma / n + 1.0f);
    int wl = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that each box has a centre pixel.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const float mIdeal =
        (12.0f * sigma * sigma - n * wl * wl - 4.0f * n * wl - 3.0f * n) / (-4.0f * wl - 4.0f);
    // The first m boxes use the narrower width. For sigma 2, ideal is about 4.12, wl 3, wu 5 and
    // mIdeal 1.5, so m = 2: two boxes of 3 and one of 5. Below a sigma of about 0.58 all three
    // have width 1 and are skipped.
    const int m = static_cast<int>(std::lround(mIdeal));
    Buffer b = toBuffer(img);
    std::vector<Premul> line;
    for (int i = 0; i < n; ++i) {
        const int r = ((i < m ? wl : wu) - 1) / 2;
        if (r <= 0) continue;
        boxPass(b, r, true, line);
        boxPass(b, r, false, line);
    }
    img = toImage(b);
}

Image shadowOf(const Image& src, float sigma, Color color) {
    Image sh(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const float a = src.pixel(x, y).a;
            if (a > 0) sh.setPixel(x, y, color.withAlpha(a * color.a));
        }
    blur(sh, sigma);
    return sh;
}

Image withDropShadow(const Image& src, Vec2 offset, float sigma, Color color) {
    // Sigma 0 makes blur return at once, leaving a sharp silhouette.
    const Image silhouette = shadowOf(src, 0, color);
    Image out(src.width(), src.height());
    stamp(out, silhouette, offset);
    // Must come before the source is stamped, or the picture itself would be blurred along with
    // its shadow.
    blur(out, sigma);
    stamp(out, src, {0, 0});
    return out;
}

}  // namespace engine::paint
