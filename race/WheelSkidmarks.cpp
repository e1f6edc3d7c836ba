#include "race/WheelSkidmarks.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "race/Skidmarks.h"

void WheelSkidmarks::onStart() {
    tw::SceneObject* root = &object();
    while (root->parent())
        root = root->parent();
    skidCaller = root;
    wheel_col = object().getComponent<tw::WheelCollider>();
    skidmarks = object().scene().findObjectOfType<Skidmarks>();
    if (!skidmarks) tw::Log::info("No skidmarks object found. Skidmarks will not be drawn");
}

void WheelSkidmarks::onPhysicsStep() {
    if (tw::WheelCollider* wheel = wheel_col.get()) markFrom(wheel->groundHit());
}

void WheelSkidmarks::markFrom(const tw::WheelHit* hit) {
    Skidmarks* marks = skidmarks.get();
    if (!marks) return;
    // In the air the contact reads as zero: no slip, so the mark ends.
    if (!hit) {
        lastSkidmark = -1;
        return;
    }
    // A tyre in soft ground has its contact below the surface: the mark lies on the surface.
    const tw::Vec3 ground = hit->point + hit->normal * hit->sink;
    tw::RigidBody* body = nullptr;
    if (tw::SceneObject* car = skidCaller.get()) body = car->getComponent<tw::RigidBody>();
    // Ground that takes a print from any rolling wheel (none unless the scene lists some).
    float print = 0;
    if (!marks->groundMarks.empty())
        if (tw::Terrain* terrain = hit->object ? hit->object->getComponent<tw::Terrain>() : nullptr)
            print = marks->groundMarkAt(*terrain, ground);
    const float s = std::fabs(hit->sidewaysSlip);
    if (s > startSlipValue) {
        // Placed a little ahead, where the wheel will be when the frame is drawn.
        tw::Vec3 p = ground;
        if (body) p += body->velocity() * (2 * tw::Time::delta());
        lastSkidmark = marks->AddSkidMark(p, hit->normal, std::max(s * 0.5f, print), lastSkidmark);
        if (lastSkidmark != -1) ++sectionsAdded;
        lastPoint = p;
        return;
    }
    if (print <= 0) {
        lastSkidmark = -1;
        return;
    }
    // A rolling print: a section every groundMarkSpacing metres, not every step, so the buffer
    // holds a long stretch of the truck's path.
    const float spacing = marks->groundMarkSpacing;
    if (lastSkidmark != -1 && (ground - lastPoint).lengthSquared() < spacing * spacing) return;
    lastSkidmark = marks->AddSkidMark(ground, hit->normal, print, lastSkidmark);
    if (lastSkidmark != -1) ++sectionsAdded;
    lastPoint = ground;
}

void WheelSkidmarks::describe(tw::Describe<WheelSkidmarks>& d) {
    d.field("startSlipValue", &WheelSkidmarks::startSlipValue);
    // Kept by the wheel (scene data may only leave it at -1); the dump shows whether it marks.
    d.field("lastSkidmark", &WheelSkidmarks::lastSkidmark, tw::Limits<int32_t>{-1, -1});
    d.field("sectionsAdded", &WheelSkidmarks::sectionsAdded, tw::Limits<int32_t>{0, 0});
}
