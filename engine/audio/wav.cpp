/*
 * Converts between RIFF/WAVE bytes and float samples. On the way in, readWavData loads a file of
 * bounded size, parseWav walks its chunks, checks the format and decodes the samples, and readWav
 * averages the channels into a mono clip. On the way out, writeWav checks its arguments, builds
 * the whole file image in memory, writes it to a temporary file and renames that over the target.
 * Failed checks end in fail(), which throws, so a caller never receives a half-decoded result.
 */
#include "engine/audio/wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include <fmt/format.h>

namespace engine {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Shared by the reader and the writer. With at most 64 channels of 8 bytes, a frame is at most 512
// bytes, which fits the 16-bit block align field.
constexpr int kMaxChannels = 64;
// Sounds are short effects; a larger file is taken for a mistake rather than read into memory.
constexpr uintmax_t kMaxFileBytes = 512u << 20;

// Closes the file when a throw leaves the scope. It drops the result of fclose, which is why
// writeWav releases its handle and closes it by hand.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(std::string_view source, std::string_view what) {
    throw AudioFileError(fmt::format("{}: {}", source, what));
}

// Little-endian field access, independent of the host's byte order.
uint16_t u16(const std::byte* p) {
    // The shift promotes to int, hence the cast back. Bytes 0x44 0xAC give 0xAC44, which is 44100.
    return static_cast<uint16_t>(std::to_integer<uint16_t>(p[0]) |
                                 (std::to_integer<uint16_t>(p[1]) << 8));
}
uint32_t u32(const std::byte* p) {
    return std::to_integer<uint32_t>(p[0]) | (std::to_integer<uint32_t>(p[1]) << 8) |
           (std::to_integer<uint32_t>(p[2]) << 16) | (std::to_integer<uint32_t>(p[3]) << 24);
}
uint64_t u64(const std::byte* p) {
    return u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32);
}
// Compares exactly four bytes, so the caller must have that many left and the trailing space in
// "fmt " counts.
bool tagIs(const std::byte* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}
std::string tagText(const std::byte* p) {
    std::string s(reinterpret_cast<const char*>(p), 4);
    // Keeps control bytes of a damaged tag out of the message. Bytes above 127 are caught whether
    // char is signed (they are negative) or unsigned.
    for (char& c : s)
        if (c < 32 || c > 126) c = '?';
    return s;
}

void put16(std::vector<std::byte>& out, uint16_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte(v >> 8));
}
void put32(std::vector<std::byte>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}
void putTag(std::vector<std::byte>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte(tag[i]));
}

// Relies on parseWav having accepted the format and width: a float that is not 32 bits wide is
// read as 64, and a PCM width without its own case is read as 32.
float decodeSample(const std::byte* p, uint16_t format, int bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            uint32_t u = u32(p);
            float f;
            std::memcpy(&f, &u, sizeof f);
            // A NaN or infinity becomes silence; otherwise it would spread into the average of its
            // whole frame in readWav.
            return std::isfinite(f) ? f : 0.0f;
        }
        uint64_t u = u64(p);
        double d;
        std::memcpy(&d, &u, sizeof d);
        return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
    }
    switch (bits) {
        case 8:
            // 8-bit WAV is unsigned around 128: 255 gives 1.0, 128 gives 0, and 0 gives -128/127,
            // which the max brings back to -1.
            return std::max(-1.0f, (std::to_integer<int>(p[0]) - 128) / 127.0f);
        case 16:
            // Dividing by 32767 mirrors the scale writeWav uses. The one extra negative value,
            // -32768, would land just below -1 and is clamped.
            return std::max(-1.0f, static_cast<int16_t>(u16(p)) / 32767.0f);
        case 24: {
            // Bytes FF FF FF make 0x00FFFFFF; shifted up that is 0xFFFFFF00, or -256, and shifted
            // back down it is -1.
            const uint32_t u = std::to_integer<uint32_t>(p[0]) |
                               (std::to_integer<uint32_t>(p[1]) << 8) |
                               (std::to_integer<uint32_t>(p[2]) << 16);
            const int32_t v = static_cast<int32_t>(u << 8) >> 8;  // sign-extend three bytes
            return std::max(-1.0f, v / 8388607.0f);
        }
        default:
            // Divides in double because float cannot hold 2147483647 exactly.
            return std::max(-1.0f, static_cast<float>(static_cast<int32_t>(u32(p)) / 2147483647.0));
    }
}

}  // namespace

// Format and data chunks may come in either order, since nothing is judged until the walk is over;
// if one is repeated, the last counts. The data pointer borrows from `bytes`, while the returned
// samples are a separate buffer.
WavData parseWav(std::span<const std::byte> bytes, std::string_view source) {
    const std::byte* base = bytes.data();
    const size_t size = bytes.size();
    if (size < 12 || !tagIs(base, "RIFF") || !tagIs(base + 8, "WAVE"))
        fail(source, "not a RIFF/WAVE file");

    bool haveFormat = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t sampleRate = 0;
    const std::byte* data = nullptr;
    size_t dataSize = 0;

    size_t at = 12;
    // The span bounds the walk, not the size in the RIFF header. Fewer than eight trailing bytes
    // cannot hold a chunk header and are ignored.
    while (at + 8 <= size) {
        const std::byte* chunk = base + at;
        const size_t chunkSize = u32(chunk + 4);
        // Cannot wrap, because the loop condition leaves at least eight bytes. Sizes are compared
        // with this remainder before `at` moves on.
        const size_t room = size - at - 8;
        if (tagIs(chunk, "data")) {
            if (chunkSize > room)
                fail(source, fmt::format("data chunk is truncated: it declares {} bytes, {} follow",
                                         chunkSize, room));
            data = chunk + 8;
            dataSize = chunkSize;
        } else if (tagIs(chunk, "fmt ")) {
            // The fields read below end with the bit depth at offset 14, so 16 bytes are the
            // minimum.
            if (chunkSize < 16 || chunkSize > room)
                fail(source, fmt::format("format chunk of {} bytes is malformed", chunkSize));
            const std::byte* f = chunk + 8;
            format = u16(f);
            channels = u16(f + 2);
            sampleRate = u32(f + 4);
            blockAlign = u16(f + 12);
            bits = u16(f + 14);
            if (format == kFormatExtensible) {
                if (chunkSize < 40) fail(source, "extensible format chunk is too short");
                format = u16(f + 24);  // the sub-format GUID starts with the plain format tag
            }
            haveFormat = true;
        } else if (chunkSize > room) {
            fail(source, fmt::format("chunk '{}' runs past the end of the file", tagText(chunk)));
        }
        // A chunk of 5 bytes advances 8 + 5 + 1 = 14. If the final pad byte is absent, `at` ends
        // one past the size and the loop stops.
        at += 8 + chunkSize + (chunkSize & 1);  // chunks are padded to an even size
    }

    if (!haveFormat) fail(source, "no format chunk");
    if (!data) fail(source, "no data chunk");
    if (channels < 1 || channels > kMaxChannels)
        fail(source, fmt::format("channel count {} is outside 1..{}", channels, kMaxChannels));
    if (sampleRate < 1 || sampleRate > static_cast<uint32_t>(AudioClip::kMaxSampleRate))
        fail(source,
             fmt::format("sample rate {} is outside 1..{}", sampleRate, AudioClip::kMaxSampleRate));
    const bool pcmOk =
        format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floatOk = format == kFormatFloat && (bits == 32 || bits == 64);
    if (!pcmOk && !floatOk)
        fail(source, fmt::format("unsupported encoding: format tag {} with {} bits", format, bits));
    const size_t sampleBytes = bits / 8u;
    // Nonzero by now, since there is at least one channel of at least 8 bits, so the remainder
    // below has a valid divisor.
    const size_t frameBytes = sampleBytes * channels;
    if (blockAlign != frameBytes)
        fail(source, fmt::format("block align {} does not match {} channels of {} bits", blockAlign,
                                 channels, bits));
    if (dataSize % frameBytes != 0)
        fail(source, fmt::format("data size {} is not a whole number of {}-byte frames", dataSize,
                                 frameBytes));

    WavData out;
    out.sampleRate = static_cast<int>(sampleRate);
    out.channels = channels;
    // Counts samples over all channels, not frames. An empty data chunk is accepted and gives no
    // samples.
    const size_t count = dataSize / sampleBytes;
    out.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        out.samples[i] = decodeSample(data + i * sampleBytes, format, bits);
    return out;
}

WavData readWavData(const std::filesystem::path& path) {
    const std::string source = path.string();
    std::error_code ec;
    // Asking for the size first refuses an oversized file before any buffer is allocated. The
    // error_code form lets a missing file surface as AudioFileError too.
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) fail(source, fmt::format("cannot read ({})", ec.message()));
    if (size > kMaxFileBytes)
        fail(source,
             fmt::format("file of {} bytes is larger than the {} accepted", size, kMaxFileBytes));
    File file(std::fopen(source.c_str(), "rb"));
    if (!file) fail(source, fmt::format("cannot open ({})", std::strerror(errno)));
    std::vector<std::byte> bytes(static_cast<size_t>(size));
    // A file that shrank since its size was taken gives a short count and fails here.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        fail(source, "cannot read the whole file");
    return parseWav(bytes, source);
}

AudioClipPtr readWav(const std::filesystem::path& path, std::string name) {
    WavData wav = readWavData(path);
    std::vector<float> mono;
    if (wav.channels == 1) {
        mono = std::move(wav.samples);
    } else {
        const size_t frames = wav.frames();
        mono.resize(frames);
        for (size_t f = 0; f < frames; ++f) {
            float sum = 0;
            // Samples are interleaved, so frame 2, channel 1 of a stereo file is at 2 * 2 + 1 = 5.
            // Dividing the sum by the channel count keeps the mix within the range of its inputs.
            for (int c = 0; c < wav.channels; ++c) sum += wav.samples[f * wav.channels + c];
            mono[f] = sum / static_cast<float>(wav.channels);
        }
    }
    if (name.empty()) name = path.stem().string();
    return AudioClip::make(std::move(name), std::move(mono), wav.sampleRate);
}

// All arguments are checked before the disk is touched. Empty input is valid and gives a file with
// an empty data chunk.
void writeWav(const std::filesystem::path& path, std::span<const float> interleaved, int sampleRate,
              int channels, WavFormat format) {
    const std::string target = path.string();
    if (channels < 1 || channels > kMaxChannels)
        fail(target, fmt::format("channel count {} is outside 1..{}", channels, kMaxChannels));
    if (sampleRate < 1 || sampleRate > AudioClip::kMaxSampleRate)
        fail(target,
             fmt::format("sample rate {} is outside 1..{}", sampleRate, AudioClip::kMaxSampleRate));
    if (interleaved.size() % static_cast<size_t>(channels) != 0)
        fail(target,
             fmt::format("{} samples do not split into {} channels", interleaved.size(), channels));
    const bool isFloat = format == WavFormat::Float32;
    const uint16_t bits = isFloat ? 32 : 16;
    const uint64_t dataBytes = interleaved.size() * (bits / 8u);
    // This limit also keeps the 32-bit size fields below from truncating.
    if (dataBytes > kMaxFileBytes) fail(target, "too much audio for one WAV file");
    const uint32_t frames = static_cast<uint32_t>(interleaved.size() / channels);
    const uint32_t fmtBytes = isFloat ? 18 : 16;  // float carries an empty extension field
    const uint32_t factBytes = isFloat ? 12 : 0;  // and the frame count non-PCM data should have

    std::vector<std::byte> out;
    // 44 is the 12-byte RIFF header, 24 for the format chunk and 8 for the data header; the 2 is
    // the float extension field.
    out.reserve(44 + 2 + factBytes + dataBytes);
    putTag(out, "RIFF");
    // Counts everything after this field. For 100 mono 16-bit samples that is 4 + 8 + 16 + 0 + 8 +
    // 200 = 236, in a file of 244 bytes. Samples take 2 or 4 bytes, so no pad byte is needed.
    put32(out, static_cast<uint32_t>(4 + 8 + fmtBytes + factBytes + 8 + dataBytes));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, fmtBytes);
    put16(out, isFloat ? kFormatFloat : kFormatPcm);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate) * channels * (bits / 8u));
    put16(out, static_cast<uint16_t>(channels * (bits / 8u)));
    put16(out, bits);
    if (isFloat) {
        put16(out, 0);
        putTag(out, "fact");
        put32(out, 4);
        put32(out, frames);
    }
    putTag(out, "data");
    put32(out, static_cast<uint32_t>(dataBytes));
    for (float s : interleaved) {
        if (!std::isfinite(s)) s = 0.0f;
        if (isFloat) {
            uint32_t u;
            std::memcpy(&u, &s, sizeof u);
            put32(out, u);
        } else {
            const float c = std::clamp(s, -1.0f, 1.0f);
            // Rounds to nearest: 0.5 gives 16383.5 and is stored as 16384. After the clamp the
            // range is -32767..32767, and the casts keep the two's complement bits.
            put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
        }
    }

    // Staying in the target's directory avoids a rename across file systems, which would fail.
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        File file(std::fopen(temp.string().c_str(), "wb"));
        if (!file) fail(target, fmt::format("cannot write ({})", std::strerror(errno)));
        const bool written = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
        // Buffered bytes may only fail to reach the disk at close, so both results count.
        // release() keeps FileCloser from closing the handle a second time.
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !closed) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            fail(target, "cannot write the whole file");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        fail(target, fmt::format("cannot replace the file ({})", ec.message()));
    }
}

void writeWav(const std::filesystem::path& path, const AudioClip& clip, WavFormat format) {
    writeWav(path, clip.samples(), clip.sampleRate(), 1, format);
}

}  // namespace engine
