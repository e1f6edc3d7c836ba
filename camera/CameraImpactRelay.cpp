#include "camera/CameraImpactRelay.h"

#include "camera/QVX_Camera2.h"
#include "camera/TruckCam.h"
#include "platform/core/SceneObject.h"

namespace {

// Every active rig at or below `o`: the chase rig, the top rig and any other the truck carries.
void relay(tw::SceneObject& o, const tw::Collision& collision) {
    if (!o.activeInHierarchy()) return;
    for (TruckCam* rig : o.getComponents<TruckCam>())
        rig->Collision(collision);
    for (QVX_Camera2* rig : o.getComponents<QVX_Camera2>())
        rig->Collision(collision);
    for (const auto& child : o.children())
        relay(*child, collision);
}

} // namespace

void CameraImpactRelay::onCollisionBegin(const tw::Collision& collision) { relay(object(), collision); }
