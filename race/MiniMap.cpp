/*
 * Places the map camera from a car's position and yaw every frame, and leaves it where it was when
 * the car, plane or camera is missing.
 */
#include "race/MiniMap.h"

#include "mission/AIControl.h"
#include "platform/core/SceneObject.h"
#include "race/VehicleControl.h"

void MiniMap::onFrame() {
    tw::SceneObject* car = playerCar.get();
    if (!car)
        if (VehicleControl* v = AIControl::CurrentVehicle.get()) car = &v->object();
    tw::SceneObject* plane = mapPlane.get();
    tw::SceneObject* cam = miniMapCamera.get();
    if (!car || !plane || !cam) return;
    tw::Vec3 p = car->transform.position();
    // The car's own height is ignored: a plane at y 10 puts the camera at 35.
    cam->transform.setPosition({p.x, plane->transform.position().y + 25, p.z});
    cam->transform.setEulerAngles({90, car->transform.eulerAngles().y, 0});
}

void MiniMap::describe(tw::Describe<MiniMap>& d) {
    d.field("mapPlane", &MiniMap::mapPlane);
    d.field("miniMapCamera", &MiniMap::miniMapCamera);
}
