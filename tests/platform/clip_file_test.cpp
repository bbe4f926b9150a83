/*
 * Exercises writing clip files, checking them and playing them back through VideoStream, on real
 * files in temporary folders. The helpers draw each frame purely from its index and size, so a
 * test can write a clip from them, play it and draw the same frame again as the expected picture.
 * Playback goes through settle, which waits for the stream to finish preparing, and then take,
 * which collects frames at their due times. The damage test works directly on the file's bytes, so
 * it depends on the header length and on the size and checksum that precede each frame's data.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/core/random.h"
#include "engine/io/io_test_support.h"
#include "platform/video/clip_file.h"
#include "platform/video/video_stream.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using platform::VideoStream;

// Frame i: a flat colour per frame, a bar whose height counts the frame, and a patch of noise
// that changes every frame, so that exactness, order and the deltas are all exercised.
engine::Image drawn(int i, int w, int h) {
    // Even frames are red and odd ones blue-green, so neighbouring frames differ over almost the
    // whole picture.
    engine::Image img(w, h, i % 2 == 0 ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0.5f, 1, 1});
    // The bar is three rows taller in each frame, 3 rows in frame 0 and 15 in frame 4, and stops
    // at the bottom edge of a small picture.
    for (int y = 0; y < 3 * (i + 1) && y < h; ++y)
        for (int x = 0; x < 4; ++x) img.setPixel(x, y, engine::Color::white());
    // The seed depends only on the frame index, so a later call with the same arguments gives the
    // same noise. The comparisons with played frames rely on this. Alpha is random too, so
    // translucent pixels have to survive the trip as well.
    engine::Random noise(uint64_t(100 + i));
    for (int y = h / 2; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y,
                         engine::Color::rgb8(
                             uint8_t(noise.rangeInt(0, 256)), uint8_t(noise.rangeInt(0, 256)),
                             uint8_t(noise.rangeInt(0, 256)), uint8_t(noise.rangeInt(0, 256))));
    return img;
}

bool write(const std::string& path, int w, int h, int fps, int frames, std::string* error) {
    return platform::writeClipFile(
        path, w, h, fps, frames,
        [&](int i, engine::Image& into) {
            // The writer asks for frames by index and takes the picture from `into`. Returning
            // true lets it go on; the last test shows what returning false does.
            into = drawn(i, w, h);
            return true;
        },
        error);
}

VideoStream::State settle(VideoStream& s) {
    // Both Ready and Failed end the wait, so callers must look at the state that comes back rather
    // than assume the stream can play.
    test::waitFor([&] { return s.state() != VideoStream::State::Preparing; });
    return s.state();
}

// The next `n` frames, each taken when due at `fps` (bounded).
std::vector<engine::Image> take(VideoStream& s, int n, double fps, int startAt = 0) {
    std::vector<engine::Image> frames;
    // The first function says when to stop and the second tries to take one frame. A failed stream
    // or a wait that runs out gives fewer than `n` frames, which is why callers check the size
    // before indexing.
    test::waitFor(
        [&] { return int(frames.size()) >= n || s.state() == VideoStream::State::Failed; },
        [&] {
            engine::Image img;
            // The time asked for moves on only when a frame was taken, so a frame that isn't ready
            // is asked for again at the same time. At 12 fps the sixth frame is asked for at 5/12
            // s; the extra microsecond keeps rounding from landing just before it is due.
            if (s.takeFrame((startAt + double(frames.size())) / fps + 1e-6, img))
                frames.push_back(std::move(img));
        });
    return frames;
}

TEST(ClipFileTest, FramesPlayBackExactlyInOrderAndLoopFromTheFirst) {
    test::TempFolder dir;
    const std::string path = dir.file("a.clip");
    std::string error;
    ASSERT_TRUE(write(path, 37, 23, 12, 5, &error)) << error;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.clip"}) << "no temporary file is left";
    EXPECT_TRUE(platform::isClipFile(path));
    EXPECT_TRUE(platform::checkClipFile(path, &error)) << error;

    for (const std::string& source : {path, "file://" + path}) {
        SCOPED_TRACE(source);
        // A requested size of 0 by 0 gives frames at the clip's own size, as the 37 by 23 checks
        // below confirm.
        VideoStream s(source, 0, 0);
        ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
        EXPECT_EQ(s.width(), 37);
        EXPECT_EQ(s.height(), 23);
        EXPECT_DOUBLE_EQ(s.frameRate(), 12.0);
        // Two passes: the second starts again from the first frame, not from the last delta.
        std::vector<engine::Image> frames = take(s, 10, 12.0);
        ASSERT_EQ(frames.size(), 10u) << s.error();
        // The clip has five frames, so frames 5 to 9 are compared with drawings 0 to 4.
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(frames[size_t(i)] == drawn(i % 5, 37, 23)) << "frame " << i;
        EXPECT_GE(s.loops(), 1);
    }
}

TEST(ClipFileTest, ScaledFramesKeepFlatColoursAndWhereThingsAre) {
    // Left half red, right half blue, a white top row.
    const int w = 40, h = 60;
    engine::Image src(w, h, engine::Color{1, 0, 0, 1});
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) src.setPixel(x, y, engine::Color{0, 0, 1, 1});
    struct Size {
        int w, h;
    };
    // Covers an exact halving, an uneven ratio (40 to 19 columns), a doubling, no change, and
    // everything squeezed into one pixel.
    for (Size out : {Size{20, 30}, Size{19, 34}, Size{80, 120}, Size{40, 60}, Size{1, 1}}) {
        SCOPED_TRACE(std::to_string(out.w) + "x" + std::to_string(out.h));
        platform::FrameScaler scaler(w, h, out.w, out.h);
        engine::Image dst(out.w, out.h);
        scaler.scale(src.data(), dst.data());
        if (out.w == w && out.h == h) {
            EXPECT_TRUE(dst == src) << "the same size is an exact copy";
            continue;
        }
        // With one column the left and right samples below would be the same pixel, so this size
        // is checked by its average instead: half of 255 is 127.5, hence 128 with a tolerance of
        // 2.
        if (out.w == 1) {
            // Everything averaged: half red, half blue.
            EXPECT_NEAR(dst.data()[0], 128, 2);
            EXPECT_NEAR(dst.data()[2], 128, 2);
            continue;
        }
        // Only the outermost columns are sampled, since a column in the middle may mix red and
        // blue when the ratio is uneven.
        const engine::Color left = dst.pixel(0, out.h / 2), right = dst.pixel(out.w - 1, out.h / 2);
        EXPECT_EQ(engine::toByte(left.r), 255);
        EXPECT_EQ(engine::toByte(left.b), 0);
        EXPECT_EQ(engine::toByte(right.b), 255);
        EXPECT_EQ(engine::toByte(right.r), 0);
        // Rows are stepped by the image's pitch, and the fourth byte of a pixel is its alpha.
        for (int y = 0; y < out.h; ++y)
            EXPECT_EQ(dst.data()[size_t(y) * size_t(dst.pitch()) + 3], 255)
                << "opaque stays opaque";
    }

    test::TempFolder dir;
    std::string error;
    ASSERT_TRUE(write(dir.file("a.clip"), 36, 64, 10, 3, &error)) << error;
    VideoStream s(dir.file("a.clip"), 18, 32);
    ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
    std::vector<engine::Image> frames = take(s, 3, 10.0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].width(), 18);
    EXPECT_EQ(frames[0].height(), 32);
    // At half size, pixel (9, 2) comes from source columns 18 and 19 and rows 4 and 5. That is
    // right of the bar and above the noise, which starts at row 32, so the colour is plain red.
    EXPECT_EQ(frames[0].pixel(9, 2), drawn(0, 36, 64).pixel(18, 4))
        << "a flat area keeps its colour";
}

// A still gradient with a square that moves and a dot that blinks: most of each frame stays.
engine::Image moving(int i, int w, int h) {
    engine::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, engine::Color::rgb8(uint8_t(x * 3), uint8_t(y * 2), 90));
    // The square moves 7 right and 11 down per frame. In the sixth frame it covers x 40 to 48 and
    // y 65 to 73, still inside the 64 by 90 picture used below; more frames or a smaller picture
    // would need new steps.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            img.setPixel(5 + i * 7 + x, 10 + i * 11 + y, engine::Color::white());
    if (i % 2) img.setPixel(w - 2, 1, engine::Color{1, 0, 0, 1});
    return img;
}

// Each played frame must equal, bit for bit, the full source frame put through FrameScaler, so an
// area wrongly left over from the previous frame shows up as a difference.
TEST(ClipFileTest, ScaledPlaybackRedoesWhatChangedAndLooksLikeScalingEachFrameWhole) {
    test::TempFolder dir;
    const int w = 64, h = 90, frames = 6;
    std::string error;
    ASSERT_TRUE(platform::writeClipFile(
        dir.file("m.clip"), w, h, 10, frames,
        [&](int i, engine::Image& into) {
            into = moving(i, w, h);
            return true;
        },
        &error))
        << error;
    struct Size {
        int w, h;
    };
    for (Size out : {Size{30, 41}, Size{100, 150}}) {
        SCOPED_TRACE(std::to_string(out.w) + "x" + std::to_string(out.h));
        VideoStream s(dir.file("m.clip"), out.w, out.h);
        ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
        // The second pass covers the jump from the last frame back to the first, where the square
        // returns to its start and the dot goes out.
        const std::vector<engine::Image> got = take(s, 2 * frames, 10.0);
        ASSERT_EQ(got.size(), size_t(2 * frames)) << s.error();
        platform::FrameScaler scaler(w, h, out.w, out.h);
        for (int i = 0; i < 2 * frames; ++i) {
            engine::Image whole(out.w, out.h);
            scaler.scale(moving(i % frames, w, h).data(), whole.data());
            EXPECT_TRUE(got[size_t(i)] == whole) << "frame " << i;
        }
    }
}

void putU32(std::string& bytes, size_t at, uint32_t v) {
    // Lowest byte first: 100000 is 0x000186A0 and is stored as A0 86 01 00. The string must
    // already hold four bytes from `at`, because they are overwritten, not inserted.
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

TEST(ClipFileTest, DamagedClipsFailWithAReasonNamingTheFileAndTheCheckCatchesCutsAndPadding) {
    test::TempFolder dir;
    std::string error;
    ASSERT_TRUE(write(dir.file("good.clip"), 24, 16, 10, 4, &error)) << error;
    const std::string good = test::readText(dir.file("good.clip"));
    // The first frame's size field follows the 28-byte header; the cases below overwrite header
    // fields at bytes 8, 12, 20 and 24.
    const size_t firstFrame = 28;
    // Reads only the low two bytes of the size, which is enough while the first frame takes less
    // than 65536 bytes.
    const uint32_t firstSize = uint8_t(good[firstFrame]) | uint8_t(good[firstFrame + 1]) << 8;
    const size_t secondFrame = firstFrame + 8 + firstSize;  // a size and a checksum per frame
    ASSERT_LT(secondFrame + 8, good.size());

    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        bool passesCheck;   // the cheap structure check at start
        bool playsThrough;  // else the stream ends failed, with a reason
    };
    const std::vector<Case> cases = {
        {"magic only", [](std::string b) { return b.substr(0, 8); }, false, false},
        {"header cut", [](std::string b) { return b.substr(0, 20); }, false, false},
        {"cut in the second frame", [&](std::string b) { return b.substr(0, secondFrame + 6); },
         false, false},
        {"last byte missing", [](std::string b) { return b.substr(0, b.size() - 1); }, false,
         false},
        {"bytes after the end", [](std::string b) { return b + "tail"; }, false, true},
        // The checksums find a flipped bit anywhere in a frame without decoding it.
        {"a byte of the second frame flipped",
         [&](std::string b) {
             // The frame's data starts 8 bytes in, after its size and checksum, so this changes
             // the third data byte.
             b[secondFrame + 10] ^= 0x40;
             return b;
         },
         false, false},
        {"the last byte flipped",
         [](std::string b) {
             b.back() ^= 0x01;
             return b;
         },
         false, false},
        {"a checksum flipped",
         [&](std::string b) {
             // Bytes 4 to 7 of a frame hold its checksum, so here the data is intact and only the
             // stored sum is wrong.
             b[firstFrame + 5] ^= 0x10;
             return b;
         },
         false, false},
        {"a frame claims no bytes",
         [&](std::string b) {
             putU32(b, firstFrame, 0);
             return b;
         },
         false, false},
        {"a frame claims 2 GB",
         [&](std::string b) {
             putU32(b, firstFrame, 0x7fffffff);
             return b;
         },
         false, false},
        {"huge frames",
         [](std::string b) {
             putU32(b, 12, 100000);
             return b;
         },
         false, false},
        {"no frames",
         [](std::string b) {
             putU32(b, 24, 0);
             return b;
         },
         false, false},
        {"rate of zero",
         [](std::string b) {
             putU32(b, 20, 0);
             return b;
         },
         false, false},
        {"another version",
         [](std::string b) {
             b[8] = 3;
             return b;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.clip");
        test::writeText(path, c.damage(good));
        std::string why;
        EXPECT_EQ(platform::checkClipFile(path, &why), c.passesCheck) << why;
        if (!c.passesCheck) {
            EXPECT_NE(why.find("bad.clip"), std::string::npos) << why;
        }

        VideoStream s(path, 0, 0);
        // The result is ignored on purpose: depending on the damage, a stream may fail while
        // preparing or only once it reaches the bad frame.
        settle(s);
        // Twice through; damage shows when its frame is decoded (frames before it may show).
        std::vector<engine::Image> frames = take(s, 8, 10.0);
        for (const engine::Image& f : frames) EXPECT_EQ(f.width(), 24);
        // Only the clip with extra bytes at the end gets here. The check refuses it, yet all four
        // frames are whole, so two passes give 8 frames.
        if (c.playsThrough) {
            EXPECT_EQ(frames.size(), 8u) << s.error();
            continue;
        }
        test::waitFor([&] { return s.state() == VideoStream::State::Failed; });
        EXPECT_EQ(s.state(), VideoStream::State::Failed);
        EXPECT_NE(s.error().find("bad.clip"), std::string::npos) << s.error();
    }
    // A file that is not a clip at all goes to the other decoder and is not taken for one.
    test::writeText(dir.file("text.clip"), "HLCLIP is not enough");
    EXPECT_FALSE(platform::isClipFile(dir.file("text.clip")));
    EXPECT_FALSE(platform::checkClipFile(dir.file("missing.clip"), &error));
    // A FIFO or a folder in a clip's place is refused at once, never waited on.
    ASSERT_EQ(::mkfifo(dir.file("fifo.clip").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.clip"));
    // Nothing opens the FIFO for writing, so an ordinary blocking open for reading would hang here
    // instead of failing.
    for (const char* name : {"fifo.clip", "folder.clip"}) {
        EXPECT_FALSE(platform::checkClipFile(dir.file(name), &error));
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_FALSE(platform::isClipFile(dir.file(name)));
        platform::ClipFileReader reader;
        EXPECT_FALSE(reader.open(dir.file(name), 64, 64, &error));
    }
}

TEST(ClipFileTest, AWriteThatIsStoppedLeavesNothingBehind) {
    test::TempFolder dir;
    std::string error;
    // The callback agrees to frames 0 and 1 and refuses frame 2, so the write stops partway
    // through a clip of five.
    EXPECT_FALSE(platform::writeClipFile(
        dir.file("a.clip"), 16, 16, 10, 5, [](int i, engine::Image&) { return i < 2; }, &error));
    EXPECT_NE(error.find("a.clip"), std::string::npos) << error;
    // A width of zero is refused although the callback would supply every frame.
    EXPECT_FALSE(platform::writeClipFile(
        dir.file("b.clip"), 0, 16, 10, 5, [](int, engine::Image&) { return true; }, &error));
    // The folder must be completely empty, which rules out a leftover temporary file as well as a
    // partial clip.
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
