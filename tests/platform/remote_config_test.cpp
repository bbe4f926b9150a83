#include <gtest/gtest.h>

#include <limits>

#include "engine/core/main_thread_queue.h"
#include "platform/remote_config/fake_remote_config.h"
#include "platform/remote_config/http_remote_config.h"
#include "platform/web/web_requests.h"

namespace {

using namespace std::chrono_literals;
using platform::FetchFailureReason;
using platform::FetchOutcome;
using platform::FetchStatus;
using platform::RemoteValueSource;

TEST(RemoteValueParsing, BooleansAcceptTheUsualWordsInAnyCase) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"true", true},
        {"TRUE", true},
        {"1", true},
        {"Yes", true},
        {"on", true},
        {"false", false},
        {"False", false},
        {"0", false},
        {"NO", false},
        {"oFF", false},
        {"", std::nullopt},
        {"2", std::nullopt},
        {"truthy", std::nullopt},
        {" true", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(platform::parseRemoteBool(text), expected) << '"' << text << '"';
    }
}

TEST(RemoteValueParsing, IntegersComeFromWholeNumbersOnly) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"30", 30},
        {"-5", -5},
        {"+7", 7},
        {" 12 ", 12},
        {"30.0", 30},
        {"3e1", 30},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
        {"30.5", std::nullopt},
        {"0x10", std::nullopt},
        {"thirty", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(platform::parseRemoteInt64(text), expected) << '"' << text << '"';
    }
}

TEST(RemoteValueParsing, DoublesMustBeFiniteNumbers) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0.5", 0.5},          {"-1e-3", -1e-3},
        {"30", 30.0},          {" 2.5\n", 2.5},
        {"+4", 4.0},           {"nan", std::nullopt},
        {"inf", std::nullopt}, {"1e400", std::nullopt},
        {"1,5", std::nullopt}, {"", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(platform::parseRemoteDouble(text), expected) << '"' << text << '"';
    }
}

TEST(RemoteValueStore, RemoteValuesOverrideDefaultsOnceActivated) {
    platform::RemoteValueStore store;
    store.setDefaults(
        {{"flag", false}, {"delay", int64_t(30)}, {"ratio", 0.25}, {"name", std::string("x")}});
    EXPECT_EQ(store.value("flag").text(), "false");
    EXPECT_EQ(store.value("delay").asInt64(), 30);
    EXPECT_EQ(store.value("ratio").asDouble(), 0.25);
    EXPECT_EQ(store.value("ratio").asInt64(), std::nullopt);
    EXPECT_EQ(store.value("name").source(), RemoteValueSource::Default);
    EXPECT_EQ(store.value("absent").source(), RemoteValueSource::None);
    EXPECT_EQ(store.value("absent").asBool(), std::nullopt);

    EXPECT_FALSE(store.activate()) << "nothing fetched yet";
    store.setFetched({{"flag", "true"}});
    EXPECT_EQ(store.value("flag").asBool(), false) << "fetched values wait for activation";
    EXPECT_TRUE(store.activate());
    EXPECT_EQ(store.value("flag").asBool(), true);
    EXPECT_EQ(store.value("flag").source(), RemoteValueSource::Remote);
    store.setFetched({{"flag", "true"}});
    EXPECT_FALSE(store.activate()) << "same values: nothing changed";
    store.setFetched({});
    EXPECT_TRUE(store.activate());
    EXPECT_EQ(store.value("flag").source(), RemoteValueSource::Default);
}

TEST(RedactUrl, HidesCredentialsAndTheQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://cfg.example/v1/values", "https://cfg.example/v1/values"},
        {"https://cfg.example/v1?key=SECRET&x=1", "https://cfg.example/v1?***"},
        {"https://user:pass@cfg.example:8443/v1#frag", "https://***@cfg.example:8443/v1"},
        {"http://a@b@cfg.example?k=v", "http://***@cfg.example?***"},
        {"cfg.example/path?token=1", "cfg.example/path?***"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(platform::redactUrl(url), shown) << url;
}

TEST(ParseRetryAfter, TakesSecondsOrAnHttpDate) {
    using Clock = std::chrono::system_clock;
    const Clock::time_point now = Clock::from_time_t(1766428440);  // 2025-12-22 18:34:00 UTC
    EXPECT_EQ(platform::parseRetryAfter("120", now), now + 120s);
    EXPECT_EQ(platform::parseRetryAfter(" 0 ", now), now);
    EXPECT_EQ(platform::parseRetryAfter("Mon, 22 Dec 2025 19:34:00 GMT", now), now + 1h);
    EXPECT_EQ(platform::parseRetryAfter("Monday, 22-Dec-25 19:34:00 GMT", now), now + 1h);
    EXPECT_EQ(platform::parseRetryAfter("Mon, 22 Dec 2025 17:00:00 GMT", now), now) << "past: now";
    EXPECT_EQ(platform::parseRetryAfter("99999999999999999999999", now), now + 24h * 7) << "capped";
    EXPECT_EQ(platform::parseRetryAfter("soon", now), std::nullopt);
    EXPECT_EQ(platform::parseRetryAfter("", now), std::nullopt);
}

TEST(FakeRemoteConfig, DeliversScriptedResultsThroughTheQueue) {
    engine::MainThreadQueue queue;
    platform::FakeRemoteConfig remote(queue);
    remote.setInitialValues({{"houseAd_delay", "45"}});
    remote.setDefaults({{"houseAd_delay", int64_t(30)}, {"flag", false}});
    EXPECT_EQ(remote.value("houseAd_delay").asInt64(), 45);
    EXPECT_EQ(remote.defaults().size(), 2u);

    std::vector<FetchOutcome> outcomes;
    remote.fetch(0, [&](FetchOutcome o) { outcomes.push_back(o); });
    EXPECT_EQ(remote.lastFetch().status, FetchStatus::Pending);
    queue.drain();
    EXPECT_TRUE(outcomes.empty()) << "nothing scripted: stays pending";

    remote.script(platform::FakeFetch::success({{"flag", "true"}}));
    EXPECT_TRUE(outcomes.empty()) << "delivered in a later frame, not inside script()";
    queue.drain();
    ASSERT_EQ(outcomes, std::vector<FetchOutcome>{FetchOutcome::Completed});
    EXPECT_EQ(remote.lastFetch().status, FetchStatus::Success);
    EXPECT_TRUE(remote.activate());
    EXPECT_EQ(remote.value("flag").asBool(), true);
    EXPECT_EQ(remote.value("houseAd_delay").asInt64(), 30)
        << "the fetch replaced the earlier values";

    auto until = std::chrono::system_clock::now() + 1h;
    remote.script(platform::FakeFetch::throttled(until));
    remote.fetch(0, [&](FetchOutcome o) { outcomes.push_back(o); });
    queue.drain();
    EXPECT_EQ(outcomes.back(), FetchOutcome::Faulted);
    EXPECT_EQ(remote.lastFetch().failureReason, FetchFailureReason::Throttled);
    EXPECT_EQ(remote.lastFetch().throttledUntil, until);
    EXPECT_FALSE(remote.activate());
    EXPECT_EQ(remote.fetchCount(), 2);
}

TEST(FakeRemoteConfig, DestroyedFakeIsNeverCalledBack) {
    engine::MainThreadQueue queue;
    bool called = false;
    {
        platform::FakeRemoteConfig remote(queue);
        remote.script(platform::FakeFetch::error("offline"));
        remote.fetch(0, [&](FetchOutcome) { called = true; });
    }
    queue.drain();
    EXPECT_FALSE(called);
}

}  // namespace
