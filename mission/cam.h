#pragma once
// Data a level's camera set-up carries; nothing reads it in code.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class cam : public tw::Component {
public:
    float cameraRotateSpeed = 5;
    float x = 0, y = 0;
    tw::Ref<tw::SceneObject> vehicleRoot;

    static void describe(tw::Describe<cam>& d) {
        d.field("cameraRotateSpeed", &cam::cameraRotateSpeed);
        d.field("x", &cam::x);
        d.field("y", &cam::y);
        d.field("vehicleRoot", &cam::vehicleRoot);
    }
};
