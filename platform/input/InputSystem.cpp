/*
 * Turns SDL's event queue and device state into Input's per-frame state. On each frame input()
 * starts the new frame, drains the events and then computes the axes, which come last because they
 * read keys and a gamepad handle that the events may just have changed. SDL counts y downwards and
 * Input upwards, so positions are flipped on the way. A headless instance opens no devices and
 * stops after starting the frame, which leaves Input to be fed by other callers.
 */
#include "platform/input/InputSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/input/Input.h"

namespace tw {

namespace {

// Full deflection one way is -32768, which divides to slightly below -1, hence the clamp. Values
// past the dead zone are not rescaled: raw 4915 gives 0, while 4916 gives about 0.15.
float stick(Sint16 raw) {
    float v = static_cast<float>(raw) / 32767.0f;
    // A small dead zone: worn sticks rest slightly off centre.
    return std::fabs(v) < 0.15f ? 0.0f : std::clamp(v, -1.0f, 1.0f);
}

// Opposite keys cancel to 0, and two keys for the same side count once, so Left together with A
// gives -1, not -2.
float keyPair(const char* negative, const char* negative2, const char* positive, const char* positive2) {
    float v = 0;
    if (Input::key(negative) || Input::key(negative2)) v -= 1;
    if (Input::key(positive) || Input::key(positive2)) v += 1;
    return v;
}

// The axes updateDeviceAxes() feeds.
const char* const axisNames[] = {"Horizontal", "Vertical", "Jump"};

} // namespace

bool InputSystem::isKeyName(const std::string& name) {
    // Control characters would name themselves as one-byte keys; no keyboard sends them as names.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return false;
    // Both lookups use SDL's built-in tables, so this holds before (and without) SDL_Init.
    SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    // SDL looks names up without regard to case, so the round trip is what rejects other
    // spellings: "q" finds the key but comes back as "Q".
    return key != SDLK_UNKNOWN && name == SDL_GetKeyName(key);
}

bool InputSystem::isAxisName(const std::string& name) {
    return std::any_of(std::begin(axisNames), std::end(axisNames), [&](const char* a) { return name == a; });
}

InputSystem::InputSystem(bool events) : platformEvents(events) {
    if (!platformEvents) return;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    for (int i = 0; i < SDL_NumJoysticks() && !pad; ++i)
        if (SDL_IsGameController(i)) pad = SDL_GameControllerOpen(i);
    for (int i = 0; i < SDL_NumSensors() && !accelerometer; ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accelerometer = SDL_SensorOpen(i);
}

InputSystem::~InputSystem() {
    if (pad) SDL_GameControllerClose(pad);
    if (accelerometer) SDL_SensorClose(accelerometer);
}

void InputSystem::input() {
    Input::beginFrame();
    if (!platformEvents) return;
    pumpEvents();
    updateDeviceAxes();
}

void InputSystem::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Read afresh for each event, so a resize earlier in the queue counts for the positions
        // after it. With a height of 720, SDL's y of 100 becomes 620.
        float h = Input::screenSize().y;
        switch (e.type) {
        case SDL_QUIT: Engine::current().requestQuit(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                Input::setScreenSize({static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)});
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report touches as mouse events; these are skipped because the finger
            // events already deliver them.
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                Input::pointerDown({static_cast<float>(e.button.x), h - static_cast<float>(e.button.y)});
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                Input::pointerMove({static_cast<float>(e.motion.x), h - static_cast<float>(e.motion.y)});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                Input::pointerUp({static_cast<float>(e.button.x), h - static_cast<float>(e.button.y)});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            Vec2 screen = Input::screenSize();
            // Finger positions are fractions of the window: (0.25, 0.25) on 1280 by 720 becomes
            // (320, 540).
            Vec2 at{e.tfinger.x * screen.x, (1.0f - e.tfinger.y) * screen.y};
            // Finger ids start after the mouse's touch 0.
            int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xffff);
            if (e.type == SDL_FINGERDOWN) Input::touchDown(id, at);
            else if (e.type == SDL_FINGERMOTION) Input::touchMove(id, at);
            else Input::touchUp(id, at);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!e.key.repeat) Input::setKey(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event "which" is a device index, but in the removal event it is an instance
            // id, so the removal check below asks the open pad for its instance id.
            if (!pad) pad = SDL_GameControllerOpen(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
                SDL_GameControllerClose(pad);
                pad = nullptr;
            }
            break;
        default: break;
        }
    }
}

void InputSystem::updateDeviceAxes() {
    float padX = 0, padY = 0;
    bool padJump = false;
    if (pad) {
        padX = stick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
        // SDL's stick y grows downwards; negating it makes pushing up positive, like the Up key.
        padY = -stick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
        padJump = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
    }
    float h = keyPair("Left", "A", "Right", "D"), v = keyPair("Down", "S", "Up", "W");
    // D held with the stick half right sums to 1.5 and is clamped to 1.
    Input::setDeviceAxis("Horizontal", std::clamp(h + padX, -1.0f, 1.0f));
    Input::setDeviceAxis("Vertical", std::clamp(v + padY, -1.0f, 1.0f));
    Input::setDeviceAxis("Jump", (Input::key("Space") || padJump) ? 1.0f : 0.0f);

    // Device tilt in g: x to the right, y up the screen, z out of it; lying flat reads (0, 0, -1).
    if (accelerometer) {
        float data[3] = {0, 0, 0};
        // SDL reports metres per second squared, so the division gives g. A failed read keeps the
        // previous acceleration.
        if (SDL_SensorGetData(accelerometer, data, 3) == 0)
            Input::setAcceleration({data[0] / SDL_STANDARD_GRAVITY, data[1] / SDL_STANDARD_GRAVITY,
                                    data[2] / SDL_STANDARD_GRAVITY});
    } else {
        float tilt = std::clamp(padX + keyPair("Left", "", "Right", ""), -1.0f, 1.0f);
        Input::setAcceleration({tilt, 0, -1});
    }
}

} // namespace tw
