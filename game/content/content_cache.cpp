#include "game/content/content_cache.h"

#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/io/atomic_file.h"
#include "engine/render/texture.h"

namespace Hoopy::Content {
namespace {

constexpr char kMagic[8] = {'H', 'O', 'O', 'P', 'C', 'C', '0', '1'};
constexpr size_t kMaxFileBytes = size_t(512) << 20;
constexpr int kMaxSide = 16384;

uint64_t mix(uint64_t h, uint64_t w) {
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

/// Appends plain values in the byte order of this machine (the file never leaves it).
class Writer {
public:
    template <class T>
    void put(const T& v) {
        _out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void bytes(const void* p, size_t n) { _out.append(static_cast<const char*>(p), n); }
    void text(const std::string& s) {
        put(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    std::string& out() { return _out; }

private:
    std::string _out;
};

/// Reads what Writer wrote; every read is checked against the end.
class Reader {
public:
    explicit Reader(std::string_view in) : _in(in) {}
    template <class T>
    bool get(T& v) {
        if (_in.size() - _at < sizeof v) return false;
        std::memcpy(&v, _in.data() + _at, sizeof v);
        _at += sizeof v;
        return true;
    }
    bool bytes(void* p, size_t n) {
        if (_in.size() - _at < n) return false;
        std::memcpy(p, _in.data() + _at, n);
        _at += n;
        return true;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        if (!get(n) || _in.size() - _at < n) return false;
        s.assign(_in.data() + _at, n);
        _at += n;
        return true;
    }
    bool done() const { return _at == _in.size(); }

private:
    std::string_view _in;
    size_t _at = 0;
};

int buildIdNote(struct dl_phdr_info* info, size_t, void* data) {
    // The first object is the program itself.
    auto* out = static_cast<uint64_t*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* n = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            const char* desc = name + ((n->n_namesz + 3) & ~3u);
            if (desc + n->n_descsz > end) break;
            if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                *out = ContentCache::checksum(std::string_view(desc, n->n_descsz));
                return 1;
            }
            p = desc + ((n->n_descsz + 3) & ~3u);
        }
    }
    return 1;
}

}  // namespace

uint64_t ContentCache::checksum(std::string_view bytes) {
    uint64_t h = 0x243F6A8885A308D3ull ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = mix(h, w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    return mix(mix(h, tail), 0x13198A2E03707344ull);
}

uint64_t ContentCache::keyOf(std::string_view descriptor) {
    return mix(checksum(descriptor), buildKey());
}

uint64_t ContentCache::buildKey() {
    static const uint64_t key = [] {
        uint64_t id = 0;
        dl_iterate_phdr(buildIdNote, &id);
        return id;
    }();
    return key;
}

std::string ContentCache::userFolder() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return engine::joinPath(x, "hoopland");
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return engine::joinPath(engine::joinPath(home, ".cache"), "hoopland");
    return {};
}

std::string ContentCache::fileIn(const std::string& folder) {
    return engine::joinPath(folder, "content.cache");
}

const Output* ContentCache::find(uint64_t key) const {
    const auto it = _entries.find(key);
    return it != _entries.end() ? &it->second : nullptr;
}

void ContentCache::put(uint64_t key, Output output) {
    _entries[key] = std::move(output);
}

bool ContentCache::save(const std::string& path, std::string* error) const {
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.put(buildKey());
    w.put(static_cast<uint64_t>(_entries.size()));
    for (const auto& [key, out] : _entries) {
        w.put(key);
        w.put(static_cast<uint32_t>(out.sprites.size()));
        for (const auto& [name, s] : out.sprites) {
            const engine::Image& img = s->texture->image();
            w.text(name);
            w.text(s->texture->name());
            w.text(s->name);
            w.put(static_cast<uint8_t>(s->texture->linearFilter));
            w.put(s->rect);
            w.put(s->pivot);
            w.put(s->pixelsPerUnit);
            const float borders[4] = {s->borderLeft, s->borderBottom, s->borderRight, s->borderTop};
            w.put(borders);
            w.put(static_cast<int32_t>(img.width()));
            w.put(static_cast<int32_t>(img.height()));
            w.bytes(img.data(), img.byteSize());
        }
        w.put(static_cast<uint32_t>(out.clips.size()));
        for (const auto& [name, c] : out.clips) {
            w.text(name);
            w.text(c->name());
            w.put(static_cast<int32_t>(c->sampleRate()));
            w.put(static_cast<uint64_t>(c->sampleCount()));
            w.bytes(c->samples().data(), c->sampleCount() * sizeof(float));
        }
    }
    const uint64_t sum = checksum(w.out());
    w.put(sum);
    std::string dirError;
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!folder.empty() && folder != path && !engine::ensureFolder(folder, &dirError)) {
        if (error) *error = dirError;
        return false;
    }
    return engine::writeFileAtomically(path, w.out(), error);
}

ContentCache::LoadResult ContentCache::load(const std::string& path, std::string* why) {
    _entries.clear();
    std::string bytes, error;
    const engine::ReadStatus st = engine::readWholeFile(path, bytes, &error, kMaxFileBytes);
    if (st == engine::ReadStatus::Missing) return LoadResult::Missing;
    auto reject = [&](const std::string& reason) {
        _entries.clear();
        if (why) *why = reason;
        return LoadResult::Rejected;
    };
    if (st != engine::ReadStatus::Ok) return reject(error);
    if (bytes.size() < sizeof kMagic + 3 * sizeof(uint64_t)) return reject("it is cut short");
    uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + bytes.size() - sizeof stored, sizeof stored);
    const std::string_view body(bytes.data(), bytes.size() - sizeof stored);
    if (std::memcmp(body.data(), kMagic, sizeof kMagic) != 0) return reject("it is not a content cache");
    if (checksum(body) != stored) return reject("its checksum does not match (cut short or altered)");
    Reader r(body.substr(sizeof kMagic));
    uint64_t build = 0, count = 0;
    if (!r.get(build) || !r.get(count)) return reject("it is cut short");
    if (build != buildKey()) return reject("it was made by another build");
    for (uint64_t e = 0; e < count; ++e) {
        uint64_t key = 0;
        uint32_t sprites = 0, clips = 0;
        Output out;
        if (!r.get(key) || !r.get(sprites)) return reject("an entry is cut short");
        for (uint32_t i = 0; i < sprites; ++i) {
            std::string name, texName, spriteName;
            uint8_t linear = 1;
            engine::Rect rect;
            engine::Vec2 pivot;
            float ppu = 100, borders[4] = {};
            int32_t w = 0, h = 0;
            if (!r.text(name) || !r.text(texName) || !r.text(spriteName) || !r.get(linear) || !r.get(rect) ||
                !r.get(pivot) || !r.get(ppu) || !r.get(borders) || !r.get(w) || !r.get(h))
                return reject("a picture is cut short");
            if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return reject("a picture has a bad size");
            engine::Image img(w, h);
            if (!r.bytes(img.data(), img.byteSize())) return reject("a picture is cut short");
            auto tex = engine::Texture::create(std::move(img), std::move(texName));
            tex->linearFilter = linear != 0;
            auto s = std::make_shared<engine::Sprite>();
            s->texture = std::move(tex);
            s->rect = rect;
            s->pivot = pivot;
            s->pixelsPerUnit = ppu;
            s->borderLeft = borders[0];
            s->borderBottom = borders[1];
            s->borderRight = borders[2];
            s->borderTop = borders[3];
            s->name = std::move(spriteName);
            out.sprites.emplace_back(std::move(name), std::move(s));
        }
        if (!r.get(clips)) return reject("an entry is cut short");
        for (uint32_t i = 0; i < clips; ++i) {
            std::string name, clipName;
            int32_t rate = 0;
            uint64_t n = 0;
            if (!r.text(name) || !r.text(clipName) || !r.get(rate) || !r.get(n)) return reject("a sound is cut short");
            if (n > kMaxFileBytes / sizeof(float) || rate <= 0 || rate > engine::AudioClip::kMaxSampleRate)
                return reject("a sound has a bad size or rate");
            std::vector<float> samples(n);
            if (!r.bytes(samples.data(), n * sizeof(float))) return reject("a sound is cut short");
            out.clips.emplace_back(std::move(name), engine::AudioClip::make(std::move(clipName), std::move(samples), rate));
        }
        _entries[key] = std::move(out);
    }
    if (!r.done()) return reject("it has bytes after its last entry");
    return LoadResult::Loaded;
}

}  // namespace Hoopy::Content
