#pragma once
// The steps of a truck camera rig, written once for both rig classes (TruckCam, QVX_Camera2),
// which declare the same fields under the same names and make this a friend. Each rig's hooks and
// operations are one-line calls into here; what differs between the rigs (the lens step, the drag
// divisor) stays in the rig's own source.
//
// Sections: creation and the per-frame steps; target and reset; the placements (chase, orbit,
// hood, top); the pull-in and the shake; operations; scene data.
//
// Smoothing is frame-rate dependent on purpose: every blend is rate x frame time, limited to 0..1.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/describe/Describe.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/ui/DragHandler.h"

template <class Rig> struct CameraRigSteps {
    using Mode = typename Rig::CameraMode;

    // v below lo gives lo, otherwise v above hi gives hi; well defined even when lo > hi (a scene
    // may set the limits that way round), where std::clamp is not.
    static float limit(float v, float lo, float hi) {
        if (v < lo) return lo;
        if (v > hi) return hi;
        return v;
    }

    // ---- Creation and the per-frame steps

    static void create(Rig& rig) {
        rig.thisCam = rig.object().template getComponentInChildren<tw::Camera>();
        if (tw::Camera* cam = rig.thisCam.get()) {
            // A marker 10 m in front of the lens, for anything that wants a point to look along.
            tw::SceneObject* marker = rig.object().scene().createObject("Camera Direction");
            marker->setParent(&cam->object(), false);
            marker->transform.localPosition = {0, 0, 10};
            marker->transform.localRotation = tw::Quat::identity();
        }
    }

    // The rendering switch, the target check and the speed signal. True when the rig's lens step
    // is due this frame (rendering, with a complete target).
    static bool frame(Rig& rig) {
        tw::Camera* cam = rig.thisCam.get();
        if (!rig.isRendering) {
            if (cam && cam->object().activeInHierarchy()) cam->object().setActive(false);
            return false;
        }
        if (cam && !cam->object().activeInHierarchy()) cam->object().setActive(true);

        tw::SceneObject* truck = rig.playerCar.get();
        tw::RigidBody* body = rig.playerRigid.get();
        if (!truck || !body) {
            rig.GetTarget();
            return false;
        }
        tw::Vec3 v = body->velocity();
        rig.playerSpeed = tw::lerp(rig.playerSpeed, v.z, tw::Time::delta() * 5);
        rig.playerVelocity = truck->transform.inverseTransformDirection(v);
        return true;
    }

    static void afterFrame(Rig& rig) {
        tw::SceneObject* truck = rig.playerCar.get();
        if (!truck || !rig.playerRigid || !truck->activeSelf()) return;

        switch (rig.cameraMode) {
        case Mode::TPS:
            rig.TPS();
            if (rig.useOrbitInTPSCameraMode) rig.ORBIT();
            break;
        case Mode::FPS:
            rig.FPS();
            if (rig.useOrbitInHoodCameraMode) rig.ORBIT();
            break;
        case Mode::WHEEL: rig.WHEEL(); break;
        case Mode::FIXED: rig.FIXED(); break;
        case Mode::CINEMATIC: rig.CINEMATIC(); break;
        case Mode::TOP: rig.TOP(); break;
        default: break; // a value scene data made up: no placement
        }

        // The new mode has placed the rig once; now the camera starts it from rest.
        if (rig.cameraMode != rig.lastCameraMode) rig.ResetCamera();
        rig.lastCameraMode = rig.cameraMode;

        rig.autoChangeCameraTimer += tw::Time::delta();
        if (rig.autoChangeCameraTimer > 10 && rig.useAutoChangeCamera) {
            rig.autoChangeCameraTimer = 0;
            rig.ChangeCamera();
        }
    }

    // ---- Target and reset

    static void getTarget(Rig& rig) {
        tw::SceneObject* truck = rig.playerCar.get();
        if (!truck) return;
        if (rig.TPSAutoFocus) rig.startRoutine(rig.AutoFocus());
        rig.playerRigid = truck->template getComponent<tw::RigidBody>();
        rig.ResetCamera();
    }

    static void resetCamera(Rig& rig) {
        rig.TPSTiltAngle = 0;
        rig.collisionPos = tw::Vec3::zero();
        rig.collisionRot = tw::Quat::identity();
        tw::Camera* cam = rig.thisCam.get();
        if (cam) {
            cam->transform().localPosition = tw::Vec3::zero();
            cam->transform().localRotation = tw::Quat::identity();
        }
        if (tw::SceneObject* p = rig.pivot.get()) {
            p->transform.localPosition = rig.collisionPos;
            p->transform.localRotation = rig.collisionRot;
        }
        // The start rotation is used once; later resets bring the orbit home. orbitRotation is
        // left alone and eases back through the orbit step.
        rig.orbitX = rig.TPSStartRotation.y;
        rig.orbitY = rig.TPSStartRotation.x;
        if (!rig.TPSStartRotation.isZero()) rig.TPSStartRotation = tw::Vec3::zero();
        if (cam) cam->orthographic = false;
    }

    // ---- The placements. Called by afterFrame only, with a truck and its body present.

    static void chase(Rig& rig) {
        tw::SceneObject* truck = rig.playerCar.get();
        tw::RigidBody* body = rig.playerRigid.get();
        if (!truck || !body) return;
        tw::Transform& self = rig.transform();
        const tw::Vec3 truckPos = truck->transform.position();
        const tw::Quat truckRot = truck->transform.rotation();
        const float dt = tw::Time::delta();

        // The heading to chase: the whole truck rotation, pitch and roll included, turned round
        // when reversing (direction never changes, so in practice it is never turned).
        if (rig.TPSAutoReverse)
            rig.wantedRotation = truckRot * tw::Quat::angleAxis(rig.direction == 1 ? 0.0f : 180.0f, tw::Vec3::up());
        else
            rig.wantedRotation = truckRot;

        // Height bookkeeping; kept up to date though no placement reads it.
        rig.wantedHeight = truckPos.y + rig.TPSHeight + rig.TPSOffsetY;
        rig.currentHeight = tw::lerp(rig.currentHeight, rig.wantedHeight, rig.TPSHeightDamping * tw::Time::fixedStep());

        // No damping during the first second of the run, so a level opens with the camera
        // already behind the truck.
        if (tw::Time::sinceStart() > 1.0)
            rig.currentRotation =
                tw::qblend(rig.currentRotation, rig.wantedRotation, 1 - std::exp(-rig.TPSRotationDamping * dt));
        else
            rig.currentRotation = rig.wantedRotation;

        // Roll against sideways speed, full at 50 m/s.
        const float side = rig.playerVelocity.x;
        const float c = limit(-side, -1, 1);
        rig.TPSTiltAngle = rig.TPSTiltMultiplier * tw::lerp(0.0f, rig.TPSTiltMaximum * c, std::fabs(side) / 50);

        // Behind and above; the height drops to three quarters at 100 km/h.
        const float kmh = body->velocity().length() * 3.6f;
        rig.targetPosition = truckPos;
        rig.targetPosition -= (rig.currentRotation * rig.orbitRotation) * tw::Vec3::forward() * rig.TPSDistance;
        rig.targetPosition += tw::Vec3::up() * (rig.TPSHeight * tw::lerp(1.0f, 0.75f, kmh / 100));
        self.setPosition(rig.targetPosition);

        tw::Vec3 aim = truckPos;
        if (!rig.TPSOffset.isZero()) aim += truckRot * rig.TPSOffset;
        self.lookAt(aim, tw::Vec3::up());

        self.setPosition(self.position() + self.right() * rig.TPSOffsetX + self.up() * rig.TPSOffsetY);

        const float roll = limit(-rig.TPSTiltAngle, -rig.TPSTiltMaximum, rig.TPSTiltMaximum);
        const float pitch = rig.TPSPitchAngle * tw::lerp(1.0f, 0.75f, rig.playerSpeed / 100);
        self.setRotation(self.rotation() * tw::Quat::euler(pitch, 0, rig.TPSYawAngle + roll));

        // The shake settles at half the rate the pivot follows it.
        rig.collisionPos = tw::lerp(rig.collisionPos, tw::Vec3::zero(), dt * 5);
        if (dt != 0) rig.collisionRot = tw::qblend(rig.collisionRot, tw::Quat::identity(), dt * 5);
        if (tw::SceneObject* p = rig.pivot.get()) {
            p->transform.localPosition = tw::lerp(p->transform.localPosition, rig.collisionPos, dt * 10);
            p->transform.localRotation = tw::qblend(p->transform.localRotation, rig.collisionRot, dt * 10);
        }

        rig.targetFieldOfView = tw::lerp(rig.TPSMinimumFOV, rig.TPSMaximumFOV, std::fabs(rig.playerSpeed) / 150);

        // The chase position is set afresh above every frame, so a pull-in never accumulates.
        if (rig.useOcclusion) rig.OccludeRay(truckPos);
    }

    // Turns the player's drag angles into the smoothed orbit rotation. Runs after the placement,
    // so the rotation it makes is used from the next frame on.
    static void orbit(Rig& rig) {
        const float dt = tw::Time::delta();
        rig.orbitY = limit(rig.orbitY, rig.minOrbitY, rig.maxOrbitY);
        // One turn at most per frame: -725 takes two frames to come round to -5.
        if (rig.orbitX < -360) rig.orbitX += 360;
        if (rig.orbitX > 360) rig.orbitX -= 360;

        rig.orbitRotation =
            tw::qblend(rig.orbitRotation, tw::Quat::euler(rig.orbitY, rig.orbitX, 0), rig.orbitSmooth * dt);

        // Any change of either angle, a drag or the clamp above, restarts the 2 s wait before the
        // orbit may go home by itself.
        if (rig.orbitX != rig.oldOrbitX) {
            rig.orbitResetTimer = 2;
            rig.oldOrbitX = rig.orbitX;
        }
        if (rig.orbitY != rig.oldOrbitY) {
            rig.orbitResetTimer = 2;
            rig.oldOrbitY = rig.orbitY;
        }
        if (rig.orbitResetTimer > 0) rig.orbitResetTimer -= dt;

        if (rig.orbitReset && rig.orbitResetTimer <= 0 && rig.playerSpeed >= 200) {
            rig.orbitX = 0;
            rig.orbitY = 0;
        }
    }

    // Hood view: turns with the truck, never moves (the scene puts the rig where it rides).
    static void hood(Rig& rig) {
        tw::SceneObject* truck = rig.playerCar.get();
        if (!truck) return;
        tw::Transform& self = rig.transform();
        self.setRotation(
            tw::qblend(self.rotation(), truck->transform.rotation() * rig.orbitRotation, tw::Time::delta() * 50));
    }

    static void top(Rig& rig) {
        tw::SceneObject* truck = rig.playerCar.get();
        if (!truck || !rig.playerRigid) return;
        tw::Camera* cam = rig.thisCam.get();
        if (cam) cam->orthographic = rig.useOrthoForTopCamera;

        // Lead and zoom grow with the speed signal, full at 100.
        const float t = std::fabs(rig.playerSpeed) / 100;
        rig.distanceOffset = tw::lerp(0.0f, rig.maximumZDistanceOffset, t);
        rig.targetFieldOfView = tw::lerp(rig.minimumOrtSize, rig.maximumOrtSize, t);
        if (cam) cam->orthographicSize = rig.targetFieldOfView;

        tw::Transform& self = rig.transform();
        rig.targetPosition = truck->transform.position() + truck->transform.forward() * rig.distanceOffset;
        self.setPosition(rig.targetPosition);
        self.setRotation(tw::Quat::euler(rig.topCameraAngle));
        if (tw::SceneObject* p = rig.pivot.get()) p->transform.localPosition = {0, 0, -rig.topCameraDistance};
    }

    // The pull-in: from the truck to where the chase put the rig, the first thing in the way
    // (on the rig's occluding layers) brings the rig to 0.2 m in front of it, on the truck's
    // side. Only the first hit counts: a trigger (a zone, a mud pool) in front of a wall hides
    // the wall. The truck's own parts never pull the view in, and the line goes on past them:
    // a truck rearing up a bank puts its own tail between its middle and the chase position
    // below the ground, and that tail must not hide the ground behind it.
    static void occludeRay(Rig& rig, tw::Vec3 targetFollow) {
        tw::PhysicsWorld* world = tw::PhysicsWorld::currentOrNull();
        if (!world) return;
        const tw::Vec3 end = rig.transform().position();
        tw::Vec3 from = targetFollow;
        tw::CastHit hit;
        for (int part = 0; part < 8; ++part) {
            if (!world->linecast(from, end, hit, rig.occlusionLayerMask, true)) return;
            if (hit.collider && hit.collider->isTrigger) return;
            if (!isTrucks(rig, hit.object)) {
                rig.transform().setPosition(hit.point + hit.normal * 0.2f);
                return;
            }
            const tw::Vec3 along = end - hit.point;
            const float left = along.length();
            if (left < 0.02f) return;
            from = hit.point + along * (0.01f / left);
        }
    }

    static bool isTrucks(Rig& rig, tw::SceneObject* object) {
        tw::SceneObject* truck = rig.playerCar.get();
        for (tw::SceneObject* o = object; truck && o; o = o->parent())
            if (o == truck) return true;
        return false;
    }

    // The collision shake: a hard knock sideways to the rig's up axis throws the pivot away from
    // the impact (the chase step lets it settle), and asks for a narrower lens for a moment.
    static void collision(Rig& rig, const tw::Collision& collision) {
        if (!rig.isActiveAndEnabled() || !rig.isRendering || rig.cameraMode != Mode::TPS || !rig.TPSCollision) return;
        if (collision.contacts.empty()) return;
        const tw::Vec3 v = collision.relativeVelocity;
        const tw::Vec3 n = collision.contacts.front().normal;
        const tw::Vec3 up = rig.transform().up();
        // A contact along the rig's up axis (landing on the ground) gives no impact at all.
        const tw::Vec3 w = v * (1 - std::fabs(tw::dot(up, n)));
        const float m = w.length();
        const tw::Vec3 d = m > 0.00001f ? w / m : tw::Vec3::zero();
        if (m * std::fabs(tw::dot(n, d)) < 5) return; // below 5 m/s along the normal
        rig.collisionVector = rig.transform().inverseTransformDirection(w) / 30;
        rig.collisionPos -= rig.collisionVector * rig.shakeScale;
        // The vector's x and z trade places in the angles: a knock along x rolls the view.
        rig.collisionRot =
            tw::Quat::euler(-10 * rig.collisionVector.z, -10 * rig.collisionVector.y, -10 * rig.collisionVector.x);
        if (tw::Camera* cam = rig.thisCam.get()) rig.targetFieldOfView = cam->fieldOfView - std::min(v.length(), 15.0f);
    }

    // ---- Operations

    static void removeTarget(Rig& rig) {
        rig.object().setParent(nullptr, true);
        rig.playerCar = nullptr;
        rig.playerRigid = nullptr;
    }

    static void changeCamera(Rig& rig) {
        rig.cameraSwitchCount = rig.cameraSwitchCount >= 5 ? 0 : rig.cameraSwitchCount + 1;
    }

    // `divisor` is the rig's own: pixels of drag per unit of orbit speed.
    static void drag(Rig& rig, const tw::DragEvent& pointerData, float divisor) {
        rig.orbitX += pointerData.delta.x * rig.orbitXSpeed / divisor;
        rig.orbitResetTimer = 0;
        rig.orbitY -= pointerData.delta.y * rig.orbitYSpeed / divisor;
    }

    static void drag(Rig& rig, float x, float y) {
        rig.orbitResetTimer = 0;
        rig.orbitX += rig.orbitXSpeed * x / 10;
        rig.orbitY -= rig.orbitYSpeed * y / 10;
    }

    // The focus routines only count their time down, one frame at a time; they hold nothing of
    // the rig or of the transforms they were given.
    static tw::Routine focusCountdown(float seconds) {
        float timer = seconds - tw::Time::delta();
        co_await tw::nextFrame();
        while (timer > 0) {
            timer -= tw::Time::delta();
            co_await tw::nextFrame();
        }
    }

    // ---- Scene data: the fields both rigs store with the scene, and their bindable operations.

    static void describe(tw::Describe<Rig>& d) {
        d.field("isRendering", &Rig::isRendering);
        d.field("playerCar", &Rig::playerCar);
        d.field("thisCam", &Rig::thisCam);
        d.field("pivot", &Rig::pivot);
        d.field("cameraMode", &Rig::cameraMode);
        d.field("lastCameraMode", &Rig::lastCameraMode);
        d.field("useTopCameraMode", &Rig::useTopCameraMode);
        d.field("useHoodCameraMode", &Rig::useHoodCameraMode);
        d.field("useOrbitInTPSCameraMode", &Rig::useOrbitInTPSCameraMode);
        d.field("useOrbitInHoodCameraMode", &Rig::useOrbitInHoodCameraMode);
        d.field("useWheelCameraMode", &Rig::useWheelCameraMode);
        d.field("useFixedCameraMode", &Rig::useFixedCameraMode);
        d.field("useCinematicCameraMode", &Rig::useCinematicCameraMode);
        d.field("useOrthoForTopCamera", &Rig::useOrthoForTopCamera);
        d.field("useOcclusion", &Rig::useOcclusion);
        d.field("occlusionLayerMask", &Rig::occlusionLayerMask);
        d.field("useAutoChangeCamera", &Rig::useAutoChangeCamera);
        d.field("topCameraAngle", &Rig::topCameraAngle);
        d.field("maximumZDistanceOffset", &Rig::maximumZDistanceOffset);
        d.field("topCameraDistance", &Rig::topCameraDistance);
        d.field("TPSHeightDamping", &Rig::TPSHeightDamping);
        d.field("TPSRotationDamping", &Rig::TPSRotationDamping);
        d.field("TPSTiltMaximum", &Rig::TPSTiltMaximum);
        d.field("TPSTiltMultiplier", &Rig::TPSTiltMultiplier);
        d.field("TPSYawAngle", &Rig::TPSYawAngle);
        d.field("TPSPitchAngle", &Rig::TPSPitchAngle);
        d.field("TPSOffsetX", &Rig::TPSOffsetX);
        d.field("TPSOffsetY", &Rig::TPSOffsetY);
        d.field("TPSAutoFocus", &Rig::TPSAutoFocus);
        d.field("TPSAutoReverse", &Rig::TPSAutoReverse);
        d.field("TPSCollision", &Rig::TPSCollision);
        d.field("shakeScale", &Rig::shakeScale);
        d.field("TPSOffset", &Rig::TPSOffset);
        d.field("TPSStartRotation", &Rig::TPSStartRotation);
        d.field("TPSMinimumFOV", &Rig::TPSMinimumFOV);
        d.field("TPSMaximumFOV", &Rig::TPSMaximumFOV);
        d.field("hoodCameraFOV", &Rig::hoodCameraFOV);
        d.field("wheelCameraFOV", &Rig::wheelCameraFOV);
        d.field("minimumOrtSize", &Rig::minimumOrtSize);
        d.field("maximumOrtSize", &Rig::maximumOrtSize);
        d.field("minOrbitY", &Rig::minOrbitY);
        d.field("maxOrbitY", &Rig::maxOrbitY);
        d.field("orbitXSpeed", &Rig::orbitXSpeed);
        d.field("orbitYSpeed", &Rig::orbitYSpeed);
        d.field("orbitSmooth", &Rig::orbitSmooth);
        d.field("orbitReset", &Rig::orbitReset);
        d.field("oldOrbitY", &Rig::oldOrbitY);

        d.op("SetTarget", &Rig::SetTarget);
        d.op("RemoveTarget", &Rig::RemoveTarget);
        d.op("ToggleCamera", &Rig::ToggleCamera);
        // Both ChangeCamera overloads under one name: no argument advances the counter, a mode
        // number switches the mode.
        d.ops.push_back(
            {"ChangeCamera",
             [](Rig& o, const tw::Json& arg, tw::ReadContext& ctx, const std::string& where) -> std::function<void()> {
                 tw::Ref<Rig> self(&o);
                 if (arg.is_null())
                     return [self] {
                         if (Rig* s = self.get()) s->ChangeCamera();
                     };
                 Mode mode{};
                 size_t before = ctx.errors().size();
                 tw::Codec<Mode>::read(mode, arg, ctx, where);
                 if (ctx.errors().size() != before) return nullptr;
                 return [self, mode] {
                     if (Rig* s = self.get()) s->ChangeCamera(mode);
                 };
             }});
    }
};
