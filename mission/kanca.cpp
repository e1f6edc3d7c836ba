#include "mission/kanca.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/ui/UiRenderer.h"

namespace {
// Left between the carrier's reach and what a reel step meets, metres.
constexpr float kGap = 0.05f;
// The up share of a face's normal from which it is ground to ride over, not a wall (45 degrees).
constexpr float kGroundSlope = 0.7f;
// A reel step that moves the carrier less than this share of its way is held back.
constexpr float kBlockedShare = 0.1f;

// The primary pointer (the mouse, or the first finger) while it is held this frame.
bool primaryHeld() { return tw::Input::touchCount() > 0 && tw::Input::touch(0).phase != tw::Touch::Phase::Ended; }

// Whether the primary pointer belongs to the UI (went down on a control); false without a UI.
bool primaryOnUi() {
    tw::Engine* e = tw::Engine::currentOrNull();
    tw::UiRenderer* ui = e ? e->subsystem<tw::UiRenderer>() : nullptr;
    return ui && ui->pointerOverUi(tw::Input::touch(0).id);
}

// How far the carrier's boxes reach from its origin along the unit world direction `dir`; 0
// without boxes.
float reachAlong(const tw::SceneObject& o, tw::Vec3 dir) {
    const tw::Vec3 local = o.transform.inverseTransformDirection(dir);
    const tw::Vec3 s = o.transform.lossyScale();
    float reach = 0;
    for (const tw::BoxCollider* b : o.getComponents<tw::BoxCollider>()) {
        if (!b->enabled()) continue;
        const tw::Vec3 c{b->centre.x * s.x, b->centre.y * s.y, b->centre.z * s.z};
        const tw::Vec3 half{std::fabs(b->size.x * s.x) / 2, std::fabs(b->size.y * s.y) / 2,
                            std::fabs(b->size.z * s.z) / 2};
        const float r =
            tw::dot(c, local) + std::fabs(local.x) * half.x + std::fabs(local.y) * half.y + std::fabs(local.z) * half.z;
        reach = std::max(reach, r);
    }
    return reach;
}
} // namespace

uint32_t kanca::maskOr(uint32_t mask) const {
    if (mask != 0) return mask;
    const int layer = object().layer;
    return layer >= 0 && layer < 32 ? ~(1u << layer) : tw::kAllLayers;
}

void kanca::hideRope() {
    if (tw::SceneObject* r = Kanca.get()) r->setActive(false);
}

void kanca::onStart() {
    hideRope();
    isflaying = false;
}

void kanca::onFrame() {
    if (isflaying) Rope();
    if (tw::Input::key("E")) Release();
    const bool held = primaryHeld();
    if (held && !primaryOnUi() && (!aimNeedsArming || isArmed)) findSpot();
    if (!held && aimedThisPress) {
        // The finger that fixed the target has lifted: the next tap on the level is not an aim.
        aimedThisPress = false;
        isArmed = false;
    }
}

void kanca::findSpot() {
    tw::Camera* cam = tw::Camera::main();
    tw::PhysicsWorld* world = tw::PhysicsWorld::currentOrNull();
    if (!cam || !world || tw::Input::touchCount() == 0) return;
    tw::Vec3 origin, dir;
    cam->screenPointToRay(tw::Input::touch(0).position, tw::Input::screenSize(), origin, dir);
    tw::Log::info("oldu");
    tw::CastHit hit;
    if (!world->raycast(origin, dir, static_cast<float>(maxDist), hit, maskOr(selectMask))) return;
    tw::Log::info("calıstı");
    isflaying = true;
    loc = hit.point;
    aimedThisPress = true;
    tw::Log::info("carptı");
}

void kanca::Rope() {
    tw::SceneObject* rope = Kanca.get();
    if (!rope) return;
    rope->setActive(true);
    tw::Transform& t = rope->transform;
    t.lookAt(loc, tw::Vec3::up());
    mesafe = tw::distance(t.position(), loc);
    char line[32];
    std::snprintf(line, sizeof line, "%g", static_cast<double>(mesafe));
    tw::Log::info(line);
    t.localScale = {kThickness, kThickness, mesafe};
}

tw::Vec3 kanca::safeStep(tw::Vec3 from, tw::Vec3 to) const {
    tw::PhysicsWorld* world = tw::PhysicsWorld::currentOrNull();
    if (!world) return to;
    const uint32_t mask = maskOr(groundMask);
    tw::Vec3 move = to - from;
    const float length = move.length();
    if (length > 1e-6f) {
        // Along the move: the carrier's front stops short of a wall (a face steeper than
        // kGroundSlope). Ground it would go into is the next cast's: the carrier rides up over it.
        const tw::Vec3 dir = move * (1 / length);
        const float reach = std::max(reachAlong(object(), dir), clearance) + kGap;
        tw::CastHit hit;
        if (world->raycast(from, dir, length + reach, hit, mask) && hit.normal.y < kGroundSlope)
            to = from + dir * std::clamp(hit.distance - reach, 0.0f, length);
    }
    if (clearance > 0) {
        // Under the new place: the origin stays its height above the ground.
        tw::CastHit hit;
        if (world->raycast(to + tw::Vec3{0, clearance, 0}, {0, -1, 0}, 2 * clearance, hit, mask))
            to.y = std::max(to.y, hit.point.y + clearance);
    }
    return to;
}

void kanca::Flying() {
    if (!isflaying) return;
    if (!(mesafe >= kStopDistance)) { // shorter, or not a number
        isflaying = false;
        return;
    }
    tw::Transform& tr = object().transform;
    const tw::Vec3 p = tr.position();
    const float d = tw::distance(p, loc);
    const float t = d > 0 ? std::clamp(speed * tw::Time::delta() / d, 0.0f, 1.0f) : 1.0f;
    const tw::Vec3 wanted = p + (loc - p) * t;
    const tw::Vec3 next = wanted != p ? safeStep(p, wanted) : p;
    tr.setPosition(next);
    if (tw::RigidBody* body = object().getComponent<tw::RigidBody>()) {
        // The rope holds the body: it carries no speed of its own into the next step or past the
        // reel's end.
        body->setVelocity({});
        body->setAngularVelocity({});
    }
    Rope();
    // Held back by a wall, or standing over a spot of the ground it cannot come nearer: the rope
    // can pull it no further, so the reel ends there as on arriving.
    const float share = tw::distance(p, wanted);
    if (share > 0 && tw::distance(p, next) < kBlockedShare * share) isflaying = false;
}

void kanca::Aim() {
    isArmed = !isArmed;
    aimedThisPress = false;
}

void kanca::Release() {
    if (!isflaying) return;
    isflaying = false;
    isArmed = false;
    hideRope();
}

void kanca::describe(tw::Describe<kanca>& d) {
    d.field("saverTag", &kanca::saverTag);
    d.field("selectMask", &kanca::selectMask);
    d.field("maxDist", &kanca::maxDist);
    d.field("speed", &kanca::speed);
    d.field("Kanca", &kanca::Kanca);
    d.field("mesafe", &kanca::mesafe);
    d.field("hookspeed", &kanca::hookspeed);
    d.field("aimNeedsArming", &kanca::aimNeedsArming);
    d.field("clearance", &kanca::clearance);
    d.field("groundMask", &kanca::groundMask);
    d.op("findSpot", &kanca::findSpot);
    d.op("Rope", &kanca::Rope);
    d.op("Flying", &kanca::Flying);
    d.op("Aim", &kanca::Aim);
    d.op("Release", &kanca::Release);
}
