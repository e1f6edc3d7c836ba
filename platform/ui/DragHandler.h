#pragma once
// Implemented by components that follow a pointer dragged from their object (the stage's turntable,
// camera drags). The UI renderer delivers begin, then drags, then end, for a pointer that went
// down on a raycast image of the object or of one of its children.

#include "platform/core/Math.h"

namespace tw {

struct DragEvent {
    int touchId = 0;
    Vec2 position; // screen pixels, origin bottom-left
    Vec2 delta;    // movement since the last event, pixels
};

class DragHandler {
public:
    virtual ~DragHandler() = default;
    // A surface that only turns drags into something (a view dragged round) may leave its taps to
    // the world: a press on it that has not yet become a drag is not the UI's (pointerOverUi), so
    // a tap there still lands on the level behind it (the hook's aim). Buttons and other widgets
    // under the press keep it the UI's whatever this says.
    virtual bool leavesTapsToWorld() const { return false; }
    virtual void onBeginDrag(const DragEvent& /*e*/) {}
    virtual void onDrag(const DragEvent& /*e*/) {}
    virtual void onEndDrag(const DragEvent& /*e*/) {}
};

} // namespace tw
