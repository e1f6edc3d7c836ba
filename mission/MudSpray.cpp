/*
 * Turns each driven wheel's ground speed and slip into a number of particles per frame and emits
 * them at the tyre's contact point. onStart gives `systems` and `owed` one entry for each wheel of
 * the drive, so one index serves all three lists; wheels that are not driven hold an empty
 * reference, which onFrame skips.
 */
#include "mission/MudSpray.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/vehicle/TruckDrive.h"

void MudSpray::onStart() {
    if (!drive) drive = object().getComponent<tw::TruckDrive>();
    tw::TruckDrive* d = drive.get();
    systems.clear();
    owed.clear();
    if (!d) return;
    for (size_t i = 0; i < d->wheels.size(); ++i) {
        const tw::TruckWheel& w = d->wheels[i];
        tw::Ref<tw::ParticleSystem> ps;
        if (w.driven && w.collider) {
            tw::SceneObject* o = object().scene().createObject("Spray" + std::to_string(i));
            o->setParent(&object(), false);
            tw::ParticleSystem* p = o->addComponent<tw::ParticleSystem>();
            // Fed here by hand: it only moves and draws what it is given.
            p->emitting = false;
            // These settings are copied once at start, so later changes to the fields do not reach
            // the systems. The rates and throw speeds are read every frame.
            p->material = material;
            p->lifetime = lifetime;
            p->startSize = startSize;
            p->endSize = endSize;
            p->maxParticles = maxParticles;
            p->gravity = 1;
            p->spread = 28;
            ps = p;
        }
        systems.push_back(ps);
        owed.push_back(0);
    }
}

void MudSpray::onFrame() {
    tw::TruckDrive* d = drive.get();
    const float dt = tw::Time::delta();
    // Also skips frames in which time stands still.
    if (!d || !(dt > 0)) return;
    tw::RigidBody* body = d->body();
    // The drive's wheel list may have changed since start, so the shortest list sets the limit.
    const size_t n = std::min({systems.size(), d->wheels.size(), owed.size()});
    for (size_t i = 0; i < n; ++i) {
        tw::ParticleSystem* ps = systems[i].get();
        tw::WheelCollider* c = d->wheels[i].collider.get();
        if (!ps || !c) continue;
        const tw::WheelHit* hit = c->groundHit();
        // Firm ground or a wheel in the air drops the carried fraction, so the next mud starts
        // from nothing.
        if (!hit || hit->sink <= 0.01f || !body) {
            owed[i] = 0;
            continue;
        }
        // Revolutions a minute to metres a second: 60 rpm on a 0.5 m radius gives about 3.14.
        const float surfaceSpeed = c->rpm() * 2 * tw::kPi / 60 * std::max(c->radius, 0.01f);
        const float ground = tw::dot(body->pointVelocity(hit->point), hit->forwardDir);
        const float slip = std::fabs(surfaceSpeed - ground);
        // With a surface speed of 10 and ground speed of 2, slip is 8 and the default rate 8 * 2 +
        // 20 * 8 = 176 a second. A 0.02 s frame adds 3.52: three are emitted and 0.52 is carried
        // over.
        const float rate = rollingRate * std::fabs(ground) + spinRate * slip;
        owed[i] += std::max(rate, 0.0f) * dt;
        // Written as a negated test so NaN is reset too; the cast to int below needs a value in
        // range.
        if (!(owed[i] < 1000)) owed[i] = 0; // a rate gone wild from scene data
        const int whole = static_cast<int>(owed[i]);
        if (whole <= 0) continue;
        owed[i] -= static_cast<float>(whole);

        // Thrown off the back of the tyre (the way its surface moves over the ground), up at about
        // fifty degrees, from the top of the tyre's patch so it clears the mud it came from.
        const float way = surfaceSpeed >= 0 ? -1.0f : 1.0f;
        tw::Vec3 dir = hit->forwardDir * way + hit->normal * 1.2f;
        tw::Vec3 at = hit->point + hit->normal * (0.15f + hit->sink) + hit->forwardDir * (way * 0.3f);
        ps->transform().setPositionAndRotation(at, tw::Quat::lookRotation(dir.normalized(), hit->normal));
        // By default a surface speed of 10 throws at 5 and one of 20 is held to 8. A locked wheel
        // still throws at minThrow.
        ps->startSpeed = std::clamp(std::fabs(surfaceSpeed) * throwShare, minThrow, maxThrow);
        // Particles start opaque and fade to transparent in the same colour.
        tw::Color c0 = hit->colour;
        c0.a = 1;
        ps->startColor = c0;
        ps->endColor = {c0.r, c0.g, c0.b, 0};
        ps->emit(whole);
    }
}

void MudSpray::describe(tw::Describe<MudSpray>& d) {
    d.field("drive", &MudSpray::drive);
    d.field("material", &MudSpray::material);
    d.field("rollingRate", &MudSpray::rollingRate);
    d.field("spinRate", &MudSpray::spinRate);
    d.field("throwShare", &MudSpray::throwShare);
    d.field("minThrow", &MudSpray::minThrow);
    d.field("maxThrow", &MudSpray::maxThrow);
    d.field("lifetime", &MudSpray::lifetime);
    d.field("startSize", &MudSpray::startSize);
    d.field("endSize", &MudSpray::endSize);
    d.field("maxParticles", &MudSpray::maxParticles, {0, 2000});
}
