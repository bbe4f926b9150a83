#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

/// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind : uint8_t {
        None,
        NextFrame,
        EndOfFrame,
        ScaledSeconds,
        UnscaledSeconds,
        Until
    };
    Kind kind = Kind::None;
    double seconds = 0;   // requested duration
    double deadline = 0;  // resolved by the scheduler when it regains control
    std::function<bool()> predicate;
};

/// A step-by-step sequence written as a C++20 coroutine:
///   engine::Routine Foo::fadeCo() { co_await wait::seconds(0.25f); ... }
/// Started by a component (`startRoutine`), owned by it and stopped with its object.
class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        // Frames come from a per-thread pool of recycled blocks: starting a routine in a frame
        // of play (a screen sliding, a notification) allocates nothing once one of its size ran.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(_h); }
    Handle release() { return std::exchange(_h, {}); }

  private:
    void reset() {
        if (_h) _h.destroy();
        _h = {};
    }
    Handle _h;
};

/// Identifies a started routine; stale ids are ignored.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

namespace wait {

struct Awaiter {
    RoutineWait request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(request); }
    void await_resume() const noexcept {}
};

/// Resumes in the routine stage of the next frame.
inline Awaiter nextFrame() {
    return {{RoutineWait::Kind::NextFrame, 0, 0, {}}};
}
/// Resumes after this frame has been drawn.
inline Awaiter endOfFrame() {
    return {{RoutineWait::Kind::EndOfFrame, 0, 0, {}}};
}
/// Resumes on the first frame after `s` seconds of scaled game time.
inline Awaiter seconds(double s) {
    return {{RoutineWait::Kind::ScaledSeconds, s, 0, {}}};
}
/// Resumes on the first frame after `s` seconds of real time.
inline Awaiter unscaledSeconds(double s) {
    return {{RoutineWait::Kind::UnscaledSeconds, s, 0, {}}};
}
/// Resumes on the first frame on which `pred` holds (checked once per frame).
inline Awaiter until(std::function<bool()> pred) {
    return {{RoutineWait::Kind::Until, 0, 0, std::move(pred)}};
}

}  // namespace wait
}  // namespace engine
