#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// The two start options: a challenge id is taken as given (the catalogue checks it at start),
// a screen must be one the game has; each error names the option and the value.
TEST(CommandLine, ChallengeAndScreenOptions) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string challenge, screen, errorPart;
    };
    const Case cases[] = {
        {{"--challenge", "challenge_spikes_1"}, true, "challenge_spikes_1", "", ""},
        {{"--screen", "challenges"}, true, "", "challenges", ""},
        {{"--screen", "home"}, true, "", "home", ""},
        {{"--screen", "balls"}, true, "", "balls", ""},
        {{"--screen", "shop"}, true, "", "shop", ""},
        {{"--screen", "settings"}, false, "", "", "--screen: unknown screen 'settings'"},
        {{"--screen"}, false, "", "", "--screen needs a value"},
        {{"--challenge", ""}, false, "", "", "--challenge: empty id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        hoopland::Options o;
        std::string error;
        EXPECT_EQ(hoopland::parseCommandLine(c.args, o, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(o.challengeId, c.challenge);
            EXPECT_EQ(o.screen, c.screen);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

// A tap time must be a moment of the run: strtod's "nan" and "inf" are not (the caller exits 2).
TEST(CommandLine, TapTimesMustBeFiniteAndNotNegative) {
    for (const char* bad : {"nan", "1,nan", "inf", "-inf", "-1", "1e300", "", "1,,2", "0x"}) {
        SCOPED_TRACE(bad);
        hoopland::Options o;
        std::string error;
        EXPECT_FALSE(hoopland::parseCommandLine({"--taps", bad}, o, error));
        EXPECT_NE(error.find("--taps: not a time in seconds"), std::string::npos) << error;
    }
    hoopland::Options o;
    std::string error;
    ASSERT_TRUE(hoopland::parseCommandLine({"--taps", "0,0.5,12"}, o, error)) << error;
    EXPECT_EQ(o.taps, (std::vector<double>{0, 0.5, 12}));
}

// --state-out takes a path; it reports the game, so not with the showcase.
TEST(CommandLine, StateOutOption) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--state-out", "/tmp/s.json"}, ""},
        {{"--state-out"}, "--state-out needs a value"},
        {{"--state-out", ""}, "--state-out: empty path"},
        {{"--demo", "--state-out", "/tmp/s.json"}, "--state-out reports the game"},
    };
    for (const auto& [args, errorPart] : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
        hoopland::Options o;
        std::string error;
        EXPECT_EQ(hoopland::parseCommandLine(args, o, error), errorPart.empty()) << error;
        if (errorPart.empty()) {
            EXPECT_EQ(o.stateOut, "/tmp/s.json");
        } else {
            EXPECT_NE(error.find(errorPart), std::string::npos) << error;
        }
    }
}

}  // namespace
