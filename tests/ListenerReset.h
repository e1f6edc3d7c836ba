#pragma once
// Puts the process-wide listener (volume, pause) and the time scale back to normal before and
// after a sound test, so one test's mute or pause never reaches the next.

#include "platform/audio/AudioSource.h"
#include "platform/core/Time.h"

struct ListenerReset {
    ListenerReset() { reset(); }
    ~ListenerReset() { reset(); }
    static void reset() {
        tw::AudioListener::setVolume(1);
        tw::AudioListener::setPaused(false);
        tw::Time::setScale(1);
    }
};
