/*
 * Checks writing and reading of WAV audio, both through files and on bytes in memory. The file
 * tests write into a directory that the fixture makes for each test, then read back and compare
 * samples, names or raw bytes. The decoder tests build a small valid file with wavBytes(), damage
 * one part of it where needed, and hand it to parseWav(). Failures must arrive as AudioFileError,
 * with the source named in the message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/wav.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory named after it, so tests of this suite don't touch one
// another's files, and removes it afterwards.
class WavTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("hoopland_wav_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut off may have left its files behind, since TearDown() didn't get to
        // run, so the directory is emptied before use.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::vector<std::byte> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // Streams deliver char, so the contents are read as char first and then copied into bytes.
        // A file that can't be opened gives an empty vector, not an error.
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::byte> out(raw.size());
        std::memcpy(out.data(), raw.data(), raw.size());
        return out;
    }
    static void writeBytes(const fs::path& p, const std::vector<std::byte>& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

TEST_F(WavTest, RoundTripsBothFormats) {
    // The last two values lie outside -1 to 1: Pcm16 has to clamp them, while Float32 has to bring
    // them back unchanged.
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.123456f, 1.5f, -2.0f};
    struct Case {
        WavFormat format;
        float tolerance;
        bool clamps;
    } cases[] = {{WavFormat::Pcm16, 0.5f / 32767.0f, true}, {WavFormat::Float32, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format == WavFormat::Pcm16 ? "pcm16" : "float32");
        const fs::path p = dir / "rim_clank.wav";
        writeWav(p, *AudioClip::make("rim", values, 22050), c.format);
        // The contents pass through a temporary file next to the target, which must be gone once
        // the write has succeeded.
        EXPECT_FALSE(fs::exists(dir / "rim_clank.wav.tmp"));
        AudioClipPtr back = readWav(p);
        // Without a name argument the clip is named after the file, less its extension.
        EXPECT_EQ(back->name(), "rim_clank");
        EXPECT_EQ(back->sampleRate(), 22050);
        ASSERT_EQ(back->sampleCount(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            float want = c.clamps ? std::clamp(values[i], -1.0f, 1.0f) : values[i];
            EXPECT_NEAR((*back)[i], want, c.tolerance) << i;
        }
    }
}

TEST_F(WavTest, StereoKeepsChannelsOrMixesThemForAClip) {
    const fs::path p = dir / "stereo.wav";
    // Samples are interleaved, so the frames are (0.2, 0.6) and (-0.4, 0.0). readWavData() keeps
    // the channels apart, while readWav() averages each frame, giving 0.4 and -0.2.
    writeWav(p, std::vector<float>{0.2f, 0.6f, -0.4f, 0.0f}, 44100, 2, WavFormat::Float32);
    WavData d = readWavData(p);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.frames(), 2u);
    AudioClipPtr mono = readWav(p, "named");
    EXPECT_EQ(mono->name(), "named");
    ASSERT_EQ(mono->sampleCount(), 2u);
    EXPECT_FLOAT_EQ((*mono)[0], 0.4f);
    EXPECT_FLOAT_EQ((*mono)[1], -0.2f);
}

// A minimal valid file of any encoding, for the decoder cases.
std::vector<std::byte> wavBytes(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                                const std::vector<uint8_t>& data, uint16_t blockAlign = 0) {
    std::vector<std::byte> b;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(std::byte(t[i]));
    };
    auto u32 = [&](uint32_t v) {
        // WAV numbers are little-endian, so the lowest byte goes first.
        for (int i = 0; i < 4; ++i) b.push_back(std::byte(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(std::byte(v));
        b.push_back(std::byte(v >> 8));
    };
    // Zero means work it out: two channels of 16 bits give 2 * 16 / 8 = 4 bytes per frame. Another
    // value lets a caller contradict the other fields.
    if (!blockAlign) blockAlign = static_cast<uint16_t>(channels * bits / 8);
    tag("RIFF");
    u32(static_cast<uint32_t>(36 + data.size()));
    tag("WAVE");
    tag("LIST");  // an unknown chunk before the format must be skipped
    // The stated length is 3, but four bytes follow, because chunks of odd length are padded to an
    // even one. A reader that ignores the padding would look for the next chunk one byte early.
    u32(3);
    b.insert(b.end(), {std::byte('a'), std::byte('b'), std::byte('c'), std::byte(0)});  // padded
    tag("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * blockAlign);
    u16(blockAlign);
    u16(bits);
    tag("data");
    u32(static_cast<uint32_t>(data.size()));
    for (uint8_t v : data) b.push_back(std::byte(v));
    return b;
}

TEST_F(WavTest, DecodesOtherPcmWidths) {
    // 8-bit samples are unsigned with silence at 128. Both ends must reach full scale, although 0
    // lies 128 steps below the middle and 255 only 127 above it.
    WavData d8 = parseWav(wavBytes(1, 1, 8000, 8, {0, 128, 255}), "mem.wav");
    EXPECT_EQ(d8.samples, (std::vector<float>{-1.0f, 0.0f, 1.0f}));
    // Low byte first, these are 0x7FFFFF, the largest positive value, 0x800000, the most negative
    // one, which comes out right only if the 24-bit sign is extended, and zero.
    WavData d24 = parseWav(wavBytes(1, 1, 8000, 24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0, 0, 0}),
                           "mem.wav");
    EXPECT_EQ(d24.samples, (std::vector<float>{1.0f, -1.0f, 0.0f}));
    // 0xC0000000 is -2^30 as a signed number, and -2^30 / 2^31 = -0.5.
    WavData d32 = parseWav(wavBytes(1, 1, 8000, 32, {0, 0, 0, 0xC0}), "mem.wav");
    EXPECT_NEAR(d32.samples[0], -0.5f, 1e-6f);
}

TEST_F(WavTest, CorruptDataIsRejectedWithTheSourceAndTheReason) {
    const auto good = wavBytes(1, 1, 44100, 16, {0, 0, 0xFF, 0x7F});
    // The undamaged bytes must parse, otherwise the cases below could be rejected for a reason
    // other than their own defect.
    ASSERT_NO_THROW(parseWav(good, "good.wav"));
    // Offsets from here: 4 is the chunk size, 8 the format tag, 10 the channels, 12 the rate, 20
    // the block align and 22 the bits. The data chunk starts at 24.
    const size_t fmtAt = 12 + 12;  // after the RIFF header and the padded LIST chunk
    auto edited = [&](std::function<void(std::vector<std::byte>&)> edit) {
        auto b = good;
        // The edit works on a copy, so each case differs from the good file only by its own
        // defect.
        edit(b);
        return b;
    };
    auto set16 = [](std::vector<std::byte>& b, size_t at, uint16_t v) {
        b[at] = std::byte(v);
        b[at + 1] = std::byte(v >> 8);
    };
    // Some of the arithmetic: "half a frame" has 6 bytes at 4 per frame, so 1.5 frames; "block
    // align" claims 4 where mono 16-bit needs 2; "chunk past the end" makes the LIST chunk claim
    // 255 bytes in a file of 60.
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a RIFF/WAVE"},
        {"cut inside the header", std::vector<std::byte>(good.begin(), good.begin() + 10),
         "not a RIFF/WAVE"},
        {"wrong magic", edited([](auto& b) { b[8] = std::byte('X'); }), "not a RIFF/WAVE"},
        {"no format", edited([&](auto& b) { b[fmtAt] = std::byte('x'); }), "no format chunk"},
        {"no data", std::vector<std::byte>(good.begin(), good.begin() + fmtAt + 24),
         "no data chunk"},
        {"data cut short", std::vector<std::byte>(good.begin(), good.end() - 1), "truncated"},
        {"no channels", edited([&](auto& b) { set16(b, fmtAt + 10, 0); }), "channel count 0"},
        {"zero rate", edited([&](auto& b) {
             // The rate is a 32-bit field, so both halves have to be cleared.
             set16(b, fmtAt + 12, 0);
             set16(b, fmtAt + 14, 0);
         }),
         "sample rate 0"},
        {"12 bits", edited([&](auto& b) { set16(b, fmtAt + 22, 12); }), "12 bits"},
        {"compressed", edited([&](auto& b) { set16(b, fmtAt + 8, 2); }), "format tag 2"},
        {"block align", edited([&](auto& b) { set16(b, fmtAt + 20, 4); }), "block align 4"},
        {"half a frame", wavBytes(1, 2, 44100, 16, {0, 0, 0, 0, 1, 1}), "whole number"},
        {"short format", edited([&](auto& b) { b[fmtAt + 4] = std::byte(8); }), "format chunk"},
        {"chunk past the end", edited([&](auto& b) { b[16] = std::byte(0xFF); }), "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The bytes are already in memory, so the path is just a label and no such file has to
            // exist.
            parseWav(c.bytes, "sounds/bad.wav");
            ADD_FAILURE() << "accepted";
        } catch (const AudioFileError& e) {
            // The source and a colon must open the message, so the reader sees first which sound
            // is at fault.
            EXPECT_EQ(std::string(e.what()).rfind("sounds/bad.wav: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(WavTest, FileErrorsNameThePath) {
    const fs::path bad = dir / "broken.wav";
    // Just the first tag, so the file opens normally and fails only when it is parsed.
    writeBytes(bad, {std::byte('R'), std::byte('I'), std::byte('F'), std::byte('F')});
    const fs::path missing = dir / "missing.wav";
    // The parent directory is left uncreated, so the output file can't be opened.
    const fs::path unwritable = dir / "no_such_dir" / "out.wav";
    // The last two cases pass bad arguments, a rate of 0 and one sample for two channels. They
    // must raise the same error type and name the path, just like failures of the disk.
    struct Case {
        const char* name;
        fs::path path;
        std::function<void()> run;
    } cases[] = {
        {"corrupt", bad, [&] { readWav(bad); }},
        {"missing", missing, [&] { readWav(missing); }},
        {"unwritable", unwritable, [&] { writeWav(unwritable, std::vector<float>{0.0f}, 44100); }},
        {"bad rate", dir / "r.wav", [&] { writeWav(dir / "r.wav", std::vector<float>{0.0f}, 0); }},
        {"odd stereo", dir / "s.wav",
         [&] { writeWav(dir / "s.wav", std::vector<float>{0.0f}, 44100, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const AudioFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(WavTest, AFailedWriteLeavesTheOldFile) {
    const fs::path p = dir / "keep.wav";
    writeWav(p, std::vector<float>{0.25f, 0.5f}, 44100);
    const auto before = bytesOf(p);
    // A directory that already has the temporary file's name makes opening that file fail.
    fs::create_directory(dir / "keep.wav.tmp");  // the new contents cannot be written beside it
    EXPECT_THROW(writeWav(p, std::vector<float>{0.0f, 0.0f, 0.0f}, 44100), AudioFileError);
    // Comparing raw bytes shows that the old file wasn't shortened, extended or partly
    // overwritten; the refused write had a different length and different samples.
    EXPECT_EQ(bytesOf(p), before);
}

}  // namespace
