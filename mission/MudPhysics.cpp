/*
 * Sets the linear drag of a "Vehicle" body as it enters or leaves the trigger. The tag and the
 * RigidBody must both be on the collider's own object, or the event is ignored.
 */
#include "mission/MudPhysics.h"

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace {
void setDrag(tw::Collider& other, float drag) {
    if (other.object().tag != "Vehicle") return;
    tw::RigidBody* body = other.object().getComponent<tw::RigidBody>();
    if (!body) return;
    body->drag = drag;
    tw::Log::info("MUDDDDDDD");
}
} // namespace

void MudPhysics::onTriggerEnter(tw::Collider& other) { setDrag(other, static_cast<float>(dragValue)); }
// The drag from before entry is not kept; leaving writes 0.
void MudPhysics::onTriggerLeave(tw::Collider& other) { setDrag(other, 0); }

void MudPhysics::describe(tw::Describe<MudPhysics>& d) { d.field("dragValue", &MudPhysics::dragValue); }
