#pragma once
// The input state of the current frame: touches (the mouse is touch 0 on desktop), keys by name
// and the named axes. Filled at the input stage of each frame by the runner (window events) or by
// a script; read by components during the frame.
//
// A key pressed and released within one frame (a quick stroke on a slow frame) is seen going down
// in that frame and up in the next. A finger (or the mouse) lifted and put down again within one
// frame is seen lifting where it was in that frame and pressing anew in the next, so two quick
// taps on two buttons are two taps. (A touch that begins and ends within one frame reads as ended;
// the UI still taps on it.)

#include <map>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace tw {

struct Touch {
    enum class Phase { Began, Moved, Stationary, Ended };
    int id = 0;
    Phase phase = Phase::Began;
    Vec2 position;      // screen pixels, origin bottom-left
    Vec2 deltaPosition; // movement since the last frame, pixels
};

class Input {
public:
    static int touchCount() { return static_cast<int>(touchList.size()); }
    // Touch i of this frame; a default touch when i is out of range.
    static Touch touch(int i);
    static const std::vector<Touch>& touches() { return touchList; }

    static bool key(const std::string& name);
    static bool keyDown(const std::string& name);
    static bool keyUp(const std::string& name);
    // A named axis, -1..1: the devices' value plus whatever a script holds it at.
    static float axis(const std::string& name);
    // A named button held ("Jump").
    static bool button(const std::string& name) { return axis(name) > 0.5f; }
    // The device's acceleration in g (x right, y up the screen, z out of it).
    static Vec3 acceleration() { return accel; }

    // --- Feeding (runner, scripts, tests).
    // Starts a new frame: ended touches go, began ones become stationary, deltas reset.
    static void beginFrame();
    // The pointer (touch 0): down, move, up, in screen pixels.
    static void pointerDown(Vec2 at);
    static void pointerMove(Vec2 at);
    static void pointerUp(Vec2 at);
    // Where the pointer (a mouse, which moves unpressed too) was last seen; (-1, -1) before any.
    static Vec2 pointerPosition() { return pointerAt; }
    // Further touches (real touch screens), by id.
    static void touchDown(int id, Vec2 at);
    static void touchMove(int id, Vec2 at);
    static void touchUp(int id, Vec2 at);
    static void setKey(const std::string& name, bool down);
    // Holds an axis at a value until set again (scripts).
    static void setAxis(const std::string& name, float value) { axes[name] = value; }
    // The devices' share of an axis, recomputed every frame.
    static void setDeviceAxis(const std::string& name, float value) { deviceAxes[name] = value; }
    static void setAcceleration(Vec3 a) { accel = a; }
    static void reset();

    static Vec2 screenSize() { return screen; }
    static void setScreenSize(Vec2 s) { screen = s; }

private:
    static inline std::vector<Touch> touchList;
    static inline std::map<std::string, int> keys; // bit 0 held, bit 1 went down, bit 2 went up
    // Key releases held back to the next frame because their press came in this one.
    static inline std::vector<std::string> lateKeyUps;
    // Touch events held back to the next frame (phase: which event), and the check that holds one.
    static inline std::vector<Touch> lateTouches;
    static bool holdBack(int id, Touch::Phase phase, Vec2 at);
    static inline std::map<std::string, float> axes, deviceAxes;
    static inline Vec3 accel{0, 0, -1};
    static inline Vec2 pointerAt{-1, -1};
    static inline Vec2 screen{1280, 720};
};

} // namespace tw
