/*
 * Checks the life of a session, from start through pause and resume to finish and reset, and then
 * the game hooks that follow one. TestSession and the fixture's listeners write into one list, so
 * the tests can compare the order of overridden hooks and raised events as well as the state each
 * one saw. In the second half a TestGame announces sessions through onSessionReady, and its hooks
 * attach to them or let go. Both fixtures run one world frame first, because the first start step
 * is what resets a new session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/game/game.h"
#include "framework/game/game_hook.h"
#include "framework/game/session.h"

using namespace Brindle::Core;
using Brindle::Game::ISession;
using Brindle::Game::Session;
using Brindle::Game::SessionExtensions;
using engine::GameObject;

namespace {

/// "k=v" for the state keys of a session map, e.g. "started=1 paused=0".
std::string state(const MapRef& m) {
    // Tells a missing key from a false one: contains() decides whether a key is listed at all and
    // has() gives its value. A resumed session therefore reads "started=1 paused=0", while one
    // that was never paused reads "started=1". Other keys, such as "score", are left out.
    std::string out;
    for (const char* k : {"started", "paused", "finished"}) {
        if (!m->contains(k)) continue;
        if (!out.empty()) out += " ";
        out += std::string(k) + "=" + (m->has(k) ? "1" : "0");
    }
    return out.empty() ? "empty" : out;
}

/// Records its hooks, with the state of Instance each one sees.
struct TestSession : Session {
    using Session::start;
    // Stays null unless a fixture sets it, and rec() then drops the lines. The hook tests rely on
    // this to keep the session's own hooks out of their list.
    std::vector<std::string>* out = nullptr;
    void rec(const std::string& s) {
        if (out) out->push_back(s);
    }
    void onSessionReset() override { rec("hook reset: " + state(Instance())); }
    void onSessionStart() override {
        // Adds the configuration flag to the line, to show that Config() is already the new one
        // when the start hook runs.
        rec("hook start: " + state(Instance()) + (Config()->has("no_ball") ? " no_ball" : ""));
    }
    void onSessionPause() override { rec("hook pause: " + state(Instance())); }
    void onSessionResume() override { rec("hook resume: " + state(Instance())); }
    void onSessionFinish() override { rec("hook finish: " + state(Instance())); }
};

// Subscribes to the five events before the first frame, so that the reset done by initialize is
// recorded too.
struct SessionTest : ::testing::Test {
    // Declared before the world, so it is destroyed after it; a session or listener that still
    // writes while the world goes down finds the list alive.
    std::vector<std::string> out;
    engine::World world;
    TestSession* session = nullptr;
    engine::log::Capture capture;

    SessionTest() {
        // Fixes the debug switch by hand, so the result does not depend on the kind of build. The
        // switch is static and therefore outlives the fixture.
        Object<>::setDebugOverride(true);
        GameObject& o = GameObject::create(world, "Session");
        session = &o.addComponent<TestSession>();
        session->out = &out;
        ISession& s = *session;
        s.subscribeReset(this, [this] { out.push_back("onReset"); });
        s.subscribeStart(this, [this](const MapRef& m) { out.push_back("onStart: " + state(m)); });
        s.subscribePause(this, [this](const MapRef& m) { out.push_back("onPause: " + state(m)); });
        s.subscribeResume(this,
                          [this](const MapRef& m) { out.push_back("onResume: " + state(m)); });
        s.subscribeFinish(this,
                          [this](const MapRef& m) { out.push_back("onFinish: " + state(m)); });
        world.frame(1.0 / 60);  // first start: initialize runs the reset
    }
};

// Start, pause and resume run the hook first, then change the map, then raise the event, so a
// pause hook still sees "started=1" where the listener sees "paused=1" as well. Finish turns this
// round: the event comes first, then the hook, and the reset last.
TEST_F(SessionTest, TransitionsRunHookAndEventInTheirFixedOrder) {
    EXPECT_EQ(out, (std::vector<std::string>{"hook reset: empty", "onReset"}))
        << "initialize resets";
    out.clear();
    session->start();
    session->Instance()->put("score", 12);
    session->pause();
    session->resume();
    // Holds on to the map of the running session, so that it can be compared with the one that the
    // reset inside finish() puts in its place.
    const MapRef finishing = session->Instance();
    session->finish();
    EXPECT_EQ(
        out, (std::vector<std::string>{
                 "hook start: empty",  // the hook sees the fresh Instance before any listener
                 "onStart: started=1",
                 "hook pause: started=1",
                 "onPause: started=1 paused=1",
                 "hook resume: started=1 paused=1",
                 "onResume: started=1 paused=0",
                 "onFinish: started=1 paused=0 finished=1",
                 "hook finish: started=1 paused=0 finished=1",  // the hook still sees the final map
                 "hook reset: empty",
                 "onReset",
             }));
    EXPECT_NE(session->Instance(), finishing) << "the reset gives a new map";
    EXPECT_EQ(session->Instance()->size(), 0u);
    EXPECT_FALSE(capture.contains("Trying to"));
}

// A pause is refused when the session is not running, a resume when it is not paused. Refusal
// means a log line and no event, but the hook has run by then, so an override cannot take its call
// as proof that the state changed.
TEST_F(SessionTest, RefusedPauseAndResumeRunTheHookAndOnlyLog) {
    struct Case {
        const char* name;
        std::vector<const char*> ops;
        std::vector<std::string> events;  // the on* lines, in order
        int pauseRefusals, resumeRefusals;
    };
    // Pausing twice is accepted and raises onPause twice, since the pause guard asks only for a
    // started session. The second of two resumes is refused, because the first one has set
    // "paused" to false.
    const Case cases[] = {
        {"pause right after initialize", {"pause"}, {}, 1, 0},
        {"resume without a pause", {"start", "resume"}, {"onStart: started=1"}, 0, 1},
        {"resume twice after one pause",
         {"start", "pause", "resume", "resume"},
         {"onStart: started=1", "onPause: started=1 paused=1", "onResume: started=1 paused=0"},
         0,
         1},
        {"pausing a paused session pauses again",
         {"start", "pause", "pause"},
         {"onStart: started=1", "onPause: started=1 paused=1", "onPause: started=1 paused=1"},
         0,
         0},
        {"pause after a finish (the reset state)",
         {"start", "finish", "pause"},
         {"onStart: started=1", "onFinish: started=1 finished=1", "onReset"},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works from any state, as finish() has no guard of its own, and leaves a fresh map for
        // the next case. What it records and logs is cleared right after.
        session->finish();  // back to the reset state
        out.clear();
        capture.clear();
        // Counts the pause and resume calls made, refused ones included; the number of recorded
        // hook lines must match it.
        int hooks = 0;
        for (const char* op : c.ops) {
            const std::string o = op;
            if (o == "start") session->start();
            if (o == "pause") {
                session->pause();
                ++hooks;
            }
            if (o == "resume") {
                session->resume();
                ++hooks;
            }
            if (o == "finish") session->finish();
        }
        std::vector<std::string> events;
        int pauseResumeHooks = 0;
        for (const std::string& line : out) {
            // rfind with position 0 matches only at the start of the line, so it acts as a prefix
            // test. Event lines begin with "on" and hook lines with "hook", which keeps them
            // apart.
            if (line.rfind("on", 0) == 0) events.push_back(line);
            if (line.rfind("hook pause", 0) == 0 || line.rfind("hook resume", 0) == 0)
                ++pauseResumeHooks;
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(pauseResumeHooks, hooks) << "the hook runs even when the guard refuses";
        EXPECT_EQ(capture.count("TestSession: Trying to pause a unstarted or finished session"),
                  c.pauseRefusals);
        EXPECT_EQ(capture.count("TestSession: Trying to resume a unpaused session"),
                  c.resumeRefusals);
    }
}

// Finishing a session that never started is not refused. The map then holds "finished" alone, so a
// listener cannot take "started" for granted.
TEST_F(SessionTest, FinishWithoutStartStillRaisesAndResets) {
    out.clear();
    session->finish();
    EXPECT_EQ(out, (std::vector<std::string>{"onFinish: finished=1", "hook finish: finished=1",
                                             "hook reset: empty", "onReset"}));
}

TEST_F(SessionTest, AListenerKeepsTheFinishedInstanceAfterTheReset) {
    MapRef kept;
    // Copies the reference and not the contents. That is enough to keep the map alive, because the
    // reset replaces the session's map instead of emptying it.
    session->onFinish.add(this, 7, [&](const MapRef& m) { kept = m; });
    session->start();
    SessionExtensions::put(*session, "score", 31);
    EXPECT_TRUE(SessionExtensions::has(*session, "score"));
    session->finish();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get<int>("score", -1), 31);
    EXPECT_TRUE(kept->has("finished"));
    // The fallback of -1 shows that the key is gone from the current map, while the kept one still
    // answers 31.
    EXPECT_EQ(SessionExtensions::get<int>(*session, "score", -1), -1)
        << "the session itself has a new map";
    session->start();
    EXPECT_EQ(kept->get<int>("score", -1), 31) << "a new start does not touch the kept map";
}

TEST_F(SessionTest, StartTakesItsConfigurationAndDropsARunningSession) {
    MapRef config = newMap();
    config->on("no_ball");
    session->start(config);
    // Compares the references, so the session must hold the very map it was given and not a copy
    // with equal contents.
    EXPECT_EQ(session->Config(), config);
    EXPECT_EQ(out.back(), "onStart: started=1");
    EXPECT_EQ(out[out.size() - 2], "hook start: empty no_ball")
        << "the hook reads the new configuration";
    const MapRef first = session->Instance();
    out.clear();
    // Starting over a running session swaps the map without a finish, so neither the finish nor
    // the reset listeners hear of it. Code that cleans up on finish gets no call for the dropped
    // session.
    session->start();
    EXPECT_EQ(out, (std::vector<std::string>{"hook start: empty", "onStart: started=1"}))
        << "no finish in between";
    EXPECT_NE(session->Instance(), first);
    EXPECT_FALSE(session->Config()->has("no_ball")) << "start() brings a new, empty configuration";
}

TEST_F(SessionTest, AListenerThatRestartsTheSessionLeavesLaterListenersTheirMap) {
    // The first listener starts a new session from inside onStart; the one after it must still get
    // the map of the start it was raised for (and no freed memory).
    bool restarted = false;
    // The flag allows one nested start only; without it the restart would raise onStart again and
    // recurse without end.
    session->onStart.add(this, 1, [&](const MapRef&) {
        if (!restarted) {
            restarted = true;
            session->start();
        }
    });
    std::vector<const Map*> seen;
    session->onStart.add(this, 2, [&](const MapRef& m) {
        // Writes to the map as well as noting its address, so that a map freed by the nested start
        // would be touched and not merely pointed at.
        m->put("touched", true);
        seen.push_back(m.get());
    });
    session->start();
    // The nested start reaches this listener first with the new map, then the outer one goes on
    // with its own. Two different addresses show that the outer event did not switch to the map of
    // the restart.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
}

// ---- Game hooks ------------------------------------------------------------------------------

/// Records what the hook mechanism tells it.
struct RecordingHook : Brindle::Game::GameHook {
    std::vector<std::string>& out;
    std::string name;
    RecordingHook(Brindle::Game::Game& g, std::vector<std::string>& o, std::string n)
        : GameHook(g), out(o), name(std::move(n)) {}
    // Has no map to report, as it runs when the session is announced and not when it starts.
    void sessionInit() override { out.push_back(name + " init"); }
    void sessionStart(const MapRef& m) override { out.push_back(name + " start: " + state(m)); }
    void sessionFinish(const MapRef& m) override { out.push_back(name + " finish: " + state(m)); }
    void sessionPause(const MapRef& m) override { out.push_back(name + " pause: " + state(m)); }
};

/// A game root that declares onSessionReady and lets the test announce sessions.
struct TestGame : Brindle::Game::Game {
    Act<ISession*> onSessionReady;
    // Must be set before the creation step, because registerDefaultHooks() dereferences it.
    std::vector<std::string>* out = nullptr;
    void subscribeSessionReady(const void* owner,
                               std::function<void(ISession* const&)> fn) override {
        onSessionReady.add(owner, 0, std::move(fn));
    }
    void unsubscribeSessionReady(const void* owner) override { onSessionReady.remove(owner, 0); }
    void registerDefaultHooks() override {
        // The base call comes first, so its two hooks stand ahead of the recording ones and the
        // total is four.
        Game::registerDefaultHooks();
        addHook(std::make_unique<RecordingHook>(*this, *out, "first"));
        addHook(std::make_unique<RecordingHook>(*this, *out, "second"));
    }
};

struct HookTest : ::testing::Test {
    std::vector<std::string> out;
    engine::World world;
    engine::log::Capture capture;
    TestGame* game = nullptr;
    TestSession* session = nullptr;
    TestSession* other = nullptr;

    HookTest() {
        Object<>::setDebugOverride(true);
        GameObject& g = GameObject::create(world, "Game");
        // Switched off so that adding the component does not run its creation step yet. That
        // leaves time to set the list before the hooks are built with a reference to it.
        g.setActive(false);
        game = &g.addComponent<TestGame>();
        game->out = &out;
        g.setActive(true);  // creation step: the default hooks, then the recording ones
        // Both sessions are children of the game object and would be destroyed along with it,
        // unless a test moves them away.
        session = &GameObject::create(world, "Session", &g).addComponent<TestSession>();
        other = &GameObject::create(world, "Other", &g).addComponent<TestSession>();
        world.frame(1.0 / 60);
        // A listener that subscribed before the announcement runs before every hook.
        session->subscribeStart(
            this, [this](const MapRef& m) { out.push_back("early start: " + state(m)); });
    }
};

// Announcing attaches the hooks at once and calls their init. From then on they run after
// listeners that were there before, in the order in which they were registered.
TEST_F(HookTest, HooksAttachOnTheAnnouncementAndFollowStartFinishAndPause) {
    EXPECT_EQ(game->hooks().size(), 4u) << "SimpleAnalytics and LogHook come first";
    game->onSessionReady.invoke(session);
    EXPECT_EQ(out, (std::vector<std::string>{"first init", "second init"}));
    out.clear();
    session->start();
    session->pause();
    session->resume();
    session->finish();
    EXPECT_EQ(out, (std::vector<std::string>{
                       "early start: started=1",
                       "first start: started=1",
                       "second start: started=1",
                       "first pause: started=1 paused=1",
                       "second pause: started=1 paused=1",
                       "first finish: started=1 paused=0 finished=1",
                       "second finish: started=1 paused=0 finished=1",
                   }))
        << "no resume, no reset";
    EXPECT_EQ(capture.count("sessionStart"), 1);
    EXPECT_EQ(capture.count("sessionPause"), 1);
    EXPECT_EQ(capture.count("sessionFinish"), 1);
}

// Hooks listen to the event and not to the session's own override. A refused pause raises no
// event, so it does not get as far as the hooks or their log line.
TEST_F(HookTest, ARefusedPauseReachesNoHook) {
    game->onSessionReady.invoke(session);
    out.clear();
    session->pause();
    EXPECT_EQ(out, std::vector<std::string>{});
    EXPECT_FALSE(capture.contains("sessionPause"));
}

TEST_F(HookTest, LogHookWritesInEveryBuild) {
    Object<>::setDebugOverride(false);
    game->onSessionReady.invoke(session);
    session->start();
    session->finish();
    EXPECT_TRUE(capture.contains("sessionStart"));
    EXPECT_TRUE(capture.contains("sessionFinish"));
    // Puts the static switch back, so that the changed value does not carry over into later tests.
    Object<>::setDebugOverride(true);
}

// Walks through three cases: the same session again doubles the subscriptions, so one start gives
// two lines; a different session while one is followed makes the hooks let go of it without taking
// the new one; a further announcement is then accepted.
TEST_F(HookTest, ASecondAnnouncementOfTheSameSessionSubscribesAgainAnotherOneLeavesIt) {
    game->onSessionReady.invoke(session);
    game->onSessionReady.invoke(session);
    out.clear();
    session->start();
    EXPECT_EQ(std::count(out.begin(), out.end(), "first start: started=1"), 2);

    game->onSessionReady.invoke(other);  // another session: the hooks follow none
    out.clear();
    session->start();
    other->start();
    EXPECT_EQ(out, (std::vector<std::string>{"early start: started=1"}));

    game->onSessionReady.invoke(
        other);  // following none, the next announcement is taken like the first
    out.clear();
    // The session was started above while no hook followed it, so its map has "started" set and
    // the hooks see a finish without having seen the start.
    other->finish();
    EXPECT_EQ(out, (std::vector<std::string>{"first finish: started=1 finished=1",
                                             "second finish: started=1 finished=1"}));
}

// The hooks still follow a session that no longer exists when the next announcement comes, so
// letting go of it must not mean calling into it.
TEST_F(HookTest, ASessionDestroyedBeforeTheGameIsLeftAlone) {
    game->onSessionReady.invoke(session);
    session->gameObject().destroyImmediate();
    // Another announcement while the dead one is followed: the hooks leave it without touching
    // it (AddressSanitizer would say) and follow none, as for any other session...
    game->onSessionReady.invoke(other);
    out.clear();
    other->start();
    EXPECT_EQ(out, std::vector<std::string>{}) << "none followed";
    // ...and the next announcement is taken like the first.
    game->onSessionReady.invoke(other);
    out.clear();
    other->finish();
    EXPECT_EQ(out, (std::vector<std::string>{"first finish: started=1 finished=1",
                                             "second finish: started=1 finished=1"}));
    game->gameObject().destroyImmediate();  // the hooks die with the game, the session lives on
}

TEST_F(HookTest, AGameDestroyedBeforeItsSessionTakesItsHooksOff) {
    game->onSessionReady.invoke(other);
    // Moves the session out from under the game, so that it survives the next line and can still
    // raise events.
    other->gameObject().setParent(nullptr);
    game->gameObject().destroyImmediate();
    out.clear();
    // If the hooks had left their subscriptions behind when the game went, these two calls would
    // run into destroyed objects.
    other->start();
    other->finish();
    EXPECT_EQ(out, std::vector<std::string>{}) << "no dead hook is called";
}

}  // namespace
