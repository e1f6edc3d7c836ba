/*
 * Passes a collider's enabling, disabling and refreshing on to the current PhysicsWorld, which
 * does the work; without a world these do nothing and attachedBody() gives null.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/PhysicsWorld.h"

namespace tw {

RigidBody* Collider::attachedBody() const {
    PhysicsWorld* w = PhysicsWorld::currentOrNull();
    return w ? w->bodyOf(*this) : nullptr;
}

void Collider::refresh() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->refresh(*this);
}

void Collider::onEnable() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->enlist(*this);
}

void Collider::onDisable() {
    if (PhysicsWorld* w = PhysicsWorld::currentOrNull()) w->drop(*this);
}

} // namespace tw
