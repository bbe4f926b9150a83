/*
 * Stores video frames of four bytes a pixel as differences from the frame before, reads them back
 * in order, and resizes them whole or just where they changed. writeClipFile puts a header first
 * and then one record per frame: size, checksum, a table of changed column spans per band of rows,
 * and the deflated XOR of those spans. ClipFileReader applies the records in turn to one kept
 * frame, so they have to be read in sequence from the first. The rectangles it gathers have the
 * form and order that FrameScaler::scaleChanged expects. checkClipFile walks the same records
 * without inflating them.
 */
#include "platform/video/clip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

constexpr unsigned char kMagic[8] = {'H', 'L', 'C', 'L', 'I', 'P', 0x1A, 0x0A};
// 2: each frame record carries a CRC-32 of its bytes, so damage is found without decoding.
constexpr uint16_t kVersion = 2;
// Layout: 8 bytes of magic, version at 8, rows per band at 10, width at 12, height at 16, frame
// rate in thousandths at 20, frame count at 24. The first record follows directly.
constexpr size_t kHeaderBytes = 28;
// Column numbers are stored in 16 bits, including the end one past the last column, so this limit
// must stay below 65536. It also keeps a frame at 64 MiB at most, which fits zlib's 32-bit counts.
constexpr int kMaxSide = 4096;
constexpr int kMaxFrames = 100000;
// Used by the writer alone: readers take the band height from the header, so clips with another
// height still open.
constexpr int kBandRows = 16;
// Unchanged gaps narrower than this inside a band are stored anyway: a span costs its entry in
// the table and the filter's reach on both sides when scaled.
constexpr int kSpanGap = 12;

// Numbers are stored low byte first, whatever the byte order of the machine.
void putU16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void putU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t getU16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t getU32(const unsigned char* p) {
    // The casts come before the shifts because a byte promoted to int and moved up by 24 could run
    // into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Header {
    int version = 0, width = 0, height = 0, count = 0, bandRows = 0;
    double fps = 0;
    // Rounds up so that a short last band counts: 1080 rows in bands of 16 make 68 bands, the last
    // with 8 rows. bandRows must be set first, since its default of 0 would divide by zero.
    int bands() const { return (height + bandRows - 1) / bandRows; }
};

// Reads and vets the header; an empty string when it is sound, else why not.
std::string readHeader(std::FILE* f, int maxWidth, int maxHeight, Header& h) {
    unsigned char b[kHeaderBytes];
    if (std::fread(b, 1, sizeof b, f) != sizeof b) return "is too short to be a clip";
    if (std::memcmp(b, kMagic, sizeof kMagic) != 0) return "is not a clip of this game";
    const int version = getU16(b + 8);
    if (version != 1 && version != kVersion)
        return "is a clip of version " + std::to_string(version) + ", not 1 or " +
               std::to_string(kVersion);
    // Checked before anything calls bands(), which divides by it.
    const int bandRows = getU16(b + 10);
    if (bandRows < 1 || bandRows > 256) return "has bands of " + std::to_string(bandRows) + " rows";
    const uint32_t w = getU32(b + 12), hh = getU32(b + 16), milli = getU32(b + 20),
                   n = getU32(b + 24);
    // Compared while still unsigned: a huge value turned into an int first could become negative
    // and slip under the limit.
    if (w == 0 || hh == 0 || w > uint32_t(maxWidth) || hh > uint32_t(maxHeight))
        return "has frames of " + std::to_string(w) + "x" + std::to_string(hh) + ", outside 1.." +
               std::to_string(maxWidth) + "x" + std::to_string(maxHeight);
    // Thousandths of a frame per second, so 29970 means 29.97 and the accepted range is 1 to 240.
    if (milli < 1000 || milli > 240000)
        return "has a frame rate of " + std::to_string(milli / 1000.0) + " per second";
    if (n == 0 || n > uint32_t(kMaxFrames)) return "holds " + std::to_string(n) + " frames";
    // Filled in only once the checks above have passed, so a refused header leaves h as it was.
    h.version = version;
    h.width = int(w);
    h.height = int(hh);
    h.fps = milli / 1000.0;
    h.count = int(n);
    h.bandRows = bandRows;
    return {};
}

// A frame record: its band table, then its deflated changes, which can exceed their own size only
// by zlib's small overhead.
size_t recordCap(const Header& h) {
    // Serves both as the size of the writer's buffer and as the largest record the readers accept,
    // so the two sides stay in step. A band has a 2-byte count and 4 bytes per span, and since
    // spans do not overlap there cannot be more of them than columns.
    const size_t frameBytes = size_t(h.width) * size_t(h.height) * 4;
    const size_t mostSpans = size_t(h.width);
    return size_t(h.bands()) * (2 + 4 * mostSpans) + size_t(compressBound(uLong(frameBytes))) + 64;
}

// XOR undoes itself, so the writer makes differences with this and the reader applies them with
// it: 0x30 before and 0x35 now store 0x05, and 0x30 ^ 0x05 is 0x35 again. Copying through memcpy
// lets the pointers have any alignment.
void xorInto(uint8_t* dst, const uint8_t* src, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i) dst[i] ^= src[i];
}

// Bytes before each record: its size, and from version 2 its CRC-32.
size_t recordPrefix(const Header& h) {
    return h.version >= 2 ? 8 : 4;
}

uint32_t crcOf(const uint8_t* p, size_t n) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), p, uInt(n)));
}

// Opens a file for reading without blocking (a FIFO in a clip's place would wait for a writer
// forever) and only when it is a regular file; `noFollow` also refuses a link.
std::FILE* openRegular(const std::string& path, bool noFollow, std::string& why) {
    const int fd = ::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        why = errno == ELOOP && noFollow
                  ? "is a symbolic link"
                  : std::string("cannot be opened (") + std::strerror(errno) + ")";
        return nullptr;
    }
    struct stat st {};
    // The test is made on the open descriptor, not on the path, so it describes the very file that
    // will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
        return nullptr;
    }
    // From here the FILE owns the descriptor and fclose closes both; if fdopen fails, the
    // descriptor must still be closed by hand.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        why = "cannot be opened";
    }
    return f;
}

}  // namespace

// Frames are asked for in order through draw, which can return false to stop. The clip is built
// under a temporary name and renamed at the very end, so path holds either what was there before
// or the finished clip.
bool writeClipFile(const std::string& path, int width, int height, int fps, int frameCount,
                   const std::function<bool(int, engine::Image&)>& draw, std::string* error) {
    // Named for this process: two copies of the game writing the same trailer never share one.
    const std::string temp = path + "." + std::to_string(::getpid()) + ".part";
    std::FILE* f = nullptr;
    z_stream z{};
    bool zOpen = false;
    // Cleans up according to zOpen and f, so both must match the real state at each return through
    // here. It returns false so that callers can fail in one statement.
    auto failWith = [&](const std::string& why) {
        if (zOpen) deflateEnd(&z);
        if (f) std::fclose(f);
        std::remove(temp.c_str());
        if (error) *error = "cannot write the clip '" + path + "': " + why;
        return false;
    };
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || fps <= 0 ||
        fps > 240 || frameCount <= 0 || frameCount > kMaxFrames)
        return failWith("size, rate or length out of range");
    // A temporary of this name can only be left by a killed run of this process id; removed
    // first, and made anew, never through a link.
    ::unlink(temp.c_str());
    {
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return failWith(std::strerror(errno));
        f = ::fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            return failWith(std::strerror(errno));
        }
    }
    unsigned char header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    putU16(header + 8, kVersion);
    putU16(header + 10, kBandRows);
    putU32(header + 12, uint32_t(width));
    putU32(header + 16, uint32_t(height));
    // 30 frames per second is stored as 30000. The limits of 1 to 240 above give exactly the range
    // readHeader accepts.
    putU32(header + 20, uint32_t(fps) * 1000);
    putU32(header + 24, uint32_t(frameCount));
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header)
        return failWith("the disk refused the header");
    if (deflateInit(&z, 6) != Z_OK) return failWith("cannot set up zlib");
    zOpen = true;

    Header h;
    h.width = width;
    h.height = height;
    h.bandRows = kBandRows;
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    const size_t rowBytes = size_t(width) * 4;
    // previous starts as zeros because the reader's frame does too: the first record is then the
    // difference from an all-zero frame. segment holds one row of a span, and packed is large
    // enough for the worst record.
    std::vector<uint8_t> previous(frameBytes, 0), segment(rowBytes), packed(recordCap(h)),
        changedColumn(static_cast<size_t>(width), 0);
    std::vector<ClipRect> spans;
    engine::Image image(width, height);
    for (int i = 0; i < frameCount; ++i) {
        image.fill(engine::Color::black());
        if (!draw(i, image)) return failWith("stopped");
        // draw receives the image by reference and could resize it; the loops below read by the
        // original size.
        if (image.width() != width || image.height() != height)
            return failWith("a frame changed size");
        // Only what moved differs from the frame before: per band of rows, the span of columns
        // that changed is stored, as its difference (XOR) from the frame before.
        const uint8_t* now = image.data();
        size_t tableAt = 0;
        // Each frame is its own deflate stream, so the reader can reset between records.
        deflateReset(&z);
        // The table comes first, so the changes are gathered band by band and deflated after.
        spans.clear();
        for (int band = 0; band < h.bands(); ++band) {
            const int y0 = band * kBandRows, y1 = std::min(height, (band + 1) * kBandRows);
            std::fill(changedColumn.begin(), changedColumn.end(), uint8_t(0));
            for (int y = y0; y < y1; ++y) {
                const uint8_t* a = now + size_t(y) * rowBytes;
                const uint8_t* b = previous.data() + size_t(y) * rowBytes;
                for (int x = 0; x < width; ++x) {
                    uint32_t pa, pb;
                    std::memcpy(&pa, a + size_t(x) * 4, 4);
                    std::memcpy(&pb, b + size_t(x) * 4, 4);
                    // A column counts as changed when any row of the band differs in it, so a
                    // single changed pixel stores its column for the full height of the band.
                    changedColumn[size_t(x)] |= uint8_t(pa != pb);
                }
            }
            // The count is not known yet: its two bytes are skipped now and filled in after the
            // spans. A band without changes costs just these two bytes.
            const size_t countAt = tableAt;
            tableAt += 2;
            int n = 0;
            for (int x = 0; x < width;) {
                if (!changedColumn[size_t(x)]) {
                    ++x;
                    continue;
                }
                // last is one past the latest changed column, while end looks ahead until it has
                // seen kSpanGap unchanged columns. Changed columns 10 and 22 have 11 between them
                // and join as [10, 23); 10 and 23 have 12 between them and become two spans.
                int end = x + 1, last = x + 1;
                while (end < width && end - last < kSpanGap) {
                    if (changedColumn[size_t(end)]) last = end + 1;
                    ++end;
                }
                spans.push_back({x, y0, last, y1});
                putU16(packed.data() + tableAt, uint16_t(x));
                putU16(packed.data() + tableAt + 2, uint16_t(last));
                tableAt += 4;
                ++n;
                x = last;
            }
            putU16(packed.data() + countAt, uint16_t(n));
        }
        // The deflated changes go right behind the table in the same buffer.
        z.next_out = packed.data() + tableAt;
        z.avail_out = uInt(packed.size() - tableAt);
        for (const ClipRect& r : spans) {
            for (int y = r.y0; y < r.y1; ++y) {
                // Rows go in span by span, top to bottom within a span. ClipFileReader::next takes
                // them out in this same order, so a change here needs the same change there.
                const size_t at = size_t(y) * rowBytes + size_t(r.x0) * 4,
                             n = size_t(r.x1 - r.x0) * 4;
                std::memcpy(segment.data(), now + at, n);
                xorInto(segment.data(), previous.data() + at, n);
                z.next_in = segment.data();
                z.avail_in = uInt(n);
                // Input left over would mean the output buffer is full.
                if (deflate(&z, Z_NO_FLUSH) != Z_OK || z.avail_in != 0)
                    return failWith("zlib could not pack a frame");
            }
        }
        z.next_in = nullptr;
        z.avail_in = 0;
        // Must finish in a single call. A frame with no changes still writes an empty stream here,
        // so a record is longer than its table even then.
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return failWith("zlib could not pack a frame");
        // Done only after the differences were taken, since they needed the older frame.
        std::memcpy(previous.data(), now, frameBytes);
        // avail_out began as what the table left free, so this counts table and stream together:
        // in a buffer of 1000 with a table of 20 and 900 still free, the record is 100 bytes. The
        // checksum covers those bytes but not the size itself.
        const uint32_t size = uint32_t(packed.size() - z.avail_out);
        unsigned char prefix[8];
        putU32(prefix, size);
        putU32(prefix + 4, crcOf(packed.data(), size));
        if (std::fwrite(prefix, 1, 8, f) != 8 || std::fwrite(packed.data(), 1, size, f) != size)
            return failWith("the disk refused a frame");
    }
    deflateEnd(&z);
    zOpen = false;
    // Buffered bytes may reach the disk only now, so a full disk can first show up here. f is
    // cleared even when fclose fails, because a FILE must not be closed twice.
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    f = nullptr;
    if (!flushed || !closed) return failWith("the disk refused the clip");
    if (std::rename(temp.c_str(), path.c_str()) != 0) return failWith("cannot move it into place");
    return true;
}

// Looks at the opening bytes and nothing more, so a damaged clip still answers true. Links are
// followed here, unlike in checkClipFile.
bool isClipFile(const std::string& path) {
    std::string why;
    std::FILE* f = openRegular(path, false, why);
    if (!f) return false;
    unsigned char b[sizeof kMagic];
    const bool yes =
        std::fread(b, 1, sizeof b, f) == sizeof b && std::memcmp(b, kMagic, sizeof b) == 0;
    std::fclose(f);
    return yes;
}

// Hops from record to record by their sizes and requires the last one to end exactly at the end of
// the file. Clips of version 1 carry no checksum, so for them only the header and the sizes are
// tested.
bool checkClipFile(const std::string& path, std::string* error) {
    auto failWith = [&](const std::string& why) {
        if (error) *error = "clip '" + path + "' " + why;
        return false;
    };
    std::string why;
    std::FILE* f = openRegular(path, true, why);
    if (!f) return failWith(why);
    // Closes the file on every return below.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    Header h;
    if (std::string why = readHeader(f, kMaxSide, kMaxSide, h); !why.empty()) return failWith(why);
    if (std::fseek(f, 0, SEEK_END) != 0) return failWith("cannot be read");
    const long end = std::ftell(f);
    long at = long(kHeaderBytes);
    const size_t cap = recordCap(h);
    const long prefix = long(recordPrefix(h));
    std::vector<uint8_t> record;
    for (int i = 0; i < h.count; ++i) {
        unsigned char b[8];
        if (at + prefix > end || std::fseek(f, at, SEEK_SET) != 0 ||
            std::fread(b, 1, size_t(prefix), f) != size_t(prefix))
            return failWith("is cut short at frame " + std::to_string(i + 1));
        const uint32_t size = getU32(b);
        // The smallest table is two bytes per band and a stream has to follow it, so with 68 bands
        // a record of 136 bytes is already too short. The upper limit is checked before memory is
        // taken for the record.
        if (size <= size_t(h.bands()) * 2 || size > cap)
            return failWith("has a frame " + std::to_string(i + 1) + " of " + std::to_string(size) +
                            " bytes");
        // Kept as an absolute position: for version 1 the record's bytes are not read, and the
        // next seek passes over them.
        at += prefix + long(size);
        if (at > end) return failWith("is cut short at frame " + std::to_string(i + 1));
        if (h.version >= 2) {
            // Read, not decoded: the sum shows a flipped bit anywhere in the frame.
            record.resize(size);
            if (std::fread(record.data(), 1, size, f) != size) return failWith("cannot be read");
            if (crcOf(record.data(), size) != getU32(b + 4))
                return failWith("has a damaged frame " + std::to_string(i + 1) +
                                " (its checksum does not match)");
        }
    }
    if (at != end)
        return failWith("has " + std::to_string(end - at) + " bytes after its last frame");
    return true;
}

ClipFileReader::ClipFileReader() = default;

ClipFileReader::~ClipFileReader() {
    if (_inflate) {
        // _inflate is set only after inflateInit succeeded, so a non-null pointer has a state to
        // end.
        inflateEnd(static_cast<z_stream*>(_inflate));
        delete static_cast<z_stream*>(_inflate);
    }
    if (_file) std::fclose(_file);
}

// The stream names the source itself.
std::string ClipFileReader::fail(const std::string& why) const {
    return "the file " + why;
}

// Call it once per reader, as it sets _file and _inflate without releasing earlier ones. If it
// fails after the file was opened, the file stays with the object until the destructor, and next()
// answers Bad because _inflate is still null.
bool ClipFileReader::open(const std::string& path, int maxWidth, int maxHeight,
                          std::string* error) {
    std::string why;
    _file = openRegular(path, false, why);
    if (!_file) {
        if (error) *error = fail(why);
        return false;
    }
    Header h;
    if (std::string why =
            readHeader(_file, std::min(maxWidth, kMaxSide), std::min(maxHeight, kMaxSide), h);
        !why.empty()) {
        if (error) *error = fail(why);
        return false;
    }
    auto* z = new z_stream{};
    if (inflateInit(z) != Z_OK) {
        delete z;
        if (error) *error = fail("cannot be read: zlib did not start");
        return false;
    }
    _inflate = z;
    _w = h.width;
    _h = h.height;
    _fps = h.fps;
    _count = h.count;
    _bandRows = h.bandRows;
    _version = h.version;
    _index = 0;
    _firstFrameAt = long(kHeaderBytes);
    const size_t frameBytes = size_t(_w) * size_t(_h) * 4;
    // _delta takes one inflated row at a time. _current must start as zeros, matching the writer's
    // first previous frame.
    _delta.assign(size_t(_w) * 4, 0);
    _current.assign(frameBytes, 0);
    return true;
}

// Reads one record and applies it to _current. After Bad, _current may be partly updated and the
// file position may lie inside a record, so decoding can only start again through rewind().
ClipFileReader::Next ClipFileReader::next(std::string* error) {
    if (!_file || !_inflate) return Next::Bad;
    if (_index >= _count) return Next::End;
    const std::string which = "frame " + std::to_string(_index + 1);
    auto bad = [&](const std::string& why) {
        if (error) *error = fail(why);
        return Next::Bad;
    };
    // Rebuilt from the stored fields so that the size rules shared with the writer apply here too.
    Header h;
    h.version = _version;
    unsigned char b[8];
    const size_t prefix = recordPrefix(h);
    if (std::fread(b, 1, prefix, _file) != prefix) return bad("is cut short at " + which);
    const uint32_t size = getU32(b);
    h.width = _w;
    h.height = _h;
    h.bandRows = _bandRows;
    if (size <= size_t(h.bands()) * 2 || size > recordCap(h))
        return bad("has a " + which + " of " + std::to_string(size) + " bytes");
    // The buffer grows but does not shrink, so it may hold stale bytes beyond this record. The
    // checks below therefore go by size, not by the length of _packed.
    _packed.resize(std::max<size_t>(_packed.size(), size));
    if (std::fread(_packed.data(), 1, size, _file) != size) return bad("is cut short at " + which);
    if (_version >= 2 && crcOf(_packed.data(), size) != getU32(b + 4))
        return bad("has a damaged " + which + " (its checksum does not match)");
    // The table: per band a count, then that many spans, in order, apart and inside the frame.
    _changed.clear();
    size_t table = 0;
    for (int band = 0; band < h.bands(); ++band) {
        if (table + 2 > size) return bad("has a damaged " + which);
        const int n = getU16(_packed.data() + table);
        table += 2;
        // More spans than columns cannot fit side by side, and the table may not run past the
        // record.
        if (n > _w || table + size_t(n) * 4 > size) return bad("has a damaged " + which);
        int after = 0;
        for (int i = 0; i < n; ++i, table += 4) {
            const int x0 = getU16(_packed.data() + table), x1 = getU16(_packed.data() + table + 2);
            // Starting at or after the previous end keeps spans ordered and apart, and x1 within
            // the width keeps the rows below inside _delta and _current.
            if (x0 < after || x0 >= x1 || x1 > _w) return bad("has a damaged " + which);
            _changed.push_back({x0, band * _bandRows, x1, std::min(_h, (band + 1) * _bandRows)});
            after = x1;
        }
    }
    // At least one byte must remain for the stream.
    if (table >= size) return bad("has a damaged " + which);
    auto* z = static_cast<z_stream*>(_inflate);
    inflateReset(z);
    z->next_in = _packed.data() + table;
    z->avail_in = uInt(size - table);
    // The changes inflate a row at a time straight onto the frame: no second frame is kept.
    int rc = Z_OK;
    const size_t rowBytes = size_t(_w) * 4;
    for (const ClipRect& r : _changed) {
        const size_t n = size_t(r.x1 - r.x0) * 4;
        for (int y = r.y0; y < r.y1; ++y) {
            z->next_out = _delta.data();
            z->avail_out = uInt(n);
            // inflate may hand out a row in pieces, so it is called until the row is full. If the
            // input runs dry it returns an error code instead of Z_OK, which ends the loop.
            while (z->avail_out > 0) {
                if (rc == Z_STREAM_END) return bad("has a damaged " + which);  // ended too soon
                rc = inflate(z, Z_SYNC_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END) return bad("has a damaged " + which);
            }
            xorInto(_current.data() + size_t(y) * rowBytes + size_t(r.x0) * 4, _delta.data(), n);
        }
    }
    // The stream must end right there and use every byte; zlib's checksum catches the rest.
    if (rc != Z_STREAM_END) {
        // Filling the last row does not prove that the stream is over. One spare byte is offered:
        // a proper stream ends without using it, while a written byte means more data than the
        // table describes. A frame with no spans also comes through here.
        unsigned char spare;
        z->next_out = &spare;
        z->avail_out = 1;
        rc = inflate(z, Z_FINISH);
        if (rc != Z_STREAM_END || z->avail_out == 0) return bad("has a damaged " + which);
    }
    if (z->avail_in != 0) return bad("has a damaged " + which);
    ++_index;
    return Next::Frame;
}

bool ClipFileReader::rewind(std::string* error) {
    if (!_file || std::fseek(_file, _firstFrameAt, SEEK_SET) != 0) {
        if (error) *error = fail("cannot be read again from its start");
        return false;
    }
    // The first record is a difference from zeros, so the kept frame has to be cleared along with
    // the seek. The inflate state needs nothing, as next() resets it for each record.
    std::fill(_current.begin(), _current.end(), uint8_t(0));
    _index = 0;
    return true;
}

// Builds a triangle filter for one direction. Shrinking 4 to 2 gives scale 2 and support 2; output
// 0 is centred at 0.5, so source pixels -1 to 2 weigh 0.25, 0.75, 0.75 and 0.25. Pixel -1 counts
// as pixel 0, which leaves 1, 0.75 and 0.25 over a total of 2, stored as 8192, 6144 and 2048.
FrameScaler::Axis FrameScaler::axis(int from, int to) {
    Axis a;
    const double scale = double(from) / double(to);
    // When enlarging, the reach stays at one source pixel, which is plain linear interpolation.
    // When shrinking, it grows with the scale so that no source pixel is skipped.
    const double support = std::max(1.0, scale);
    a.maxTaps = int(std::ceil(support * 2)) + 1;
    a.first.resize(size_t(to));
    a.count.resize(size_t(to));
    a.weights.assign(size_t(to) * size_t(a.maxTaps), 0);
    std::vector<double> w(size_t(a.maxTaps));
    for (int o = 0; o < to; ++o) {
        // Pixel centres are matched, not corners, hence the two halves.
        const double center = (o + 0.5) * scale - 0.5;
        const int lo = int(std::floor(center - support)) + 1;
        const int first = std::clamp(lo, 0, from - 1);
        int last = first;
        std::fill(w.begin(), w.end(), 0.0);
        double total = 0;
        for (int i = lo; i < lo + a.maxTaps; ++i) {
            const double t = 1.0 - std::fabs(double(i) - center) / support;
            if (t <= 0) continue;
            // Taps past an edge repeat the edge pixel.
            const int at = std::clamp(i, 0, from - 1);
            const int k = std::min(at - first, a.maxTaps - 1);
            // Added rather than assigned, because several taps can land on the same edge pixel.
            w[size_t(k)] += t;
            last = std::max(last, first + k);
            total += t;
        }
        if (total <= 0) {  // cannot happen for a sane size; be safe
            w[0] = 1;
            total = 1;
        }
        int32_t* out = &a.weights[size_t(o) * size_t(a.maxTaps)];
        int32_t sum = 0, biggest = 0;
        for (int k = 0; k <= last - first; ++k) {
            out[k] = int32_t(std::lround(w[size_t(k)] / total * 16384.0));
            sum += out[k];
            if (out[k] > out[biggest]) biggest = k;
        }
        // Rounding can leave the sum slightly off, and then a flat area would change brightness.
        // The largest weight takes the difference, where it shows least.
        out[biggest] += 16384 - sum;  // the weights add up to exactly one
        a.first[size_t(o)] = first;
        a.count[size_t(o)] = last - first + 1;
    }
    // For each source texel, the outputs whose filters read it: [reachedFrom, reachedTo).
    a.reachedFrom.assign(size_t(from), to);
    a.reachedTo.assign(size_t(from), 0);
    for (int o = 0; o < to; ++o) {
        for (int k = 0; k < a.count[size_t(o)]; ++k) {
            const size_t at = size_t(a.first[size_t(o)] + k);
            a.reachedFrom[at] = std::min(a.reachedFrom[at], o);
            a.reachedTo[at] = std::max(a.reachedTo[at], o + 1);
        }
    }
    // A run of texels reaches from its first texel's first output to its last one's last: fill
    // texels no filter reads with their neighbours' reach so those ends stay ordered.
    for (int i = 1; i < from; ++i)
        a.reachedTo[size_t(i)] = std::max(a.reachedTo[size_t(i)], a.reachedTo[size_t(i - 1)]);
    for (int i = from - 2; i >= 0; --i)
        a.reachedFrom[size_t(i)] = std::min(a.reachedFrom[size_t(i)], a.reachedFrom[size_t(i + 1)]);
    return a;
}

// Sizes below 1 are raised to 1, which keeps axis() from dividing by zero. Members are initialised
// in the order of their declaration, so the sizes must be declared before _x and _y, and those
// before the buffers.
FrameScaler::FrameScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
    : _sw(std::max(1, srcWidth)),
      _sh(std::max(1, srcHeight)),
      _dw(std::max(1, dstWidth)),
      _dh(std::max(1, dstHeight)),
      _x(axis(_sw, _dw)),
      _y(axis(_sh, _dh)),
      _rows(size_t(_dw) * size_t(_y.maxTaps) * 4),
      _rowOf(size_t(_y.maxTaps), -1),
      _sums(size_t(_dw) * 4) {}

// Filters one source row across, for outputs x0 to x1 only, written at their absolute positions in
// out.
void FrameScaler::scaleRow(const uint8_t* row, uint16_t* out, int x0, int x1) const {
    for (int x = x0; x < x1; ++x) {
        const int32_t* w = &_x.weights[size_t(x) * size_t(_x.maxTaps)];
        const uint8_t* p = row + size_t(_x.first[size_t(x)]) * 4;
        int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        for (int k = 0, n = _x.count[size_t(x)]; k < n; ++k, p += 4) {
            c0 += w[k] * p[0];
            c1 += w[k] * p[1];
            c2 += w[k] * p[2];
            c3 += w[k] * p[3];
        }
        // Weights have 14 fraction bits; dropping 6 with rounding leaves 8 for the pass down the
        // columns. A flat 255 becomes 255 * 16384 >> 6 = 65280, which still fits 16 bits.
        out[x * 4 + 0] = uint16_t((c0 + 32) >> 6);
        out[x * 4 + 1] = uint16_t((c1 + 32) >> 6);
        out[x * 4 + 2] = uint16_t((c2 + 32) >> 6);
        out[x * 4 + 3] = uint16_t((c3 + 32) >> 6);
    }
}

void FrameScaler::scale(const uint8_t* src, uint8_t* dst) {
    scaleOut(src, dst, {0, 0, _dw, _dh});
}

// src must be the complete new frame, since the filters also read pixels around a change, and dst
// must still hold the previous scaled frame, since outputs that no change reaches are left alone.
// The changes must come from top to bottom.
void FrameScaler::scaleChanged(const uint8_t* src, uint8_t* dst,
                               const std::vector<ClipRect>& changed) {
    // Changes come band by band. Those that touch (or nearly) from one band to the next are done
    // as one box, so that the rows their filters share are made once, while changes far apart
    // across a band stay apart.
    constexpr int kNear = 8;
    auto flush = [&](const ClipRect& run) {
        // The outputs whose filters reach into the box.
        const int x0 = _x.reachedFrom[size_t(run.x0)], x1 = _x.reachedTo[size_t(run.x1 - 1)];
        const int y0 = _y.reachedFrom[size_t(run.y0)], y1 = _y.reachedTo[size_t(run.y1 - 1)];
        if (x0 < x1 && y0 < y1) scaleOut(src, dst, {x0, y0, x1, y1});
    };
    _boxes.clear();
    for (const ClipRect& r : changed) {
        const ClipRect c{std::clamp(r.x0, 0, _sw), std::clamp(r.y0, 0, _sh),
                         std::clamp(r.x1, 0, _sw), std::clamp(r.y1, 0, _sh)};
        if (c.x0 >= c.x1 || c.y0 >= c.y1) continue;
        // Boxes that the band above this one did not reach are finished.
        for (size_t i = 0; i < _boxes.size();) {
            // The comparison is strict so that a box ending at row 16 can still join a change
            // starting at row 16. It is finished once changes start at row 32.
            if (_boxes[i].y1 < c.y0) {
                flush(_boxes[i]);
                // The last box moves into the gap, and i stays put so that the moved box is tested
                // too.
                _boxes[i] = _boxes.back();
                _boxes.pop_back();
            } else {
                ++i;
            }
        }
        bool merged = false;
        for (ClipRect& b : _boxes) {
            // Boxes fewer than kNear columns apart are joined: 0 to 20 takes in a change starting
            // at 27, but not one at 28. Only the first match grows, so boxes may come to overlap;
            // the shared outputs are then computed twice with the same result.
            if (c.x0 < b.x1 + kNear && c.x1 + kNear > b.x0) {
                b = {std::min(b.x0, c.x0), std::min(b.y0, c.y0), std::max(b.x1, c.x1),
                     std::max(b.y1, c.y1)};
                merged = true;
                break;
            }
        }
        if (!merged) _boxes.push_back(c);
    }
    for (const ClipRect& b : _boxes) flush(b);
}

void FrameScaler::scaleOut(const uint8_t* src, uint8_t* dst, ClipRect out) {
    // Source rows scaled across are kept in a ring as deep as the tallest filter: the windows
    // of successive output rows only move down.
    const size_t stride = size_t(_dw) * 4;
    const size_t from = size_t(out.x0) * 4, to = size_t(out.x1) * 4;
    const int ring = _y.maxTaps;
    // Rows left from an earlier call may belong to another frame or to other columns, so none are
    // reused.
    std::fill(_rowOf.begin(), _rowOf.end(), -1);
    for (int y = out.y0; y < out.y1; ++y) {
        const int32_t* w = &_y.weights[size_t(y) * size_t(_y.maxTaps)];
        const int first = _y.first[size_t(y)], n = _y.count[size_t(y)];
        int32_t* sums = _sums.data();
        // Half of 1 << 22, so that the shift at the end rounds to nearest.
        std::fill(sums + from, sums + to, 1 << 21);
        for (int k = 0; k < n; ++k) {
            // A filter reads at most ring rows in succession, so the rows of one output row do not
            // share a slot.
            const int sy = first + k, slot = sy % ring;
            uint16_t* row = &_rows[size_t(slot) * stride];
            // With heights 4 to 2, output row 0 needs source rows 0 to 2, and output row 1 then
            // has to make just row 3.
            if (_rowOf[size_t(slot)] != sy) {
                scaleRow(src + size_t(sy) * size_t(_sw) * 4, row, out.x0, out.x1);
                _rowOf[size_t(slot)] = sy;
            }
            const int32_t wk = w[k];
            for (size_t i = from; i < to; ++i) sums[i] += wk * int32_t(row[i]);
        }
        uint8_t* o = dst + size_t(y) * stride;
        // The 8 fraction bits of the rows and the 14 of the weights make 22. A flat 255 gives
        // 65280 * 16384, which stays within 32 bits and comes back as 255.
        for (size_t i = from; i < to; ++i) o[i] = uint8_t(std::clamp(sums[i] >> 22, 0, 255));
    }
}

}  // namespace platform
