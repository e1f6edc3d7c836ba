#pragma once
// Resumable routines on C++20 coroutines. A routine is a member function returning Routine that
// co_awaits one of the waits below; Component::startRoutine hands it to the engine, which resumes
// it at the routine stage of the frame (or at the end of the frame) once its wait is over.
//
//   Routine MainMenu::LoadLMenuAsync() {
//       co_await waitSeconds(4);
//       ...
//   }

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace tw {

struct RoutineWait {
    enum class Kind { None, Seconds, NextFrame, EndOfFrame, Until };
    Kind kind = Kind::None;
    double resumeAt = 0;  // scaled time, for Seconds
    uint64_t setInFrame = 0;
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        // What stopped the routine, kept for the engine to report against the routine's owner.
        std::exception_ptr error;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Gives up ownership of the coroutine (the engine's scheduler takes it).
    Handle release() {
        Handle h = handle;
        handle = nullptr;
        return h;
    }

private:
    Handle handle = nullptr;
};

struct RoutineAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};

// Waits `seconds` of scaled time (frozen while the time scale is 0); always at least one frame.
RoutineAwaiter waitSeconds(float seconds);
// Waits until the routine stage of the next frame.
RoutineAwaiter nextFrame();
// Waits until the end of this frame, after rendering.
RoutineAwaiter endOfFrame();
// Waits, checking once per frame at the routine stage, until `predicate` holds.
RoutineAwaiter until(std::function<bool()> predicate);

} // namespace tw
