/*
 * Tests the truck's position against the terrain every frame and, once it is out, sets it down at
 * the nearest node of the AI path. The truck and terrain lookups repeat until they succeed, and
 * nothing is tested before both exist. putBack reuses the terrain found by onFrame to get the
 * height at the chosen node.
 */
#include "mission/FallReset.h"

#include <cmath>
#include <string>
#include <vector>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/Terrain.h"

namespace {
// Height is left out, so a deep fall does not change which node is nearest.
float flat(tw::Vec3 a, tw::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
} // namespace

void FallReset::onFrame() {
    if (!truck) truck = object().scene().findWithTag("Vehicle");
    tw::SceneObject* t = truck.get();
    if (!ground) ground = object().scene().findObjectOfType<tw::Terrain>();
    tw::Terrain* g = ground.get();
    if (!t || !g) return;
    const tw::Vec3 p = t->transform.position();
    const tw::Vec3 origin = g->object().transform.position();
    // Comparisons with NaN are false, so a broken position would pass the bounds tests below
    // unless checked for itself.
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    // size.y is the extent along z. With origin.x 0, size.x 500 and margin 2, x may run from -2 to
    // 502.
    const bool off = !finite || p.x < origin.x - margin || p.z < origin.z - margin ||
                     p.x > origin.x + g->size.x + margin || p.z > origin.z + g->size.y + margin;
    // The height is asked for only inside the square. A non-finite position is replaced by the
    // terrain's origin, so the distances in putBack stay comparable.
    if (off || p.y < g->heightAt(p) - below) putBack(*t, finite ? p : origin);
}

void FallReset::putBack(tw::SceneObject& t, tw::Vec3 from) {
    AIControl* control = object().getComponent<AIControl>();
    if (!control) control = object().scene().findObjectOfType<AIControl>();
    // The path, node by node, stopping at a node seen before.
    std::vector<tw::SceneObject*> nodes;
    // The chain may loop back on itself; without the seen test this walk would not end. A node
    // without an AINode is still kept, as the last one.
    for (tw::SceneObject* n = control ? control->firstAINode.get() : nullptr; n;) {
        bool seen = false;
        for (tw::SceneObject* m : nodes)
            seen = seen || m == n;
        if (seen) break;
        nodes.push_back(n);
        AINode* node = n->getComponent<AINode>();
        n = node ? node->nextNode.get() : nullptr;
    }
    // Without a chain the start point serves as the only node; without that too, the truck stays
    // put and is not counted.
    if (nodes.empty()) {
        if (control && control->startPoint)
            nodes.push_back(control->startPoint.get());
        else
            return;
    }
    size_t best = 0;
    for (size_t i = 1; i < nodes.size(); ++i)
        if (flat(nodes[i]->transform.position(), from) < flat(nodes[best]->transform.position(), from)) best = i;
    tw::Vec3 at = nodes[best]->transform.position();
    // Heading is towards the next node; the last node continues the direction from the one before,
    // and a lone node uses its own forward.
    tw::Vec3 along = best + 1 < nodes.size() ? nodes[best + 1]->transform.position() - at
                     : best > 0              ? at - nodes[best - 1]->transform.position()
                                             : nodes[best]->transform.forward();
    along.y = 0;
    // Nodes directly above one another leave no horizontal direction to normalize. The negated
    // test also catches NaN.
    if (!(along.length() > 1e-3f)) along = {0, 0, 1};
    if (tw::Terrain* g = ground.get()) at.y = g->heightAt(at);
    at.y += lift;
    t.transform.setPositionAndRotation(at, tw::Quat::lookRotation(along.normalized()));
    // Otherwise the truck would keep the speed and spin of its fall after being moved.
    if (tw::RigidBody* body = t.getComponent<tw::RigidBody>()) {
        body->setVelocity({});
        body->setAngularVelocity({});
    }
    ++count;
    tw::Log::info("the truck left the ground; put back on the road at " + nodes[best]->name);
}

void FallReset::describe(tw::Describe<FallReset>& d) {
    d.field("below", &FallReset::below);
    d.field("margin", &FallReset::margin);
    d.field("lift", &FallReset::lift);
}
