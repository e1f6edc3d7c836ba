#pragma once
// The device's vibration motor. Phones buzz once per pulse; a desktop has no motor, so a pulse is
// counted and nothing else happens.

#include <cstdint>

namespace tw {

class Vibration {
public:
    // One short buzz.
    static void pulse();
    // Pulses asked for since the process started (or the last reset).
    static uint64_t pulses() { return count; }
    static void reset() { count = 0; }

private:
    static inline uint64_t count = 0;
};

} // namespace tw
