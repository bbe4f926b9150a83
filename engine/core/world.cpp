/*
 * Drives the game frame by frame: each call of frame() advances the clock, drains the main-thread
 * queue, steps scene loads, then runs components, delayed calls, routines and systems in a fixed
 * order. Callbacks may add or remove entries in the lists being walked, so the update, routine and
 * delayed-call loops go by index, removal only marks or nulls an entry, and the lists are
 * compacted at the end of the frame. Destroyed objects likewise wait in graveyards until then, so
 * that a pointer held further up the call stack still refers to existing memory.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {
namespace {
World* gCurrent = nullptr;
// Slack for summed floating-point steps: a deadline missed by rounding alone still counts as
// reached.
constexpr double kTimeEps = 1e-6;
// With the default step of 1/60 s, eight steps cover about 0.133 scaled seconds; a ninth due in
// the same frame is refused and the backlog dropped.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

// Worlds nest: the new one becomes current and remembers the one before it, which the destructor
// puts back.
World::World() : _previousCurrent(gCurrent) {
    gCurrent = this;
#ifdef HOOPLAND_DEVELOPMENT
    platform.development = true;
#endif
}

World::~World() {
    // From here on bury() and buryComponent() free what they receive at once, since no later frame
    // would empty the graveyards.
    _shuttingDown = true;
    World* saved = gCurrent;
    // Teardown callbacks that ask for World::current() must get this world, even when another one
    // is current.
    gCurrent = this;
    // Objects first (their components run onDisable / onDestroy while the systems still exist).
    for (size_t i = _scenes.size(); i-- > 0;) {
        // Newest scene first, roots from the back. The loop below ends only because destroying a
        // root takes it out of _roots.
        Scene& s = *_scenes[i];
        while (!s._roots.empty()) s._roots.back()->destroyImmediate();
    }
    _graveyard.clear();
    _componentGraveyard.clear();
    // Coroutine frames are held by raw handles and must be destroyed by hand. Handles destroyed
    // earlier were reset to empty, so none is destroyed twice.
    for (auto& r : _routines)
        if (r.handle) r.handle.destroy();
    _routines.clear();
    _invokes.clear();
    _scenes.clear();
    // Holds raw pointers into _systems, so it is emptied before the systems are freed.
    _systemOrder.clear();
    _systems.clear();
    gCurrent = saved == this ? _previousCurrent : saved;
}

World* World::current() {
    return gCurrent;
}

void World::addSystem(std::type_index t, std::unique_ptr<System> s) {
    System* raw = s.get();
    _systems.emplace(t, std::move(s));
    _systemOrder.push_back(raw);
    // Stable, so systems with an equal order() run in the order they were created.
    std::stable_sort(_systemOrder.begin(), _systemOrder.end(),
                     [](System* a, System* b) { return a->order() < b->order(); });
}

void World::runStage(Stage st) {
    // Systems may be created while a stage runs; index so that they join next time.
    for (size_t i = 0; i < _systemOrder.size(); ++i) _systemOrder[i]->stage(st);
}

void World::notifyDestroyed(GameObject& o) {
    for (size_t i = 0; i < _systemOrder.size(); ++i) _systemOrder[i]->objectDestroyed(o);
}

// ---------------------------------------------------------------------------------------------
// Frame

void World::advance(double seconds, double step) {
    // advance(1.0, 0.25) runs four frames, at t = 0, 0.25, 0.5 and 0.75; the slack keeps rounding
    // from adding a fifth. `step` must be above zero for the loop to end.
    for (double t = 0; t + kTimeEps < seconds; t += step) frame(step);
}

void World::frame(double realSeconds) {
    World* saved = gCurrent;
    gCurrent = this;

    _time.unscaledDeltaTime = realSeconds;
    _time.unscaledTime += realSeconds;
    // The cap applies before the scale: a 1 s stall at time scale 2 gives 0.667 scaled seconds,
    // while unscaledTime takes the full second.
    const double dt = std::min(realSeconds, _time.maximumDeltaTime) * _time.timeScale;
    _time.deltaTime = dt;
    _time.time += dt;
    ++_time.frameCount;

    _mainThread.drain();
    // Comes before the first runPendingStarts(), so starts scheduled by a scene activated here run
    // in the same frame.
    stepLoads();
    runStage(Stage::Input);
    runPendingStarts();

    // The remainder carries over: with a 1/60 s step, a dt of 0.025 runs one step and leaves
    // 0.0083, and a second such frame then runs two.
    _fixedAccumulator += dt;
    int steps = 0;
    // The time scale is read again for each step, so a callback that sets it to 0 also halts the
    // remaining steps of this frame.
    while (_fixedAccumulator + kTimeEps >= _time.fixedDeltaTime && _time.timeScale > 0) {
        if (++steps > kMaxFixedStepsPerFrame) {
            _fixedAccumulator = 0;  // a stall: drop the backlog rather than spiral
            break;
        }
        _fixedAccumulator -= _time.fixedDeltaTime;
        _time.inFixedStep = true;
        _time.deltaTime = _time.fixedDeltaTime;
        _time.fixedTime += _time.fixedDeltaTime;
        // A null slot is a component that unregistered; slots keep their index until the
        // compaction below, so removal during the loop skips nobody.
        for (size_t i = 0; i < _updaters.size(); ++i)
            if (Component* c = _updaters[i]) c->fixedUpdate();
        runStage(Stage::FixedStep);
        _time.inFixedStep = false;
        _time.deltaTime = dt;
    }
    // The slack can let a step run a hair early, which leaves a tiny negative remainder.
    if (_fixedAccumulator < 0) _fixedAccumulator = 0;

    // Components created during input or the fixed steps get their start before their first
    // update().
    runPendingStarts();
    for (size_t i = 0; i < _updaters.size(); ++i)
        if (Component* c = _updaters[i]) c->update();

    // Delayed calls run before routines, so a zero-delay call made in update() runs this frame,
    // but one made by a routine resumed below waits for the next.
    runInvokes();
    runRoutines(RoutineWait::Kind::NextFrame);
    runStage(Stage::Tweens);
    for (size_t i = 0; i < _updaters.size(); ++i)
        if (Component* c = _updaters[i]) c->lateUpdate();
    runStage(Stage::Render);
    runRoutines(RoutineWait::Kind::EndOfFrame);
    runStage(Stage::EndOfFrame);
    processDeferredDestroys();

    // No loop over _updaters is running at this point, so entries may move. Order is kept and each
    // slot rewritten: [A, null, C] becomes [A, C], and C's slot goes from 2 to 1.
    if (_updatersDirty) {
        size_t n = 0;
        for (size_t i = 0; i < _updaters.size(); ++i) {
            if (Component* c = _updaters[i]) {
                c->_updateSlot = static_cast<int32_t>(n);
                _updaters[n++] = c;
            }
        }
        _updaters.resize(n);
        _updatersDirty = false;
    }
    compactRoutines();
    // Emptied last, because anything that ran above may still have held a pointer to an object
    // destroyed this frame.
    _graveyard.clear();
    _componentGraveyard.clear();
    gCurrent = saved;
}

// ---------------------------------------------------------------------------------------------
// Application events

namespace {
// Visits an object's live, enabled components before those of its children. An inactive object
// ends the descent, so its whole subtree is left out.
template <class Fn>
void forEachAwakeComponent(GameObject& o, Fn& fn) {
    if (!o.activeInHierarchy()) return;
    for (size_t i = 0; i < o.componentCount(); ++i)
        if (Component* c = o.componentAt(i); c && c->alive() && c->enabled()) fn(*c);
    for (size_t i = 0; i < o.childCount(); ++i)
        if (GameObject* ch = o.child(i)) forEachAwakeComponent(*ch, fn);
}
}  // namespace

void World::broadcastApplicationPause(bool paused) {
    // Set before the handlers run, so paused() already gives the new state inside them.
    _paused = paused;
    // Handlers may create or destroy objects: walk a snapshot of handles.
    std::vector<Weak<Component>> targets;
    auto collect = [&](Component& c) { targets.emplace_back(&c); };
    for (auto& s : _scenes)
        for (GameObject* r : s->rootObjects()) forEachAwakeComponent(*r, collect);
    // Each handle is checked just before its call, so a component destroyed by an earlier handler
    // is skipped; one created by a handler is not told.
    for (auto& w : targets)
        if (Component* c = w.get()) c->onApplicationPause(paused);
}

void World::broadcastApplicationQuit() {
    std::vector<Weak<Component>> targets;
    auto collect = [&](Component& c) { targets.emplace_back(&c); };
    for (auto& s : _scenes)
        for (GameObject* r : s->rootObjects()) forEachAwakeComponent(*r, collect);
    for (auto& w : targets)
        if (Component* c = w.get()) c->onApplicationQuit();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle bookkeeping

void World::schedulePendingStart(Component& c) {
    // The flag keeps a component from being queued twice.
    if (c._startPending) return;
    c._startPending = true;
    _pendingStarts.emplace_back(&c);
}

void World::runPendingStarts() {
    // Starts may activate more objects; keep going until nothing new is pending.
    // The batch keeps its storage from frame to frame (a start that runs the starts again, as
    // a nested call, gets one of its own).
    std::vector<Weak<Component>> nested;
    std::vector<Weak<Component>>& batch = _runningStarts ? nested : _startBatch;
    const bool outer = !_runningStarts;
    _runningStarts = true;
    // The limit of 64 passes keeps starts that keep creating further starts from hanging the
    // frame; whatever is left stays queued for the next run.
    for (int pass = 0; pass < 64 && !_pendingStarts.empty(); ++pass) {
        batch.clear();
        // After the swap, starts scheduled by begin() collect in the emptied _pendingStarts and
        // form the next pass, leaving the batch being walked untouched.
        batch.swap(_pendingStarts);
        for (auto& w : batch) {
            Component* c = w.get();
            if (!c) continue;
            // Cleared even if the component turns out to be disabled, so that it can be scheduled
            // again later.
            c->_startPending = false;
            if (c->_started || !c->_enabledState) continue;
            // Set before begin(), so that a nested run of the starts cannot begin the same
            // component twice.
            c->_started = true;
            c->begin();
            // begin() may have disabled or destroyed the component, so both are checked again
            // before it joins the updates.
            if (c->alive() && c->_enabledState) registerUpdater(*c);
        }
    }
    batch.clear();
    if (outer) _runningStarts = false;
}

void World::registerUpdater(Component& c) {
    // The slot is the component's index in _updaters; a negative one means it is not listed, which
    // makes repeated registration harmless.
    if (c._updateSlot >= 0) return;
    c._updateSlot = static_cast<int32_t>(_updaters.size());
    _updaters.push_back(&c);
}

void World::unregisterUpdater(Component& c) {
    if (c._updateSlot < 0) return;
    // Nulled rather than erased: an update loop may be running, and the other components' slots
    // are indices into this list.
    _updaters[static_cast<size_t>(c._updateSlot)] = nullptr;
    c._updateSlot = -1;
    _updatersDirty = true;
}

void World::bury(std::unique_ptr<GameObject> o) {
    if (_shuttingDown) return;  // freed right here
    _graveyard.push_back(std::move(o));
}

void World::buryComponent(std::unique_ptr<Component> c) {
    if (_shuttingDown) return;
    _componentGraveyard.push_back(std::move(c));
}

void World::processDeferredDestroys() {
    // The size is read anew each time, so destroys queued by a teardown callback are handled in
    // this same pass. An object queued twice reads null the second time.
    for (size_t i = 0; i < _deferredDestroys.size(); ++i) {
        if (GameObject* o = _deferredDestroys[i].get()) o->destroyImmediate();
    }
    _deferredDestroys.clear();
    // Scenes being unloaded lose their remaining objects now.
    for (auto& op : _loads) {
        if (!op->_unload || !op->_scene) continue;
        Scene* s = op->_scene;
        while (!s->_roots.empty()) s->_roots.back()->destroyImmediate();
        auto it =
            std::find_if(_scenes.begin(), _scenes.end(), [&](auto& p) { return p.get() == s; });
        if (it != _scenes.end()) _scenes.erase(it);
        // The finished entry stays in _loads; without the scene pointer, later frames skip it.
        op->_scene = nullptr;
        op->_done = true;
        op->_progress = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Scenes

void World::registerScene(int buildIndex, SceneRecipe recipe) {
    // Registering a build index again replaces its recipe.
    _recipes[buildIndex] = std::move(recipe);
}

Scene& World::activeScene() {
    if (_scenes.empty()) createScene("Untitled");
    return *_scenes.front();
}

Scene& World::createScene(std::string name) {
    _scenes.push_back(std::make_unique<Scene>(*this, std::move(name), -1));
    Scene& s = *_scenes.back();
    // Marked directly, without activate(), as the scene has no objects yet.
    s._activated = true;
    return s;
}

Scene& World::loadScene(int buildIndex) {
    auto it = _recipes.find(buildIndex);
    if (it == _recipes.end()) {
        log::error("loadScene: no scene with build index " + std::to_string(buildIndex));
        // The caller still gets a usable, empty scene, since a reference cannot report failure.
        return createScene("Missing");
    }
    _scenes.push_back(std::make_unique<Scene>(*this, it->second.name, buildIndex));
    Scene& s = *_scenes.back();
    // All steps run before activate(), so activation meets the complete scene.
    if (it->second.steps)
        for (auto& step : it->second.steps()) step(s);
    s.activate();
    return s;
}

AsyncOperation& World::loadSceneAsync(int buildIndex) {
    auto op = std::make_unique<AsyncOperation>();
    auto it = _recipes.find(buildIndex);
    if (it == _recipes.end()) {
        log::error("loadSceneAsync: no scene with build index " + std::to_string(buildIndex));
        // An unknown index yields an operation that is already finished, so code waiting for it
        // does not wait forever.
        op->_done = true;
        op->_progress = 1;
    } else {
        // The scene joins the list before any step has run, so sceneCount() and sceneAt() see it
        // while it is still being built.
        _scenes.push_back(std::make_unique<Scene>(*this, it->second.name, buildIndex));
        op->_scene = _scenes.back().get();
        if (it->second.steps) op->_steps = it->second.steps();
    }
    // Operations are held by pointer, so the returned reference survives growth of the list.
    _loads.push_back(std::move(op));
    return *_loads.back();
}

void World::unloadSceneAsync(Scene& scene) {
    // Only files the request; processDeferredDestroys() carries it out.
    auto op = std::make_unique<AsyncOperation>();
    op->_scene = &scene;
    op->_unload = true;
    _loads.push_back(std::move(op));
}

const AsyncOperation* World::currentSceneLoad() const {
    for (auto it = _loads.rbegin(); it != _loads.rend(); ++it)
        if (!(*it)->_unload) return it->get();
    return nullptr;
}

void World::stepLoads() {
    for (size_t i = 0; i < _loads.size(); ++i) {
        AsyncOperation& op = *_loads[i];
        if (op._done || op._unload || !op._scene) continue;
        if (op._next < op._steps.size()) {
            // At least one step runs per frame, even if the setting is 0 or negative, so a load
            // cannot stall.
            for (int n = 0; n < std::max(1, sceneLoadStepsPerFrame) && op._next < op._steps.size();
                 ++n)
                op._steps[op._next++](*op._scene);
            // Building fills the first 0.9 and activation the rest: 3 of 4 steps done reads 0.675.
            op._progress =
                0.9f * static_cast<float>(op._next) / static_cast<float>(op._steps.size());
            if (op._next < op._steps.size()) continue;
        }
        op._progress = 0.9f;
        // While activation is withheld the load rests at 0.9 and is looked at again every frame.
        if (op.allowSceneActivation) {
            op._scene->activate();
            op._progress = 1.0f;
            op._done = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Routines

RoutineId World::startRoutine(Component& owner, Routine routine) {
    if (!routine.valid()) return {};
    if (!owner.gameObject().activeInHierarchy()) {
        log::error("startRoutine: " + owner.typeName() + " on inactive object '" +
                   owner.gameObject().name() + "' cannot start a routine");
        return {};
    }
    RoutineEntry e;
    e.id = _nextRoutineId++;
    // The raw address serves only for comparison and still matches once the owner's life has
    // ended; the weak handle tells whether it is alive.
    e.ownerKey = &owner;
    e.owner = Weak<Component>(&owner);
    // The entry now owns the coroutine frame and must destroy it.
    e.handle = routine.release();
    const size_t index = _routines.size();
    _routines.push_back(std::move(e));
    // Copied before the first resume, which runs the routine up to its first wait right here and
    // may move the entries by starting others.
    const RoutineId id{_routines[index].id};
    resumeRoutine(_routines[index]);
    return id;
}

void World::resumeRoutine(RoutineEntry& entry) {
    // `entry` may move while the routine runs (routines started inside it append); use the index.
    const size_t index = static_cast<size_t>(&entry - _routines.data());
    Routine::Handle h = entry.handle;
    // While this is set, stopRoutine() only marks the entry, as a coroutine must not be destroyed
    // while it executes; the cleanup happens below.
    entry.running = true;
    entry.resumedFrame = _time.frameCount;
    // Cleared so that a suspension that sets no wait does not inherit the previous one.
    h.promise().wait = {};
    h.resume();
    RoutineEntry& e = _routines[index];
    e.running = false;
    if (h.promise().error) {
        // Rethrown only to read its message. A failure ends this routine and leaves the rest of
        // the frame running.
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            log::error("Routine of " + (e.owner ? e.owner->typeName() : std::string("?")) +
                       " failed: " + ex.what());
        } catch (...) {
            log::error("Routine failed with an unknown error");
        }
        e.stopped = true;
    }
    // Finished, failed and self-stopped routines all end here. The frame is destroyed and the
    // handle emptied, while the entry stays until compactRoutines() so that indices hold.
    if (h.done() || e.stopped) {
        h.destroy();
        e.handle = {};
        e.stopped = true;
        _routinesDirty = true;
        return;
    }
    resolveWait(e);
}

void World::resolveWait(RoutineEntry& e) {
    // Turns a relative wait into an absolute deadline: 2 scaled seconds asked for at time 10 give
    // 12. Scaled deadlines do not come nearer while the time scale is 0.
    RoutineWait& w = e.handle.promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::ScaledSeconds:
            w.deadline = _time.time + w.seconds;
            break;
        case RoutineWait::Kind::UnscaledSeconds:
            w.deadline = _time.unscaledTime + w.seconds;
            break;
        case RoutineWait::Kind::None:
            w.kind = RoutineWait::Kind::NextFrame;
            break;
        default:
            break;
    }
    e.waitPass = _endOfFramePass;
}

void World::runRoutines(RoutineWait::Kind phase) {
    const bool endStage = phase == RoutineWait::Kind::EndOfFrame;
    // Counted up before the loop: a wait begun in update() with the count at 4 is ready now at 5,
    // while one begun during this stage notes 5 and must see 6.
    if (endStage) ++_endOfFramePass;
    // Fixed up front, so routines started inside the loop are not visited in this phase.
    const size_t count = _routines.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry& e = _routines[i];
        if (e.stopped || e.running || !e.handle) continue;
        const RoutineWait& w = e.handle.promise().wait;
        bool ready = false;
        if (endStage) {
            // A wait made during this end stage resumes at the next one.
            ready = w.kind == RoutineWait::Kind::EndOfFrame && e.waitPass < _endOfFramePass;
        } else {
            if (e.resumedFrame >= _time.frameCount) continue;  // every wait lasts at least a frame
            switch (w.kind) {
                case RoutineWait::Kind::NextFrame:
                    ready = true;
                    break;
                case RoutineWait::Kind::ScaledSeconds:
                    ready = _time.time + kTimeEps >= w.deadline;
                    break;
                case RoutineWait::Kind::UnscaledSeconds:
                    ready = _time.unscaledTime + kTimeEps >= w.deadline;
                    break;
                case RoutineWait::Kind::Until:
                    // An Until wait without a predicate counts as fulfilled.
                    ready = !w.predicate || w.predicate();
                    break;
                default:
                    break;
            }
        }
        if (!ready) continue;
        // A routine whose owner is gone is stopped instead of resumed.
        if (!e.owner) {
            stopRoutine(RoutineId{e.id});
            continue;
        }
        resumeRoutine(e);
    }
}

void World::stopRoutine(RoutineId id) {
    if (!id) return;
    for (auto& e : _routines) {
        if (e.id != id.value || e.stopped) continue;
        e.stopped = true;
        _routinesDirty = true;
        // A routine that stops itself is still executing, so resumeRoutine() destroys its frame
        // once control returns.
        if (!e.running && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
        return;
    }
}

bool World::routineRunning(RoutineId id) const {
    // An id that is unknown, or whose entry has been compacted away, reads as not running.
    for (auto& e : _routines)
        if (e.id == id.value) return !e.stopped;
    return false;
}

void World::stopRoutinesOf(const Component& owner) {
    for (auto& e : _routines)
        if (e.ownerKey == &owner && !e.stopped) stopRoutine(RoutineId{e.id});
}

void World::stopRoutinesOfObject(const GameObject& owner) {
    for (auto& e : _routines) {
        if (e.stopped) continue;
        Component* c = e.owner.get();
        // Routines whose owner is already gone are stopped as well, whichever object they belonged
        // to.
        if (!c || &c->gameObject() == &owner) stopRoutine(RoutineId{e.id});
    }
}

void World::compactRoutines() {
    if (_routinesDirty) {
        // An entry still running is kept, because resumeRoutine() will come back to it by index.
        std::erase_if(_routines, [](const RoutineEntry& e) { return e.stopped && !e.running; });
        _routinesDirty = false;
    }
    std::erase_if(_invokes, [](const InvokeEntry& e) { return e.cancelled; });
}

// ---------------------------------------------------------------------------------------------
// Delayed calls

void World::invoke(Component& owner, std::string name, double delay, std::function<void()> fn) {
    InvokeEntry e;
    e.ownerKey = &owner;
    e.owner = Weak<Component>(&owner);
    e.name = std::move(name);
    // Due in scaled time; a negative delay counts as zero. A name already in use is no obstacle:
    // both calls stay scheduled.
    e.due = _time.time + std::max(0.0, delay);
    e.fn = std::move(fn);
    _invokes.push_back(std::move(e));
}

void World::runInvokes() {
    // Calls scheduled by the ones run here wait for the next frame, even with no delay.
    const size_t count = _invokes.size();
    for (size_t i = 0; i < count; ++i) {
        if (_invokes[i].cancelled) continue;
        if (!_invokes[i].owner) {
            _invokes[i].cancelled = true;
            continue;
        }
        if (_time.time + kTimeEps < _invokes[i].due) continue;
        // Marked before the call, so isInvoking() no longer counts it inside the function and it
        // cannot run twice.
        _invokes[i].cancelled = true;
        // Moved out first, because the function may schedule another call and so move the entries
        // while it is executing.
        std::function<void()> fn = std::move(_invokes[i].fn);
        fn();
    }
}

void World::cancelInvoke(const Component& owner, std::string_view name) {
    // Cancels every pending call of that name. Entries are only marked, since this may be called
    // from within runInvokes().
    for (auto& e : _invokes)
        if (e.ownerKey == &owner && e.name == name) e.cancelled = true;
}

void World::cancelInvokesOf(const Component& owner) {
    for (auto& e : _invokes)
        if (e.ownerKey == &owner) e.cancelled = true;
}

bool World::isInvoking(const Component& owner, std::string_view name) const {
    for (auto& e : _invokes)
        if (e.ownerKey == &owner && e.name == name && !e.cancelled) return true;
    return false;
}

}  // namespace engine
