#include "engine/render/text.h"

#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

struct FaceCloser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// 26.6 fixed point to whole pixels.
int ceil26(FT_Long v) {
    return static_cast<int>((v + 63) >> 6);
}

std::string describe(FT_Error e) {
    switch (e) {
        case FT_Err_Cannot_Open_Resource:
            return "it cannot be opened";
        case FT_Err_Unknown_File_Format:
            return "it is not a font file";
        case FT_Err_Invalid_File_Format:
            return "it is a damaged or unsupported font file";
        case FT_Err_Out_Of_Memory:
            return "out of memory";
        default:
            return "the font library failed (error " + std::to_string(e) + ")";
    }
}

// Transparent texels around each glyph, so that filtering and halved copies of the atlas never
// pull in a neighbour.
constexpr int kPad = 2;
// The glyphs of numbers that change during play: a size that shows one digit gets them all, so
// that a score reaching a new digit rasterises nothing mid-game.
constexpr const char* kNumberGlyphs = "0123456789+-x:.,%/ ";

int roundUp(int v, int step) {
    return (v + step - 1) / step * step;
}

/// The next code point of `s` from `i` (advanced past it); malformed bytes read as U+FFFD.
char32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = 0;
    char32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace

struct TextRenderer::Impl {
    struct Glyph {
        bool ready = false;
        int x = 0, y = 0, w = 0, h = 0;  // ink in the atlas
        int offX = 0, offY = 0;          // ink's top-left from the pen (x) and the line's top (y)
        int advance = 0, minX = 0, maxX = 0;
    };
    struct Atlas {
        int px = 0;
        int ascent = 0, fontHeight = 0, lineSkip = 0;
        Glyph ascii[128];
        std::unordered_map<char32_t, Glyph> others;
        TexturePtr texture;
        int penX = kPad, penY = kPad, rowHeight = 0;
        uint64_t lastUse = 0;
        size_t bytes() const { return texture ? texture->image().byteSize() * 2 : 0; }
        Glyph& glyph(char32_t cp) { return cp < 128 ? ascii[cp] : others[cp]; }
        const Glyph* find(char32_t cp) const {
            if (cp < 128) return &ascii[cp];
            auto it = others.find(cp);
            return it == others.end() ? nullptr : &it->second;
        }
    };
    struct Line {
        size_t begin = 0, end = 0;
        int width = 0, start = 0;  // box width; pen's start from the box's left edge
    };

    FT_Library library = nullptr;
    std::unique_ptr<FT_FaceRec_, FaceCloser> font;
    std::string path;
    int fontSize = 0;
    bool triedDefault = false;
    std::vector<std::unique_ptr<Atlas>> atlases;
    std::vector<TexturePtr> retired;
    size_t budget = 12u << 20;  // the game meets about twenty sizes: 7 MB, counted twice
    uint64_t useClock = 0, rasterised = 0;
    // Buffers reused by every layout: a string costs nothing once they are long enough.
    std::vector<char32_t> codePoints;
    std::vector<Line> lines;
    std::vector<GlyphQuad> quads;

    ~Impl() {
        atlases.clear();
        retired.clear();
        font.reset();
        if (library) FT_Done_FreeType(library);
    }

    // A size in points at 72 dots per inch: a point is a pixel.
    void setSize(int px) {
        if (px != fontSize && FT_Set_Char_Size(font.get(), 0, px * 64, 0, 0) == 0) fontSize = px;
    }

    size_t totalBytes() const {
        size_t n = 0;
        for (const auto& a : atlases) n += a->bytes();
        return n;
    }

    void evictExcept(const Atlas* keep) {
        while (totalBytes() > budget && atlases.size() > 1) {
            auto oldest = atlases.end();
            for (auto it = atlases.begin(); it != atlases.end(); ++it)
                if (it->get() != keep &&
                    (oldest == atlases.end() || (*it)->lastUse < (*oldest)->lastUse))
                    oldest = it;
            if (oldest == atlases.end()) break;
            retire((*oldest)->texture);
            atlases.erase(oldest);
        }
    }

    Atlas& atlasFor(int px) {
        for (auto& a : atlases)
            if (a->px == px) {
                a->lastUse = ++useClock;
                return *a;
            }
        auto a = std::make_unique<Atlas>();
        a->px = px;
        setSize(px);
        // A line is as tall as the font's ascender to its descender, and lines are the font's
        // own line gap apart, each rounded up to whole pixels.
        const FT_Face f = font.get();
        const FT_Fixed scale = f->size->metrics.y_scale;
        a->ascent = ceil26(FT_MulFix(f->ascender, scale));
        a->fontHeight = ceil26(FT_MulFix(f->ascender - f->descender, scale));
        a->lineSkip = ceil26(FT_MulFix(f->height, scale));
        // Rows of about seven glyphs; the atlas grows a row at a time as a size meets more glyphs
        // (most sizes show a few words: their atlases stay a few rows tall).
        const int width = roundUp(std::clamp(px * 5, 64, 2048), 32);
        const int height = roundUp(a->fontHeight + 2 * kPad, 16);
        a->lastUse = ++useClock;
        Image pixels(width, height);
        a->texture = Texture::create(std::move(pixels), "text atlas " + std::to_string(px) + " px");
        a->texture->prescalable = false;
        atlases.push_back(std::move(a));
        Atlas& made = *atlases.back();
        evictExcept(&made);
        return made;
    }

    /// Puts an atlas's new pixels in place. Glyphs already laid out keep their place; when the
    /// atlas grew their UVs change, so it becomes a new texture and the old one lives on until
    /// the draws queued with it are done.
    void store(Atlas& a, Image pixels, bool evict = true) {
        if (pixels.width() == a.texture->width() && pixels.height() == a.texture->height()) {
            a.texture->update(std::move(pixels));
        } else {
            retire(a.texture);
            a.texture = Texture::create(std::move(pixels), a.texture->name());
            a.texture->prescalable = false;
        }
        if (evict) evictExcept(&a);
    }

    /// Draws queued this frame may still name a texture the atlases let go of: the last few stay.
    void retire(TexturePtr t) {
        if (retired.size() >= 4) retired.erase(retired.begin());
        retired.push_back(std::move(t));
    }

    /// Draws one glyph into the atlas's pixels (taken out of its texture by the caller).
    void rasterise(Atlas& a, Image& pixels, char32_t cp) {
        Glyph& g = a.glyph(cp);
        g.ready = true;
        ++rasterised;
        setSize(a.px);
        const FT_Face f = font.get();
        // Hinted outlines in shades of grey: what the text was always drawn with.
        if (FT_Load_Glyph(f, FT_Get_Char_Index(f, static_cast<FT_ULong>(cp)),
                          FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0 ||
            FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return;
        const FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.minX = slot->bitmap_left;
        g.maxX = slot->bitmap_left + static_cast<int>(bitmap.width);
        g.advance = ceil26(slot->metrics.horiAdvance);
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
        const int bw = static_cast<int>(bitmap.width), bh = static_cast<int>(bitmap.rows);
        auto alphaAt = [&bitmap](int x, int y) {
            return bitmap.buffer[static_cast<ptrdiff_t>(y) * bitmap.pitch + x];
        };
        int left = bw, top = bh, right = -1, bottom = -1;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                if (alphaAt(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) return;  // a space: an advance and no ink
        g.w = right - left + 1;
        g.h = bottom - top + 1;
        g.offX = slot->bitmap_left + left;
        // Ink that reaches above the line's top starts at its top.
        g.offY = std::max(0, a.ascent - slot->bitmap_top + top);
        if (a.penX + g.w + kPad > pixels.width()) {
            a.penX = kPad;
            a.penY += a.rowHeight + kPad;
            a.rowHeight = 0;
        }
        if (a.penY + g.h + kPad > pixels.height()) {
            Image grown(pixels.width(), roundUp(a.penY + std::max(g.h, a.fontHeight) + kPad, 16));
            std::memcpy(grown.data(), pixels.data(), pixels.byteSize());
            pixels = std::move(grown);
        }
        g.x = a.penX;
        g.y = a.penY;
        for (int y = 0; y < g.h; ++y) {
            uint8_t* out =
                pixels.data() + (static_cast<size_t>(g.y + y) * pixels.width() + g.x) * 4;
            for (int x = 0; x < g.w; ++x, out += 4) {
                out[0] = out[1] = out[2] = 255;
                out[3] = alphaAt(left + x, top + y);
            }
        }
        a.penX += g.w + kPad;
        a.rowHeight = std::max(a.rowHeight, g.h);
    }

    /// Box width of code points [begin, end) on one line, and where its pen starts.
    static void measure(const Atlas& a, const std::vector<char32_t>& cps, size_t begin, size_t end,
                        int& width, int& start) {
        int pen = 0, lo = 0, hi = 0;
        for (size_t i = begin; i < end; ++i) {
            const Glyph* g = a.find(cps[i]);
            if (!g) continue;
            lo = std::min(lo, pen + g->minX);
            hi = std::max(hi, pen + g->maxX);
            pen += g->advance;
            hi = std::max(hi, pen);
        }
        width = hi - lo;
        start = -lo;
    }

    void breakLines(const Atlas& a, int wrap) {
        lines.clear();
        size_t s = 0;
        const size_t n = codePoints.size();
        while (true) {
            size_t e = s;
            while (e < n && codePoints[e] != U'\n') ++e;
            // One hard line [s, e), wrapped into as many as it needs.
            size_t b = s;
            do {
                size_t end = e;
                if (wrap > 0) {
                    // The longest run from b that fits (at least one character).
                    size_t fit = b + 1;
                    int w = 0, st = 0;
                    while (fit < e) {
                        measure(a, codePoints, b, fit + 1, w, st);
                        if (w > wrap) break;
                        ++fit;
                    }
                    if (fit < e) {
                        // Break after the last space within the run (the line keeps it).
                        size_t space = fit;
                        while (space > b && codePoints[space - 1] != U' ') --space;
                        end = space > b ? space : fit;
                    }
                }
                Line line{b, end, 0, 0};
                measure(a, codePoints, b, end, line.width, line.start);
                lines.push_back(line);
                b = end;
            } while (b < e);
            if (e >= n) break;
            s = e + 1;
        }
    }

    TextLayout layout(std::string_view utf8, const TextStyle& style) {
        TextLayout out;
        if (!font && !triedDefault) {
            triedDefault = true;
            std::string error;
            if (!loadFont(kDefaultFontPath, &error)) log::error("text: " + error);
        }
        if (!font) return out;
        const int px = std::max(
            1, static_cast<int>(std::lround(std::isfinite(style.pixelSize) ? style.pixelSize : 1)));
        Atlas& a = atlasFor(px);
        codePoints.clear();
        for (size_t i = 0; i < utf8.size();) {
            const char32_t cp = decodeUtf8(utf8, i);
            // A carriage return before a line feed is part of the line break, not a glyph.
            if (cp != U'\r') codePoints.push_back(cp);
        }
        if (codePoints.empty()) {
            out.atlas = a.texture.get();
            out.size = {0, static_cast<float>(a.fontHeight)};
            return out;
        }
        Image pixels;
        for (char32_t cp : codePoints) {
            if (cp == U'\n') continue;
            const Glyph* g = a.find(cp);
            if (g && g->ready) continue;
            if (pixels.empty()) pixels = a.texture->image();
            if (cp >= U'0' && cp <= U'9')
                for (const char* c = kNumberGlyphs; *c; ++c)
                    if (!a.ascii[static_cast<unsigned char>(*c)].ready)
                        rasterise(a, pixels, static_cast<unsigned char>(*c));
            if (const Glyph* h = a.find(cp); !h || !h->ready) rasterise(a, pixels, cp);
        }
        if (!pixels.empty()) store(a, std::move(pixels));
        out.atlas = a.texture.get();
        breakLines(a, std::max(0, style.wrapWidth));
        int width = 0;
        for (const Line& l : lines) width = std::max(width, l.width);
        if (style.wrapWidth > 0 && lines.size() > 1) width = std::max(width, style.wrapWidth);
        const int height = a.fontHeight + static_cast<int>(lines.size() - 1) * a.lineSkip;
        out.size = {static_cast<float>(width), static_cast<float>(height)};
        quads.clear();
        const float iw = 1.0f / static_cast<float>(a.texture->width());
        const float ih = 1.0f / static_cast<float>(a.texture->height());
        for (size_t li = 0; li < lines.size(); ++li) {
            const Line& l = lines[li];
            int pen = l.start;
            if (style.align == TextAlign::Center) pen += (width - l.width + 1) / 2;
            if (style.align == TextAlign::Right) pen += width - l.width;
            const int top = static_cast<int>(li) * a.lineSkip;
            for (size_t i = l.begin; i < l.end; ++i) {
                const Glyph* g = a.find(codePoints[i]);
                if (!g) continue;
                if (g->w > 0) {
                    GlyphQuad q;
                    q.x0 = static_cast<float>(pen + g->offX);
                    q.y0 = static_cast<float>(top + g->offY);
                    q.x1 = q.x0 + static_cast<float>(g->w);
                    q.y1 = q.y0 + static_cast<float>(g->h);
                    q.u0 = static_cast<float>(g->x) * iw;
                    q.v0 = static_cast<float>(g->y) * ih;
                    q.u1 = static_cast<float>(g->x + g->w) * iw;
                    q.v1 = static_cast<float>(g->y + g->h) * ih;
                    quads.push_back(q);
                }
                pen += g->advance;
            }
        }
        out.glyphs = quads.data();
        out.glyphCount = static_cast<int>(quads.size());
        return out;
    }

    bool loadFont(const std::string& p, std::string* error) {
        if (!library) {
            if (const FT_Error e = FT_Init_FreeType(&library); e != 0) {
                library = nullptr;
                if (error) *error = "cannot open font '" + p + "': " + describe(e);
                return false;
            }
        }
        if (p.empty()) {
            if (error) *error = "cannot open font: empty path";
            return false;
        }
        // The font library opens with a blocking fopen: a FIFO given as the font would wait for a
        // writer for good, so anything but a regular file is refused first.
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (error)
                *error = "cannot open font '" + p + "': " +
                         (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
            return false;
        }
        FT_Face f = nullptr;
        if (const FT_Error e = FT_New_Face(library, p.c_str(), 0, &f); e != 0) {
            if (error) *error = "cannot open font '" + p + "': " + describe(e);
            return false;
        }
        if (!FT_IS_SCALABLE(f) || FT_Set_Char_Size(f, 0, 32 * 64, 0, 0) != 0) {
            FT_Done_Face(f);
            if (error) *error = "cannot open font '" + p + "': it has no scalable outlines";
            return false;
        }
        atlases.clear();
        retired.clear();
        font.reset(f);
        fontSize = 32;
        path = p;
        return true;
    }
};

TextRenderer::TextRenderer() : _impl(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

TextRenderer& TextRenderer::instance() {
    static TextRenderer r;
    return r;
}

bool TextRenderer::load(const std::string& path, std::string* error) {
    return _impl->loadFont(path, error);
}

bool TextRenderer::loaded() const {
    return _impl->font != nullptr;
}
const std::string& TextRenderer::path() const {
    return _impl->path;
}

TextLayout TextRenderer::layout(std::string_view utf8, const TextStyle& style) {
    return _impl->layout(utf8, style);
}

void TextRenderer::preload(std::string_view utf8, const TextStyle& style) {
    layout(utf8, style);
}

TextImage TextRenderer::render(std::string_view utf8, const TextStyle& style) {
    const TextLayout l = layout(utf8, style);
    if (!l.atlas || l.glyphCount == 0 || l.size.x <= 0) return {nullptr, {0, l.size.y}};
    const int w = static_cast<int>(l.size.x), h = static_cast<int>(l.size.y);
    Image img(w, h);
    const Image& atlas = l.atlas->image();
    for (int i = 0; i < l.glyphCount; ++i) {
        const GlyphQuad& q = l.glyphs[i];
        const int ax = static_cast<int>(std::lround(q.u0 * atlas.width()));
        const int ay = static_cast<int>(std::lround(q.v0 * atlas.height()));
        const int x0 = static_cast<int>(q.x0), y0 = static_cast<int>(q.y0);
        const int gw = static_cast<int>(q.x1 - q.x0), gh = static_cast<int>(q.y1 - q.y0);
        for (int y = 0; y < gh; ++y) {
            if (y0 + y < 0 || y0 + y >= h) continue;
            for (int x = 0; x < gw; ++x) {
                if (x0 + x < 0 || x0 + x >= w) continue;
                const uint8_t a =
                    atlas.data()[(static_cast<size_t>(ay + y) * atlas.width() + ax + x) * 4 + 3];
                uint8_t* out = img.data() + (static_cast<size_t>(y0 + y) * w + x0 + x) * 4;
                // Glyphs that overlap keep the stronger coverage, as one rendering of the string
                // does.
                if (a > out[3]) {
                    out[0] = out[1] = out[2] = 255;
                    out[3] = a;
                }
            }
        }
    }
    std::string name = "text:";
    name.append(utf8);
    return {Texture::create(std::move(img), std::move(name)), l.size};
}

void TextRenderer::setAtlasBudget(size_t bytes) {
    _impl->budget = bytes;
    _impl->evictExcept(nullptr);
}
size_t TextRenderer::atlasBudget() const {
    return _impl->budget;
}
size_t TextRenderer::atlasBytes() const {
    return _impl->totalBytes();
}
size_t TextRenderer::atlasCount() const {
    return _impl->atlases.size();
}
uint64_t TextRenderer::glyphsRasterised() const {
    return _impl->rasterised;
}
void TextRenderer::clearAtlases() {
    _impl->atlases.clear();
    _impl->retired.clear();
}

}  // namespace engine
