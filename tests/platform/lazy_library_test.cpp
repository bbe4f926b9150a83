// libcurl and FFmpeg are opened when first used. A missing library, or one without the functions
// we take from it, turns its features off with a warning naming it: no crash, no hang, and the
// rest of the run goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/io/io_test_support.h"
#include "platform/remote_config/http_remote_config.h"
#include "platform/video/clip_file.h"
#include "platform/video/detail/ffmpeg_api.h"
#include "platform/video/video_encoder.h"
#include "platform/video/video_stream.h"
#include "platform/web/curl_api.h"
#include "platform/web/web_requests.h"
#include "support/wait.h"
#include "test_http_server.h"

namespace {

using namespace std::chrono_literals;

// A library that is not there, and one that is there but is not the one asked for.
struct Forced {
    const char* soname;
    const char* reason;  // part of the message
};
// The text is the dynamic loader's own for a file it cannot find.
const Forced kMissing{"libhoopland-missing.so.0",
                      "libhoopland-missing.so.0: cannot open shared object file"};
// The C library opens without trouble, so this one fails later, at the lookup of functions it does
// not have.
const Forced kWrongLibrary{"libc.so.6", "libc.so.6 has no function"};

void drainUntil(engine::MainThreadQueue& queue, const std::function<bool()>& done) {
    // Completions are delivered by draining, so the wait does it between checks.
    ASSERT_TRUE(test::waitFor(done, [&] { queue.drain(); })) << "never completed";
}

bool drawGrey(int, engine::Image& img) {
    img.fill(engine::Color{0.5f, 0.5f, 0.5f, 1});
    return true;
}

class LazyLibraryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Which library is in use is state of the whole process. TearDown runs even after a failed
        // ASSERT, so a forced name does not leak into later tests.
        platform::reopenCurlForTesting("");
        platform::reopenFfmpegForTesting("");
    }
    test::TestHttpServer server;
    test::TempFolder dir;
    engine::MainThreadQueue queue;
};

TEST_F(LazyLibraryTest, WithoutLibcurlRequestsAndTheRemoteConfigurationFailWithItsName) {
    for (const Forced& forced : {kMissing, kWrongLibrary}) {
        SCOPED_TRACE(forced.soname);
        // Swapped before the objects that use it are built, and before the capture starts, so the
        // log count below begins at zero in each pass.
        platform::reopenCurlForTesting(forced.soname);
        engine::log::Capture log;
        // Ready to answer with 45, so reading 30 further down shows the default is still in force,
        // and a request count of 0 that nothing was sent.
        server.respond({200, R"({"houseAd_delay": "45"})"});

        platform::CurlWebRequests web(queue);
        for (int round = 0; round < 2; ++round) {  // the second finds the worker gone
            std::optional<platform::WebResponse> answer;
            web.get(server.url("/a"), {}, [&](platform::WebResponse r) { answer = std::move(r); });
            // Failure arrives through the queue as an answer would, so callers need no second path
            // for it.
            drainUntil(queue, [&] { return answer.has_value(); });
            EXPECT_FALSE(answer->ok);
            EXPECT_NE(answer->error.find(forced.reason), std::string::npos) << answer->error;
        }
        EXPECT_EQ(web.inFlight(), 0u);

        platform::HttpRemoteConfigOptions options;
        options.url = server.url();
        options.folder = dir.path();
        platform::HttpRemoteConfig remote(queue, options);
        remote.setDefaults({{"houseAd_delay", int64_t(30)}});
        std::optional<platform::FetchOutcome> outcome;
        remote.fetch(0, [&](platform::FetchOutcome o) { outcome = o; });
        drainUntil(queue, [&] { return outcome.has_value(); });
        EXPECT_EQ(*outcome, platform::FetchOutcome::Faulted);
        EXPECT_NE(remote.lastFetch().reasonText.find(forced.reason), std::string::npos)
            << remote.lastFetch().reasonText;
        remote.activate();
        EXPECT_EQ(remote.value("houseAd_delay").asInt64(), 30);
        // A Retry-After date needs libcurl; its delay form does not.
        const auto now = std::chrono::system_clock::now();
        EXPECT_FALSE(platform::parseRetryAfter("Mon, 22 Dec 2025 19:34:00 GMT", now));
        EXPECT_EQ(platform::parseRetryAfter("120", now), now + 120s);

        // 1 for the library, 2 for the two rounds of get(), 1 for the fetch: 4 lines. The
        // Retry-After date that could not be read adds none.
        EXPECT_EQ(log.count("web requests, downloads and the remote configuration are off"),
                  1 + 2 + 1)
            << "one warning of the library, then one per failed request and fetch:\n"
            << log.text();
        EXPECT_EQ(server.requestCount(), 0);
    }
    // Found again, it works.
    platform::reopenCurlForTesting("");
    // The same process recovers: an earlier failed load does not stick once the library is opened
    // anew.
    server.respond({200, "back"});
    platform::CurlWebRequests web(queue);
    std::optional<platform::WebResponse> answer;
    web.get(server.url("/b"), {}, [&](platform::WebResponse r) { answer = std::move(r); });
    drainUntil(queue, [&] { return answer.has_value(); });
    EXPECT_TRUE(answer->ok) << answer->error;
    EXPECT_EQ(answer->body, "back");
}

TEST_F(LazyLibraryTest, WithoutFfmpegMp4ClipsNeitherPlayNorAreWrittenButOurOwnDo) {
    const std::string clip = dir.file("clip.mp4");
    std::string error;
    // Encoded while FFmpeg is still there, so the failures below come from the library and not
    // from the file. The last lines play the same clip to confirm it.
    ASSERT_TRUE(platform::encodeClip(clip, 32, 48, 10, 3, drawGrey, &error)) << error;
    const std::string own = dir.file("own.clip");
    for (const Forced& forced : {kMissing, kWrongLibrary}) {
        SCOPED_TRACE(forced.soname);
        platform::reopenFfmpegForTesting(forced.soname);
        engine::log::Capture log;

        const std::string other = dir.file("other.mp4");
        EXPECT_FALSE(platform::encodeClip(other, 32, 48, 10, 3, drawGrey, &error));
        EXPECT_NE(error.find(forced.reason), std::string::npos) << error;
        EXPECT_NE(error.find(other), std::string::npos) << error;
        // A failed encode leaves neither the clip nor its unfinished .part file behind, so a stump
        // cannot be taken for a clip later.
        EXPECT_FALSE(std::filesystem::exists(other));
        EXPECT_FALSE(std::filesystem::exists(other + ".part"));

        platform::VideoStream stream(clip, 0, 0);
        // The stream gets ready in the background, so its state is polled until it leaves
        // Preparing. No queue is involved.
        test::waitFor([&] { return stream.state() != platform::VideoStream::State::Preparing; });
        EXPECT_EQ(stream.state(), platform::VideoStream::State::Failed);
        EXPECT_NE(stream.error().find(forced.reason), std::string::npos) << stream.error();
        EXPECT_NE(stream.error().find("clip.mp4"), std::string::npos) << stream.error();
        engine::Image frame;
        // A failed stream may still be asked for a frame and simply has none.
        EXPECT_FALSE(stream.takeFrame(1.0, frame));

        std::string why;
        // ffmpegApi() returns null when the library or its functions are missing, and puts the
        // reason into why.
        EXPECT_EQ(platform::ffmpegApi(&why), nullptr);
        EXPECT_NE(why.find("mp4 and web video is off"), std::string::npos) << why;
        EXPECT_TRUE(log.contains(forced.reason)) << log.text();

        // The trailers are the game's own clips: written and played without FFmpeg.
        ASSERT_TRUE(platform::writeClipFile(own, 32, 48, 10, 3, drawGrey, &error)) << error;
        // The file was written in this same pass, so both writing and playing are tried with
        // FFmpeg out of reach.
        platform::VideoStream mine(own, 16, 24);
        test::waitFor([&] { return mine.state() != platform::VideoStream::State::Preparing; });
        EXPECT_EQ(mine.state(), platform::VideoStream::State::Ready) << mine.error();
    }
    platform::reopenFfmpegForTesting("");
    platform::VideoStream stream(clip, 0, 0);
    test::waitFor([&] { return stream.state() != platform::VideoStream::State::Preparing; });
    // The clip that failed in both passes above now gets ready, so those failures left no mark.
    EXPECT_EQ(stream.state(), platform::VideoStream::State::Ready) << stream.error();
}

}  // namespace
