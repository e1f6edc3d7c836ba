/*
 * Keeps a running deadline that moves one budget per frame, so a late frame shortens the next
 * wait.
 */
#include "platform/core/FramePacer.h"

namespace tw {

std::optional<FramePacer::Clock::time_point> FramePacer::afterFrame(Clock::time_point now, Clock::duration budget) {
    if (budget <= Clock::duration::zero()) {
        due = now;
        return std::nullopt;
    }
    due += budget;
    if (now < due) return due;
    // With a 16 ms budget, 10 ms late keeps the schedule; 20 ms late restarts it at now.
    if (now - due > budget) due = now;
    return std::nullopt;
}

} // namespace tw
