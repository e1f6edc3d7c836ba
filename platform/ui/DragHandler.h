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
    virtual void onBeginDrag(const DragEvent& /*e*/) {}
    virtual void onDrag(const DragEvent& /*e*/) {}
    virtual void onEndDrag(const DragEvent& /*e*/) {}
};

} // namespace tw
