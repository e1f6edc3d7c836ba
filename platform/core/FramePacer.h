#pragma once
// Paces the windowed loop to a frame rate by deadlines rather than by each frame's own length:
// frame k of a steady run is due to end at the first frame's start plus k budgets. A frame that
// runs a little long, or a wait the system ends late, is made up by a shorter wait after the next
// frame, so the rate holds at the target while the frames fit on average (waiting out each
// frame's own rest would lose every overrun for good). A loop more than a frame behind (a load,
// a stall) starts a new schedule from there, rather than rushing frames out to catch up.

#include <chrono>
#include <optional>

namespace tw {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(Clock::time_point firstFrameStart) : due(firstFrameStart) {}

    // Called as a frame's work ends, at `now`, with one frame's length at the target rate
    // (zero or less: as fast as the loop goes). Answers when to wait until, or nothing when the
    // frame is already late and the next one should start at once.
    std::optional<Clock::time_point> afterFrame(Clock::time_point now, Clock::duration budget);

private:
    Clock::time_point due; // when the frame that is ending was due to end
};

} // namespace tw
