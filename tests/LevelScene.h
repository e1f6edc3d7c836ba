#pragma once
// A mission level as it ships, live in a test: the real scene loaded through the scene manager with
// a physics world of its own and an in-memory store, the truck of the given garage index chosen,
// so the trucks' templates, the terrain and the HUD are the ones the player gets.

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/audio/AudioSource.h"
#include "platform/core/Assets.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Quality.h"
#include "platform/vehicle/TruckDrive.h"
#include "state/Keys.h"
#include "tests/TestWorld.h"

class LevelScene {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    LevelScene(int buildIndex, int truck) : previousRoot(tw::Assets::root()), previousQuality(tw::Quality::level()) {
        tw::Assets::setRoot(sourceAssets());
        tw::Input::reset();
        std::string error;
        if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error)) ADD_FAILURE() << error;
        if (!manager.loadBuildList(tw::Assets::path("build.json"), error)) ADD_FAILURE() << error;
        world.store.setInt(Keys::CurrentVehicle, truck);
        if (!manager.openNow(buildIndex, error)) throw std::runtime_error("the level does not open: " + error);
    }
    ~LevelScene() {
        tw::Input::reset();
        tw::Time::setScale(1);
        // A case that ends in the menu leaves its settings behind; the next case starts clean.
        tw::AudioListener::setVolume(1);
        tw::AudioListener::setPaused(false);
        tw::Quality::setLevel(previousQuality);
        tw::Quality::clearExpensiveChanges();
        tw::Assets::setRoot(previousRoot);
    }
    LevelScene(const LevelScene&) = delete;
    LevelScene& operator=(const LevelScene&) = delete;

    void frames(int n) { world.frames(n, kFrame); }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kFrame))); }

    tw::SceneObject& at(std::string_view path) {
        tw::SceneObject* o = world.scene().findByPath(path);
        if (!o) throw std::runtime_error("no object " + std::string(path) + " in the scene");
        return *o;
    }
    // The spawned truck, looked up once per spawn (a restart spawns a new one).
    tw::SceneObject& truck() {
        if (!spawned) spawned = world.scene().findWithTag("Vehicle");
        if (!spawned) throw std::runtime_error("no truck in the level");
        return *spawned;
    }
    tw::TruckDrive& drive() { return part<tw::TruckDrive>(truck(), "drive"); }
    tw::RigidBody& body() { return part<tw::RigidBody>(truck(), "rigid body"); }
    tw::Terrain& terrain() { return part<tw::Terrain>(at("Terrain"), "terrain"); }
    int groundedWheels() {
        int n = 0;
        for (const tw::TruckWheel& w : drive().wheels)
            if (w.collider && w.collider->isGrounded()) ++n;
        return n;
    }
    // The fastest any driven wheel's surface runs ahead of the ground under it (m/s).
    float wheelSpin() {
        float most = 0;
        for (const tw::TruckWheel& w : drive().wheels)
            if (const tw::WheelHit* hit = w.collider && w.driven ? w.collider->groundHit() : nullptr) {
                const float surface = w.collider->rpm() * 2 * tw::kPi / 60 * w.collider->radius;
                most = std::max(most, surface - tw::dot(body().pointVelocity(hit->point), hit->forwardDir));
            }
        return most;
    }
    // The angle from the truck's heading to `target` on the ground, radians, positive to the right.
    float angleTo(tw::Vec3 target) {
        tw::Transform& t = truck().transform;
        tw::Vec3 to = target - t.position();
        tw::Vec3 fwd = t.forward();
        float side = fwd.z * to.x - fwd.x * to.z;
        float ahead = fwd.x * to.x + fwd.z * to.z;
        return std::atan2(side, ahead);
    }
    // Keys as a player holds them: full throttle, steering towards `target` on the ground.
    void driveTowards(tw::Vec3 target) {
        tw::Input::setAxis("Vertical", 1);
        tw::Input::setAxis("Horizontal", std::clamp(angleTo(target) * 2.0f, -1.0f, 1.0f));
    }

    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::SceneManager manager{world.engine};

private:
    template <class T> static T& part(tw::SceneObject& o, const char* what) {
        T* c = o.getComponent<T>();
        if (!c) throw std::runtime_error(o.name + " has no " + what);
        return *c;
    }

    tw::Ref<tw::SceneObject> spawned;
    std::string previousRoot;
    int previousQuality;
};
