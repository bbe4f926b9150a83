/*
 * Checks coroutine routines, delayed calls, the main-thread queue and staged scene loading by
 * advancing a world step by step. A Host component offers small routines that note their progress
 * in its log; starting one runs it up to its first wait, and later frames resume it. Tests compare
 * the log after a known number of frames, so the count of frames is part of what is expected.
 * Delayed calls and second-based waits follow scaled game time, not the time passed in.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"

using namespace engine;

namespace {

class Host : public Component {
  public:
    std::vector<std::string> log;
    double now() const { return world().time().time; }

    Routine waits(double s) {
        log.push_back("begin");
        co_await wait::seconds(s);
        log.push_back("after");
    }
    Routine frames() {
        log.push_back("f0");
        co_await wait::nextFrame();
        log.push_back("f1");
        co_await wait::endOfFrame();
        log.push_back("eof");
        co_await wait::nextFrame();
        log.push_back("f2");
    }
    // Holds a reference to the caller's flag across frames, so that variable must live for as long
    // as the routine can be resumed.
    Routine untilFlag(bool& flag) {
        co_await wait::until([&] { return flag; });
        log.push_back("flag");
    }
    // Has no end of its own; it runs until it is stopped or its object is deactivated.
    Routine forever() {
        for (;;) {
            co_await wait::nextFrame();
            log.push_back("tick");
        }
    }
    Routine stopsItself() {
        log.push_back("a");
        co_await wait::nextFrame();
        stopAllRoutines();
        log.push_back("b");  // the routine finishes this step, then is gone
        co_await wait::nextFrame();
        log.push_back("never");
    }
    // After destroyImmediate the host is gone, so nothing of it may be used before the next wait.
    // The routine must not be resumed from there, since the last line would write to a destroyed
    // log.
    Routine destroysOwner() {
        co_await wait::nextFrame();
        gameObject().destroyImmediate();
        co_await wait::nextFrame();
        log.push_back("never");
    }
    Routine throws() {
        // Waits first so that the exception arises while a frame is running and not inside
        // startRoutine.
        co_await wait::nextFrame();
        throw std::runtime_error("boom");
    }
};

struct Env {
    World world;
    // The world owns the component, and this pointer is not cleared when the host is destroyed; a
    // test that destroys it has to watch through a Weak handle.
    Host* host = nullptr;
    Env() {
        auto& o = GameObject::create(world, "host");
        host = &o.addComponent<Host>();
    }
    void frame() { world.frame(1.0 / 60.0); }
    /// Frames until the predicate holds (at most n); returns frames run.
    int framesUntil(const std::function<bool()>& pred, int n = 1000) {
        for (int i = 1; i <= n; ++i) {
            frame();
            if (pred()) return i;
        }
        // Tells a predicate that stayed false apart from a real frame count, which starts at 1.
        return -1;
    }
};
struct RoutineTest : ::testing::Test, Env {};

TEST_F(RoutineTest, SecondsFollowTheTimeScale) {
    struct Case {
        float scale;
        int frames;  // frames of 1/60 s until a 0.25 s wait resumes
    };
    // At scale 1 a frame adds 1/60 s, so 0.25 s takes 15 frames. At 0.6 it adds 0.01 s, which
    // makes 25.
    for (Case c : {Case{1.0f, 15}, Case{0.6f, 25}}) {
        SCOPED_TRACE(c.scale);
        Env t;
        t.world.setTimeScale(c.scale);
        t.host->startRoutine(t.host->waits(0.25));
        EXPECT_EQ(t.host->log.size(), 1u) << "runs to its first wait at once";
        EXPECT_EQ(t.framesUntil([&] { return t.host->log.size() == 2; }), c.frames);
    }
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaits) {
    world.setTimeScale(0);
    host->startRoutine(host->waits(0.1));
    // However many frames pass, zero scale adds no game time, so the 0.1 s wait must not resume.
    // The routine is held and not lost: it finishes once the scale is back at 1.
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(host->log.size(), 1u);
    world.setTimeScale(1);
    EXPECT_GT(framesUntil([&] { return host->log.size() == 2; }), 0);
}

TEST_F(RoutineTest, FrameAndEndOfFrameWaits) {
    host->startRoutine(host->frames());
    EXPECT_EQ(host->log, (std::vector<std::string>{"f0"}));
    frame();
    EXPECT_EQ(host->log, (std::vector<std::string>{"f0", "f1", "eof"})) << "end of the same frame";
    frame();
    EXPECT_EQ(host->log.back(), "f2");
}

TEST_F(RoutineTest, PredicateWait) {
    bool flag = false;
    host->startRoutine(host->untilFlag(flag));
    frame();
    frame();
    EXPECT_TRUE(host->log.empty());
    flag = true;
    frame();
    EXPECT_EQ(host->log, (std::vector<std::string>{"flag"}));
}

TEST_F(RoutineTest, StopOneOrAllAndStopOnDeactivate) {
    RoutineId id = host->startRoutine(host->forever());
    frame();
    frame();
    host->stopRoutine(id);
    frame();
    // Two frames gave two ticks, and the third came after the stop. The second routine adds one
    // more tick, making the 3 expected below.
    EXPECT_EQ(host->log.size(), 2u);

    host->startRoutine(host->forever());
    frame();
    // Off and on with no frame between: reactivating the object must not revive the routine.
    host->gameObject().setActive(false);
    host->gameObject().setActive(true);
    frame();
    EXPECT_EQ(host->log.size(), 3u) << "deactivating the object stopped it";
}

TEST_F(RoutineTest, RoutineMayStopOrDestroyItsOwner) {
    host->startRoutine(host->stopsItself());
    frame();
    frame();
    frame();
    EXPECT_EQ(host->log, (std::vector<std::string>{"a", "b"}));

    // Taken before the routine starts, because the host pointer itself would dangle once the
    // routine has destroyed its owner.
    Weak<Host> weak(host);
    host->startRoutine(host->destroysOwner());
    frame();
    frame();
    EXPECT_FALSE(weak);
}

TEST_F(RoutineTest, FailingRoutineIsLoggedAndEnds) {
    log::Capture cap;
    host->startRoutine(host->throws());
    frame();
    // A further frame shows that the world keeps running after the exception and does not pass it
    // on to the caller.
    frame();
    EXPECT_TRUE(cap.contains("boom"));
}

TEST_F(RoutineTest, DelayedCallsByNameUnderTimeScales) {
    int calls = 0;
    host->invoke("init", 1.0, [&] { ++calls; });
    EXPECT_TRUE(host->isInvoking("init"));
    world.setTimeScale(0);
    world.advance(2.0);
    EXPECT_EQ(calls, 0) << "paused time does not count";
    world.setTimeScale(0.6f);
    world.advance(1.0);
    EXPECT_EQ(calls, 0) << "0.6 s of game time so far";
    // Brings the total to 0.6 * 1.0 + 0.6 * 0.7 = 1.02 s of game time, just past the delay of 1 s.
    world.advance(0.7);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(host->isInvoking("init"));

    host->invoke("lose", 2.0, [&] { calls += 10; });
    host->invoke("other", 2.0, [&] { calls += 100; });
    host->cancelInvoke("lose");
    world.setTimeScale(1);
    world.advance(3.0);
    // The first call counted 1 and "other" added 100. Had the cancelled "lose" run as well, the
    // sum would be 111.
    EXPECT_EQ(calls, 101);
}

TEST_F(RoutineTest, DelayedCallOfDestroyedOwnerNeverRuns) {
    bool ran = false;
    host->invoke("x", 0.1, [&] { ran = true; });
    host->gameObject().destroy();
    // Goes well past the 0.1 s delay, so the call would have been due; the destruction must have
    // dropped it.
    world.advance(0.5);
    EXPECT_FALSE(ran);
}

TEST_F(RoutineTest, MainThreadQueueRunsPostedWorkAtFrameStart) {
    std::vector<int> seen;
    std::thread worker([&] { world.mainThread().post([&] { seen.push_back(1); }); });
    // Joined before the list is read, so the work has surely been posted by then. It still must
    // not have run, since the queued function runs in the frame and not on the posting thread.
    worker.join();
    EXPECT_TRUE(seen.empty());
    frame();
    EXPECT_EQ(seen, (std::vector<int>{1}));
}

TEST(SceneTest, AsyncLoadHoldsActivationAndReportsProgress) {
    World world;
    struct Probe : Component {
        bool* woke;
        explicit Probe(bool* w) : woke(w) {}
        void awake() override { *woke = true; }
    };
    bool woke = false;
    // The recipe returns its work as four steps, which lets loading spread over frames. Just the
    // first object carries the probe that reports waking.
    world.registerScene(1, SceneRecipe{"game", [&woke] {
                                           std::vector<std::function<void(Scene&)>> steps;
                                           for (int i = 0; i < 4; ++i)
                                               steps.push_back([&woke, i](Scene& s) {
                                                   auto& o = GameObject::createIn(
                                                       s, "o" + std::to_string(i));
                                                   if (i == 0) o.addComponent<Probe>(&woke);
                                               });
                                           return steps;
                                       }});
    world.createScene("boot");
    AsyncOperation& op = world.loadSceneAsync(1);
    // Set before any frame runs, so the load cannot finish and activate the scene on its own.
    op.allowSceneActivation = false;
    std::vector<float> progress;
    for (int i = 0; i < 6; ++i) {
        world.frame(1.0 / 60);
        progress.push_back(op.progress());
    }
    // One of four steps is done after the first frame, and building the scene accounts for the
    // first 0.9 of progress: 0.9 * 0.25 = 0.225. Six frames are more than the four steps need, so
    // the value then rests at 0.9 until activation is allowed.
    EXPECT_FLOAT_EQ(progress.front(), 0.9f * 0.25f);
    EXPECT_FLOAT_EQ(progress.back(), 0.9f);
    EXPECT_FALSE(woke) << "held back: nothing of the scene runs";
    op.allowSceneActivation = true;
    world.frame(1.0 / 60);
    EXPECT_TRUE(op.isDone());
    EXPECT_TRUE(woke);
    // The loaded scene joins "boot" instead of replacing it, and its four root objects are the
    // ones made by the steps.
    ASSERT_EQ(world.sceneCount(), 2u);
    EXPECT_EQ(world.sceneAt(1)->rootCount(), 4u);
    // Unloading is a request too; the count is checked after the following frame.
    world.unloadSceneAsync(*world.sceneAt(1));
    world.frame(1.0 / 60);
    EXPECT_EQ(world.sceneCount(), 1u);
}

}  // namespace
