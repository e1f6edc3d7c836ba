#pragma once
// Lap timing and the computer driver, on every race car beside its VehicleControl.
//
// Every frame it keeps the car's place on the track's chain of AINodes (the level's
// AIControl.firstAINode is the lap line), times laps, puts a car that is lost (far from the node
// it heads for) or driven five nodes backwards back on the last node it passed the right way, and
// works out steering and throttle for a car the computer drives: it steers for the next node and
// brakes at nodes marked for braking. Only the player's car (AIControl.CurrentVehicle) speaks to
// the race HUD: its first lap ends the race, its wrong way and braking light the signs; every
// car times its own laps all the same.
//
// What the track's scene data gives it: a closed chain of AINodes, each facing the next (the
// passing tests read a node's forward axis), no further apart than five times nextNodeDistance
// (or the car counts as lost between them), braking nodes before the tight turns; the level's
// AIControl.firstAINode as the lap line. A car with no first node of its own heads for the lap
// node; on a grid just behind the lap line or just past it, its first lap counts on coming back
// round.

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"

class VehicleControl;

class AIVehicle : public tw::Component {
public:
    // Seconds a computer car may stand still in a race before it is put back on the track.
    float carRestTime = 5;
    float forwardSpeed = 1;
    float steerSpeed = 1;
    // Metres: a computer car takes the next node within this; five times it is lost.
    float nextNodeDistance = 5;
    tw::Ref<tw::SceneObject> frontPoint;
    tw::Ref<tw::SceneObject> currentNode;
    tw::Ref<tw::SceneObject> nextNode;
    tw::Ref<tw::SceneObject> wrongNode;
    int32_t currentLap = 0;
    float playerCurrentTime = 0;
    float playerBestTime = 0;
    float playerLastTime = 0;
    float AIAccel = 0;
    float AISteer = 0;
    bool AIBrake = false;
    tw::Ref<::VehicleControl> vehicleControl;
    bool goNextNode = true;
    bool getLap = false;
    int32_t carPreviousNodes = 0;
    float targetAngle = 0;
    // Seconds a computer car may still stand still in a race before it is put back on its
    // last node (carRestTime at start, and again whenever it moves).
    float restTimeer = 0;

    // Nodes passed in the running lap (the race order counts them; reset at the lap line).
    int32_t nodesThisLap = 0;

    // Whether this is the player's car, the one that speaks to the race HUD.
    bool isPlayerCar() const;
    // How far round the race the car is: completed laps, then nodes of the running lap, then
    // nearness to the next node; larger is further ahead.
    double raceProgress() const;
    // The player's place among the cars of the scene (1 = leading); 0 with no player car.
    static int playerPlace();

    // Puts the car back on the last node it passed the right way, a metre up, asleep.
    void resetCar();

    void onStart() override;
    void onFrame() override;
    static void describe(tw::Describe<AIVehicle>& d);

private:
    void lapTiming();
    void trackNodes();
    void stuckCheck();
    void throttleAndBraking();
    void steering();

    int32_t nodesAtWrong = 0; // nodesThisLap when wrongNode was last set
};
