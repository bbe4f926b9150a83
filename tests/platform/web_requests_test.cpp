/*
 * Runs CurlWebRequests against a local HTTP server and checks the WebResponse that each completion
 * gets. The fixture's get() turns the callback interface into a blocking call: it starts a
 * request, then drains the main thread queue until the completion has run. A completion reaches a
 * test through that queue, so a test has to drain it to see one. The tests of cancelling,
 * destruction and parallel requests call the facility directly, because they watch for completions
 * that must not come or for several at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "platform/web/web_requests.h"
#include "support/wait.h"
#include "test_http_server.h"

namespace {

using namespace std::chrono_literals;
using platform::CurlWebRequests;
using platform::WebLimits;
using platform::WebResponse;
using Response = test::TestHttpServer::Response;

// Member order matters: web is built on queue, so queue is declared first, and destruction in
// reverse order ends web while queue and server still exist.
class WebRequestsTest : public ::testing::Test {
  protected:
    // Drains the queue like frames do until `done`; the limit only guards against a hang.
    void runUntil(const std::function<bool()>& done) {
        // A failed ASSERT leaves only this helper, not the test that called it; get() then carries
        // on with an empty result.
        ASSERT_TRUE(test::waitFor(done, [&] { queue.drain(); })) << "the request never completed";
    }

    // Returns a default WebResponse when the completion never came, so callers can go on to their
    // own checks.
    WebResponse get(const std::string& url, WebLimits limits = {}) {
        std::optional<WebResponse> result;
        std::thread::id ranOn;
        web.get(url, limits, [&](WebResponse r) {
            ranOn = std::this_thread::get_id();
            result = std::move(r);
        });
        // Nothing has drained the queue yet, so even a link refused at once must still be
        // undelivered here.
        EXPECT_FALSE(result) << "the completion must not run inside get()";
        runUntil([&] { return result.has_value(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id()) << "completions run on the main thread";
        return result.value_or(WebResponse{});
    }

    test::TestHttpServer server;
    engine::MainThreadQueue queue;
    CurlWebRequests web{queue};
};

TEST_F(WebRequestsTest, DeliversTheBodyOfASuccessfulAnswer) {
    std::string body(300000, 'x');
    // The letters cycle every 26 bytes (index 27 holds 'b'), so blocks joined in the wrong order
    // can show, which a body of one letter would hide.
    for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 26);
    server.respond(Response(200, body));
    WebResponse r = get(server.url("/file.bin"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(web.inFlight(), 0u);
}

TEST_F(WebRequestsTest, FailuresEndWithinTheirCapsAndNameTheCause) {
    struct Case {
        const char* name;
        Response response;
        WebLimits limits;
        const char* errorPart;
    };
    WebLimits small;
    small.maxBodyBytes = 1000;
    WebLimits quick;
    quick.timeout = 300ms;
    Response truncated(200, std::string(500, 'a'));
    // Announces 5000 bytes for a body of 500, so the transfer ends 4500 bytes short.
    truncated.declaredLength = 5000;
    // The expected texts repeat each case's own limit, 1000 bytes or 300 ms, so a message naming
    // another limit fails.
    std::vector<Case> cases = {
        {"too large (declared)", Response(200, std::string(5000, 'a')), small, "larger than 1000"},
        {"too slow", Response::hanging(), quick, "within 300 ms"},
        {"truncated", truncated, {}, "failed"},
        {"HTTP error", Response(404, "nope"), {}, "HTTP 404"},
        {"redirect to another scheme",
         Response(302, "", {{"Location", "file:///etc/passwd"}}),
         {},
         "another scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond(c.response);
        WebResponse r = get(server.url("/thing"), c.limits);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.body.empty());
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
}

TEST_F(WebRequestsTest, ABodyGrowingPastTheCapWithoutALengthIsStopped) {
    // A chunked answer announces no length: only the running count can stop it.
    std::string chunked;
    // Chunk sizes are hexadecimal: 400 is 1024 bytes. Nine chunks make 9216 bytes and the tenth
    // 10240, so the cap of 10000 is passed long before the 40th.
    for (int i = 0; i < 40; ++i) chunked += "400\r\n" + std::string(1024, 'z') + "\r\n";
    // The empty chunk ends the body properly, which leaves the cap as the reason to fail.
    chunked += "0\r\n\r\n";
    Response r(200, chunked, {{"Transfer-Encoding", "chunked"}});
    r.declaredLength = -1;
    // The server always writes a Content-Length; chunked encoding takes precedence for curl.
    server.respond(r);
    WebLimits limits;
    limits.maxBodyBytes = 10000;
    WebResponse out = get(server.url("/stream"), limits);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find("larger than 10000"), std::string::npos) << out.error;
}

TEST_F(WebRequestsTest, RedirectsAreFollowedWithinTheSameSchemeAndCounted) {
    server.respond("/old", Response(302, "", {{"Location", server.url("/new")}}));
    server.respond("/new", Response(200, "moved here"));
    WebResponse r = get(server.url("/old"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "moved here");

    server.respond("/loop", Response(302, "", {{"Location", server.url("/loop")}}));
    WebLimits limits;
    // /loop points at itself, so the third redirect is the one over the limit.
    limits.maxRedirects = 2;
    WebResponse loop = get(server.url("/loop"), limits);
    EXPECT_FALSE(loop.ok);
    EXPECT_NE(loop.error.find("more than 2"), std::string::npos) << loop.error;
}

TEST_F(WebRequestsTest, OnlyHttpAndHttpsLinksAreRequested) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "http://", "gopher://x"}) {
        SCOPED_TRACE(url);
        WebResponse r = get(url);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("only http and https"), std::string::npos) << r.error;
    }
    // The refusal has to come before any connection is made.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(WebRequestsTest, ACancelledRequestNeverCompletesAndOthersStillDo) {
    server.respond("/slow", Response::hanging());
    server.respond("/fast", Response(200, "quick"));
    bool slowDone = false;
    auto slow = web.get(server.url("/slow"), {}, [&](WebResponse) { slowDone = true; });
    // Let it reach the server before cancelling it.
    test::waitFor([&] { return server.requestCount() > 0; });
    web.cancel(slow);
    web.cancel(slow);  // twice is harmless
    // Waiting for this answer also drains the queue, which would run a completion wrongly kept for
    // the cancelled request.
    WebResponse fast = get(server.url("/fast"));
    EXPECT_TRUE(fast.ok) << fast.error;
    queue.drain();
    EXPECT_FALSE(slowDone);
    EXPECT_EQ(web.inFlight(), 0u);
}

TEST_F(WebRequestsTest, DestroyingTheFacilityStopsTransfersAndDropsTheirCompletions) {
    server.respond(Response::hanging());
    bool done = false;
    {
        CurlWebRequests local(queue);
        local.get(server.url("/hang"), {}, [&](WebResponse) { done = true; });
        test::waitFor([&] { return server.requestCount() > 0; });
    }
    // The queue outlives the facility, so a completion left behind in it would run now.
    queue.drain();
    EXPECT_FALSE(done);
}

TEST_F(WebRequestsTest, ManyRequestsRunTogether) {
    server.respond(Response(200, "same"));
    // Needs no lock: completions run on the thread that drains the queue, which is this one.
    int done = 0;
    for (int i = 0; i < 8; ++i) {
        web.get(server.url("/n" + std::to_string(i)), {}, [&](WebResponse r) {
            EXPECT_TRUE(r.ok) << r.error;
            ++done;
        });
    }
    runUntil([&] { return done == 8; });
}

}  // namespace
