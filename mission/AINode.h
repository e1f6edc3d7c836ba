#pragma once
// One node of a path the computer drivers follow; the nodes are numbered and linked by AIPath.

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AINode : public tw::Component {
public:
    struct NodeSetting {
        bool brakeing = false;
        static void describe(tw::Describe<NodeSetting>& d) { d.field("brakeing", &NodeSetting::brakeing); }
    };

    tw::Ref<tw::SceneObject> nextNode;
    tw::Ref<tw::SceneObject> previousNode;
    NodeSetting nodeSetting;
    tw::Color GizmosColor{1, 1, 1, 1};

    // The level editor's view of the node: turns it to face the next one and gives the colour to
    // draw it in (red for a braking node).
    tw::Color OnDrawGizmos();
    static void describe(tw::Describe<AINode>& d);
};
