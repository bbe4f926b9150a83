#include "engine/render/text.h"

#include <sys/stat.h>

#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <bit>
#include <cmath>
#include <list>
#include <unordered_map>

#include "engine/core/log.h"

namespace engine {
namespace {

struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

/// A cache key that borrows its text, so that lookups need no copy of the string.
struct KeyView {
    std::string_view text;
    TextStyle style;
    bool operator==(const KeyView& o) const { return text == o.text && style == o.style; }
};

struct KeyHash {
    size_t operator()(const KeyView& k) const {
        size_t h = std::hash<std::string_view>{}(k.text);
        auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::bit_cast<uint32_t>(k.style.pixelSize));
        mix(static_cast<size_t>(k.style.wrapWidth));
        mix(static_cast<size_t>(k.style.align));
        return h;
    }
};

int toTtfAlign(TextAlign a) {
    switch (a) {
        case TextAlign::Left:
            return TTF_WRAPPED_ALIGN_LEFT;
        case TextAlign::Right:
            return TTF_WRAPPED_ALIGN_RIGHT;
        case TextAlign::Center:
            break;
    }
    return TTF_WRAPPED_ALIGN_CENTER;
}

}  // namespace

struct TextRenderer::Impl {
    struct Entry {
        std::string text;
        TextStyle style;
        TextImage image;
    };
    bool ttfReady = false;
    std::unique_ptr<TTF_Font, FontCloser> font;
    std::string path;
    int fontSize = 0;
    bool triedDefault = false;
    std::list<Entry> lru;  // most recent first
    std::unordered_map<KeyView, std::list<Entry>::iterator, KeyHash> index;
    size_t capacity = 256;
    uint64_t hits = 0, misses = 0;

    ~Impl() {
        index.clear();
        lru.clear();
        font.reset();
        if (ttfReady) TTF_Quit();
    }

    void evictTo(size_t n) {
        while (lru.size() > n) {
            index.erase(KeyView{lru.back().text, lru.back().style});
            lru.pop_back();
        }
    }

    TextImage renderNew(const std::string& text, const TextStyle& style) {
        const int px =
            std::max(1, static_cast<int>(std::lround(std::isfinite(style.pixelSize) ? style.pixelSize : 1)));
        if (px != fontSize && TTF_SetFontSize(font.get(), px) == 0) fontSize = px;
        const float lineHeight = static_cast<float>(TTF_FontHeight(font.get()));
        if (text.empty()) return {nullptr, {0, lineHeight}};
        TTF_SetFontWrappedAlign(font.get(), toTtfAlign(style.align));
        const SDL_Color white{255, 255, 255, 255};
        // A carriage return before a line feed is part of the line break, not a glyph.
        std::string lines = text;
        lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
        std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(TTF_RenderUTF8_Blended_Wrapped(
            font.get(), lines.c_str(), white, static_cast<Uint32>(std::max(0, style.wrapWidth))));
        if (!surface) {
            log::warning("text: cannot render \"" + text + "\": " + TTF_GetError());
            return {nullptr, {0, lineHeight}};
        }
        // Blended text comes as ARGB8888; images are RGBA bytes.
        std::unique_ptr<SDL_Surface, SurfaceDeleter> rgba(
            SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
        Image img =
            rgba ? Image::fromRgba(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch)
                 : Image();
        if (img.empty()) {
            log::warning("text: cannot render \"" + text + "\": " + SDL_GetError());
            return {nullptr, {0, lineHeight}};
        }
        const Vec2 size{static_cast<float>(img.width()), static_cast<float>(img.height())};
        return {Texture::create(std::move(img), "text:" + text), size};
    }
};

TextRenderer::TextRenderer() : _impl(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

TextRenderer& TextRenderer::instance() {
    static TextRenderer r;
    return r;
}

bool TextRenderer::load(const std::string& path, std::string* error) {
    Impl& m = *_impl;
    if (!m.ttfReady) {
        if (TTF_Init() != 0) {
            if (error) *error = "cannot open font '" + path + "': the font library failed: " + TTF_GetError();
            return false;
        }
        m.ttfReady = true;
    }
    if (path.empty()) {
        if (error) *error = "cannot open font: empty path";
        return false;
    }
    // The font library opens with a blocking fopen: a FIFO given as the font would wait for a
    // writer for good, so anything but a regular file is refused first.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error)
            *error = "cannot open font '" + path + "': " +
                     (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        return false;
    }
    TTF_Font* f = TTF_OpenFont(path.c_str(), 32);
    if (!f) {
        if (error) *error = "cannot open font '" + path + "': " + TTF_GetError();
        return false;
    }
    clearCache();
    m.font.reset(f);
    m.fontSize = 32;
    m.path = path;
    return true;
}

bool TextRenderer::loaded() const {
    return _impl->font != nullptr;
}
const std::string& TextRenderer::path() const {
    return _impl->path;
}

TextImage TextRenderer::render(std::string_view utf8, const TextStyle& style) {
    Impl& m = *_impl;
    if (auto it = m.index.find(KeyView{utf8, style}); it != m.index.end()) {
        ++m.hits;
        if (it->second != m.lru.begin()) m.lru.splice(m.lru.begin(), m.lru, it->second);
        return it->second->image;
    }
    if (!m.font && !m.triedDefault) {
        m.triedDefault = true;
        std::string error;
        if (!load(kDefaultFontPath, &error)) log::error("text: " + error);
    }
    if (!m.font) return {};
    ++m.misses;
    std::string text(utf8);
    TextImage img = m.renderNew(text, style);
    m.lru.push_front(Impl::Entry{std::move(text), style, img});
    m.index.emplace(KeyView{m.lru.front().text, style}, m.lru.begin());
    m.evictTo(m.capacity);
    return img;
}

void TextRenderer::clearCache() {
    _impl->index.clear();
    _impl->lru.clear();
}

void TextRenderer::setCacheCapacity(size_t entries) {
    _impl->capacity = std::max<size_t>(1, entries);
    _impl->evictTo(_impl->capacity);
}

size_t TextRenderer::cacheCapacity() const {
    return _impl->capacity;
}
size_t TextRenderer::cacheSize() const {
    return _impl->lru.size();
}
uint64_t TextRenderer::cacheHits() const {
    return _impl->hits;
}
uint64_t TextRenderer::cacheMisses() const {
    return _impl->misses;
}

}  // namespace engine
