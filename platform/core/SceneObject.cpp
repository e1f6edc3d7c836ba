/*
 * Keeps an object's place in the tree, its active state and its components in step. `activeFlag`
 * is the object's own switch, while `activeCached` also counts its ancestors; refreshActive()
 * carries a change of the latter down the subtree and runs the hooks. Reparenting moves the owning
 * pointer between child lists, then refreshes that state. destroy() only marks the subtree and
 * asks the scene for a sweep, which frees it later.
 */
#include "platform/core/SceneObject.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Lifecycle.h"
#include "platform/core/Scene.h"

namespace tw {

SceneObject::SceneObject(Scene& scene, std::string objectName)
    : name(std::move(objectName)), owningScene(&scene) {}

SceneObject::~SceneObject() = default;

void SceneObject::setActive(bool active) {
    if (activeFlag == active) return;
    activeFlag = active;
    refreshActive(parentObject ? parentObject->activeCached : true);
}

void SceneObject::refreshActive(bool parentActive) {
    bool now = parentActive && activeFlag;
    // Descendants depend only on this value, so no change here means none below. Switching on an
    // object under an inactive parent gives false && true = false and ends here, with no hooks
    // run.
    if (now == activeCached) return;
    // Stored before any hook runs; the checks in the loops below compare against it to notice a
    // nested switch.
    activeCached = now;
    // Index loops: a hook may add components or children while we walk. A hook may also switch
    // this object (or a parent) again; that inner call has then brought the whole subtree to the
    // new state, and going on with `now` would wake children under an inactive parent.
    if (owningScene->activatesAtOnce() && !pendingDestroy) {
        for (size_t i = 0; i < componentList.size(); ++i) {
            if (activeCached != now) return;
            Component& c = *componentList[i];
            if (now)
                lifecycle::activate(c);
            else
                lifecycle::deactivate(c);
        }
    }
    // Runs even when the scene is not live, so that makeLive() finds the right state on every
    // level.
    for (size_t i = 0; i < childObjects.size(); ++i) {
        if (activeCached != now) return;
        childObjects[i]->refreshActive(now);
    }
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorldPose) {
    if (newParent == parentObject) return;
    for (SceneObject* p = newParent; p; p = p->parentObject)
        if (p == this) return; // would make a loop
    if (newParent && &newParent->scene() != owningScene) return;

    // Taken while the old parent is still linked, for restoring after the move.
    Vec3 pos = transform.position();
    Quat rot = transform.rotation();
    Vec3 scl = transform.lossyScale();

    auto& from = parentObject ? parentObject->childObjects : owningScene->rootObjects;
    auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == this; });
    if (it == from.end()) return;
    // Ownership is taken out first; erasing the entry while it still held the pointer would delete
    // this object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    auto& to = newParent ? newParent->childObjects : owningScene->rootObjects;
    to.push_back(std::move(self));
    parentObject = newParent;
    // Under an object on its way out, it goes with it: its parent's sweep takes the whole subtree.
    if (newParent && newParent->pendingDestroy && !pendingDestroy) markPendingDestroy();

    if (keepWorldPose) {
        transform.setPosition(pos);
        transform.setRotation(rot);
        Vec3 ps = newParent ? newParent->transform.lossyScale() : Vec3::one();
        // World scale 6 under a parent of scale 2 gives local 3. An axis where the parent's scale
        // is 0 cannot be divided and keeps the world value.
        transform.localScale = {ps.x != 0 ? scl.x / ps.x : scl.x, ps.y != 0 ? scl.y / ps.y : scl.y,
                                ps.z != 0 ? scl.z / ps.z : scl.z};
    }
    // Comes last, so hooks see the new parent and the restored pose.
    refreshActive(newParent ? newParent->activeCached : true);
}

// Takes the first match on each level and never backs up to try a sibling of the same name.
// Inactive children count; an empty path gives null.
SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto& c : at->childObjects)
            if (!c->pendingDestroy && c->name == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        at = next;
        // Needed because npos + 1 wraps to 0: nothing would be removed and the last name would be
        // searched for again one level down.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return at == this ? nullptr : const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const {
    return parentObject ? parentObject->path() + "/" + name : name;
}

int SceneObject::siblingIndex() const {
    auto& list = parentObject ? parentObject->childObjects : owningScene->rootObjects;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

Component* SceneObject::addComponent(std::unique_ptr<Component> c, HookMask hooks, const std::type_info* type) {
    Component* raw = c.get();
    raw->owner = this;
    raw->hooks = hooks;
    raw->cppType = type;
    componentList.push_back(std::move(c));
    // The owner, hooks and list entry are in place before this runs. Otherwise activation waits
    // for makeLive(), awaken() or a later refreshActive().
    if (owningScene->activatesAtOnce() && activeCached && !pendingDestroy) lifecycle::activate(*raw);
    return raw;
}

void SceneObject::destroy() {
    if (pendingDestroy) return;
    markPendingDestroy();
    // sweep() does nothing without this request, as marking alone does not raise it.
    owningScene->requestSweep();
}

// Components are marked one by one because each has its own liveness record, which references to
// it read.
void SceneObject::markPendingDestroy() {
    pendingDestroy = true;
    markDead();
    for (auto& c : componentList) {
        c->pendingDestroy = true;
        c->markDead();
    }
    for (auto& child : childObjects) child->markPendingDestroy();
}

} // namespace tw
