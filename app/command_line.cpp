/*
 * Turns the words of the command line into an Options value, or into one error text that names the
 * argument at fault. One loop walks the words from left to right: a chain of comparisons picks the
 * option, and options with a value pull the following word, which is then checked and stored.
 * Rules that involve two options wait until the loop is over, so they hold in whatever order the
 * options were typed. Nothing is opened or started here; run() in the host acts on the result. Two
 * small number readers, which accept a text only when all of it is a number, serve the numeric
 * options.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/backend/window/renderer_choice.h"
#include "engine/core/log.h"
#include "game/scene/start_request.h"

namespace hoopland {
namespace {

// from_chars skips no spaces and takes no plus sign, and a number too large for long comes back as
// an error code. The end pointer must reach the end of the text, so "12" passes while "12abc"
// fails, although out already holds 12 by then. Callers must not use out after a false.
bool parseLong(const std::string& s, long& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// strtod is looser than from_chars: it skips leading spaces and also reads exponents, "inf" and
// "nan". A true result therefore says only that the whole text was consumed; range and finiteness
// are left to the caller.
bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

}  // namespace

// The text is kept by hand, apart from the parser and the field initializers. A new option, or a
// changed default such as 40 ms or 450x800, has to be edited here as well. The result is a string
// literal, so nobody frees it.
const char* usageText() {
    return "usage: hoopland [options]\n"
           "  --headless            no window: software rendering into memory, no sound device\n"
           "  --frames N            run N frames, then quit (required with --headless)\n"
           "  --fixed-dt S          every frame advances S seconds (default: real time)\n"
           "  --screenshot PATH[@F] write a PNG of frame F (default: the last frame); repeatable\n"
           "  --autoplay            the bot plays (attract mode)\n"
           "  --skill MS            the bot's timing noise in milliseconds (default 40)\n"
           "  --taps T1,T2,...      scripted taps at these seconds since start (T@X:Y: at pixel "
           "X,Y)\n"
           "  --challenge ID        start the challenge ID at once (with --autoplay the bot plays "
           "it)\n"
           "  --screen NAME         open a screen at once: home, challenges, balls or shop\n"
           "  --record FILE         write a replay of this run to FILE (played on a fresh "
           "profile)\n"
           "  --replay FILE         play the replay FILE again and compare its states\n"
           "  --state-out FILE      at the last frame, write the game's state to FILE (JSON, "
           "world\n"
           "                        units: screen, session, ball, view, stars, best)\n"
           "  --demo                the engine showcase instead of the game\n"
           "  --save-dir DIR        keep the save files in DIR instead of the user's data folder\n"
           "  --remote-config URL   fetch remote configuration from URL (http or https)\n"
           "  --leaderboard-url URL send finished games to the online leaderboard at URL\n"
           "  --seed N              seed the random source (repeatable runs)\n"
           "  --size WxH            window or headless output size in pixels (default 450x800)\n"
           "  --renderer MODE       window presentation: soft, gpu or auto (default auto: soft "
           "where\n"
           "                        the only OpenGL would be software)\n"
           "  --font PATH           the UI font (default: DejaVu Sans Bold)\n"
           "  --log-level LEVEL     debug, info, warning, error or off (default info)\n"
           "  --dev                 development logging: the framework's debug lines (at "
           "--log-level\n"
           "                        debug unless another level is given)\n"
           "  --no-draw             with --headless: skip drawing (long autoplay runs)\n"
           "  --verify-worker       replay runs from standard input for the leaderboard service\n"
           "  --check-layout        open every screen and panel in each state at five sizes, "
           "headless,\n"
           "                        and report what overlaps or leaves the screen (exit 1 if any)\n"
           "  --layout-shots DIR    with --check-layout: a PNG of each state checked into DIR\n"
           "  --help                this text\n";
}

// The program's own name must not be in args, since it would be reported as an unknown option.
// Fields are written as the words are read, so after a false the options may be half filled and
// only error is of use. Options not given keep what the caller passed in. When an option is
// repeated the later value wins, except for screenshots and taps, which add up.
bool parseCommandLine(const std::vector<std::string>& args, Options& o, std::string& error) {
    bool levelGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Fetches the word after the current option and steps over it, so the loop does not take
        // it for an option. The word is not looked at: in "--font --dev" the font becomes "--dev".
        // Call it at most once per option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Moving i leaves a alone: that reference was bound to the option's own word, so later
            // messages can still name the option.
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad option further along still makes the call
            // return false.
            o.help = true;
        } else if (a == "--check-layout") {
            o.checkLayout = true;
        } else if (a == "--layout-shots") {
            if (!value(o.layoutShotsDir)) return false;
            // The comma operator sets error first and then yields false, which is what gets
            // returned; the same short form is used throughout. An empty path is refused because
            // an empty string in Options stands for "not given".
            if (o.layoutShotsDir.empty()) return error = "--layout-shots: empty path", false;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--dev") {
            o.dev = true;
        } else if (a == "--no-draw") {
            o.noDraw = true;
        } else if (a == "--verify-worker") {
            o.verifyWorker = true;
        } else if (a == "--leaderboard-url") {
            if (!value(o.leaderboardUrl)) return false;
            // rfind with position 0 can match only at the very start, which makes it a prefix test
            // that never searches the rest of the URL. The comparison is case-sensitive.
            if (o.leaderboardUrl.rfind("http://", 0) != 0 &&
                o.leaderboardUrl.rfind("https://", 0) != 0)
                return error = "--leaderboard-url: only http and https URLs: " + o.leaderboardUrl,
                       false;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            // A billion frames is months of play at 60 per second; more is a typo.
            if (!parseLong(v, o.frames) || o.frames < 1 || o.frames > kMaxFrames)
                return error = "--frames: not a whole number from 1 to " +
                               std::to_string(kMaxFrames) + ": " + v,
                       false;
        } else if (a == "--skill") {
            long ms = 0;
            if (!value(v)) return false;
            // The range is checked while the value is still a long, so the cast to int below
            // cannot lose anything.
            if (!parseLong(v, ms) || ms < 0 || ms > 1000)
                return error = "--skill: not a number of milliseconds: " + v, false;
            o.autoplaySkillMs = static_cast<int>(ms);
        } else if (a == "--fixed-dt") {
            if (!value(v)) return false;
            // Written as !(x > 0) because every comparison with NaN is false: "nan" is refused
            // here, where x <= 0 would let it through. Infinity fails the upper bound. Zero is
            // refused too, as it is the field's mark for real time.
            if (!parseDouble(v, o.fixedDt) || !(o.fixedDt > 0) || o.fixedDt > 1)
                return error = "--fixed-dt: not a step in seconds between 0 and 1: " + v, false;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            ScreenshotRequest r;
            r.path = v;
            if (auto at = v.rfind('@'); at != std::string::npos) {
                r.path = v.substr(0, at);
                if (!parseLong(v.substr(at + 1), r.frame) || r.frame < 1)
                    return error = "--screenshot: bad frame number in " + v, false;
            }
            if (r.path.empty()) return error = "--screenshot: empty path", false;
            o.screenshots.push_back(r);
        } else if (a == "--taps") {
            if (!value(v)) return false;
            size_t start = 0;
            // The test is <= so that an empty piece at the very end is still looked at: "1,2,"
            // leaves start equal to the size, the piece is "", and the value is refused rather
            // than the stray comma being ignored.
            while (start <= v.size()) {
                size_t comma = v.find(',', start);
                std::string part =
                    v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                double t = 0;
                // For "3@40:60" the '@' is at 1 and the colon at 4, so the time is "3", x is the
                // two characters from 2, "40", and y is the rest, "60".
                if (const size_t at = part.find('@'); at != std::string::npos) {
                    // "T@X:Y": a tap at a place of the output, for a button.
                    const size_t colon = part.find(':', at);
                    double x = 0, y = 0;
                    if (colon == std::string::npos || !parseDouble(part.substr(0, at), t) ||
                        !std::isfinite(t) || t < 0 || t > 1e9 ||
                        !parseDouble(part.substr(at + 1, colon - at - 1), x) ||
                        !parseDouble(part.substr(colon + 1), y) || x < 0 || y < 0 || x > 8192 ||
                        y > 8192)
                        return error =
                                   "--taps: not a time in seconds with a place (T@X:Y): " + part,
                               false;
                    // TapScript in the host marks a tap at the middle of the screen with a
                    // negative x, so a place with a negative x must not be stored. The order typed
                    // does not matter, as the script sorts both lists by time.
                    o.tapsAt.push_back({t, static_cast<float>(x), static_cast<float>(y)});
                } else {
                    // strtod reads "nan" and "inf": neither is a moment to tap at.
                    if (!parseDouble(part, t) || !std::isfinite(t) || t < 0 || t > 1e9)
                        return error = "--taps: not a time in seconds: " + part, false;
                    o.taps.push_back(t);
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--save-dir") {
            if (!value(o.saveDir)) return false;
            // A recorded or replayed run puts its own fresh folder in place of this one.
            if (o.saveDir.empty()) return error = "--save-dir: empty path", false;
        } else if (a == "--remote-config") {
            if (!value(o.remoteConfigUrl)) return false;
            if (o.remoteConfigUrl.rfind("http://", 0) != 0 &&
                o.remoteConfigUrl.rfind("https://", 0) != 0)
                return error = "--remote-config: only http and https URLs: " + o.remoteConfigUrl,
                       false;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            long s = 0;
            if (!parseLong(v, s) || s < 0) return error = "--seed: not a whole number: " + v, false;
            // The value went through a long, so the largest seed is the largest long. Zero is a
            // real seed, distinct from the empty optional that means none was given.
            o.seed = static_cast<unsigned long long>(s);
        } else if (a == "--size") {
            if (!value(v)) return false;
            auto x = v.find('x');
            long w = 0, h = 0;
            // "450x800" splits at 3 into "450" and "800". A second 'x', as in "450x800x2", stays
            // in the height text and makes it fail to parse.
            if (x == std::string::npos || !parseLong(v.substr(0, x), w) ||
                !parseLong(v.substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192)
                return error = "--size: expected WxH in pixels (64..8192): " + v, false;
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--renderer") {
            if (!value(v)) return false;
            if (!engine::parseRendererRequest(v, o.renderer))
                return error = "--renderer: expected soft, gpu or auto: " + v, false;
        } else if (a == "--challenge") {
            if (!value(o.challengeId)) return false;
            if (o.challengeId.empty()) return error = "--challenge: empty id", false;
        } else if (a == "--screen") {
            if (!value(o.screen)) return false;
            const auto& names = Hoopy::Scenes::screenNames();
            // The accepted names come from the game's scene code, but the list in the message and
            // in the usage text is typed by hand and has to follow it.
            if (std::find(names.begin(), names.end(), o.screen) == names.end())
                return error = "--screen: unknown screen '" + o.screen +
                               "' (home, challenges, balls or shop)",
                       false;
        } else if (a == "--record" || a == "--replay") {
            // Both options share one branch; the reference picks the field to fill, and a still
            // names the option in the error.
            std::string& path = a == "--record" ? o.recordPath : o.replayPath;
            if (!value(path)) return false;
            if (path.empty()) return error = a + ": empty path", false;
        } else if (a == "--state-out") {
            if (!value(o.stateOut)) return false;
            if (o.stateOut.empty()) return error = "--state-out: empty path", false;
        } else if (a == "--font") {
            // An empty value is accepted here: bootOptions() then falls back to the default font.
            if (!value(o.fontPath)) return false;
        } else if (a == "--log-level") {
            if (!value(o.logLevel)) return false;
            levelGiven = true;
            // The parsed level serves only as a check. Options keeps the text, and run() parses it
            // again when it sets the level.
            engine::log::Level l;
            if (!engine::log::parseLevel(o.logLevel, l))
                return error = "--log-level: unknown level: " + o.logLevel, false;
        } else {
            error = "unknown option: " + a;
            return false;
        }
    }
    if ((!o.recordPath.empty() || !o.replayPath.empty()) && !o.leaderboardUrl.empty())
        return error = "--record and --replay run without the online leaderboard", false;
    // The development lines are debug lines: --dev alone shows them, unless a level is chosen.
    if (o.dev && !levelGiven) o.logLevel = "debug";
    if (!o.recordPath.empty() && !o.replayPath.empty())
        return error = "--record and --replay: one at a time", false;
    if ((!o.recordPath.empty() || !o.replayPath.empty()) && !o.remoteConfigUrl.empty())
        return error = "--record and --replay run without remote configuration", false;
    // The showcase's content supplies neither a content hash nor a state text, and run() needs
    // both to record or replay.
    if ((!o.recordPath.empty() || !o.replayPath.empty()) && o.demo)
        return error = "--record and --replay play the game, not the showcase", false;
    if (!o.layoutShotsDir.empty() && !o.checkLayout)
        return error = "--layout-shots needs --check-layout", false;
    // A replay knows its own length.
    if (o.headless && o.frames < 0 && o.replayPath.empty()) {
        // frames is still negative only when --frames was not given, as the option takes nothing
        // below 1.
        error = "--headless needs --frames N";
        return false;
    }
    // The state comes from the content's stateJson, which the showcase does not set.
    if (!o.stateOut.empty() && o.demo)
        return error = "--state-out reports the game, not the showcase", false;
    // A screenshot reads back a drawn frame, so it cannot be combined with skipping the drawing.
    if (o.noDraw && (!o.headless || !o.screenshots.empty())) {
        error = "--no-draw needs --headless and no --screenshot";
        return false;
    }
    return true;
}

}  // namespace hoopland
