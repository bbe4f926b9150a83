/*
 * Runs HttpRemoteConfig against a small HTTP server on this machine. A test scripts the server's
 * answer, starts a fetch and drains the queue until the completion arrives, then reads the values,
 * the fetch record, the log or the server's request count. Fetched values stay aside until
 * activate() makes them current; activated values are also kept in the folder, where the next
 * object built on it finds them. Completions are not delivered without a drain, so they run on the
 * thread that drains.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/io/io_test_support.h"
#include "platform/remote_config/http_remote_config.h"
#include "support/wait.h"
#include "test_http_server.h"

namespace {

using namespace std::chrono_literals;
using platform::FetchFailureReason;
using platform::FetchOutcome;
using platform::FetchStatus;
using platform::HttpRemoteConfig;
using platform::RemoteValueSource;
using Clock = std::chrono::system_clock;

// Objects made by one test share the folder, so a later one starts with what an earlier one
// activated. Being locals of the test, they are gone before the queue, folder and server here.
class HttpRemoteConfigTest : public ::testing::Test {
  protected:
    std::unique_ptr<HttpRemoteConfig> make(std::string url,
                                           std::chrono::milliseconds timeout = 5s) {
        platform::HttpRemoteConfigOptions options;
        options.url = std::move(url);
        options.folder = dir.path();
        options.timeout = timeout;
        return std::make_unique<HttpRemoteConfig>(queue, options);
    }

    // Runs "frames" (queue drains) until `done`; the limit only guards against a hang.
    void runUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(test::waitFor(done, [&] { queue.drain(); })) << "the fetch never completed";
    }

    // One fetch, run to its completion; checks the completion came through the queue.
    FetchOutcome fetch(HttpRemoteConfig& remote, int64_t cacheExpiration = 0) {
        std::optional<FetchOutcome> outcome;
        remote.fetch(cacheExpiration, [&](FetchOutcome o) { outcome = o; });
        EXPECT_FALSE(outcome) << "the completion must not run inside fetch()";
        // Pending also holds for fetches that are bound to fail at once, such as a throttled one
        // or one without a usable link: their result too waits for a drain.
        EXPECT_EQ(remote.lastFetch().status, FetchStatus::Pending);
        runUntil([&] { return outcome.has_value(); });
        return outcome.value_or(FetchOutcome::Cancelled);
    }

    test::TestHttpServer server;
    test::TempFolder dir;
    engine::MainThreadQueue queue;
};

TEST_F(HttpRemoteConfigTest, FetchedValuesTakeEffectOnActivation) {
    // One answer with several JSON kinds: the string "45" reads as the number 45, true has the
    // text "true", an object comes back as compact JSON text, and null counts as no value at all.
    server.respond({200, R"({"houseAd_delay": "45", "flag": true, "ratio": 0.25, "count": 12,
                             "cross_promo": {"appName": "X"}, "nothing": null})"});
    auto remote = make(server.url());
    // houseAd_delay is in both sets and changes from 30 to 45 on activation; other is in the
    // defaults alone and keeps coming from there.
    remote->setDefaults({{"houseAd_delay", int64_t(30)}, {"other", std::string("d")}});
    EXPECT_EQ(remote->value("houseAd_delay").source(), RemoteValueSource::Default);
    EXPECT_EQ(remote->lastFetch().status, FetchStatus::NoFetchYet);

    EXPECT_EQ(fetch(*remote), FetchOutcome::Completed);
    EXPECT_EQ(remote->lastFetch().status, FetchStatus::Success);
    EXPECT_EQ(remote->value("houseAd_delay").text(), "30") << "not active before activate()";

    EXPECT_TRUE(remote->activate());
    EXPECT_EQ(remote->value("houseAd_delay").source(), RemoteValueSource::Remote);
    EXPECT_EQ(remote->value("houseAd_delay").asInt64(), 45);
    EXPECT_EQ(remote->value("flag").text(), "true");
    EXPECT_EQ(remote->value("flag").asBool(), true);
    EXPECT_EQ(remote->value("ratio").asDouble(), 0.25);
    EXPECT_EQ(remote->value("count").asInt64(), 12);
    EXPECT_EQ(remote->value("cross_promo").text(), R"({"appName":"X"})");
    EXPECT_EQ(remote->value("nothing").source(), RemoteValueSource::None);
    EXPECT_EQ(remote->value("other").source(), RemoteValueSource::Default);
    EXPECT_FALSE(remote->activate()) << "nothing new to activate";
    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /config HTTP/1.1"});
}

// A 200 answer whose one-byte body falls short of the length it claims. Waiting for the remainder
// would end in a time-out, which is a different reason from the one expected.
test::TestHttpServer::Response declared(long length) {
    test::TestHttpServer::Response r(200, "{");
    r.declaredLength = length;
    return r;
}

TEST_F(HttpRemoteConfigTest, BadAnswersAreErrorsWithAReason) {
    // 300 * 1024 = 307200 characters, above the 262144 byte limit, and valid JSON otherwise, so
    // size is the sole ground for refusal.
    const std::string huge = "{\"k\": \"" + std::string(300 * 1024, 'x') + "\"}";
    struct Case {
        const char* name;
        test::TestHttpServer::Response response;
        const char* reason;
    };
    // The 60,000 brackets are well formed, so it is the depth that has to be refused; a parser
    // recursing once per level could run out of stack. The oversized 500 shows that the size limit
    // wins over the status.
    const Case cases[] = {
        {"server error", {500, "{}"}, "HTTP 500"},
        {"not found", {404, "{}"}, "HTTP 404"},
        {"malformed JSON", {200, "{\"a\": 1,"}, "is not valid JSON"},
        {"empty body", {200, ""}, "is not valid JSON"},
        {"not an object", {200, "[1, 2]"}, "is not a JSON object"},
        {"oversized", {200, huge}, "larger than 262144 bytes"},
        {"oversized error page", {500, huge}, "larger than 262144 bytes"},
        {"nested 60,000 deep",
         {200, std::string(60000, '[') + std::string(60000, ']')},
         "nested deeper"},
        {"a deep value",
         {200, "{\"k\": " + std::string(60000, '[') + std::string(60000, ']') + "}"},
         "nested deeper"},
        {"a huge number", {200, R"({"k": 1e999})"}, "is not valid JSON"},
        // Refused at the headers, not taken for silence at the time-out.
        {"a declared length of 10^12 bytes", declared(1'000'000'000'000),
         "larger than 262144 bytes"},
        {"a redirect to file://",
         {302, "", {{"Location", "file:///etc/passwd"}}},
         "redirected to another scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond(c.response);
        auto remote = make(server.url());
        engine::log::Capture log;
        EXPECT_EQ(fetch(*remote), FetchOutcome::Faulted);
        platform::FetchInfo info = remote->lastFetch();
        EXPECT_EQ(info.status, FetchStatus::Failure);
        EXPECT_EQ(info.failureReason, FetchFailureReason::Error);
        EXPECT_NE(info.reasonText.find(c.reason), std::string::npos) << info.reasonText;
        EXPECT_TRUE(log.contains(c.reason)) << log.text();
        EXPECT_FALSE(remote->activate());
    }
}

TEST_F(HttpRemoteConfigTest, TooManyRequestsIsAThrottleUntilRetryAfter) {
    char date[64];
    std::time_t inAnHour = std::time(nullptr) + 3600;
    std::tm utc{};
    gmtime_r(&inAnHour, &utc);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    // Retry-After comes as a delay in seconds or as a date. The two ends lie far apart, 120 s and
    // 3600 s ahead, and the 5 s tolerance covers the time the test itself takes.
    const std::pair<std::string, Clock::time_point> cases[] = {
        {"120", Clock::now() + 120s},
        {date, Clock::from_time_t(inAnHour)},
    };
    for (const auto& [retryAfter, expectedEnd] : cases) {
        SCOPED_TRACE(retryAfter);
        server.respond({429, "slow down", {{"Retry-After", retryAfter}}});
        auto remote = make(server.url());
        EXPECT_EQ(fetch(*remote), FetchOutcome::Faulted);
        platform::FetchInfo info = remote->lastFetch();
        EXPECT_EQ(info.failureReason, FetchFailureReason::Throttled);
        EXPECT_LT(std::chrono::abs(info.throttledUntil - expectedEnd), 5s);

        // While throttled, a fetch fails at once without reaching the server.
        int asked = server.requestCount();
        EXPECT_EQ(fetch(*remote), FetchOutcome::Faulted);
        EXPECT_EQ(remote->lastFetch().failureReason, FetchFailureReason::Throttled);
        EXPECT_EQ(server.requestCount(), asked);
    }
}

TEST_F(HttpRemoteConfigTest, UnreachableOrSilentServersAreErrors) {
    // Takes the request and never answers, so the 300 ms time-out passed to make() is what ends
    // the first case. In the second nothing listens on the port, and the reason is libcurl's
    // wording.
    server.respond(test::TestHttpServer::Response::hanging());
    const std::pair<std::string, const char*> cases[] = {
        {server.url(), "within 300 ms"},
        {"http://127.0.0.1:" + std::to_string(test::TestHttpServer::closedPort()) + "/config",
         "Couldn't connect"},
    };
    for (const auto& [url, reason] : cases) {
        SCOPED_TRACE(url);
        auto remote = make(url, 300ms);
        EXPECT_EQ(fetch(*remote), FetchOutcome::Faulted);
        EXPECT_EQ(remote->lastFetch().failureReason, FetchFailureReason::Error);
        EXPECT_NE(remote->lastFetch().reasonText.find(reason), std::string::npos)
            << remote->lastFetch().reasonText;
    }
}

TEST_F(HttpRemoteConfigTest, NoUrlOrAnotherSchemeFailsWithoutAsking) {
    for (const char* url :
         {"", "ftp://127.0.0.1/config", "file:///etc/passwd", "127.0.0.1/config"}) {
        SCOPED_TRACE(url);
        auto remote = make(url);
        engine::log::Capture log;
        EXPECT_EQ(fetch(*remote), FetchOutcome::Faulted);
        // No link at all is no fault (a run without a remote configuration): not an error.
        EXPECT_EQ(remote->lastFetch().failureReason,
                  *url ? FetchFailureReason::Error : FetchFailureReason::Other);
        EXPECT_TRUE(log.contains(*url ? "only http and https" : "remote config: none configured"))
            << log.text();
    }
    EXPECT_EQ(server.requestCount(), 0);
}

// Three objects on one folder stand for three runs. The first activates a = 1 and b = x. The
// second starts with both, fetches an answer holding b = y alone, and on activation loses a, which
// falls back to its default of 5: activation replaces the whole set and does not merge. The third
// has no defaults, so a has no source.
TEST_F(HttpRemoteConfigTest, ActivatedValuesAreTheNextRunsInitialValues) {
    server.respond({200, R"({"a": "1", "b": "x"})"});
    {
        auto first = make(server.url());
        fetch(*first);
        EXPECT_TRUE(first->activate());
    }
    server.respond({200, R"({"b": "y"})"});
    {
        auto second = make(server.url());
        second->setDefaults({{"a", int64_t(5)}});
        EXPECT_EQ(second->value("a").source(), RemoteValueSource::Remote);
        EXPECT_EQ(second->value("a").text(), "1") << "kept values come before defaults";
        EXPECT_EQ(second->value("b").text(), "x");
        fetch(*second);
        EXPECT_EQ(second->value("b").text(), "x") << "still the kept value until activation";
        EXPECT_TRUE(second->activate());
        EXPECT_EQ(second->value("a").source(), RemoteValueSource::Default);
    }
    auto third = make(server.url());
    EXPECT_EQ(third->value("a").source(), RemoteValueSource::None);
    EXPECT_EQ(third->value("b").text(), "y");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"remote_config.json"});
}

TEST_F(HttpRemoteConfigTest, UnreadableKeptValuesAreMovedAside) {
    test::writeText(dir.file("remote_config.json"), "{\"format\": 1, \"values\": {\"a\": ");
    engine::log::Capture log;
    // Kept values are read while the object is built, so the capture has to be in place before
    // this line.
    auto remote = make(server.url());
    EXPECT_TRUE(log.contains(dir.file("remote_config.json"))) << log.text();
    EXPECT_TRUE(log.contains("not valid JSON")) << log.text();
    EXPECT_EQ(remote->value("a").source(), RemoteValueSource::None);
    std::vector<std::string> names = dir.names();
    // One name in all: the bad file was renamed, neither copied nor deleted, and its old name is
    // free for the next save.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("remote_config.corrupt-", 0), 0u) << names[0];
}

TEST_F(HttpRemoteConfigTest, DeepKeptValuesAreMovedAside) {
    test::writeText(dir.file("remote_config.json"), R"({"format": 1, "values": {"a": )" +
                                                        std::string(60000, '[') +
                                                        std::string(60000, ']') + "}}");
    engine::log::Capture log;
    auto remote = make(server.url());
    // The log is cut to 300 characters so that a failure cannot print a flood of brackets.
    EXPECT_TRUE(log.contains("nested deeper")) << log.text().substr(0, 300);
    EXPECT_EQ(remote->value("a").source(), RemoteValueSource::None);
    ASSERT_EQ(dir.names().size(), 1u);
    EXPECT_EQ(dir.names()[0].rfind("remote_config.corrupt-", 0), 0u);
}

TEST_F(HttpRemoteConfigTest, FetchesInFlightAreJoinedAndFreshResultsServedFromCache) {
    server.respond({200, R"({"a": "1"})"});
    auto remote = make(server.url());
    int calls = 0;
    // Counts successes only, so a joined fetch that failed would keep calls below 2 and the wait
    // would fail.
    remote->fetch(0, [&](FetchOutcome o) { calls += o == FetchOutcome::Completed; });
    remote->fetch(0, [&](FetchOutcome o) { calls += o == FetchOutcome::Completed; });
    runUntil([&] { return calls == 2; });
    EXPECT_EQ(server.requestCount(), 1);

    // The argument is the accepted age in seconds. With 3600 the result just fetched will do and
    // the count stays at 1; with 0 the server is asked again and it becomes 2.
    EXPECT_EQ(fetch(*remote, 3600), FetchOutcome::Completed);
    EXPECT_EQ(server.requestCount(), 1) << "a result younger than an hour is reused";
    EXPECT_EQ(fetch(*remote, 0), FetchOutcome::Completed);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(HttpRemoteConfigTest, DestroyingDuringAFetchCancelsItPromptly) {
    server.respond(test::TestHttpServer::Response::hanging());
    bool called = false;
    // The time-out is four times the 30 s bound below, so passing cannot be due to the request
    // simply running out.
    auto remote = make(server.url(), 120s);
    remote->fetch(0, [&](FetchOutcome) { called = true; });
    // Waits until the server has the request, so that the destructor meets a transfer under way.
    runUntil([&] { return server.requestCount() == 1; });

    auto start = std::chrono::steady_clock::now();
    remote.reset();
    // Far below the 120 s time-out: the worker was woken, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    queue.drain();
    EXPECT_FALSE(called);
}

TEST_F(HttpRemoteConfigTest, CredentialsAndKeysInTheUrlNeverReachTheLog) {
    server.respond({500, ""});
    std::string url = server.url("/config?key=TOPSECRETKEY");
    url.insert(url.find("127.0.0.1"), "user:hunter2@");
    engine::log::Capture log;
    auto remote = make(url);
    fetch(*remote);
    // Makes sure the link with its secrets was really used; otherwise their absence below would
    // mean little.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(log.contains("HTTP 500")) << log.text();
    for (const std::string& text : {log.text(), remote->lastFetch().reasonText}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find("TOPSECRETKEY"), std::string::npos) << text;
    }
}

}  // namespace
