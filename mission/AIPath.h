#pragma once
// A chain of path nodes: the children of this object, numbered 1, 2, 3 ... in child order and
// linked to their neighbours each time the level editor redraws the path.

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class AIPath : public tw::Component {
public:
    tw::Color pathColor{1, 0.5f, 0, 1};

    // Numbers and links the nodes (a node whose name is corrected later in the same pass is
    // linked on the next redraw).
    void OnDrawGizmos();
    static void describe(tw::Describe<AIPath>& d);
};
