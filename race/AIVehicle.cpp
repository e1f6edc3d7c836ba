#include "race/AIVehicle.h"

#include <algorithm>
#include <cmath>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/RigidBody.h"
#include "race/GameUI.h"
#include "race/VehicleControl.h"

namespace {
// Speed figure and degrees off the nose above which a computer car lifts off for a bend.
constexpr float kLiftSpeed = 45;
constexpr float kLiftAngle = 20;

tw::SceneObject* lapNode() {
    AIControl* level = AIControl::manage.get();
    return level ? level->firstAINode.get() : nullptr;
}
AINode* nodeOf(tw::SceneObject* o) { return o ? o->getComponent<AINode>() : nullptr; }
} // namespace

bool AIVehicle::isPlayerCar() const {
    VehicleControl* car = AIControl::CurrentVehicle.get();
    return car && &car->object() == &object();
}

void AIVehicle::onStart() {
    currentLap = 0;
    restTimeer = carRestTime;
    vehicleControl = object().getComponent<::VehicleControl>();
    if (!vehicleControl) vehicleControl = object().getComponentInParent<::VehicleControl>();
    // Without a first node of its own a car heads for the lap node (a car on the grid just
    // behind it or just past it both count their first lap on coming back round).
    if (!nextNode) nextNode = lapNode();
    currentNode = nextNode.get();
    // A car starts at its first node: that is the last one it stands past the right way, and
    // standing there is no lap (the lap is counted when it comes back round to the lap node).
    if (!wrongNode) wrongNode = currentNode.get();
    if (wrongNode.get() && wrongNode.get() == lapNode()) getLap = true;
    nodesThisLap = 0;
    nodesAtWrong = 0;
}

void AIVehicle::onFrame() {
    lapTiming();
    trackNodes();
    stuckCheck();
    throttleAndBraking();
    steering();
}

// A computer car that has stood still for carRestTime seconds of a race (nose against a tree,
// wedged on a bank, on its roof) goes back to the last node it passed, as a lost one does: it
// cannot back out by itself, and nobody else will help it.
void AIVehicle::stuckCheck() {
    GameUI* hud = GameUI::manage.get();
    VehicleControl* car = vehicleControl.get();
    if (!hud || !hud->gameStarted || !car || car->vehicleMode != VehicleControl::VehicleMode::AICar) {
        restTimeer = carRestTime;
        return;
    }
    if (car->speed > 2 && car->transform().up().y > 0.3f) {
        restTimeer = carRestTime;
        return;
    }
    restTimeer -= tw::Time::delta();
    if (restTimeer <= 0) {
        restTimeer = carRestTime;
        resetCar();
    }
}

void AIVehicle::lapTiming() {
    GameUI* hud = GameUI::manage.get();
    if (hud && hud->gameStarted) playerCurrentTime += tw::Time::delta();
    tw::SceneObject* lap = lapNode();
    if (lap && wrongNode.get() == lap && !getLap) {
        playerLastTime = playerCurrentTime;
        const bool first = currentLap == 0;
        ++currentLap;
        // The race ends with the player's first lap; a computer car's lap only counts for itself.
        if (first && hud && isPlayerCar()) hud->gameFinished = true;
        if (playerBestTime == 0 || playerCurrentTime < playerBestTime) playerBestTime = playerCurrentTime;
        getLap = true;
        playerCurrentTime = 0;
        nodesThisLap = nodesAtWrong = 0;
        return;
    }
    // Once the car is past the lap node the next lap may be counted. Waiting for it to leave the
    // lap node, and not only the start point, keeps one crossing from counting again every other
    // frame wherever the start point is.
    tw::SceneObject* start = AIControl::manage ? AIControl::manage->startPoint.get() : nullptr;
    if (currentNode.get() != start && wrongNode.get() != lap) getLap = false;
}

void AIVehicle::trackNodes() {
    GameUI* hud = GameUI::manage.get();
    carPreviousNodes = std::clamp(carPreviousNodes, 0, 6);
    tw::SceneObject* next = nextNode.get();
    tw::SceneObject* front = frontPoint.get();
    if (!front) front = &object();
    if (hud && isPlayerCar()) {
        bool wrong = false;
        if (next) wrong = std::fabs(tw::dot(next->transform.rotation(), front->transform.rotation())) < 0.5f;
        hud->carWrongWay = wrong && !hud->gameFinished;
    }
    if (!next) return;
    const tw::Vec3 nose = front->transform.position();
    VehicleControl* car = vehicleControl.get();
    const bool computer = car && car->vehicleMode == VehicleControl::VehicleMode::AICar;
    if (computer) {
        // Within reach of the node, or past it (beyond the line across the way in from the node
        // it is at): a car that ran wide of a node takes it all the same rather than turning
        // back for it. The way in, not the node's own heading, which in a hairpin already points
        // back the way the car came.
        const tw::Vec3 ahead = next->transform.position() - nose;
        tw::SceneObject* from = currentNode.get();
        const bool passed =
            from && from != next && tw::dot(next->transform.position() - from->transform.position(), ahead) < 0;
        if ((ahead.length() < nextNodeDistance || passed) && next != currentNode.get()) {
            goNextNode = true;
            wrongNode = currentNode = next;
            ++nodesThisLap;
            nodesAtWrong = nodesThisLap;
        }
    } else if (tw::SceneObject* current = currentNode.get()) {
        const tw::Vec3 fN = next->transform.forward();
        const tw::Vec3 fC = current->transform.forward();
        if (tw::dot(fN, next->transform.position() - nose) < 0) {
            // The nose has passed the next node.
            if (next != current) ++nodesThisLap;
            currentNode = next;
            --carPreviousNodes;
            if (AINode* w = nodeOf(wrongNode.get()); w && w->nextNode.get() == next) {
                wrongNode = next;
                nodesAtWrong = nodesThisLap;
            }
            goNextNode = true;
        } else if (tw::dot(fC, current->transform.position() - nose) > 0) {
            // The nose is behind the current node: driving backwards.
            AINode* c = nodeOf(current);
            tw::SceneObject* previous = c ? c->previousNode.get() : nullptr;
            if (previous && previous != current) {
                ++carPreviousNodes;
                --nodesThisLap;
                currentNode = previous;
                if (carPreviousNodes >= 5) resetCar();
                goNextNode = true;
            }
        }
    }
    // Lost: far from the node it heads for and from the one it is at. A car at the back of the
    // grid is well behind the node after the lap line, but near the lap node it stands at.
    if (tw::SceneObject* n = nextNode.get()) {
        const float reach = 5 * nextNodeDistance;
        tw::SceneObject* at = currentNode.get();
        if ((n->transform.position() - nose).length() > reach &&
            (!at || (at->transform.position() - nose).length() > reach))
            resetCar();
    }
}

void AIVehicle::resetCar() {
    carPreviousNodes = 0;
    tw::SceneObject* back = wrongNode.get();
    VehicleControl* car = vehicleControl.get();
    tw::SceneObject& root = car ? car->object() : object();
    tw::RigidBody* body = car ? car->myRigidbody.get() : nullptr;
    if (!body) body = root.getComponent<tw::RigidBody>();
    if (!back) return;
    root.transform.setPositionAndRotation(back->transform.position() + tw::Vec3{0, 1, 0}, back->transform.rotation());
    if (body) {
        // Asleep and standing still: the car waits on its node until it is driven on.
        body->setVelocity({});
        body->setAngularVelocity({});
        body->sleep();
    }
    currentNode = back;
    nodesThisLap = nodesAtWrong;
    // Head for the node after the one it stands on, not for wherever it was lost.
    goNextNode = true;
}

void AIVehicle::throttleAndBraking() {
    GameUI* hud = GameUI::manage.get();
    const bool speaks = hud && isPlayerCar();
    if (speaks) hud->carBrakeWarning = false;
    AINode* n = nodeOf(currentNode.get());
    if (!n) return;
    VehicleControl* car = vehicleControl.get();
    const float speed = car ? car->speed : 0;
    if (AISteer != 0 && speed > 70 && n->nodeSetting.brakeing) {
        AIAccel = -std::fabs(AISteer);
        if (speaks) hud->carBrakeWarning = true;
    } else if (speed > kLiftSpeed && std::fabs(targetAngle) > kLiftAngle && car &&
               car->vehicleMode == VehicleControl::VehicleMode::AICar) {
        // The node ahead is well off to the side at speed: the computer lifts off and lets the
        // engine slow the car into the bend, rather than run wide of it at full speed.
        AIAccel = 0;
    } else {
        AIAccel = 0.2f;
    }
    if (goNextNode) {
        goNextNode = false;
        nextNode = n->nextNode.get();
    }
}

void AIVehicle::steering() {
    tw::SceneObject* next = nextNode.get();
    if (!next) return;
    VehicleControl* car = vehicleControl.get();
    tw::Transform& frame = car ? car->transform() : transform();
    tw::Vec3 p = frame.inverseTransformPoint(next->transform.position());
    targetAngle = std::clamp(std::atan2(p.x, p.z) * tw::kRadToDeg, -65.0f, 65.0f);
    float t = tw::clamp01(steerSpeed / 3);
    float s = t * t * (3 - 2 * t);
    AISteer = AISteer * (1 - s) + (targetAngle / 60) * s;
}

double AIVehicle::raceProgress() const {
    double toNext = 0;
    if (tw::SceneObject* n = nextNode.get()) {
        const tw::SceneObject* front = frontPoint.get();
        tw::Vec3 nose = front ? front->transform.position() : transform().position();
        toNext = std::min<double>((n->transform.position() - nose).length(), 999.0);
    }
    return currentLap * 1e7 + nodesThisLap * 1e3 - toNext;
}

int AIVehicle::playerPlace() {
    VehicleControl* player = AIControl::CurrentVehicle.get();
    if (!player) return 0;
    AIVehicle* mine = player->object().getComponent<AIVehicle>();
    if (!mine) return 0;
    const double me = mine->raceProgress();
    int place = 1;
    for (AIVehicle* other : player->object().scene().findObjectsOfType<AIVehicle>())
        if (other != mine && other->raceProgress() > me) ++place;
    return place;
}

void AIVehicle::describe(tw::Describe<AIVehicle>& d) {
    d.field("carRestTime", &AIVehicle::carRestTime);
    d.field("forwardSpeed", &AIVehicle::forwardSpeed);
    d.field("steerSpeed", &AIVehicle::steerSpeed);
    d.field("nextNodeDistance", &AIVehicle::nextNodeDistance);
    d.field("frontPoint", &AIVehicle::frontPoint);
    d.field("currentNode", &AIVehicle::currentNode);
    d.field("nextNode", &AIVehicle::nextNode);
    d.field("wrongNode", &AIVehicle::wrongNode);
    d.field("currentLap", &AIVehicle::currentLap);
    d.field("playerCurrentTime", &AIVehicle::playerCurrentTime);
    d.field("playerBestTime", &AIVehicle::playerBestTime);
    d.field("playerLastTime", &AIVehicle::playerLastTime);
    d.field("AIAccel", &AIVehicle::AIAccel);
    d.field("AISteer", &AIVehicle::AISteer);
    d.field("AIBrake", &AIVehicle::AIBrake);
    d.field("goNextNode", &AIVehicle::goNextNode);
    d.field("getLap", &AIVehicle::getLap);
    d.field("carPreviousNodes", &AIVehicle::carPreviousNodes);
    d.field("targetAngle", &AIVehicle::targetAngle);
    d.field("restTimeer", &AIVehicle::restTimeer);
}
