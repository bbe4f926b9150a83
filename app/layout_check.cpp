/*
 * Plays the game through a scripted tour on a headless surface, once per screen size, and audits
 * the layout of each state it stops at. runLayoutCheck boots a fresh game in an empty save folder
 * for each size and hands it to a Walk, whose run() presses buttons, scores baskets and lets
 * frames pass, then calls snap() to audit. The steps depend on order: each press expects the
 * screen that the steps before it left open, and a button that is not showing counts as a missed
 * press. Findings and missed presses are added up over the sizes and decide the exit code.
 */
#include "app/layout_check.h"

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/text.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/boot/boot.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/layout/layout_audit.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/hoopy_game.h"
#include "platform/game_services/online_game_services.h"

namespace hoopland {

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

// The fixed step passed to every frame of the walk, in seconds. Waits are counted in these steps
// and not by the clock, so a slow machine still gets the same number of frames between a press and
// its snapshot.
constexpr double kFrame = 1.0 / 60.0;

/// One size's walk through the game.
class Walk {
  public:
    // Keeps references to the boot, its world and the options, so all three must outlive the walk.
    Walk(Hoopy::Boot& boot, std::string sizeName, const LayoutCheckOptions& options)
        : _boot(boot), _w(boot.world()), _size(std::move(sizeName)), _options(options) {}

    // Totals for one size. The states include each audit made with a button focused, and the same
    // overlap seen in several states is counted once for each of them.
    int states = 0, overlaps = 0, offScreen = 0;

    // The tour itself. The waits pick the moment that is audited: a short one catches an animation
    // midway, a longer one lets it settle before the next press. Since snap() draws a frame of its
    // own, the first audit comes 61 frames after home is reached: 60 for the second of waiting and
    // one more.
    void run() {
        // The first launch: 200 stars fly into the counter at home.
        runUntilHome();
        seconds(1.0);
        snap("home, stars flying");
        seconds(3.0);
        snap("home", true);
        // The promotion panel, with a name longer than its card.
        Brindle::Core::App::AppInstance()->config().put(
            "cross_promo",
            R"({"appName":"The Longest Named Game Of Them All","imageUrl":"http://127.0.0.1:9/p.png"})");
        seconds(0.5);
        snap("home, promotion", true);
        Brindle::Core::App::AppInstance()->config().put("cross_promo", "");
        seconds(0.3);
        // An unlock while stars fly: the notice slides in over the top.
        unlockNextBall();
        addStars(30);
        seconds(1.3);
        snap("home, unlock notice and stars flying");
        seconds(5.0);

        press("Menu/Home/Settings");
        seconds(0.6);
        snap("settings", true);
        key(engine::Key::Escape);

        press("Menu/Home/Leaderboards");
        seconds(0.6);
        snap("home leaderboard panel", true);
        key(engine::Key::Escape);
        closeOverlays();
        globalBoard();

        press("Menu/Home/Balls");
        seconds(0.8);
        snap("balls", true);
        press("Menu/Customize/StarsVideo");
        seconds(0.6);
        snap("rewarded video");
        closeOverlays();
        // With the video as the one overlay open, closeOverlays() has already spent two passes of
        // half a second, so this snapshot comes about 2.2 seconds after the close press.
        seconds(1.2);
        snap("balls, stars flying after the video");
        seconds(3.0);
        key(engine::Key::Escape);

        press("Menu/Home/Challenges");
        seconds(0.8);
        snap("challenges", true);
        press("Menu/Challenges/Grid/Content/ChallengeItem");
        seconds(0.6);
        snap("challenge dialog", true);
        // Two presses, because two layers are open: the dialog and the challenges page under it.
        // Home has to be back before the Shop button can be pressed.
        key(engine::Key::Escape);
        key(engine::Key::Escape);

        press("Menu/Home/Shop");
        seconds(0.8);
        snap("shop", true);
        // The gift is optional. Asking first keeps a shop without a claim button from counting as
        // a missed press.
        if (shown("Menu/Shopping/GiftCard/Body/Claim")) {
            press("Menu/Shopping/GiftCard/Body/Claim");
            seconds(0.7);
            snap("shop, gift dialog");
            seconds(1.3);
            snap("shop, gift stars flying");
            seconds(3.0);
        }
        key(engine::Key::Escape);

        // A game: play, pause, the revive offer and the result screen.
        tapPlayArea();
        seconds(0.8);
        snap("play");
        score(3);
        seconds(0.3);
        snap("play, basket cheer");
        seconds(1.5);
        press("Session/SessionLayer/HUD/Pause");
        seconds(0.6);
        snap("pause", true);
        press("Session/SessionLayer/Pause/Content/Resume");
        seconds(0.6);
        // The countdown runs out: the last chance, then the revive offer.
        if (waitFor("Session/SessionLayer/Timeout", 40)) {
            seconds(0.4);
            snap("time's up");
        }
        // If the offer does not come by itself within five seconds, the loss is forced so that the
        // walk can still go on to the revive and result screens.
        if (!waitFor("Session/SessionLayer/Revive/Content/Skip", 5)) session()->NotifyLose();
        seconds(0.8);
        snap("revive", true);
        press("Session/SessionLayer/Revive/Content/Skip");
        seconds(0.5);
        snap("result, stars counting");
        seconds(3.0);
        snap("result", true);
        // Everything reached from the result screen comes before Retry, which leaves that screen.
        press("Session/SessionLayer/PostSession/Result/Content/Leaderboards");
        seconds(0.6);
        snap("result leaderboard panel", true);
        key(engine::Key::Escape);
        closeOverlays();
        press("Session/SessionLayer/PostSession/Result/Content/Share");
        seconds(0.4);
        snap("result, share toast");
        seconds(3.0);
        press("Session/SessionLayer/PostSession/Result/Content/SaveReplay");
        seconds(0.4);
        snap("result, replay strip");
        seconds(4.0);
        press("Session/SessionLayer/PostSession/Result/Content/Rate");
        seconds(0.6);
        snap("rating dialog", true);
        key(engine::Key::Escape);
        closeOverlays();
        // Retry goes home, where the next tap plays.
        press("Session/SessionLayer/PostSession/Result/Content/Retry");
        seconds(1.5);

        // Challenges: the counter in play, a loss and a win.
        challenge("challenge_perfect_1", false);
        challenge("challenge_timed_score_1", true);
        // The grid with a completed tile (once the reward's stars have flown home).
        seconds(4.0);
        // When home is not showing, this last state is left out and no missed press is counted.
        if (shown("Menu/Home/Challenges")) {
            press("Menu/Home/Challenges");
            seconds(0.8);
            snap("challenges, one completed", true);
        }
    }

  private:
    // Starts the challenge by id through the game, not through the grid, scores one basket and
    // ends it as asked. A win is notified directly on the challenge; a loss waits for the clock,
    // and is forced if no revive offer follows. The result is closed at the end so that the next
    // step finds no dialog in its way.
    void challenge(const std::string& id, bool win) {
        game()->startChallenge(id);
        seconds(1.0);
        snap("challenge " + id);
        tapPlayArea();
        seconds(0.5);
        score(1);
        seconds(0.4);
        snap("challenge " + id + ", basket");
        if (win) {
            if (auto* c = session()->hoopyChallenge()) c->NotifySuccess();
            seconds(0.6);
            snap("challenge " + id + " won", true);
            seconds(2.5);
            snap("challenge " + id + " won, stars counted", true);
        } else {
            if (waitFor("Session/SessionLayer/Timeout", 40)) {
                seconds(0.4);
                snap("challenge " + id + ", time's up");
            }
            if (!waitFor("Session/SessionLayer/Revive/Content/Skip", 5)) session()->NotifyLose();
            seconds(0.8);
            // The revive is offered once a run: this one comes when the game above took none.
            if (shown("Session/SessionLayer/Revive/Content/Skip")) {
                snap("challenge " + id + " revive", true);
                press("Session/SessionLayer/Revive/Content/Skip");
                seconds(0.8);
            }
            snap("challenge " + id + " failed", true);
        }
        // Either button may be the one on the result, so the first one showing is pressed and the
        // other is left alone.
        for (const char* b : {"Session/SessionLayer/PostSession/ChallengeResult/Content/Close",
                              "Session/SessionLayer/PostSession/ChallengeResult/Content/Ok"})
            if (shown(b)) {
                press(b);
                break;
            }
        seconds(1.5);
    }

    // Looks the game up afresh on each call. Without its root object it throws, which ends the
    // walk for this size and makes runLayoutCheck return 2.
    Hoopy::HoopyGame* game() {
        Brindle::Core::App* a = Brindle::Core::App::AppInstance();
        GameObject* root = a ? a->gameObject().find("HoopyGame") : nullptr;
        if (!root) throw std::runtime_error("no game root");
        return root->getComponent<Hoopy::HoopyGame>();
    }
    Hoopy::HoopySession* session() { return game()->Session(); }
    // Paths are relative to the game's "Screens" object. The answer is null when that object or
    // the path does not exist, and both shown() and tap() accept that.
    GameObject* at(const std::string& path) {
        GameObject* screens = game()->gameObject().find("Screens");
        return screens ? screens->find(path) : nullptr;
    }
    bool shown(const std::string& path) {
        GameObject* o = at(path);
        return o && o->activeInHierarchy();
    }

    void frame() { _w.frame(kFrame); }
    // Adding 0.5 rounds to the nearest whole frame, so a quotient that lands just under a whole
    // number does not lose one: 0.6 seconds gives 36 frames.
    void seconds(double s) {
        for (int i = 0, n = static_cast<int>(s / kFrame + 0.5); i < n; ++i) frame();
    }
    /// Frames until the layout object at `path` shows; false after `limit` seconds.
    bool waitFor(const std::string& path, double limit) {
        // Checks before each frame, so something already showing costs no time. A limit of 40
        // seconds is about 2400 frames.
        for (int i = 0, n = static_cast<int>(limit / kFrame); i < n; ++i) {
            if (shown(path)) return true;
            frame();
        }
        return shown(path);
    }
    // Gives up quietly after 600 frames, ten seconds of game time. If home is still missing by
    // then, the later presses on it are counted as missed.
    void runUntilHome() {
        for (int i = 0; i < 600 && !shown("Menu/Home"); ++i) frame();
    }
    // Down and up go into separate frames, so the game sees the pointer held for one frame before
    // it is released.
    void tapAt(engine::Vec2 p) {
        auto& input = _w.system<engine::InputSystem>();
        input.pushPointer({engine::PointerEvent::Type::Down, 0, p});
        frame();
        input.pushPointer({engine::PointerEvent::Type::Up, 0, p});
        frame();
    }
    /// The global board with a service that cannot be reached: the name entry it opens with the
    /// first time, typed on its drawn keys, a name it refuses, then the board (offline).
    void globalBoard() {
        platform::OnlineGameServices board(
            _w, Brindle::Core::saveFolder(), "http://127.0.0.1:9",
            Brindle::Services::PlatformServices::of(_w).webRequests());
        board.showLeaderboardUI("best");
        seconds(0.6);
        snap("global board, name entry", true);
        // Finds the name entry again for every key, so an entry that has closed is reported as a
        // missed press and no stale pointer is used.
        auto typeKey = [&](const std::string& name) {
            GameObject* entry = board.nameEntry();
            tap(entry ? entry->find(name) : nullptr, "name entry " + name);
            seconds(0.1);
        };
        // One Delete for each character already in the field. The length is read once, before the
        // first key changes it.
        for (size_t i = board.typedName().size(); i > 0; --i) typeKey("Delete");
        for (const char* k : {"Key A", "Case", "Key L", "OK"}) typeKey(k);
        seconds(0.3);
        snap("global board, a name refused", true);
        for (const char* k : {"Key I", "Key 9", "OK"}) typeKey(k);
        seconds(1.5);  // the service does not answer: the local board
        snap("global board, offline", true);
        tap(board.panel() ? board.panel()->find("Panel/Close") : nullptr, "global board Close");
        seconds(0.5);
    }
    void press(const std::string& path) { tap(at(path), path); }
    // Presses the way a player would, through the pointer: the centre of the object's rectangle,
    // turned from canvas to screen coordinates. A target that is absent or inactive is printed and
    // counted, and the walk carries on; the count alone is enough to make the whole check return
    // 1.
    void tap(GameObject* o, const std::string& path) {
        if (!o || !o->activeInHierarchy()) {
            std::printf("[%s] cannot press %s: not on screen\n", _size.c_str(), path.c_str());
            ++_missed;
            return;
        }
        auto* r = o->getComponent<engine::ui::RectTransform>();
        const engine::Rect c = r->canvasRect();
        tapAt(r->canvas()->canvasToScreen({c.x + c.w * 0.5f, c.y + c.h * 0.5f}));
    }
    void tapPlayArea() {
        const engine::Vec2 s = _w.screenSize();
        tapAt({s.x * 0.5f, s.y * 0.45f});
    }
    // Sends the press, draws a frame, then sends the release, which the first of the following 36
    // frames picks up. The focus ring is hidden afterwards so that it does not show up in the next
    // plain audit.
    void key(engine::Key k) {
        engine::KeyEvent e;
        e.key = k;
        _w.system<engine::InputSystem>().pushKey(e);
        frame();
        e.down = false;
        _w.system<engine::InputSystem>().pushKey(e);
        seconds(0.6);
        engine::ui::UiSystem::of(_w).focus().setRingShown(false);
    }
    /// Closes what the desktop's stand-ins for system screens left open (their Close buttons).
    void closeOverlays() {
        // Each pass presses the Close of the topmost canvas that has one showing, then waits half
        // a second and lists the canvases again, since closing may change them. A pass that finds
        // nothing ends the loop, so one open overlay takes two passes. Four passes are the limit,
        // in case a panel stays open.
        for (int guard = 0; guard < 4; ++guard) {
            bool closed = false;
            for (engine::ui::Canvas* c : engine::ui::UiSystem::of(_w).canvasesTopFirst()) {
                GameObject* close = c->gameObject().find("Panel/Close");
                if (!close || !close->activeInHierarchy()) continue;
                if (auto* b = close->getComponent<engine::ui::Button>()) b->press();
                closed = true;
                break;
            }
            seconds(0.5);
            if (!closed) return;
        }
    }
    // Reports the baskets straight to the session instead of throwing balls, nine frames apart, so
    // score(3) takes 27 frames.
    void score(int baskets) {
        Hoopy::BallScoreInfo shot;
        for (int i = 0; i < baskets; ++i) {
            session()->NotifyBallScore(shot);
            seconds(0.15);
        }
    }
    void addStars(int n) {
        auto& c = Brindle::Core::App::AppInstance()->currencies();
        c.set("stars", c.get("stars", 0.0f) + static_cast<float>(n));
    }
    void unlockNextBall() {
        Brindle::Core::App* a = Brindle::Core::App::AppInstance();
        // Unlocks the first ball in the pool that is still locked and stops there. When none is
        // locked, nothing changes.
        for (Hoopy::Virtuals::Ball* b : a->pool().get<Hoopy::Virtuals::Ball>())
            if (!a->unlocks().get(b->id(), false)) {
                a->unlocks().set(b->id(), true);
                return;
            }
    }

    /// Audits the frame just drawn; with `focus` also the focus ring on each reachable button.
    void snap(const std::string& state, bool focus = false) {
        frame();
        ++states;
        report(state, Hoopy::Layout::audit(_w), false);
        // Taken before the focus pass, so the picture shows the plain state and its number is that
        // state's own.
        if (!_options.screenshotDir.empty()) shot(state);
        if (!focus) return;
        auto& nav = engine::ui::UiSystem::of(_w).focus();
        std::vector<engine::ui::Button*> buttons;
        nav.reachable(buttons);
        // Held weakly because focusing one button may destroy another; those that are gone are
        // skipped.
        std::vector<engine::Weak<engine::ui::Button>> kept(buttons.begin(), buttons.end());
        for (auto& weak : kept) {
            engine::ui::Button* b = weak.get();
            if (!b) continue;
            nav.setFocus(b);
            nav.setRingShown(true);
            ++states;
            report(state + ", focus on " + b->gameObject().name(), Hoopy::Layout::audit(_w), true);
        }
        nav.setRingShown(false);
    }
    void report(const std::string& state, const std::vector<Hoopy::Layout::Finding>& found,
                bool ringOnly) {
        for (const auto& f : found) {
            // The other findings of this state were already counted by the plain audit, so the
            // focus passes add just those whose text begins with "the focus ring".
            if (ringOnly && f.what.rfind("the focus ring", 0) != 0) continue;
            const bool off = f.kind == Hoopy::Layout::Finding::Kind::OffScreen;
            (off ? offScreen : overlaps)++;
            std::printf("[%s] %s: %s: %s\n", _size.c_str(), state.c_str(),
                        off ? "off-screen" : "overlap", f.what.c_str());
        }
    }
    // Builds a file name from the size, the state number and the state's text, with each character
    // that is not a letter or digit replaced: at 450x800 the first one is
    // "450x800-1-home__stars_flying.png". Focus audits advance the number too, so the pictures
    // have gaps in their numbering.
    void shot(const std::string& state) {
        std::string name = _size + "-" + std::to_string(states) + "-";
        for (char ch : state) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        _boot.screenshot(fs::path(_options.screenshotDir) / (name + ".png"));
    }

    Hoopy::Boot& _boot;
    engine::World& _w;
    std::string _size;
    const LayoutCheckOptions& _options;
    // Presses whose target was not on screen.
    int _missed = 0;

  public:
    int missed() const { return _missed; }
};

}  // namespace

// Returns 0 when nothing was found, 1 for any overlap, off-screen item or missed press, and 2 when
// the game did not start or a walk threw. A 2 ends the check at that size, without trying the
// remaining sizes or printing the summary.
int runLayoutCheck(const LayoutCheckOptions& options) {
    std::vector<std::pair<int, int>> sizes = options.sizes;
    if (sizes.empty()) sizes = {{450, 800}, {360, 640}, {320, 480}, {800, 1280}, {1000, 500}};
    if (!options.screenshotDir.empty()) fs::create_directories(options.screenshotDir);
    int states = 0, overlaps = 0, offScreen = 0, missed = 0;
    for (auto [width, height] : sizes) {
        // The process id keeps checks running at the same time out of each other's saves. The
        // folder is emptied first, because the walk begins with what a first launch shows.
        const fs::path dir =
            fs::temp_directory_path() /
            ("hoopland-layout-" + std::to_string(::getpid()) + "-" + std::to_string(width));
        fs::remove_all(dir);
        fs::create_directories(dir);
        int code = 0;
        {
            // The inner block destroys the game before its save folder is removed below.
            Hoopy::BootOptions b;
            b.display = Hoopy::BootOptions::Display::Surface;
            b.width = width;
            b.height = height;
            b.services = Hoopy::BootOptions::Services::Desktop;
            b.fontPath = options.fontPath.empty() ? engine::TextRenderer::kDefaultFontPath
                                                  : options.fontPath;
            // The same seed for every size, so that the sizes start from the same random sequence.
            b.seed = 7;
            b.saveDir = dir.string();
            Hoopy::Boot boot(std::move(b));
            std::string error;
            // Stops at the first step that fails. The message comes from the boot itself when it
            // could not be built, otherwise from the text that start() was given to fill.
            if (!boot.ok() || !boot.start(error) || !boot.runUntilStarted(600)) {
                std::fprintf(stderr, "hoopland: --check-layout: the game did not start: %s\n",
                             boot.ok() ? error.c_str() : boot.error().c_str());
                code = 2;
            } else {
                const std::string name = std::to_string(width) + "x" + std::to_string(height);
                Walk walk(boot, name, options);
                try {
                    walk.run();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "hoopland: --check-layout at %s: %s\n", name.c_str(),
                                 e.what());
                    code = 2;
                }
                // The sizes walk the same tour, so the summary shows the longest walk's states,
                // while the problems are added up: 70 and 68 states with one overlap each print as
                // 70 states and 2 overlaps.
                states = std::max(states, walk.states);
                overlaps += walk.overlaps;
                offScreen += walk.offScreen;
                missed += walk.missed();
            }
        }
        std::error_code ec;
        // The error code overload reports a failed removal without throwing, so leftover files do
        // not change the result.
        fs::remove_all(dir, ec);
        if (code) return code;
    }
    std::printf("layout: %d states × %zu sizes, %d overlaps, %d off-screen\n", states, sizes.size(),
                overlaps, offScreen);
    if (missed) std::printf("layout: %d presses found nothing to press\n", missed);
    return overlaps || offScreen || missed ? 1 : 0;
}

}  // namespace hoopland
