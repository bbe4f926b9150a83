/*
 * Sends events through the desktop analytics services and reads back the JSON lines they leave in
 * a temporary folder. The services in a test share one JsonlEventLog, so their lines land in
 * analytics.jsonl in call order and the checks rely on position. The later tests put that log
 * under trouble: a folder that does not exist, a half-written last line and a file that cannot
 * grow.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/io/io_test_support.h"
#include "platform/analytics/desktop_analytics.h"

namespace {

using namespace platform;

std::vector<nlohmann::json> lines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::istringstream in(test::readText(path));
    // parse throws on an incomplete line, so a torn or glued line fails the test that reads it.
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

TEST(DesktopAnalytics, EachEventIsOneTaggedJsonLine) {
    test::TempFolder dir;
    auto log = std::make_shared<JsonlEventLog>(dir.path());
    DesktopEngineAnalytics engineAnalytics(log);
    DesktopSocialAppEvents social(log);
    DesktopAppAnalytics app(log);
    DesktopAttribution attribution(log, {{"campaign_id", "spring"}});

    // The note ends in 0xC3, which opens a two-byte UTF-8 sequence that never finishes. 2.5 is
    // exact in a float, so it can be compared with a double below.
    const EventPayload payload{
        {"session_duration", 2.5f}, {"session_score", 57}, {"note", std::string("caf\xc3")}};
    engineAnalytics.customEvent("session_finish", &payload);
    social.logAppEvent("session_finish", std::nullopt, &payload);
    const AppAnalytics::Parameters params{{"session_score", "57"}};
    app.logEvent("session_finish", &params);
    app.logEvent("launch", nullptr);
    app.setUserProperty("attribution_campaign_id", "spring");
    AttributionClient& client = attribution.getInstance("SECRETKEY0123456789SECRETKEY0123");
    client.connect();
    client.connect();
    client.trackCustomEvent("mission_highscore_100");
    DeepLinkData got;
    // The callback writes to a local that is checked on the next line, so it has to run before
    // this call returns.
    client.requestDeferredDeeplink([&](const DeepLinkData& d) { got = d; });
    EXPECT_EQ(got, (DeepLinkData{{"campaign_id", "spring"}}));
    EXPECT_EQ(&attribution.getInstance("SECRETKEY0123456789SECRETKEY0123"), &client);

    const auto l = lines(dir.file("analytics.jsonl"));
    // Engine and social give one line each, app three and attribution two; the repeated connect
    // and the deep link request add none.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0]["service"], "engine");
    EXPECT_EQ(l[0]["event"], "session_finish");
    EXPECT_EQ(l[0]["payload"]["session_duration"], 2.5);
    EXPECT_EQ(l[0]["payload"]["session_score"], 57);
    EXPECT_TRUE(l[0]["payload"]["note"].is_string()) << "bad UTF-8 is replaced, not thrown";
    EXPECT_EQ(l[1]["service"], "social");
    EXPECT_FALSE(l[1].contains("valueToSum"));
    EXPECT_EQ(l[2]["service"], "app");
    EXPECT_EQ(l[2]["payload"]["session_score"], "57");
    EXPECT_FALSE(l[3].contains("payload")) << "an event without parameters";
    EXPECT_EQ(l[4]["userProperty"], "attribution_campaign_id");
    EXPECT_EQ(l[5]["service"], "attribution");
    EXPECT_EQ(l[5]["connect"], true) << "one line for two connects";
    EXPECT_EQ(l[6]["event"], "mission_highscore_100");
    for (const auto& j : l) EXPECT_TRUE(j.contains("time"));
    EXPECT_EQ(test::readText(dir.file("analytics.jsonl")).find("SECRETKEY"), std::string::npos)
        << "the API key is never written";
}

TEST(DesktopAnalytics, AnUnwritableFileIsReportedOnceAndNothingBreaks) {
    test::TempFolder dir;
    auto log = std::make_shared<JsonlEventLog>(dir.path() + "/missing/folder");
    DesktopEngineAnalytics engineAnalytics(log);
    engine::log::Capture capture;
    engineAnalytics.customEvent("a", nullptr);
    engineAnalytics.customEvent("b", nullptr);
    EXPECT_EQ(capture.count("cannot append"), 1);
}

TEST(DesktopAnalytics, ATornLastLineIsCutAtStartAndLoggedSoNoLineIsGlued) {
    test::TempFolder dir;
    const std::string path = dir.file("analytics.jsonl");
    test::writeText(path, "{\"service\":\"app\",\"event\":\"a\"}\n{\"service\":\"app\",\"ev");
    // The capture has to exist before the log, since the cut happens while the log is being
    // constructed.
    engine::log::Capture capture;
    auto log = std::make_shared<JsonlEventLog>(dir.path());
    EXPECT_TRUE(capture.contains("cut a torn last line")) << capture.text();
    DesktopEngineAnalytics engineAnalytics(log);
    engineAnalytics.customEvent("b", nullptr);
    const auto l = lines(path);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]["event"], "a");
    EXPECT_EQ(l[1]["event"], "b");
}

TEST(DesktopAnalytics, AFullDiskLeavesNoHalfLine) {
    test::TempFolder dir;
    auto log = std::make_shared<JsonlEventLog>(dir.path());
    DesktopEngineAnalytics engineAnalytics(log);
    engineAnalytics.customEvent("first", nullptr);
    const size_t size = test::readText(dir.file("analytics.jsonl")).size();
    engine::log::Capture capture;
    {
        // Ten spare bytes are too few for a whole JSON line, so the append fails partway. The
        // limit ends with this block, which lets the third event be written.
        test::FileSizeLimit limit(size + 10);
        engineAnalytics.customEvent("second", nullptr);
    }
    engineAnalytics.customEvent("third", nullptr);
    const auto l = lines(dir.file("analytics.jsonl"));
    // The second event is lost entirely and the third starts on a line of its own.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1]["event"], "third");
}

}  // namespace
