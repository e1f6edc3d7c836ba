#pragma once
// The race car: drives four wheel colliders from the player's keys, the on-screen controls or the
// computer driver (AIVehicle), with an automatic or manual gearbox (index 0 of `gears` is reverse,
// and a manual box has a neutral there too), engine revolutions smoothed from the driven wheels,
// a torque factor by revolution band (`efficiencyTable`), a boost that spends a recharging reserve,
// tyre grip that loosens with a slip state (handbrake drifts, sudden stops, knocks from other
// cars), steering that narrows with speed, a weight shift that pitches and rolls the body, brake
// and reverse lights, engine sounds (idle, low and high blended by the revolutions), smoke and
// tyre sounds per wheel by surface, and the drift count the race HUD scores.
//
// Sections of VehicleControl.cpp: 1. set-up (onCreate), 2. the frame (mode, manual keys, tilt),
// 3. the step (inputs, gearbox, lights, wheels, engine, sound), 4. gear changes, 5. collisions.
//
// Speeds here are the car's speed figure: the body's speed in m/s x 2.7.

#include <array>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {
class AudioSource;
class MeshRenderer;
class Material;
class ParticleSystem;
class RigidBody;
class WheelCollider;
} // namespace tw

class AIVehicle;
class GameUI;

class VehicleControl : public tw::Component {
public:
    enum class VehicleMode : int32_t { Player = 0, AICar = 1 };

    struct ConnectWheel {
        bool frontWheelDrive = true;
        tw::Ref<tw::SceneObject> frontRight, frontLeft;
        bool backWheelDrive = true;
        tw::Ref<tw::SceneObject> backRight, backLeft;
        static void describe(tw::Describe<ConnectWheel>& d);
    };
    struct WheelSetting {
        float Radius = 0.4f;
        // The wheel's mass (kg), for its inertia.
        float Weight = 1000;
        // Suspension travel (m).
        float Distance = 0.2f;
        static void describe(tw::Describe<WheelSetting>& d);
    };
    struct CarWheels {
        ConnectWheel wheels;
        WheelSetting setting;
        static void describe(tw::Describe<CarWheels>& d);
    };
    // The lamps are glowing meshes (the scene's light is the sun): each is drawn exactly while
    // its eased intensity is not 0.
    struct CarLights {
        std::vector<tw::Ref<tw::MeshRenderer>> brakeLights;
        std::vector<tw::Ref<tw::MeshRenderer>> reverseLights;
        static void describe(tw::Describe<CarLights>& d);
    };
    struct CarSounds {
        tw::Ref<tw::AudioSource> IdleEngine, LowEngine, HighEngine, nitro, switchGear;
        // The mixer group the wheels' smoke sounds play in (a name; empty for none).
        std::string brakeAudioMixer;
        static void describe(tw::Describe<CarSounds>& d);
    };
    struct CarParticles {
        tw::Material* brakeParticleMaterial = nullptr;
        // The wheel smoke's template, copied for each wheel on first need.
        tw::TemplateRef brakeParticlePerfab;
        tw::Ref<tw::ParticleSystem> shiftParticle1, shiftParticle2;
        std::vector<tw::Ref<tw::SceneObject>> wheelParticle;
        static void describe(tw::Describe<CarParticles>& d);
    };
    struct HitGround {
        std::string tag = "street";
        // Off the track: touching it sets the HUD's penalty.
        bool grounded = false;
        std::string brakeSound, groundSound;
        tw::Color brakeColor{1, 1, 1, 1};
        static void describe(tw::Describe<HitGround>& d);
    };
    struct CarSetting {
        bool showNormalGizmos = false;
        tw::Ref<tw::SceneObject> carSteer;
        std::vector<HitGround> hitGround;
        float springs = 25000;
        float dampers = 1500;
        float carPower = 120;
        float shiftPower = 150;
        float brakePower = 8000;
        tw::Vec3 shiftCentre{0, -0.8f, 0};
        float maxSteerAngle = 25;
        float shiftDownRPM = 1500;
        float shiftUpRPM = 2500;
        float idleRPM = 500;
        float stiffness = 2;
        bool automaticGear = true;
        std::vector<float> gears{-10, 9, 6, 4.5f, 3, 2.5f};
        float LimitBackwardSpeed = 60;
        float LimitForwardSpeed = 220;
        // N·m about the body's up axis at full steering (reversed in reverse): it helps the tyres
        // turn the car, and more than they can hold spins it.
        float steerTorque = 10000;
        static void describe(tw::Describe<CarSetting>& d);
    };
    // Read by the race camera only.
    struct CameraView {
        std::vector<tw::Ref<tw::SceneObject>> cameraSwitchView;
        float distance = 8;
        float height = 2.5f;
        float angle = 8;
        static void describe(tw::Describe<CameraView>& d);
    };
    struct WheelComponent {
        tw::Ref<tw::SceneObject> wheel;
        tw::Ref<tw::WheelCollider> collider;
        tw::Vec3 startPos;
        float rotation = 0, rotation2 = 0; // spin and steer of the drawn wheel, degrees
        float maxSteer = 0;
        bool drive = false;
        float pos_y = 0;
    };

    VehicleMode vehicleMode = VehicleMode::Player;
    CarWheels carWheels;
    CarLights carLights;
    CarSounds carSounds;
    CarParticles carParticles;
    CarSetting carSetting;
    CameraView cameraView;

    tw::Ref<::AIVehicle> AIVehicle;

    float accel = 0;
    float steer = 0;
    bool brake = false;
    bool shifmotor = false;
    float torque = 100;
    float curTorque = 100;
    float powerShift = 100;
    bool shift = false;
    bool shifting = false;
    float speed = 0;
    float lastSpeed = -10;
    std::vector<float> efficiencyTable{0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f,  1,    1,    0.95f, 0.8f,
                                       0.7f, 0.6f,  0.5f, 0.45f, 0.4f, 0.36f, 0.33f, 0.3f, 0.2f, 0.1f,  0.05f};
    float efficiencyTableStep = 250;
    float Pitch = 0, PitchDelay = 0;
    float shiftTime = 0;
    float shiftDelay = 0;
    int32_t currentGear = 0;
    bool NeutralGear = true;
    float motorRPM = 0;
    bool Backward = false;
    float accelFwd = 0, accelBack = 0, steerAmount = 0;
    float wantedRPM = 0;
    float w_rotate = 0;
    float slip = 0, slip2 = 0;
    float slipRate = 1;
    std::array<tw::Ref<tw::SceneObject>, 4> Particle;
    tw::Vec3 steerCurAngle;
    tw::Ref<tw::RigidBody> myRigidbody;
    std::array<WheelComponent, 4> wheels;

    // The player's car: scene data marks it, and on creation it becomes AIControl.CurrentVehicle.
    bool playerCar = false;

    // Gear changes (keys, buttons, the automatic box).
    void ShiftUp();
    void ShiftDown();

    // The torque factor at `rpm` (the band's entry of efficiencyTable, the last beyond its end).
    float efficiencyAt(float rpm) const;
    // The race HUD's drift counter is raised by this car (the player's).
    bool drivesHud() const;

    void onCreate() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onCollisionBegin(const tw::Collision& collision) override;
    void onCollisionContinue(const tw::Collision& collision) override;
    static void describe(tw::Describe<VehicleControl>& d);

private:
    void buildWheels();
    void setFriction(tw::WheelCollider& c, bool back) const;
    void readInputs();
    void automaticGearbox();
    float gearRatio() const;
    void shiftWeight(tw::RigidBody& body);
    void easeLights(std::vector<tw::Ref<tw::MeshRenderer>>& lights, float& intensity, float target);
    void boost(float dt);
    void drawWheel(WheelComponent& w, tw::WheelCollider& c, float dt, bool braking);
    void wheelGround(int index, tw::WheelCollider& c, GameUI* hud);
    tw::SceneObject* smokeFor(int index, tw::Vec3 at);
    void wheelSmoke(int index, float target, float by, float volume, bool play);
    void resetDrift(GameUI* hud);
    void engineSound();
    // Seconds since the car was made with its level.
    double levelTime() const;

    // The parts of each wheel's smoke object.
    struct Smoke {
        tw::Ref<tw::ParticleSystem> particles;
        tw::Ref<tw::AudioSource> sound;
    };
    std::array<Smoke, 4> smokeParts;
    double levelStart = 0;
    bool offTrackWheels = false; // a wheel touched a penalty surface this step
    float brakeIntensity = 0, reverseIntensity = 0;
    float shiftEmission = 0;
    std::array<float, 4> smoke{};           // wheel smoke emission
    std::array<float, 4> lastMotorTorque{}; // N·m of the last step
};
