#pragma once

#include <functional>
#include <string>

#include "framework/core/act.h"
#include "framework/core/map.h"
#include "framework/core/object.h"

namespace Brindle::Core {
class App;
}

namespace Brindle::Game {

/// What listeners and hooks see of a session: its five events and its transitions. Listeners
/// subscribe under an owner and unsubscribe with the same owner (the most recent subscription
/// of that owner goes first).
class ISession {
  public:
    using Listener = std::function<void(const Core::MapRef&)>;

    virtual ~ISession() = default;

    virtual void subscribeReset(const void* owner, std::function<void()> fn) = 0;
    virtual void unsubscribeReset(const void* owner) = 0;
    virtual void subscribeStart(const void* owner, Listener fn) = 0;
    virtual void unsubscribeStart(const void* owner) = 0;
    virtual void subscribePause(const void* owner, Listener fn) = 0;
    virtual void unsubscribePause(const void* owner) = 0;
    virtual void subscribeResume(const void* owner, Listener fn) = 0;
    virtual void unsubscribeResume(const void* owner) = 0;
    virtual void subscribeFinish(const void* owner, Listener fn) = 0;
    virtual void unsubscribeFinish(const void* owner) = 0;

    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void finish() = 0;
};

/// The state keys every session keeps in its Instance.
struct SessionInstance {
    static constexpr const char* Started = "started";
    static constexpr const char* Paused = "paused";
    static constexpr const char* Finished = "finished";
};

/// One game, from its start to its finish: the session's configuration and instance state, the
/// transitions in their fixed order, a hook of the derived class per transition and one event
/// per transition.
///
/// Instance is replaced by a new, empty map at every reset and start; a listener that keeps the
/// map it was given keeps reading that session's final values.
///
/// A class that overrides start() hides start(config): bring it back with `using Session::start;`.
class Session : public Core::Object<Core::App>, public ISession {
  public:
    Session();
    ~Session() override;

    /// The configuration of the current session.
    const Core::MapRef& Config() const { return _config; }
    /// The state of the current session.
    const Core::MapRef& Instance() const { return _instance; }

    /// Raised at the end of every reset.
    Core::Act<> onReset;
    /// Raised with Instance when a session starts; its built-in subscriber sets "started".
    Core::Act<Core::MapRef> onStart;
    /// Raised with Instance when a session finishes; its built-in subscriber sets "finished".
    Core::Act<Core::MapRef> onFinish;
    /// Raised with Instance when a paused session resumes; its built-in subscriber clears "paused".
    Core::Act<Core::MapRef> onResume;
    /// Raised with Instance when a session pauses; its built-in subscriber sets "paused".
    Core::Act<Core::MapRef> onPause;

    void subscribeReset(const void* owner, std::function<void()> fn) override;
    void unsubscribeReset(const void* owner) override;
    void subscribeStart(const void* owner, Listener fn) override;
    void unsubscribeStart(const void* owner) override;
    void subscribePause(const void* owner, Listener fn) override;
    void unsubscribePause(const void* owner) override;
    void subscribeResume(const void* owner, Listener fn) override;
    void unsubscribeResume(const void* owner) override;
    void subscribeFinish(const void* owner, Listener fn) override;
    void unsubscribeFinish(const void* owner) override;

    /// start(config) with a new, empty configuration.
    void start() override;
    /// A new Instance, then `config`, then the hook, then onStart. No guard: starting a running
    /// session drops its Instance without a finish.
    void start(Core::MapRef config);
    /// The hook, then onPause when started and not finished; otherwise only a debug log line.
    void pause() override;
    /// The hook, then onResume when paused; otherwise only a debug log line.
    void resume() override;
    /// onFinish, then the hook, then the reset. No guard.
    void finish() override;

  protected:
    void initialize() override;

    virtual void onSessionReset() = 0;
    virtual void onSessionStart() = 0;
    virtual void onSessionPause() = 0;
    virtual void onSessionResume() = 0;
    virtual void onSessionFinish() = 0;

  private:
    void reset();

    Core::MapRef _config;
    Core::MapRef _instance;
};

/// Shorthands on a session's Instance.
struct SessionExtensions {
    static bool has(const Session& session, const std::string& key) {
        return session.Instance()->has(key, false);
    }
    template <class V>
    static void put(const Session& session, const std::string& key, V&& value) {
        session.Instance()->put(key, std::forward<V>(value));
    }
    template <class T>
    static T get(const Session& session, const std::string& key, T def = T{}) {
        return session.Instance()->get<T>(key, def);
    }
};

}  // namespace Brindle::Game
