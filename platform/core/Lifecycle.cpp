/*
 * Takes a component through creation, enabling, disabling and destruction, its created and live
 * flags deciding which hooks are still owed. Each flag changes before its hook runs, so a nested
 * call from inside the hook does not run it again.
 */
#include "platform/core/Lifecycle.h"

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace tw::lifecycle {

namespace {
NameLookup nameLookup = nullptr;
}

void activate(Component& c) {
    if (c.pendingDestroy || !c.owner->activeInHierarchy()) return;
    if (!c.created) {
        c.created = true;
        Engine::guarded(&c, "onCreate", [&] { c.onCreate(); });
    }
    // Checked afresh because onCreate may have disabled or destroyed the component, deactivated
    // its object, or already brought it live through a nested call.
    if (c.enabledFlag && !c.live && !c.pendingDestroy && c.owner->activeInHierarchy()) {
        c.live = true;
        if (Engine* e = Engine::currentOrNull()) e->enlist(c);
        Engine::guarded(&c, "onEnable", [&] { c.onEnable(); });
    }
}

void deactivate(Component& c) {
    if (!c.live) return;
    c.live = false;
    if (Engine* e = Engine::currentOrNull()) e->unlist(c);
    Engine::guarded(&c, "onDisable", [&] { c.onDisable(); });
}

void finish(Component& c) {
    deactivate(c);
    if (c.created) {
        c.created = false;
        Engine::guarded(&c, "onDestroy", [&] { c.onDestroy(); });
    }
}

void setNameLookup(NameLookup lookup) { nameLookup = lookup; }

const char* registeredName(const std::type_info& type) { return nameLookup ? nameLookup(type) : nullptr; }

} // namespace tw::lifecycle
