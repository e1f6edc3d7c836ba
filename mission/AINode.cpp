/*
 * Holds a path node's links and braking mark, and gives the editor its colour.
 */
#include "mission/AINode.h"

#include "platform/core/SceneObject.h"

tw::Color AINode::OnDrawGizmos() {
    // A node without a next one keeps its rotation.
    if (tw::SceneObject* next = nextNode.get()) transform().lookAt(next->transform.position());
    // Braking red overrides the colour AIPath assigned.
    return nodeSetting.brakeing ? tw::Color{1, 0, 0, 1} : GizmosColor;
}

void AINode::describe(tw::Describe<AINode>& d) {
    d.field("nextNode", &AINode::nextNode);
    d.field("previousNode", &AINode::previousNode);
    d.field("nodeSetting", &AINode::nodeSetting);
    d.field("GizmosColor", &AINode::GizmosColor);
}
