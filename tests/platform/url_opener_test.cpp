/*
 * Checks which links may be handed to the system, using a recording function in place of the real
 * system call. Each link in the table goes through the bare rule, the desktop opener and the fake,
 * and all three must agree. A second test covers a system call that reports failure.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/web/url_opener.h"

namespace {

TEST(UrlOpener, OnlyWebAndStoreLinksAreOpened) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // A web link needs a real host: user info, a port or a query alone does not count, and a port
    // must be a number. Store links need the "//" too, so "market:details?id=x" is refused.
    const Case cases[] = {
        {"https://play.google.com/store/apps/details?id=com.hoopland.game", true},
        {"HTTP://example.com", true},
        {"market://details?id=com.hoopland.game", true},
        {"itms-apps://apps.apple.com/app/id1493845210", true},
        {"https://", false},
        {"https:///path-without-host", false},
        {"market:", false},
        {"https://?x", false},
        {"https://@", false},
        {"https://user@/x", false},
        {"https://:443/", false},
        {"https://host:44x/", false},
        {"https://[::1]:8080/a", true},
        {"https://user:pw@example.com:8443/a?b#c", true},
        {"market:-x", false},
        {"market:details?id=x", false},
        {"itms-apps://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan/#Intent;end", false},
        {"https://example.com/a b", false},
        {"https://example.com/\x01", false},
        {"no-scheme", false},
        {"", false},
    };
    std::vector<std::string> systemCalls;
    // Returning 0 reports success, so a false answer from open() can only come from the link rule.
    platform::DesktopUrlOpener opener([&](const char* u) {
        systemCalls.emplace_back(u);
        return 0;
    });
    platform::FakeUrlOpener fake;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(platform::isAllowedUrl(c.url), c.allowed);
        // A new capture for each link keeps an earlier refusal from satisfying this check.
        engine::log::Capture capture;
        const size_t before = systemCalls.size();
        EXPECT_EQ(opener.open(c.url), c.allowed);
        EXPECT_EQ(systemCalls.size(), before + (c.allowed ? 1 : 0))
            << "refused links never reach the system";
        EXPECT_EQ(capture.contains("refusing to open link"), !c.allowed);
        EXPECT_EQ(fake.open(c.url), c.allowed) << "the fake keeps the same rule";
    }
}

TEST(UrlOpener, AFailingSystemOpenerAnswersFalseWithAWarning) {
    // A negative result stands for a system call that failed although the link itself is allowed.
    platform::DesktopUrlOpener opener([](const char*) { return -1; });
    engine::log::Capture capture;
    EXPECT_FALSE(opener.open("https://example.com"));
    EXPECT_TRUE(capture.contains("cannot open link 'https://example.com'"));
}

}  // namespace
