#include "platform/core/Routine.h"

#include "platform/core/Time.h"

namespace tw {

// The routine ends (it goes to its final suspension); whoever resumed it rethrows the exception
// inside the callback guard, which logs it with the owner's path.
void Routine::promise_type::unhandled_exception() { error = std::current_exception(); }

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle) handle.destroy();
        handle = o.handle;
        o.handle = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle) handle.destroy();
}

RoutineAwaiter waitSeconds(float seconds) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Seconds;
    w.resumeAt = Time::sinceStart() + static_cast<double>(seconds);
    w.setInFrame = Time::frameCount();
    return {std::move(w)};
}

RoutineAwaiter nextFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::NextFrame;
    w.setInFrame = Time::frameCount();
    return {std::move(w)};
}

RoutineAwaiter endOfFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::EndOfFrame;
    w.setInFrame = Time::frameCount();
    return {std::move(w)};
}

RoutineAwaiter until(std::function<bool()> predicate) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.setInFrame = Time::frameCount();
    w.predicate = std::move(predicate);
    return {std::move(w)};
}

} // namespace tw
