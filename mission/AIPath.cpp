/*
 * Rebuilds a path from its child objects on each editor redraw: gives each child a node, a colour
 * and a number, then links neighbours by looking those numbers up.
 */
#include "mission/AIPath.h"

#include <string>

#include "mission/AINode.h"
#include "platform/core/SceneObject.h"

namespace {
// Gives the first live child with that name, or null.
tw::SceneObject* directChild(const tw::SceneObject& parent, const std::string& name) {
    for (auto& c : parent.children())
        if (!c->isPendingDestroy() && c->name == name) return c.get();
    return nullptr;
}
} // namespace

void AIPath::OnDrawGizmos() {
    int k = 1;
    // Index loop: adding a node component never changes the children, but stay safe.
    for (size_t i = 0; i < object().children().size(); ++i, ++k) {
        tw::SceneObject& child = *object().children()[i];
        AINode* node = child.getComponent<AINode>();
        if (!node) node = child.addComponent<AINode>();
        node->GizmosColor = pathColor;
        if (child.name != std::to_string(k)) child.name = std::to_string(k);
        // Found by name, so order matters: with children "1", "x", "3", the first pass finds no
        // "2" for node 1, then renames "x"; the next pass links them. No match leaves the old
        // link.
        if (tw::SceneObject* next = directChild(object(), std::to_string(k + 1))) node->nextNode = next;
        if (tw::SceneObject* prev = directChild(object(), std::to_string(k - 1))) node->previousNode = prev;
    }
}

void AIPath::describe(tw::Describe<AIPath>& d) {
    d.field("pathColor", &AIPath::pathColor);
    d.op("OnDrawGizmos", &AIPath::OnDrawGizmos);
}
