#include <gtest/gtest.h>

#include "platform/game_services/online_game_services.h"
#include "platform/leaderboards/hmac.h"

namespace {

TEST(Hmac, MatchesThePublishedVectors) {
    // RFC 4231 cases 1, 2 and 6 (a key longer than a block is hashed first).
    EXPECT_EQ(platform::hmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(platform::hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(platform::hmacSha256Hex(std::string(131, '\xaa'),
                                      "Test Using Larger Than Block-Size Key - Hash Key First"),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    EXPECT_EQ(platform::toHex(std::string_view("\x00\xff", 2)), "00ff");
    EXPECT_TRUE(platform::constantTimeEqual("abc", "abc"));
    EXPECT_FALSE(platform::constantTimeEqual("abc", "abd"));
    EXPECT_FALSE(platform::constantTimeEqual("abc", "abcd"));
}

TEST(LeaderboardIdentity, ReadsBackAndRefusesWhatIsNotOne) {
    const platform::LeaderboardIdentity fresh = platform::LeaderboardIdentity::fresh();
    platform::LeaderboardIdentity read;
    std::string why;
    ASSERT_TRUE(read.parse(fresh.serialize(), why)) << why;
    EXPECT_EQ(read.serialize(), fresh.serialize());
    EXPECT_NE(fresh.id, platform::LeaderboardIdentity::fresh().id);

    const std::string id(32, 'a'), secret(64, 'b');
    struct Case {
        std::string text;
        const char* names;
    } bad[] = {
        {"", "id"},
        {"id " + id + "\nsecret " + secret + "\nname Ann\n", "registered"},
        {"id " + id.substr(1) + "\nsecret " + secret + "\nname Ann\nregistered 0\n", "id"},
        {"id " + id + "\nsecret " + secret + "x\nname Ann\nregistered 0\n", "secret"},
        {"id " + id + "\nsecret " + secret + "\nname A<b>\nregistered 0\n", "name"},
        {"id " + id + "\nsecret " + secret + "\nname Ann\nregistered 0\nextra 1\n", "unknown line"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(read.parse(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.names), std::string::npos) << why;
    }
}

}  // namespace
