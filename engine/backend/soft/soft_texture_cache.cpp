#include "engine/backend/soft/soft_texture_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/render/texture.h"

namespace engine {
namespace {

static_assert(std::endian::native == std::endian::little, "texels are read as little-endian words");

inline uint32_t div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

void premultiply(const Image& img, SoftTextureLevel& out) {
    out.width = img.width();
    out.height = img.height();
    out.texels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    const uint8_t* src = img.data();
    uint32_t all = 0xffu;
    for (size_t i = 0; i < out.texels.size(); ++i, src += 4) {
        const uint32_t a = src[3];
        all &= a;
        uint32_t p;
        if (a == 255) {
            std::memcpy(&p, src, 4);
        } else if (a == 0) {
            p = 0;
        } else {
            p = div255(src[0] * a) | div255(src[1] * a) << 8 | div255(src[2] * a) << 16 | a << 24;
        }
        out.texels[i] = p;
    }
    out.opaque = all == 0xffu;
}

// Averages of packed texels, two channels per multiply-free add: each 8-bit channel sits in a
// 16-bit lane, so sums of up to 256 texels cannot carry into the next channel.
inline uint32_t avg2(uint32_t a, uint32_t b) {
    const uint32_t rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + 0x00010001u) >> 1;
    const uint32_t ga = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + 0x00010001u) >> 1;
    return (rb & 0x00ff00ffu) | (ga & 0x00ff00ffu) << 8;
}

inline uint32_t avg4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) +
                         (d & 0x00ff00ffu) + 0x00020002u) >>
                        2;
    const uint32_t ga = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) +
                         ((c >> 8) & 0x00ff00ffu) + ((d >> 8) & 0x00ff00ffu) + 0x00020002u) >>
                        2;
    return (rb & 0x00ff00ffu) | (ga & 0x00ff00ffu) << 8;
}

/// Halves `src` across (`halveX`), down (`halveY`) or both; a side of one texel stays one. An odd
/// last column or row is folded into its neighbour's average only by being left out, which moves
/// the copy by at most half a texel of the original.
void halve(const SoftTextureLevel& src, bool halveX, bool halveY, SoftTextureLevel& out) {
    const bool hx = halveX && src.width > 1, hy = halveY && src.height > 1;
    out.width = hx ? src.width / 2 : src.width;
    out.height = hy ? src.height / 2 : src.height;
    out.texels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    out.opaque = src.opaque;
    const size_t sw = static_cast<size_t>(src.width);
    for (int y = 0; y < out.height; ++y) {
        const uint32_t* r0 = src.texels.data() + (hy ? 2 * static_cast<size_t>(y) : y) * sw;
        const uint32_t* r1 = hy ? r0 + sw : r0;
        uint32_t* o = out.texels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
        if (hx && hy) {
            for (int x = 0; x < out.width; ++x)
                o[x] = avg4(r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]);
        } else if (hx) {
            for (int x = 0; x < out.width; ++x) o[x] = avg2(r0[2 * x], r0[2 * x + 1]);
        } else if (hy) {
            for (int x = 0; x < out.width; ++x) o[x] = avg2(r0[x], r1[x]);
        } else {
            std::copy(r0, r0 + out.width, o);
        }
    }
}

}  // namespace

SoftTextureCache::SoftTextureCache() {
    _releaseHandle = Texture::addReleaseListener([this](uint64_t id) {
        std::lock_guard lock(_releasedMutex);
        if (_held.erase(id)) _released.push_back(id);
    });
}

SoftTextureCache::~SoftTextureCache() {
    Texture::removeReleaseListener(_releaseHandle);
}

namespace {
constexpr int kSmallPicture = 64 * 64;
}  // namespace

int SoftTextureCache::maxLevel(int size) {
    return size > 1 ? std::bit_width(static_cast<unsigned>(size)) - 1 : 0;
}

void SoftTextureCache::dropReleased() {
    std::lock_guard lock(_releasedMutex);
    for (uint64_t id : _released) _entries.erase(id);
    _released.clear();
}

size_t SoftTextureCache::pendingReleases() const {
    std::lock_guard lock(_releasedMutex);
    return _released.size();
}

SoftTextureCache::Entry* SoftTextureCache::find(const Texture& texture) {
    if (texture.empty()) return nullptr;
    auto it = _entries.find(texture.id());
    if (it != _entries.end() && it->second.version == texture.version()) return &it->second;
    if (it == _entries.end()) {
        std::lock_guard lock(_releasedMutex);
        _held.insert(texture.id());
    }
    Entry& e = it != _entries.end() ? it->second : _entries[texture.id()];
    // A new version of the same size (video frames, a text atlas given a glyph) keeps every
    // level's storage: the halved ones are brought up to date when next drawn.
    if (e.levels.empty() || e.width != texture.width() || e.height != texture.height())
        e.levels.resize(1);
    if (!e.levels[0]) e.levels[0] = std::make_unique<SoftTextureLevel>();
    premultiply(texture.image(), *e.levels[0]);
    e.version = texture.version();
    e.levels[0]->version = e.version;
    e.width = texture.width();
    e.height = texture.height();
    ++_copies;
    return &e;
}

const SoftTextureLevel& SoftTextureCache::level(Entry& entry, int xLevel, int yLevel) {
    xLevel = std::clamp(xLevel, 0, maxLevel(entry.width));
    yLevel = std::clamp(yLevel, 0, maxLevel(entry.height));
    for (const auto& l : entry.levels)
        if (l->xLevel == xLevel && l->yLevel == yLevel) {
            if (l->version != entry.version) {
                const SoftTextureLevel& from = source(entry, xLevel, yLevel);
                halve(from, xLevel > 0, (xLevel > 0 && yLevel > 0) || xLevel == 0, *l);
                l->version = entry.version;
            }
            return *l;
        }
    SoftTextureLevel& made = make(entry, xLevel, yLevel);
    // What shrinks once (a star collected, a coin flying off) shrinks again: the smaller steps
    // are made with this one (a third of its size at most), not in later frames of play.
    const int maxX = maxLevel(entry.width), maxY = maxLevel(entry.height);
    auto missing = [&](int x, int y) {
        for (const auto& l : entry.levels)
            if (l->xLevel == x && l->yLevel == y) return false;
        return true;
    };
    // A small picture (a ball, an icon, a coin) gets every step both ways at once, four times
    // its own size at most: squashed or turned over it would need them one by one during play.
    if (entry.width * entry.height <= kSmallPicture) {
        for (int y = 0; y <= maxY; ++y)
            for (int x = 0; x <= maxX; ++x)
                if (missing(x, y)) make(entry, x, y);
        return made;
    }
    for (int x = xLevel, y = yLevel; x < maxX || y < maxY;) {
        x = std::min(x + 1, maxX);
        y = std::min(y + 1, maxY);
        if (missing(x, y)) make(entry, x, y);
    }
    return made;
}

const SoftTextureLevel& SoftTextureCache::source(Entry& entry, int xLevel, int yLevel) {
    // Square steps halve both ways at once (one rounding instead of two); the rest one way.
    const bool both = xLevel > 0 && yLevel > 0;
    const int fromX = xLevel > 0 ? xLevel - 1 : 0;
    const int fromY = both || xLevel == 0 ? yLevel - 1 : yLevel;
    for (const auto& k : entry.levels)
        if (k->xLevel == fromX && k->yLevel == fromY) return level(entry, fromX, fromY);
    return make(entry, fromX, fromY);
}

SoftTextureLevel& SoftTextureCache::make(Entry& entry, int xLevel, int yLevel) {
    const bool both = xLevel > 0 && yLevel > 0;
    const SoftTextureLevel& from = source(entry, xLevel, yLevel);
    auto l = std::make_unique<SoftTextureLevel>();
    l->xLevel = xLevel;
    l->yLevel = yLevel;
    l->version = entry.version;
    halve(from, xLevel > 0, both || xLevel == 0, *l);
    entry.levels.push_back(std::move(l));
    return *entry.levels.back();
}

}  // namespace engine
