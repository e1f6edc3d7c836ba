#pragma once
// The input stage's first step: clears last frame's edges, then turns the platform's events into
// Input's state. The mouse is touch 0; real touch screens give further touches; keys keep SDL's
// names ("A", "Left", "Space"); the axes "Horizontal" and "Vertical" come from the arrows, WASD and
// the first gamepad's left stick; "Jump" from Space or the gamepad's A button; the accelerometer
// from a sensor where there is one, otherwise from the gamepad's left stick or the arrow keys.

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

private:
    void pumpEvents();
    void updateDeviceAxes();

    bool platformEvents;
    _SDL_GameController* pad = nullptr;
    _SDL_Sensor* accelerometer = nullptr;
};

} // namespace tw
