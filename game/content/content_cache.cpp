/*
 * Keeps generated pictures and sounds in memory by key and carries them between runs in one file
 * per program build. ContentCache::save streams a magic, the build key, an entry count, the
 * entries and a closing checksum through Writer; load reads the same fields in the same order
 * through Reader, so the two must change together. Writer and Reader each run a FileHasher over
 * the bytes they pass, and load keeps its entries only when both sums agree. The simpler Hasher
 * serves checksum, on which keyOf and buildKey rest. A load drops whatever put added before, since
 * it starts by emptying the entries.
 */
#include "game/content/content_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "engine/io/atomic_file.h"
#include "engine/render/texture.h"

namespace Hoopy::Content {
namespace {

constexpr char kMagic[8] = {'H', 'O', 'O', 'P', 'C', 'C', '0', '1'};
// load refuses a file above 536870912 bytes before reading any of it. As the lengths inside are
// checked against the file's size, this also bounds what a damaged length can make load allocate.
constexpr size_t kMaxFileBytes = size_t(512) << 20;
constexpr int kMaxSide = 16384;

// One hashing step. The multiplier is odd, so for equal h two different words never give the same
// result; the shift then carries high bits down, because a product only spreads changes upwards.
uint64_t mix(uint64_t h, uint64_t w) {
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

/// The file's checksum, fed piece by piece (64-bit words, the length mixed in last).
class Hasher {
  public:
    // Takes the data in pieces of any size. With 3 bytes pending, a piece of 10 first gives 5 to
    // complete the word, and its last 5 wait in _word for the next call.
    void update(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        _length += n;
        while (n > 0 && _pending > 0) {
            _word |= static_cast<uint64_t>(*p++) << (8 * _pending);
            --n;
            if (++_pending == 8) flushWord();
        }
        // Bytes are left here only when no word is pending, so whole words can be taken straight
        // from the data.
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            _h = mix(_h, w);
        }
        for (; n > 0; --n) {
            _word |= static_cast<uint64_t>(*p++) << (8 * _pending);
            if (++_pending == 8) flushWord();
        }
    }
    // Changes no state, so more data may follow. The length tells apart inputs that differ only in
    // trailing zero bytes, which leave the same partial word.
    uint64_t final() const { return mix(mix(_h, _word), _length ^ 0x13198A2E03707344ull); }

  private:
    void flushWord() {
        _h = mix(_h, _word);
        _word = 0;
        _pending = 0;
    }
    uint64_t _h = 0x243F6A8885A308D3ull, _word = 0, _length = 0;
    // How many bytes _word holds, 0 to 7 between calls; the next byte goes in at bit 8 * _pending.
    int _pending = 0;
};

/// The cache file's own checksum: the words of the stream go to four lanes in turn, so that the
/// multiplications of a large file overlap instead of waiting on each other (the cache is read
/// at every start). It is never stored anywhere but in the file, and a file of another build is
/// refused before its checksum counts.
class FileHasher {
  public:
    // Word number i of the whole stream belongs to lane i mod 4, however the calls cut the stream
    // up. That matters because Writer and Reader may pass the same bytes in different pieces.
    void update(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        _length += n;
        while (n > 0 && _pending > 0) {
            _word |= static_cast<uint64_t>(*p++) << (8 * _pending);
            --n;
            if (++_pending == 8) flushWord();
        }
        // Steps word by word until lane 0 is next, since the block loop gives its first word to
        // lane 0. After the magic, the build key and the count, for instance, _lane is 3, and one
        // more word brings it to 0.
        for (; n >= 8 && _lane != 0; n -= 8, p += 8) feed(load(p));
        if (n >= 32) {
            // Local copies keep the four chains apart in the loop. Each round feeds every lane
            // once, so _lane is still 0 afterwards.
            uint64_t a = _h[0], b = _h[1], c = _h[2], d = _h[3];
            for (; n >= 32; n -= 32, p += 32) {
                a = mix(a, load(p));
                b = mix(b, load(p + 8));
                c = mix(c, load(p + 16));
                d = mix(d, load(p + 24));
            }
            _h[0] = a, _h[1] = b, _h[2] = c, _h[3] = d;
        }
        for (; n >= 8; n -= 8, p += 8) feed(load(p));
        for (; n > 0; --n) {
            _word |= static_cast<uint64_t>(*p++) << (8 * _pending);
            if (++_pending == 8) flushWord();
        }
    }
    uint64_t final() const {
        // The lanes are folded in a fixed order, so equal words in different lanes do not cancel
        // out; the unfinished word and the length follow as in Hasher.
        const uint64_t h = mix(mix(mix(_h[0], _h[1]), _h[2]), _h[3]);
        return mix(mix(h, _word), _length ^ 0x13198A2E03707344ull);
    }

  private:
    static uint64_t load(const unsigned char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    void feed(uint64_t w) {
        _h[_lane] = mix(_h[_lane], w);
        _lane = (_lane + 1) & 3;
    }
    void flushWord() {
        feed(_word);
        _word = 0;
        _pending = 0;
    }
    uint64_t _h[4] = {0x243F6A8885A308D3ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull,
                      0x452821E638D01377ull};
    uint64_t _word = 0, _length = 0;
    int _pending = 0, _lane = 0;
};

/// Writes plain values in the byte order of this machine (the file never leaves it) straight to
/// the file, so that the content is never held twice in memory.
class Writer {
  public:
    explicit Writer(std::FILE* f) : _f(f) {}
    // After a failed write the later ones are skipped, so save can write everything and ask ok()
    // once at the end.
    void bytes(const void* p, size_t n) {
        if (n == 0 || !_ok) return;
        _ok = std::fwrite(p, 1, n, _f) == n;
        _hash.update(p, n);
    }
    // Copies the object's raw bytes, so T must be trivially copyable and hold no pointers; strings
    // go through text.
    template <class T>
    void put(const T& v) {
        bytes(&v, sizeof v);
    }
    void text(const std::string& s) {
        put(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    bool ok() const { return _ok; }
    uint64_t checksum() const { return _hash.final(); }

  private:
    std::FILE* _f;
    bool _ok = true;
    FileHasher _hash;
};

/// Reads what Writer wrote, straight into its destinations; every read is checked against the
/// body's end (the file less its checksum).
class Reader {
  public:
    Reader(std::FILE* f, uint64_t body) : _f(f), _left(body) {}
    // The bound is tested before the read, so the checksum behind the body is never taken for
    // content. After a false, p may be partly filled and the Reader is of no further use.
    bool bytes(void* p, size_t n) {
        if (n > _left) return false;
        if (n > 0 && std::fread(p, 1, n, _f) != n) return false;
        _hash.update(p, n);
        _left -= n;
        return true;
    }
    template <class T>
    bool get(T& v) {
        return bytes(&v, sizeof v);
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        // The length is compared with what is left before the resize, so a damaged one cannot ask
        // for more memory than the file has bytes.
        if (!get(n) || n > _left) return false;
        s.resize(n);
        return bytes(s.data(), n);
    }
    bool done() const { return _left == 0; }
    uint64_t checksum() const { return _hash.final(); }

  private:
    std::FILE* _f;
    uint64_t _left;
    FileHasher _hash;
};

// unique_ptr calls its deleter only for a non-null pointer, so fclose never gets null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

#ifndef __EMSCRIPTEN__
// Callback for dl_iterate_phdr, which stops at the first non-zero return; both returns give 1, so
// one object is looked at. The build id is hashed down to 64 bits, and the output is left
// untouched when no such note is found.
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
            // Name and descriptor are each padded to 4 bytes: a size of 4 stays 4, a size of 5
            // takes 8.
            const char* desc = name + ((n->n_namesz + 3) & ~3u);
            if (desc + n->n_descsz > end) break;
            // The name size of 4 counts the terminating zero, which memcmp compares too.
            if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                *out = ContentCache::checksum(std::string_view(desc, n->n_descsz));
                return 1;
            }
            p = desc + ((n->n_descsz + 3) & ~3u);
        }
    }
    return 1;
}
#endif

}  // namespace

uint64_t ContentCache::checksum(std::string_view bytes) {
    Hasher h;
    h.update(bytes.data(), bytes.size());
    return h.final();
}

uint64_t ContentCache::keyOf(std::string_view descriptor) {
    // Mixing in the build key gives the same descriptor another key in another build.
    return mix(checksum(descriptor), buildKey());
}

uint64_t ContentCache::buildKey() {
    // The static is initialised once, even with several threads calling, so the notes are walked a
    // single time per run.
    static const uint64_t key = [] {
        uint64_t id = 0;
#ifndef __EMSCRIPTEN__
        // The browser build has no ELF notes; its cache key is the content alone.
        dl_iterate_phdr(buildIdNote, &id);
#endif
        return id;
    }();
    return key;
}

std::string ContentCache::userFolder() {
    // A variable that is unset, empty or not an absolute path is passed over, so the cache never
    // lands relative to the working directory.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/')
        return engine::joinPath(x, "hoopland");
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return engine::joinPath(engine::joinPath(home, ".cache"), "hoopland");
    return {};
}

std::string ContentCache::fileIn(const std::string& folder) {
    // The name is 8 + 16 + 6 = 30 characters, the hash being padded with zeros. pruneOthers knows
    // cache files by that length, so both must change together.
    char name[48];
    std::snprintf(name, sizeof name, "content-%016llx.cache",
                  static_cast<unsigned long long>(buildKey()));
    return engine::joinPath(folder, name);
}

void ContentCache::pruneOthers(const std::string& folder, size_t keep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path mine = fs::path(fileIn(folder)).filename();
    std::vector<std::pair<fs::file_time_type, fs::path>> others;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // A temporary from save ends in .tmp- and a process id, so it does not match and a write
        // under way in another process is left alone.
        const bool ours =
            name == "content.cache" ||
            (name.size() == 30 && name.rfind("content-", 0) == 0 && name.ends_with(".cache"));
        if (!ours || e.path().filename() == mine || !e.is_regular_file(ec)) continue;
        others.emplace_back(e.last_write_time(ec), e.path());
    }
    // Newest first: with keep at 3 and five files of other builds, indices 3 and 4 are removed.
    // This build's own file was skipped above and does not count.
    std::sort(others.begin(), others.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keep; i < others.size(); ++i) fs::remove(others[i].second, ec);
}

// The pointer leads into the map. It outlasts puts under other keys, as unordered_map does not
// move its elements, but a load ends its life.
const Output* ContentCache::find(uint64_t key) const {
    const auto it = _entries.find(key);
    return it != _entries.end() ? &it->second : nullptr;
}

void ContentCache::put(uint64_t key, Output output) {
    _entries[key] = std::move(output);
}

bool ContentCache::save(const std::string& path, std::string* error) const {
    // Without a slash find_last_of gives npos and folder equals path; for a file directly under
    // the root folder is empty. Neither case has a folder to make.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!folder.empty() && folder != path && !engine::ensureFolder(folder, error)) return false;
    // Written to a temporary beside it, flushed to disk, then renamed over the old file: a run
    // killed mid-write leaves the old file or none, and a torn file fails its checksum anyway.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " " + temp + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    };
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(temp.c_str(), "wb"));
        if (!f) return fail("cannot create");
        Writer w(f.get());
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
                // Left, bottom, right, top: load assigns them back by index.
                const float borders[4] = {s->borderLeft, s->borderBottom, s->borderRight,
                                          s->borderTop};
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
        // Taken before the sum is written, and the sum goes out past the Writer, so it does not
        // cover itself.
        const uint64_t sum = w.checksum();
        if (!w.ok() || std::fwrite(&sum, sizeof sum, 1, f.get()) != 1) return fail("cannot write");
        // fflush hands the buffered bytes to the system and fsync sends them to the disk; both
        // must succeed before the rename. The block then ends, closing the file.
        if (std::fflush(f.get()) != 0 || ::fsync(::fileno(f.get())) != 0)
            return fail("cannot flush");
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename");
    return true;
}

ContentCache::LoadResult ContentCache::load(const std::string& path, std::string* why) {
    _entries.clear();
    auto reject = [&](const std::string& reason) {
        _entries.clear();
        if (why) *why = reason;
        return LoadResult::Rejected;
    };
    // Non-blocking, and only a regular file: a FIFO put in its place must not hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist is the normal first run, so it is reported apart and why
        // stays untouched.
        if (errno == ENOENT) return LoadResult::Missing;
        return reject(std::string("it cannot be opened: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return reject("it is not a regular file");
    }
    // From here the stream owns the descriptor and closes it; only when fdopen fails must it be
    // closed by hand.
    std::unique_ptr<std::FILE, FileCloser> f(::fdopen(fd, "rb"));
    if (!f) {
        ::close(fd);
        return reject("it cannot be read");
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > kMaxFileBytes) return reject("it is larger than any cache this build writes");
    // The least a file can hold is 32 bytes: magic, build key, count and checksum. Below that, the
    // subtraction of the checksum's size could wrap around.
    if (size < sizeof kMagic + 3 * sizeof(uint64_t)) return reject("it is cut short");
    // Entries are decoded as they are read and kept only once the checksum over all of them holds.
    Reader r(f.get(), size - sizeof(uint64_t));
    char magic[sizeof kMagic];
    uint64_t build = 0, count = 0;
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return reject("it is not a content cache");
    if (!r.get(build) || !r.get(count)) return reject("it is cut short");
    // Compared before any entry is decoded, since the raw structs below have the layout of the
    // build that wrote them.
    if (build != buildKey()) return reject("it was made by another build");
    // A damaged count needs no check of its own: the first read past the body's end fails and
    // rejects the file.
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
            if (!r.text(name) || !r.text(texName) || !r.text(spriteName) || !r.get(linear) ||
                !r.get(rect) || !r.get(pivot) || !r.get(ppu) || !r.get(borders) || !r.get(w) ||
                !r.get(h))
                return reject("a picture is cut short");
            // Checked before the image is allocated, in 64 bits. A picture of 16384 by 16384
            // passes the side limit but needs 1 GiB, more than any accepted file, and fails the
            // second test.
            if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
                static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > size)
                return reject("a picture has a bad size");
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
            if (!r.text(name) || !r.text(clipName) || !r.get(rate) || !r.get(n))
                return reject("a sound is cut short");
            // Dividing the size instead of multiplying n keeps a huge n from overflowing and
            // passing the test.
            if (n > size / sizeof(float) || rate <= 0 || rate > engine::AudioClip::kMaxSampleRate)
                return reject("a sound has a bad size or rate");
            std::vector<float> samples(n);
            if (!r.bytes(samples.data(), n * sizeof(float))) return reject("a sound is cut short");
            out.clips.emplace_back(
                std::move(name),
                engine::AudioClip::make(std::move(clipName), std::move(samples), rate));
        }
        _entries[key] = std::move(out);
    }
    // The body must end exactly here, so that the next eight bytes are the checksum.
    if (!r.done()) return reject("it has bytes after its last entry");
    uint64_t stored = 0;
    // Read past the Reader, whose sum covers the body alone, as Writer's did.
    if (std::fread(&stored, sizeof stored, 1, f.get()) != 1) return reject("it is cut short");
    if (stored != r.checksum()) return reject("its checksum does not match (cut short or altered)");
    return LoadResult::Loaded;
}

}  // namespace Hoopy::Content
