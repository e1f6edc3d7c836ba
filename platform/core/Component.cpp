/*
 * Carries out a component's own requests by handing them on: enabling goes to the lifecycle
 * functions, destruction to the scene's sweep, and routines and delayed calls to the running
 * engine.
 */
#include "platform/core/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <string>
#include <typeindex>

#include "platform/core/Engine.h"
#include "platform/core/Lifecycle.h"
#include "platform/core/SceneObject.h"

namespace tw {

Component::~Component() = default;

Transform& Component::transform() const { return owner->transform; }

bool Component::isActiveAndEnabled() const {
    return enabledFlag && owner && owner->activeInHierarchy() && !pendingDestroy;
}

void Component::setEnabled(bool enabled) {
    if (enabledFlag == enabled) return;
    enabledFlag = enabled;
    // The flag is already stored, so a change made while the object is inactive runs no hooks
    // here.
    if (!owner || !owner->scene().activatesAtOnce() || !owner->activeInHierarchy()) return;
    if (enabled)
        lifecycle::activate(*this);
    else
        lifecycle::deactivate(*this);
}

void Component::destroy() {
    if (pendingDestroy) return;
    pendingDestroy = true;
    // Marked dead at once, though the object stays in memory until the sweep; the engine drops
    // routines and calls whose owner is dead.
    markDead();
    if (owner) owner->scene().requestSweep();
}

const char* Component::typeName() const {
    if (const char* n = lifecycle::registeredName(*cppType)) return n;
    // Unregistered (test) types: the demangled C++ name, kept for the life of the process.
    static std::map<std::type_index, std::string> names;
    // Demangled only on a type's first request; map entries do not move, so returned pointers stay
    // valid as others are added.
    auto [it, added] = names.try_emplace(std::type_index(*cppType));
    if (added) {
        int status = 0;
        char* d = abi::__cxa_demangle(cppType->name(), nullptr, nullptr, &status);
        it->second = status == 0 && d ? d : cppType->name();
        std::free(d);
    }
    return it->second.c_str();
}

void Component::startRoutine(Routine routine) {
    // release() hands over the coroutine, so with no engine to take it, it must be destroyed here.
    Routine::Handle h = routine.release();
    if (!h) return;
    if (Engine* e = Engine::currentOrNull())
        e->schedule(*this, h);
    else
        h.destroy();
}

void Component::invoke(std::function<void()> fn, float seconds) {
    if (Engine* e = Engine::currentOrNull()) e->scheduleCall(*this, std::move(fn), seconds);
}

} // namespace tw
