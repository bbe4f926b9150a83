/*
 * Drives a session through its transitions over a state map that is replaced at each start and
 * reset. Built-in subscribers write the state flags when their events are raised, and pause() and
 * resume() read those flags to decide whether to raise theirs. Since finish() ends in a reset, the
 * flags are gone afterwards and a new start is needed before a pause counts.
 */
#include "framework/game/session.h"

#include "framework/core/app.h"

namespace Brindle::Game {

namespace {
// Subscriptions made through ISession share one tag per owner.
constexpr unsigned kListenerTag = 0;
}  // namespace

// Both maps exist from construction on, so Config() and Instance() can be read before the first
// reset.
Session::Session()
    : onStart([](const Core::MapRef& m) { m->on(SessionInstance::Started); }),
      onFinish([](const Core::MapRef& m) { m->on(SessionInstance::Finished); }),
      onResume([](const Core::MapRef& m) { m->off(SessionInstance::Paused); }),
      onPause([](const Core::MapRef& m) { m->on(SessionInstance::Paused); }),
      _config(Core::newMap()),
      _instance(Core::newMap()) {}

Session::~Session() = default;

void Session::subscribeReset(const void* owner, std::function<void()> fn) {
    onReset.add(owner, kListenerTag, std::move(fn));
}
void Session::unsubscribeReset(const void* owner) {
    onReset.remove(owner, kListenerTag);
}
void Session::subscribeStart(const void* owner, Listener fn) {
    onStart.add(owner, kListenerTag, std::move(fn));
}
void Session::unsubscribeStart(const void* owner) {
    onStart.remove(owner, kListenerTag);
}
void Session::subscribePause(const void* owner, Listener fn) {
    onPause.add(owner, kListenerTag, std::move(fn));
}
void Session::unsubscribePause(const void* owner) {
    onPause.remove(owner, kListenerTag);
}
void Session::subscribeResume(const void* owner, Listener fn) {
    onResume.add(owner, kListenerTag, std::move(fn));
}
void Session::unsubscribeResume(const void* owner) {
    onResume.remove(owner, kListenerTag);
}
void Session::subscribeFinish(const void* owner, Listener fn) {
    onFinish.add(owner, kListenerTag, std::move(fn));
}
void Session::unsubscribeFinish(const void* owner) {
    onFinish.remove(owner, kListenerTag);
}

void Session::initialize() {
    reset();
}

void Session::reset() {
    _instance = Core::newMap();
    onSessionReset();
    onReset.invoke();
}

void Session::start() {
    start(Core::newMap());
}

void Session::start(Core::MapRef config) {
    _instance = Core::newMap();
    // A null configuration becomes an empty map, so readers of Config() need no null check.
    _config = config ? std::move(config) : Core::newMap();
    // The "started" flag is set only by onStart below, so the hook sees a new Instance without it.
    // What the hook puts there is visible to the onStart listeners.
    onSessionStart();
    // A local reference: a listener that starts or finishes the session again replaces
    // _instance while later listeners still read this map.
    const Core::MapRef instance = _instance;
    onStart.invoke(instance);
}

void Session::pause() {
    onSessionPause();
    const Core::MapRef instance = _instance;
    // After a start, "started" is true and "finished" is absent, which has() reads as false, so
    // the event is raised. The second test matters while finish() is still running, because its
    // reset then leaves neither key.
    if (instance->has(SessionInstance::Started) && !instance->has(SessionInstance::Finished)) {
        onPause.invoke(instance);
    } else {
        log("Trying to pause a unstarted or finished session");
    }
}

void Session::resume() {
    onSessionResume();
    const Core::MapRef instance = _instance;
    // A resume stores false under "paused" instead of erasing the key; has() reads that as not
    // set, so a second resume in a row only logs.
    if (instance->has(SessionInstance::Paused)) {
        onResume.invoke(instance);
    } else {
        log("Trying to resume a unpaused session");
    }
}

void Session::finish() {
    const Core::MapRef instance = _instance;
    onFinish.invoke(instance);
    onSessionFinish();
    // Saving comes before the reset, so the hook and the save still find the finished session's
    // values in Instance(), unless a listener has already replaced it. Without an application root
    // the save is skipped.
    if (Core::App* a = app()) a->saveProgress();
    reset();
}

}  // namespace Brindle::Game
