#pragma once
// The base of every game and platform component. The engine calls the hooks below at fixed
// moments of the frame (see Engine::frame); a component registers only for the per-frame hooks it
// overrides, so an idle component costs nothing per frame.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <type_traits>

#include "platform/core/Lifecycle.h"
#include "platform/core/Ref.h"

namespace tw {

class SceneObject;
class Transform;
class Routine;
struct Collision;
class Collider;

enum HookMask : uint8_t {
    HookNone = 0,
    HookFrame = 1,
    HookAfterFrame = 2,
    HookPhysicsStep = 4,
};

class Component : public Tracked {
public:
    Component() = default;
    ~Component() override;

    SceneObject& object() const { return *owner; }
    Transform& transform() const;

    bool enabled() const { return enabledFlag; }
    void setEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool isPendingDestroy() const { return pendingDestroy; }
    // Requests destruction of this component alone after the frame.
    void destroy();

    // The registered type name (scene files, logs), or the C++ name for unregistered types.
    const char* typeName() const;
    const std::type_info& typeInfo() const { return *cppType; }

    // Starts a routine owned by this component: it runs at once up to its first wait, and ends
    // when it returns or when this component is destroyed.
    void startRoutine(Routine routine);
    // Calls `fn` after `seconds` of scaled time (0: at the routine stage of this frame), unless
    // this component is destroyed first.
    void invoke(std::function<void()> fn, float seconds);

    // --- Hooks. Each is called by the engine only; the frame order is written above Engine::frame.
    // Once, when the object is first active in the hierarchy (scene loads: after every reference
    // of the scene is resolved).
    virtual void onCreate() {}
    // Each time the component becomes active and enabled (right after onCreate the first time).
    virtual void onEnable() {}
    // Each time it stops being active and enabled, and before onDestroy.
    virtual void onDisable() {}
    // Once, before the first onFrame, at the start stage of the first frame it is enabled in.
    virtual void onStart() {}
    // Every frame while active and enabled.
    virtual void onFrame() {}
    // Every frame after every onFrame and the routines.
    virtual void onAfterFrame() {}
    // Every fixed step, before the physics world steps.
    virtual void onPhysicsStep() {}
    // After a physics step, for each collider pair that began or stopped overlapping a trigger
    // on this object; `other` is the collider of the other object.
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerLeave(Collider& /*other*/) {}
    // After a physics step, for each contact of a collider of this object that began or continued.
    virtual void onCollisionBegin(const Collision& /*collision*/) {}
    virtual void onCollisionContinue(const Collision& /*collision*/) {}
    // Once, when the component goes (its object destroyed, or the scene replaced).
    virtual void onDestroy() {}

private:
    friend class SceneObject;
    friend class Engine;
    friend class Scene;
    friend void lifecycle::activate(Component&);
    friend void lifecycle::deactivate(Component&);
    friend void lifecycle::finish(Component&);

    SceneObject* owner = nullptr;
    const std::type_info* cppType = &typeid(Component);
    HookMask hooks = HookNone;
    bool enabledFlag = true;
    bool created = false;
    bool started = false;
    bool live = false; // onEnable'd and in the engine's lists
    bool pendingDestroy = false;
    int slot[3] = {-1, -1, -1};
};

// Which per-frame hooks T overrides: taking the address names the class that declares the hook,
// which is Component itself unless T or a base between them overrides it.
template <class T>
constexpr HookMask hooksOf() {
    int m = HookNone;
    if constexpr (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) m |= HookFrame;
    if constexpr (!std::is_same_v<decltype(&T::onAfterFrame), void (Component::*)()>) m |= HookAfterFrame;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>) m |= HookPhysicsStep;
    return static_cast<HookMask>(m);
}

} // namespace tw
