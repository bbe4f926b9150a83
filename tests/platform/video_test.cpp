#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/io/io_test_support.h"
#include "platform/video/video_encoder.h"
#include "platform/video/video_player.h"
#include "platform/video/video_stream.h"
#include "support/wait.h"
#include "test_http_server.h"

namespace {

using namespace std::chrono_literals;
using platform::VideoStream;

// Frame i is a flat colour: red for even frames, blue for odd ones, with a white bar whose
// height counts the frame, so order and count can be read back.
bool drawNumbered(int i, engine::Image& img) {
    engine::Color c = i % 2 == 0 ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 1, 1};
    img.fill(c);
    // Frame 0 gets 4 white rows and frame 5, the last of the clip, gets 24, well within the 96
    // rows of the picture.
    for (int y = 0; y < 4 * (i + 1) && y < img.height(); ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, engine::Color::white());
    return true;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeAll(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a decoder opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Waits (bounded) until the stream is no longer preparing.
VideoStream::State settle(VideoStream& s) {
    test::waitFor([&] { return s.state() != VideoStream::State::Preparing; });
    return s.state();
}

class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clip = dir.file("clip.mp4");
        std::string error;
        ASSERT_TRUE(platform::encodeClip(clip, 64, 96, 10, kFrames, drawNumbered, &error)) << error;
    }
    // Every frame of the first pass, taken as fast as they come (bounded).
    std::vector<engine::Image> firstPass(VideoStream& s) {
        std::vector<engine::Image> frames;
        test::waitFor(
            [&] {
                return frames.size() >= size_t(kFrames) || s.state() == VideoStream::State::Failed;
            },
            [&] {
                engine::Image img;
                // Each frame is due a tenth of a second after the previous one.
                if (s.takeFrame(double(frames.size()) * 0.1 + 0.001, img))
                    frames.push_back(std::move(img));
            });
        return frames;
    }

    static constexpr int kFrames = 6;
    test::TempFolder dir;
    std::string clip;
};

TEST_F(VideoTest, AGeneratedClipDecodesToItsFramesInOrderAndLoops) {
    EXPECT_EQ(dir.names(), std::vector<std::string>{"clip.mp4"}) << "no temporary file is left";
    VideoStream s(clip, 0, 0);
    ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
    EXPECT_EQ(s.width(), 64);
    EXPECT_EQ(s.height(), 96);
    EXPECT_DOUBLE_EQ(s.frameRate(), 10.0);
    std::vector<engine::Image> frames = firstPass(s);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    EXPECT_EQ(s.framesDecoded() >= kFrames, true);
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].width(), 64);
        ASSERT_EQ(frames[i].height(), 96);
        engine::Color c = frames[i].pixel(40, 60);
        if (i % 2 == 0) {
            EXPECT_GT(c.r, 0.8f);
            EXPECT_LT(c.b, 0.2f);
        } else {
            EXPECT_GT(c.b, 0.8f);
            EXPECT_LT(c.r, 0.2f);
        }
        // The white bar is 4 (i + 1) rows tall.
        EXPECT_GT(frames[i].pixel(3, 4 * (i + 1) - 2).g, 0.7f);
        EXPECT_LT(frames[i].pixel(3, 4 * (i + 1) + 3).g, 0.3f);
    }
    // It starts over by itself.
    engine::Image img;
    test::waitFor([&] { return s.loops() >= 2; }, [&] { s.takeFrame(1e9, img); });
    EXPECT_GE(s.loops(), 2);
    EXPECT_EQ(s.state(), VideoStream::State::Ready);
}

// Shown frames given back are filled again: a clip looping for hundreds of frames allocates only
// the few images the queue, the decoder and the screen hold at once.
TEST_F(VideoTest, FramesGivenBackAreReused) {
    VideoStream s(clip, 0, 0);
    ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
    const platform::VideoLimits limits;
    long shown = 0;
    bool coloursRight = true;
    test::waitFor([&] { return s.framesDecoded() >= 120; },
                  [&] {
                      engine::Image img;
                      if (!s.takeFrame(1e9, img)) return;
                      ++shown;
                      const engine::Color c = img.pixel(40, 60);
                      coloursRight = coloursRight && (c.r > 0.8f) != (c.b > 0.8f);
                      s.recycle(std::move(img));
                  });
    ASSERT_GE(s.framesDecoded(), 120);
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(coloursRight) << "a reused image holds its new frame";
    EXPECT_LE(s.framesAllocated(), long(limits.maxQueuedFrames) + 2);
    s.recycle(engine::Image(8, 8));  // another size is dropped, not handed out as a frame
    EXPECT_EQ(s.state(), VideoStream::State::Ready);
}

TEST_F(VideoTest, FramesAreScaledToTheTargetSize) {
    VideoStream s(clip, 720, 1280);
    ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
    engine::Image img;
    test::waitFor([&] { return s.takeFrame(0, img); });
    EXPECT_EQ(img.width(), 720);
    EXPECT_EQ(img.height(), 1280);
    EXPECT_GT(img.pixel(360, 900).r, 0.8f);
}

TEST_F(VideoTest, BrokenOrRefusedSourcesFailCleanly) {
    std::string bytes = readAll(clip);
    ASSERT_GT(bytes.size(), 200u);
    std::string garbled = bytes;
    for (size_t i = 0; i < garbled.size(); i += 3) garbled[i] = char(garbled[i] ^ 0x5a);
    writeAll(dir.file("garbled.mp4"), garbled);
    writeAll(dir.file("header-only.mp4"), bytes.substr(0, 40));
    writeAll(dir.file("empty.mp4"), "");
    // A picture is not one of the containers the player opens.
    engine::Image png(8, 8, engine::Color::white());
    ASSERT_TRUE(png.savePng(dir.file("picture.mp4")));
    writeAll(dir.file("text.mp4"), "ffconcat version 1.0\nfile '/etc/passwd'\n");

    platform::VideoLimits small;
    small.maxWidth = 32;
    platform::VideoLimits webOnly;
    webOnly.allowFiles = false;
    test::TestHttpServer server;
    server.respond("/to-file",
                   test::TestHttpServer::Response(302, "", {{"Location", "file://" + clip}}));
    struct Case {
        std::string source;
        platform::VideoLimits limits;
    };
    std::vector<Case> cases = {
        {dir.file("garbled.mp4"), {}},
        {dir.file("header-only.mp4"), {}},
        {dir.file("empty.mp4"), {}},
        {dir.file("picture.mp4"), {}},
        {dir.file("text.mp4"), {}},
        {dir.file("missing.mp4"), {}},
        {clip, small},
        {"concat:" + clip + "|" + clip, {}},
        {clip, webOnly},
        {"file://" + clip, webOnly},
        {server.url("/to-file"), webOnly},
        {"ftp://127.0.0.1/clip.mp4", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        VideoStream s(c.source, 0, 0, c.limits);
        EXPECT_EQ(settle(s), VideoStream::State::Failed);
        EXPECT_FALSE(s.error().empty());
        engine::Image img;
        EXPECT_FALSE(s.takeFrame(1e9, img));
    }
    // Frames over the cap are named by their size, not as "0x0".
    VideoStream big(clip, 0, 0, small);
    EXPECT_EQ(settle(big), VideoStream::State::Failed);
    EXPECT_NE(big.error().find("frames of 64x96 are larger than the 32x"), std::string::npos)
        << big.error();
}

// A clip cut short either opens and shows frames of what it holds, or fails with a reason:
// never a stream that says it is ready and shows nothing, nor a failure without a word.
TEST_F(VideoTest, ACutShortClipPlaysWhatItHasOrFailsWithAReason) {
    std::string bytes = readAll(clip);
    for (size_t keep : {bytes.size() / 2, bytes.size() - 10}) {
        SCOPED_TRACE(keep);
        writeAll(dir.file("cut.mp4"), bytes.substr(0, keep));
        VideoStream s(dir.file("cut.mp4"), 0, 0);
        ASSERT_NE(settle(s), VideoStream::State::Preparing) << "it settles";
        engine::Image img;
        int frames = 0;
        for (int i = 0; i < 50; ++i) {
            if (s.takeFrame(1e9, img)) ++frames;
            std::this_thread::sleep_for(1ms);
        }
        if (s.state() == VideoStream::State::Failed) {
            EXPECT_FALSE(s.error().empty());
        } else {
            EXPECT_GT(frames, 0) << "ready, so it shows what it has";
            EXPECT_EQ(img.width(), 64);
        }
    }
}

TEST_F(VideoTest, RandomlyDamagedClipsNeverCrashTheDecoder) {
    const std::string bytes = readAll(clip);
    // The fixed seed gives the same damage on each run, so a failing variant can be repeated.
    engine::Random random(12345);
    for (int variant = 0; variant < 12; ++variant) {
        SCOPED_TRACE(variant);
        // Each variant starts from the intact bytes, so damage does not add up from one to the
        // next.
        std::string damaged = bytes;
        // A burst of flipped bytes somewhere past the first few, where the index and frames are.
        const int flips = random.rangeInt(1, 64);
        for (int i = 0; i < flips; ++i) {
            // The lowest position is 8, which leaves the first eight bytes as the encoder wrote
            // them.
            size_t at = size_t(random.rangeInt(8, int(damaged.size())));
            damaged[at] = char(random.rangeInt(0, 256));
        }
        // The same file is overwritten for each variant. That works because the stream reading it
        // is local to the loop body and gone before the next write.
        const std::string path = dir.file("damaged.mp4");
        writeAll(path, damaged);
        VideoStream s(path, 32, 48);
        settle(s);
        engine::Image img;
        for (int i = 0; i < 40 && s.state() != VideoStream::State::Failed; ++i) {
            if (s.takeFrame(1e9, img)) {
                // A damaged clip may still give frames, but they must have the requested size,
                // since callers rely on it.
                EXPECT_EQ(img.width(), 32);
                EXPECT_EQ(img.height(), 48);
            }
            std::this_thread::sleep_for(1ms);
        }
        if (s.state() == VideoStream::State::Failed) {
            EXPECT_FALSE(s.error().empty());
        }
    }
}

TEST_F(VideoTest, StreamsOverHttp) {
    test::TestHttpServer server;
    server.respond("/clip.mp4", test::TestHttpServer::Response(200, readAll(clip),
                                                               {{"Content-Type", "video/mp4"}}));
    VideoStream s(server.url("/clip.mp4"), 0, 0);
    ASSERT_EQ(settle(s), VideoStream::State::Ready) << s.error();
    EXPECT_EQ(s.width(), 64);
    // The server cannot seek (no range requests): each loop opens the link again.
    engine::Image img;
    test::waitFor([&] { return s.loops() >= 2 || s.state() != VideoStream::State::Ready; },
                  [&] { s.takeFrame(1e9, img); });
    EXPECT_EQ(s.state(), VideoStream::State::Ready) << s.error();
    EXPECT_GE(s.loops(), 2);
    EXPECT_GE(server.requestCount(), 2);
}

TEST_F(VideoTest, ThePlayerFillsItsTextureAtTheClipRateAndStandsStillWhilePaused) {
    engine::World world;
    auto& o = engine::GameObject::create(world, "video");
    auto& player = o.addComponent<platform::VideoPlayer>();
    player.targetTexture = engine::Texture::create(engine::Image(32, 48), "target");
    player.setClip(clip);
    player.play();
    uint32_t version = player.targetTexture->version();
    test::waitFor([&] { return player.framesShown() > 0; }, [&] { world.frame(1.0 / 60.0); });
    ASSERT_EQ(player.framesShown(), 1);
    EXPECT_NE(player.targetTexture->version(), version);
    EXPECT_EQ(player.targetTexture->width(), 32);
    EXPECT_EQ(player.targetTexture->height(), 48);

    // Paused with the game: the clock stays and no frame follows.
    world.setTimeScale(0);
    for (int i = 0; i < 30; ++i) world.frame(1.0 / 60.0);
    EXPECT_EQ(player.playSeconds(), 0.0);
    EXPECT_EQ(player.framesShown(), 1);
    world.setTimeScale(1);
    // At 10 frames a second no frame shows before its time: the fifth one (due at 0.4 s) needs
    // 24 frames of 1/60 s at least, however fast the decoder is.
    int frames = 0;
    test::waitFor([&] { return player.framesShown() >= 5; },
                  [&] {
                      world.frame(1.0 / 60.0);
                      ++frames;
                  });
    ASSERT_EQ(player.framesShown(), 5);
    EXPECT_GE(player.playSeconds(), 0.4 - 1e-9);
    EXPECT_GE(frames, 24);
    EXPECT_FALSE(player.failed());
}

TEST_F(VideoTest, APlayerWithABrokenClipFailsOnceAndKeepsItsTexture) {
    writeAll(dir.file("bad.mp4"), "not a video at all, just text");
    engine::World world;
    auto& o = engine::GameObject::create(world, "video");
    auto& player = o.addComponent<platform::VideoPlayer>();
    auto texture = engine::Texture::create(engine::Image(4, 4), "target");
    player.targetTexture = texture;
    player.setClip(dir.file("bad.mp4"));
    player.play();
    test::waitFor([&] { return player.failed(); }, [&] { world.frame(1.0 / 60.0); });
    EXPECT_TRUE(player.failed());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.texture(), texture);
    EXPECT_EQ(texture->version(), 1u);
}

}  // namespace
