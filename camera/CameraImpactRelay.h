#pragma once
// Hands the truck's own impacts to its camera rigs' collision shake. It sits on the truck's root
// object, the one with the rigid body, so it hears every contact the body's colliders begin: a
// knock of the body against a wall, a rock, a tree or another body, or the belly coming down on the
// ground. The wheels' ground contact never reaches it (the wheels are suspension rays, not
// colliders), nor does a contact that goes on from the step before (a body resting on a bank), nor
// a trigger. Each rig then weighs the impact itself: only one of at least 5 m/s along the contact
// normal and across the rig's up axis shakes it, and only a rendering chase view.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/physics/Collider.h"

class CameraImpactRelay : public tw::Component {
public:
    void onCollisionBegin(const tw::Collision& collision) override;
    static void describe(tw::Describe<CameraImpactRelay>&) {}
};
