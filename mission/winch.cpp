/*
 * Hooks a cable from the truck's drum to a tagged object and drags the truck's body towards it.
 * The frame callback handles aiming and letting go; the physics callback lays the line, adds the
 * force, runs the motor sound and reads the O and P keys. The two meet in `anchor`: aiming sets
 * it, `unhook` clears it, and an empty one ends the physics step early. The pull switch, pull
 * factor and winch mode are set from outside and read afresh on each callback.
 */
#include "mission/winch.h"

#include <cstdio>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/UiRenderer.h"

namespace {
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Whether a touch belongs to the HUD (it went down on a control): the world does not see it, so a
// press on the PULL control or a pedal never re-aims the cable at what lies behind it.
bool onTheHud(const tw::Touch& t) {
    tw::Engine* e = tw::Engine::currentOrNull();
    tw::UiRenderer* ui = e ? e->subsystem<tw::UiRenderer>() : nullptr;
    return ui && ui->pointerOverUi(t.id);
}
} // namespace

void winch::onStart() { tw::Log::info("start"); }

tw::Vec3 winch::drum() const {
    if (tw::SceneObject* d = winchPos.get()) return d->transform.position();
    return transform().position();
}

void winch::tryHook(tw::Vec2 screenPoint) {
    tw::Camera* cam = tw::Camera::main();
    tw::PhysicsWorld* world = tw::PhysicsWorld::currentOrNull();
    if (!cam || !world) return;
    tw::Vec3 origin, direction;
    cam->screenPointToRay(screenPoint, tw::Input::screenSize(), origin, direction);
    tw::CastHit hit;
    // The reach is practically unlimited. A miss, or a hit on something without the tag, returns
    // before `anchor` is touched, so a cable already hooked stays where it is.
    if (!world->raycast(origin, direction, 1e9f, hit)) return;
    // A hit on a rigid body counts as a hit on the object carrying that body, so the tag belongs
    // there and not on a child with the collider.
    tw::SceneObject* o = hit.body ? &hit.body->object() : hit.object;
    if (!o || o->tag != "anchor") return;
    anchor = o;
    if (tw::LineRenderer* line = lineRenderer.get()) line->setEnabled(true);
    lastDistance = tw::distance(drum(), o->transform.position());
}

void winch::unhook() {
    anchor = nullptr;
    if (tw::LineRenderer* line = lineRenderer.get()) line->setEnabled(false);
}

void winch::onFrame() {
    // A finger or the mouse going down on the world (not on the HUD) this frame aims there; Q aims
    // where the pointer was last seen, the screen's centre before it is seen.
    const tw::Touch* press = nullptr;
    for (const tw::Touch& t : tw::Input::touches())
        if (t.phase == tw::Touch::Phase::Began && !onTheHud(t)) {
            press = &t;
            break;
        }
    // A press may move a hooked cable to another anchor, while Q works only with nothing hooked.
    if (press) {
        tryHook(press->position);
    } else if (tw::Input::key("Q") && !anchor) {
        const tw::Vec2 seen = tw::Input::pointerPosition();
        tryHook(seen.x >= 0 ? seen : tw::Input::screenSize() * 0.5f);
    }
    // Checked after aiming, so a hook made this frame with the winch mode off is undone at once.
    // The line is tested too, since it can still be enabled when the anchor is gone.
    if (!isOpenWinch && (anchor || (lineRenderer && lineRenderer->enabled()))) unhook();
}

void winch::motor(bool on) {
    tw::AudioSource* s = sound.get();
    // Acts only on a change, because this is called on every physics step and would otherwise
    // restart the sound each time.
    if (!s || s->isPlaying() == on) return;
    if (on)
        s->play();
    else
        s->stop();
}

void winch::onPhysicsStep() {
    // Cleared before the early return, so `lastForce` reads zero on a step that adds nothing.
    appliedForce = {};
    tw::SceneObject* a = anchor.get();
    // Comes before the return below, so the motor also falls silent once the anchor has gone.
    motor(a && wasActive && deger != 0 && object().getComponent<tw::RigidBody>());
    if (!a) return;
    const tw::Vec3 from = drum(), to = a->transform.position();
    if (tw::LineRenderer* line = lineRenderer.get()) {
        line->points.resize(2);
        line->points[0] = from;
        line->points[1] = to;
    }
    const tw::Vec3 d = to - from;
    const float length = d.length();
    // With the drum practically on the anchor there is no usable direction; a zero vector avoids
    // the division and gives no force.
    forceDirection = length > kDirectionThreshold ? d / length : tw::Vec3{};
    if (wasActive) {
        if (tw::RigidBody* body = object().getComponent<tw::RigidBody>()) {
            // A `winchForce` of 2000 and a factor of 0.5 give 1000 N, however long the cable is.
            appliedForce = forceDirection * static_cast<float>(winchForce) * deger;
            body->addForce(appliedForce);
        }
    } else {
        tw::Log::info("raise");
        lastDistance = length;
    }
    if (tw::Input::key("O")) {
        tw::Log::info(number(lastDistance));
        // With `lowerSpeed` at 4 this adds 4 / 80 = 0.05 m a step.
        lastDistance += lowerSpeed / kPayOutDivisor;
    }
    if (tw::Input::key("P")) {
        tw::Log::info("break");
        unhook();
    }
}

void winch::describe(tw::Describe<winch>& d) {
    d.field("winchForce", &winch::winchForce);
    d.field("liftSpeed", &winch::liftSpeed);
    d.field("lowerSpeed", &winch::lowerSpeed);
    d.field("winchPos", &winch::winchPos);
    d.field("lineRenderer", &winch::lineRenderer);
    d.field("sound", &winch::sound);
    d.field("wasActive", &winch::wasActive);
    d.op("Pull", &winch::Pull);
    d.op("rele", &winch::rele);
}
