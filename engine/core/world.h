#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace engine {

/// The stages of a frame at which systems (physics, tweens, input, rendering...) take part.
enum class Stage {
    Input,       // after the main-thread queue: input and pointer routing
    FixedStep,   // once per fixed step, after the components' fixedUpdate
    Tweens,      // after updates and routines
    Render,      // after late updates
    EndOfFrame,  // after end-of-frame routines, before deferred destroys
};

/// A part of the engine that runs at frame stages. Created on first use through World::system<S>().
class System {
  public:
    virtual ~System() = default;
    virtual void stage(Stage) {}
    /// An object is being destroyed (its components' onDestroy have run).
    virtual void objectDestroyed(GameObject&) {}
    /// Order among systems at the same stage; lower runs first.
    virtual int order() const { return 0; }
};

/// Platform facts the game may ask for.
struct PlatformInfo {
    enum class Kind { Desktop, Android, IOS };
    Kind kind = Kind::Desktop;
    bool editor = false;  // running inside an editor-like harness
    bool windows = false;
    bool development = false;  // a development build (debug log switch on)
    bool devTools = false;     // asked for development tools (--dev): the frame counter
};

/// The game world: scenes and objects, the frame loop, time, routines, delayed calls, the
/// main-thread queue and the systems. Frame order: main-thread queue, input and pointer routing,
/// pending first starts, fixed steps (physics and its callbacks), updates, routines and delayed
/// calls, tweens, late updates, render, end-of-frame routines, deferred destroys.
class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The most recently created world that still exists.
    static World* current();

    // Time.
    const Time& time() const { return _time; }
    Time& time() { return _time; }
    float timeScale() const { return _time.timeScale; }
    void setTimeScale(float s) { _time.timeScale = s < 0 ? 0 : s; }
    int targetFrameRate = 60;

    /// Runs one frame that took `realSeconds` of real time.
    void frame(double realSeconds);
    /// Runs frames of `step` seconds until `seconds` of real time have passed.
    void advance(double seconds, double step = 1.0 / 60.0);

    // Scenes.
    void registerScene(int buildIndex, SceneRecipe recipe);
    /// Builds and activates a scene at once (the first scene of a run).
    Scene& loadScene(int buildIndex);
    /// Starts building a scene additively, one step per frame.
    AsyncOperation& loadSceneAsync(int buildIndex);
    /// Destroys the scene's remaining objects at the end of the frame and drops it.
    void unloadSceneAsync(Scene& scene);
    /// Scene-load steps run per frame. Counted in steps rather than in time, so that a run
    /// repeats exactly with the same seed; the program takes several per frame to load sooner.
    int sceneLoadStepsPerFrame = 1;
    /// The most recent load started by loadSceneAsync, finished or not (unloads do not count);
    /// null before the first. Lets a loading screen follow the load without owning it.
    const AsyncOperation* currentSceneLoad() const;
    size_t sceneCount() const { return _scenes.size(); }
    Scene* sceneAt(size_t i) const { return i < _scenes.size() ? _scenes[i].get() : nullptr; }
    /// New objects without a parent go here (the first loaded scene).
    Scene& activeScene();
    /// A new, already activated empty scene (tests, demos).
    Scene& createScene(std::string name);

    // Systems.
    template <class S>
    S& system() {
        auto it = _systems.find(typeid(S));
        if (it != _systems.end()) return static_cast<S&>(*it->second);
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        addSystem(typeid(S), std::move(s));
        return ref;
    }
    template <class S>
    S* findSystem() const {
        auto it = _systems.find(typeid(S));
        return it == _systems.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    MainThreadQueue& mainThread() { return _mainThread; }
    Random& random() { return _random; }

    /// Output size in pixels (what the camera and the UI canvas map to).
    Vec2 screenSize() const { return _screenSize; }
    void setScreenSize(Vec2 s) { _screenSize = s; }

    PlatformInfo platform;

    /// Tells every awake component of an active object that the application paused or resumed.
    void broadcastApplicationPause(bool paused);
    /// Tells every awake component of an active object that the application quits.
    void broadcastApplicationQuit();
    bool paused() const { return _paused; }

    /// Number of live objects (for tests and benchmarks).
    size_t objectCount() const { return _objectCount; }

    // Routines and delayed calls (normally reached through Component).
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutinesOf(const Component& owner);
    void stopRoutinesOfObject(const GameObject& owner);
    bool routineRunning(RoutineId id) const;
    void invoke(Component& owner, std::string name, double delay, std::function<void()> fn);
    void cancelInvoke(const Component& owner, std::string_view name);
    void cancelInvokesOf(const Component& owner);
    bool isInvoking(const Component& owner, std::string_view name) const;

  private:
    friend class GameObject;
    friend class Component;
    friend class Scene;

    struct RoutineEntry {
        uint64_t id = 0;
        const Component* ownerKey = nullptr;
        Weak<Component> owner;
        Routine::Handle handle;
        bool running = false;
        bool stopped = false;
        uint64_t resumedFrame = 0;
        uint64_t waitPass = 0;  // end stages seen when the current wait began
    };
    struct InvokeEntry {
        const Component* ownerKey = nullptr;
        Weak<Component> owner;
        std::string name;
        double due = 0;
        std::function<void()> fn;
        bool cancelled = false;
    };

    void addSystem(std::type_index t, std::unique_ptr<System> s);
    void runStage(Stage s);
    void runPendingStarts();
    void schedulePendingStart(Component& c);
    void registerUpdater(Component& c);
    void unregisterUpdater(Component& c);
    void resumeRoutine(RoutineEntry& e);
    void resolveWait(RoutineEntry& e);
    void runRoutines(RoutineWait::Kind phase);
    void runInvokes();
    void compactRoutines();
    void processDeferredDestroys();
    void bury(std::unique_ptr<GameObject> o);
    void buryComponent(std::unique_ptr<Component> c);
    void notifyDestroyed(GameObject& o);
    void stepLoads();

    Time _time;
    Vec2 _screenSize{450, 800};
    Random _random;
    MainThreadQueue _mainThread;
    std::vector<std::unique_ptr<Scene>> _scenes;
    std::map<int, SceneRecipe> _recipes;
    std::vector<std::unique_ptr<AsyncOperation>> _loads;
    std::map<std::type_index, std::unique_ptr<System>> _systems;
    std::vector<System*> _systemOrder;
    std::vector<Weak<Component>> _pendingStarts;
    std::vector<Weak<Component>> _startBatch;  // the starts being run, storage kept
    bool _runningStarts = false;
    std::vector<Component*> _updaters;
    bool _updatersDirty = false;
    std::vector<RoutineEntry> _routines;
    uint64_t _nextRoutineId = 1;
    uint64_t _endOfFramePass = 0;
    bool _routinesDirty = false;
    std::vector<InvokeEntry> _invokes;
    std::vector<Weak<GameObject>> _deferredDestroys;
    std::vector<std::unique_ptr<GameObject>> _graveyard;
    std::vector<std::unique_ptr<Component>> _componentGraveyard;
    double _fixedAccumulator = 0;
    size_t _objectCount = 0;
    World* _previousCurrent = nullptr;
    bool _shuttingDown = false;
    bool _paused = false;
};

}  // namespace engine
