#pragma once
// The HUD's pointer to the parking zone: an arrow and the distance to the zone in metres. While the
// zone is in view the arrow stands over it, pointing down at it; out of view it waits at the edge
// of the screen, pointing the way to turn. Within `hideWithin` metres of the zone (the truck is
// parking, the lamp tells the rest) and without a truck, a zone or a camera it is hidden.
//
// Scene data puts it on an object of the HUD's canvas with the arrow and the label as children;
// the zone is the level's Finish trigger, found at start when not set, the truck the object tagged
// "Vehicle" (made at level start), the camera the main camera of the frame.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {
class Camera;
class RectTransform;
class Text;
} // namespace tw

class ParkMarker : public tw::Component {
public:
    tw::Ref<tw::SceneObject> zone;
    tw::Ref<tw::RectTransform> arrow; // the arrow picture (pointing right when not turned)
    tw::Ref<tw::Text> label;          // "42 m"
    float margin = 70;                // canvas units kept from the screen's edge
    float lift = 2.5f;                // m above the zone's centre that the arrow points at
    float hideWithin = 3;             // m

    // Where the marker stands (canvas units) and whether it points at the zone in view; for tests.
    tw::Vec2 placedAt() const { return placed; }
    bool zoneInView() const { return inView; }
    bool shown() const { return showing; }

    void onStart() override;
    void onAfterFrame() override;
    static void describe(tw::Describe<ParkMarker>& d);

private:
    void show(bool on);

    tw::Ref<tw::SceneObject> truck;
    tw::Vec2 placed;
    long shownMetres = -1; // what the label says
    bool inView = false;
    bool showing = true;
};
