#include "engine/backend/soft/soft_render_backend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/backend/soft/soft_raster.h"
#include "engine/backend/soft/soft_texture_cache.h"

namespace engine {
namespace {

constexpr int kMaxSide = 16384;

SoftColor bytes(const Color& c) {
    return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
}

/// How many halvings bring `shrink` texels per pixel down to less than two (bilinear filtering
/// handles that much without skipping texels).
int levelFor(double shrink) {
    if (!(shrink >= 2.0)) return 0;
    return static_cast<int>(std::floor(std::log2(std::min(shrink, 1e9)) + 1e-6));
}

/// Two triangles that together cover a screen-aligned rectangle exactly, in one colour, with UVs
/// that follow the axes (u along x only, v along y only): most sprites, UI images, nine-slice
/// pieces and glyph runs. Detected on values, so that any winding and vertex sharing qualifies.
bool asRect(const Vertex2D* const p[6], bool textured, SoftRect& out) {
    const float x0 = std::min({p[0]->x, p[1]->x, p[2]->x}),
                x1 = std::max({p[0]->x, p[1]->x, p[2]->x});
    const float y0 = std::min({p[0]->y, p[1]->y, p[2]->y}),
                y1 = std::max({p[0]->y, p[1]->y, p[2]->y});
    if (!(x0 < x1) || !(y0 < y1)) return false;
    // Corner k: bit 0 set on the right edge, bit 1 on the bottom one.
    const Vertex2D* corner[4] = {nullptr, nullptr, nullptr, nullptr};
    unsigned masks[2] = {0, 0};
    for (int i = 0; i < 6; ++i) {
        const Vertex2D& v = *p[i];
        if ((v.x != x0 && v.x != x1) || (v.y != y0 && v.y != y1)) return false;
        const int k = (v.x == x1 ? 1 : 0) | (v.y == y1 ? 2 : 0);
        masks[i / 3] |= 1u << k;
        if (!corner[k]) {
            corner[k] = &v;
        } else if (corner[k] != &v) {
            const Vertex2D& o = *corner[k];
            if (!(o.color == v.color) || (textured && (o.u != v.u || o.v != v.v))) return false;
        }
    }
    // Each triangle takes three corners and leaves out one; the two left out must be opposite.
    const unsigned left0 = masks[0] ^ 0xfu, left1 = masks[1] ^ 0xfu;
    if (std::popcount(left0) != 1 || std::popcount(left1) != 1) return false;
    if ((left0 | left1) != 0x9u && (left0 | left1) != 0x6u) return false;
    for (const Vertex2D* c : corner)
        if (!c || !(c->color == corner[0]->color)) return false;
    if (textured && (corner[0]->u != corner[2]->u || corner[1]->u != corner[3]->u ||
                     corner[0]->v != corner[1]->v || corner[2]->v != corner[3]->v))
        return false;
    out.x0 = x0;
    out.y0 = y0;
    out.x1 = x1;
    out.y1 = y1;
    out.u0 = corner[0]->u;
    out.u1 = corner[1]->u;
    out.v0 = corner[0]->v;
    out.v1 = corner[2]->v;
    out.color = bytes(corner[0]->color);
    return true;
}

}  // namespace

/// Scaled textured rectangles that cover at least this share of the surface (backgrounds, the
/// floor, full-screen glows) are resampled once at their size on screen; while they stay put,
/// later frames copy the samples one to one, tinted and blended as before.
constexpr double kPrescaleShare = 0.05;
/// At most this many are kept; the one unused longest gives way to a new one.
constexpr size_t kMaxPrescaled = 8;
/// Smaller scaled rectangles that stay put (buttons, icons, bars of the interface) are kept the
/// same way, from this many pixels up, in slots whose storage is reserved with the surface so that
/// a steady frame still allocates nothing.
constexpr size_t kSmallPrescaledMinPixels = 1024;
constexpr size_t kMaxSmallPrescaled = 12;

struct SoftRenderBackend::Impl {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    SoftRasterizer raster;
    SoftTextureCache cache;

    // The frame's clear waits for the first draw: a background that covers every pixel makes it
    // needless.
    bool clearPending = false;
    uint32_t clearPixel = 0;

    // Large scaled rectangles resampled at their size on screen (see kPrescaleShare).
    struct Prescaled {
        uint64_t texture = 0;  // id, version and level of what was resampled
        uint32_t version = 0;
        int xLevel = -1, yLevel = -1;
        SoftRect rect;  // colour aside: tint and blending apply when the copy is drawn
        bool linear = true;
        SoftBounds area;
        SoftTextureLevel copy;
        bool built = false;  // the copy holds this rectangle's samples
        uint64_t usedFrame = 0;
        uint64_t stamp = 0;  // which build the copy holds
    };
    std::vector<Prescaled> prescaled;
    std::vector<Prescaled> prescaledSmall;  // all kMaxSmallPrescaled, storage reserved
    size_t smallPixels = 0;                 // what each small slot holds at most
    SoftRasterizer sampler;
    uint64_t prescaledBuilds = 0;
    uint64_t frame = 0;

    // A frame that starts with an opaque copy over the whole surface (the background) puts it
    // only into the rows that something else drew into since it was last there, and only once
    // they are drawn into again or the frame is read: most rows of a steady frame keep it from
    // the frame before, and rows wholly covered by another opaque copy never need it.
    enum RowState : uint8_t {
        RowBase,     // holds the base's row
        RowPending,  // is to hold the base's row before anything else reads or draws it
        RowDrawn,    // holds something else
    };
    std::vector<uint8_t> rows;  // one state per surface row
    const Prescaled* base = nullptr;
    uint64_t baseStamp = 0;
    bool basePending = false;  // some row is RowPending

    void resetRows() {
        rows.assign(static_cast<size_t>(height), RowDrawn);
        base = nullptr;
        basePending = false;
    }

    void flushClear() {
        if (!clearPending) return;
        clearPending = false;
        std::fill(pixels.begin(), pixels.end(), clearPixel);
        std::fill(rows.begin(), rows.end(), RowDrawn);
        basePending = false;
    }

    void copyBaseRow(int y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
        std::memcpy(pixels.data() + at, base->copy.texels.data() + at,
                    static_cast<size_t>(width) * 4);
    }

    /// Before drawing into rows [y0, y1): the frame's clear, or the base in the rows still to
    /// take it; `replaced`: every pixel of these rows is about to be replaced, base or not.
    void touch(int y0, int y1, bool replaced = false) {
        flushClear();
        y0 = std::max(y0, 0);
        y1 = std::min(y1, height);
        if (y0 >= y1) return;
        if (basePending && !replaced)
            for (int y = y0; y < y1; ++y)
                if (rows[y] == RowPending) copyBaseRow(y);
        std::fill(rows.begin() + y0, rows.begin() + y1, RowDrawn);
    }

    /// Rows [y0, y1) of the clip, `replaced` as for touch().
    void touchClipped(int y0, int y1, bool replaced = false) {
        const SoftBounds& c = raster.clip();
        if (c.empty()) return;
        touch(std::max(y0, c.y0), std::min(y1, c.y1), replaced);
    }

    /// Everything owed to the surface, before it is read.
    void flushAll() {
        flushClear();
        if (!basePending) return;
        basePending = false;
        for (int y = 0; y < height; ++y)
            if (rows[y] == RowPending) {
                copyBaseRow(y);
                rows[y] = RowBase;
            }
    }

    /// `p`'s copy, one to one over the whole surface, replaces every pixel: it becomes the base.
    void setBase(const Prescaled& p) {
        clearPending = false;
        if (base == &p && baseStamp == p.stamp) {
            for (uint8_t& r : rows)
                if (r == RowDrawn) r = RowPending;
        } else {
            base = &p;
            baseStamp = p.stamp;
            std::fill(rows.begin(), rows.end(), RowPending);
        }
        basePending = true;
    }

    static bool sameRect(const SoftRect& a, const SoftRect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.u0 == b.u0 &&
               a.u1 == b.u1 && a.v0 == b.v0 && a.v1 == b.v1;
    }

    void reserveSmall() {
        smallPixels = static_cast<size_t>(std::ceil(kPrescaleShare * width * height));
        prescaledSmall.assign(kMaxSmallPrescaled, Prescaled{});
        for (Prescaled& p : prescaledSmall) p.copy.texels.reserve(smallPixels);
    }

    void nextFrame() {
        // Slots are only ever reused, never freed: steady frames allocate nothing.
        if (prescaled.capacity() < kMaxPrescaled) prescaled.reserve(kMaxPrescaled);
        ++frame;
    }

    /// Draws `r` from its resampled copy when it is a large scaled rectangle; false when it is
    /// not one (the caller draws it directly). The copy holds the samples a direct draw would
    /// take, so frames look the same either way.
    bool drawPrescaled(const SoftRect& r, const SoftTextureCache::Entry& e,
                       const SoftTextureLevel& l, bool linear) {
        if (l.texels.empty() || !drawingPrescalable) return false;
        SoftBounds b = SoftRasterizer::rectPixels(r);
        b = {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, width), std::min(b.y1, height)};
        if (b.empty()) return false;
        const size_t pixelCount =
            static_cast<size_t>(b.x1 - b.x0) * static_cast<size_t>(b.y1 - b.y0);
        const double share =
            static_cast<double>(pixelCount) / (static_cast<double>(width) * height);
        const bool large = share >= kPrescaleShare;
        if (!large && (pixelCount < kSmallPrescaledMinPixels || pixelCount > smallPixels))
            return false;
        std::vector<Prescaled>& slots = large ? prescaled : prescaledSmall;
        // Drawn one to one already: nothing to gain.
        const double du = (static_cast<double>(r.u1) - r.u0) / (static_cast<double>(r.x1) - r.x0);
        const double dv = (static_cast<double>(r.v1) - r.v0) / (static_cast<double>(r.y1) - r.y0);
        if (std::fabs(du - 1) < 1e-3 && std::fabs(dv - 1) < 1e-3) return false;

        auto matches = [&](const Prescaled& p) {
            return p.texture == drawingTexture && p.version == e.version && p.xLevel == l.xLevel &&
                   p.yLevel == l.yLevel && p.linear == linear && sameRect(p.rect, r) &&
                   p.area.x0 == b.x0 && p.area.y0 == b.y0 && p.area.x1 == b.x1 && p.area.y1 == b.y1;
        };
        Prescaled* p = nullptr;
        for (Prescaled& q : slots)
            if (matches(q)) p = &q;
        if (!p) {
            // Seen for the first time (or moved): drawn directly, and remembered; resampled only
            // once it stays put, so that a moving picture costs no more than before. The slot
            // is this texture's, else the one unused longest; storage is reused.
            Prescaled* slot = nullptr;
            for (Prescaled& q : slots)
                if (q.texture == drawingTexture && q.usedFrame != frame) slot = &q;
            if (!slot)
                for (Prescaled& q : slots)
                    if (q.usedFrame + 1 < frame && (!slot || q.usedFrame < slot->usedFrame))
                        slot = &q;
            if (!slot && large && prescaled.size() < kMaxPrescaled)
                slot = &prescaled.emplace_back();
            if (!slot) return false;
            slot->texture = drawingTexture;
            slot->version = e.version;
            slot->xLevel = l.xLevel;
            slot->yLevel = l.yLevel;
            slot->rect = r;
            slot->linear = linear;
            slot->area = b;
            slot->built = false;
            slot->usedFrame = frame;
            return false;
        }
        if (!p->built) {
            const int w = b.x1 - b.x0, h = b.y1 - b.y0;
            p->copy.width = w;
            p->copy.height = h;
            p->copy.opaque = l.opaque;
            p->copy.texels.assign(static_cast<size_t>(w) * h, 0);
            sampler.setTarget(p->copy.texels.data(), w, h);
            sampler.setClip({0, 0, w, h});
            sampler.setBlendMode(BlendMode::Alpha);
            sampler.setRawSamples(true);
            // Whole-pixel shifts keep every pixel centre's texture coordinate as it was.
            SoftRect local = r;
            local.color = SoftColor{};
            local.x0 -= static_cast<float>(b.x0);
            local.x1 -= static_cast<float>(b.x0);
            local.y0 -= static_cast<float>(b.y0);
            local.y1 -= static_cast<float>(b.y0);
            sampler.drawRect(local, &l, linear);
            p->built = true;
            p->stamp = ++prescaledBuilds;
        }
        p->usedFrame = frame;
        // Drawn one to one, an opaque untinted copy replaces every pixel it covers.
        const bool replaces =
            fullClip && b.x0 == 0 && b.x1 == width && raster.replacesPixels(r, p->copy);
        if (replaces && b.y0 == 0 && b.y1 == height) {
            setBase(*p);  // and the frame's clear is needless
            return true;
        }
        touchClipped(b.y0, b.y1, replaces);
        SoftRect copy;
        copy.x0 = static_cast<float>(b.x0);
        copy.y0 = static_cast<float>(b.y0);
        copy.x1 = static_cast<float>(b.x1);
        copy.y1 = static_cast<float>(b.y1);
        copy.u1 = static_cast<float>(p->copy.width);
        copy.v1 = static_cast<float>(p->copy.height);
        copy.color = r.color;
        raster.drawRect(copy, &p->copy, false);
        return true;
    }
    bool fullClip = true;
    uint64_t drawingTexture = 0;  // id of the texture of the current drawTriangles call
    bool drawingPrescalable = true;

    void touchRect(const SoftRect& r) {
        const SoftBounds b = SoftRasterizer::rectPixels(r);
        touchClipped(b.y0, b.y1);
    }

    void rect(SoftRect r, SoftTextureCache::Entry* entry, bool linear) {
        if (!entry) {
            touchRect(r);
            raster.drawRect(r, nullptr, linear);
            return;
        }
        if (!std::isfinite(r.u0 + r.u1 + r.v0 + r.v1)) return;
        // Each axis picks its own halving, so that a band squeezed across keeps its height's
        // detail.
        const double w = r.x1 - r.x0, h = r.y1 - r.y0;
        const double sx = std::fabs(static_cast<double>(r.u1) - r.u0) * entry->width / w;
        const double sy = std::fabs(static_cast<double>(r.v1) - r.v0) * entry->height / h;
        const SoftTextureLevel& l = cache.level(*entry, levelFor(sx), levelFor(sy));
        r.u0 *= static_cast<float>(l.width);
        r.u1 *= static_cast<float>(l.width);
        r.v0 *= static_cast<float>(l.height);
        r.v1 *= static_cast<float>(l.height);
        if (drawPrescaled(r, *entry, l, linear)) return;
        touchRect(r);
        raster.drawRect(r, &l, linear);
    }

    void triangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c,
                  SoftTextureCache::Entry* entry, bool linear) {
        SoftVertex s[3] = {{a.x, a.y, a.u, a.v, bytes(a.color)},
                           {b.x, b.y, b.u, b.v, bytes(b.color)},
                           {c.x, c.y, c.u, c.v, bytes(c.color)}};
        // The rows it may draw into, a pixel to spare either way; nothing when it cannot be drawn.
        const float lo = std::min({a.y, b.y, c.y}), hi = std::max({a.y, b.y, c.y});
        if (std::fabs(lo) <= SoftRasterizer::kMaxCoordinate &&
            std::fabs(hi) <= SoftRasterizer::kMaxCoordinate)
            touchClipped(static_cast<int>(std::floor(lo)) - 1, static_cast<int>(std::ceil(hi)) + 1);
        else
            flushClear();
        if (!entry) {
            raster.drawTriangle(s[0], s[1], s[2], nullptr, linear);
            return;
        }
        if (!std::isfinite(a.u + a.v + b.u + b.v + c.u + c.v)) return;
        // Texels per pixel along the longer of the two screen axes' footprints.
        const double det = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                           (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
        if (!(std::fabs(det) > 0)) return;
        auto gradient = [&](float qa, float qb, float qc, double scale, double& dx, double& dy) {
            const double d1 = static_cast<double>(qb) - qa, d2 = static_cast<double>(qc) - qa;
            dx = (d1 * (static_cast<double>(c.y) - a.y) - d2 * (static_cast<double>(b.y) - a.y)) /
                 det * scale;
            dy = (d2 * (static_cast<double>(b.x) - a.x) - d1 * (static_cast<double>(c.x) - a.x)) /
                 det * scale;
        };
        double dudx, dudy, dvdx, dvdy;
        gradient(a.u, b.u, c.u, entry->width, dudx, dudy);
        gradient(a.v, b.v, c.v, entry->height, dvdx, dvdy);
        // Most triangles are drawn near their texture's size: clearly under two texels a pixel
        // both ways, they need no halved copy, and no hypot() to say so.
        const bool small = dudx * dudx + dvdx * dvdx < 3.9 && dudy * dudy + dvdy * dvdy < 3.9;
        const int k =
            small ? 0 : levelFor(std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy)));
        const SoftTextureLevel& l = cache.level(*entry, k, k);
        for (SoftVertex& v : s) {
            v.u *= static_cast<float>(l.width);
            v.v *= static_cast<float>(l.height);
        }
        raster.drawTriangle(s[0], s[1], s[2], &l, linear);
    }
};

SoftRenderBackend::SoftRenderBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

SoftRenderBackend::~SoftRenderBackend() = default;

std::unique_ptr<SoftRenderBackend> SoftRenderBackend::create(int width, int height,
                                                             std::string* error) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        if (error)
            *error = "cannot create a software surface of " + std::to_string(width) + "x" +
                     std::to_string(height);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    impl->raster.setTarget(impl->pixels.data(), width, height);
    impl->reserveSmall();
    impl->resetRows();
    return std::unique_ptr<SoftRenderBackend>(new SoftRenderBackend(std::move(impl)));
}

size_t SoftRenderBackend::cachedTextureCount() const {
    _impl->cache.dropReleased();
    return _impl->cache.size();
}

uint64_t SoftRenderBackend::textureCopies() const {
    return _impl->cache.copies();
}

void SoftRenderBackend::resize(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    _impl->width = width;
    _impl->height = height;
    _impl->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    _impl->raster.setTarget(_impl->pixels.data(), width, height);
    _impl->prescaled.clear();
    _impl->reserveSmall();
    _impl->resetRows();
}

const uint32_t* SoftRenderBackend::pixels() const {
    _impl->flushAll();
    return _impl->pixels.data();
}

Vec2 SoftRenderBackend::outputSize() const {
    return {static_cast<float>(_impl->width), static_cast<float>(_impl->height)};
}

void SoftRenderBackend::beginFrame(Color clear) {
    _impl->flushAll();
    _impl->cache.dropReleased();
    _impl->raster.setBlendMode(BlendMode::Alpha);
    _impl->raster.setClip({0, 0, _impl->width, _impl->height});
    const SoftColor c = bytes(clear);
    const uint32_t px = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
                        static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.a) << 24;
    _impl->clearPixel = px;
    _impl->clearPending = true;
    _impl->nextFrame();
    _impl->fullClip = true;
}

void SoftRenderBackend::setBlendMode(BlendMode mode) {
    _impl->raster.setBlendMode(mode);
}

void SoftRenderBackend::setClip(const Rect* pixels) {
    _impl->fullClip = !pixels;
    if (!pixels) {
        _impl->raster.setClip({0, 0, _impl->width, _impl->height});
        return;
    }
    // Whole pixels touched by the rectangle; anything not finite shows nothing.
    auto edge = [](double v, bool up) {
        if (std::isnan(v)) return 0;
        v = std::clamp(up ? std::ceil(v) : std::floor(v), -1e9, 1e9);
        return static_cast<int>(v);
    };
    const double x = pixels->x, y = pixels->y;
    const double w = std::max(0.0f, pixels->w), h = std::max(0.0f, pixels->h);
    SoftBounds b{edge(x, false), edge(y, false), edge(x + w, true), edge(y + h, true)};
    if (std::isnan(x + w) || std::isnan(y + h)) b = {};
    _impl->raster.setClip(b);
}

void SoftRenderBackend::drawTriangles(const Texture* texture, const Vertex2D* vertices,
                                      int vertexCount, const int* indices, int indexCount) {
    if (!vertices || vertexCount <= 0 || (indices && indexCount <= 0)) return;
    SoftTextureCache::Entry* entry = nullptr;
    if (texture) {
        entry = _impl->cache.find(*texture);
        if (!entry) return;
        _impl->drawingTexture = texture->id();
        _impl->drawingPrescalable = texture->prescalable;
    }
    const bool linear = !texture || texture->linearFilter;
    const int triangles = indices ? indexCount / 3 : vertexCount / 3;
    auto corner = [&](int k) -> const Vertex2D* {
        if (!indices) return vertices + k;
        const int i = indices[k];
        return i >= 0 && i < vertexCount ? vertices + i : nullptr;
    };
    for (int t = 0; t < triangles;) {
        const Vertex2D* p[6] = {corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)};
        if (!p[0] || !p[1] || !p[2]) {
            ++t;
            continue;
        }
        if (t + 1 < triangles) {
            p[3] = corner(3 * t + 3);
            p[4] = corner(3 * t + 4);
            p[5] = corner(3 * t + 5);
            SoftRect r;
            if (p[3] && p[4] && p[5] && asRect(p, entry != nullptr, r)) {
                _impl->rect(r, entry, linear);
                t += 2;
                continue;
            }
        }
        _impl->triangle(*p[0], *p[1], *p[2], entry, linear);
        ++t;
    }
}

void SoftRenderBackend::endFrame() {
    _impl->flushAll();
}

uint64_t SoftRenderBackend::prescaledBuilds() const {
    return _impl->prescaledBuilds;
}

bool SoftRenderBackend::readPixels(Image& out) {
    _impl->flushAll();
    if (out.width() != _impl->width || out.height() != _impl->height)
        out = Image(_impl->width, _impl->height);
    std::memcpy(out.data(), _impl->pixels.data(), _impl->pixels.size() * 4);
    return true;
}

}  // namespace engine
