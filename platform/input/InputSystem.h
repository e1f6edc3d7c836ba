#pragma once
// The input stage's first step: clears last frame's edges, then turns the platform's events into
// Input's state. The mouse is touch 0; real touch screens give further touches; keys keep SDL's
// names ("A", "Left", "Space"); the axes "Horizontal" and "Vertical" come from the arrows, WASD and
// the first gamepad's left stick; "Jump" from Space or the gamepad's A button; the accelerometer
// from a sensor where there is one, otherwise from the gamepad's left stick or the arrow keys.

#include <string>

#include "platform/core/Engine.h"

struct _SDL_GameController;
struct _SDL_Sensor;

namespace tw {

class InputSystem : public Subsystem {
public:
    // `platformEvents`: read SDL's event queue (a window is open); false for headless runs.
    explicit InputSystem(bool platformEvents);
    ~InputSystem() override;

    void input() override;

    // True for a name this stage gives a key: SDL's own name for it, exactly as spelt ("Q",
    // "Space", "Left", "F11"). A script that holds "q" or "Spacebar" would hold a key no one reads.
    static bool isKeyName(const std::string& name);
    // True for one of the axes this stage feeds ("Horizontal", "Vertical", "Jump").
    static bool isAxisName(const std::string& name);

private:
    void pumpEvents();
    void updateDeviceAxes();

    bool platformEvents;
    _SDL_GameController* pad = nullptr;
    _SDL_Sensor* accelerometer = nullptr;
};

} // namespace tw
