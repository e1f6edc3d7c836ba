#pragma once
// A node of the scene tree: name, tag, layer, its own active flag, a transform, children and
// components. Objects are owned by their parent (roots by their Scene); nothing is freed by hand:
// destroy() marks the subtree, references read as missing at once, and the memory goes after the
// frame.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace tw {

class Scene;

class SceneObject : public Tracked {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    std::string name;
    std::string tag;
    int layer = 0;
    Transform transform{*this};

    Scene& scene() const { return *owningScene; }

    bool activeSelf() const { return activeFlag; }
    // True when this object and all its parents are active (kept up to date by setActive).
    bool activeInHierarchy() const { return activeCached; }
    void setActive(bool active);

    SceneObject* parent() const { return parentObject; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return childObjects; }
    // Moves this object under `newParent` (null: to the scene root), keeping its world pose or its
    // local values.
    void setParent(SceneObject* newParent, bool keepWorldPose = true);
    // A descendant by name or by a "child/grandchild" path; null when there is none.
    SceneObject* findChild(std::string_view path) const;
    // "Root/Child/Grandchild".
    std::string path() const;
    int siblingIndex() const;
    bool isPendingDestroy() const { return pendingDestroy; }

    // Adds a component. In a live scene it is created (and enabled) at once when this object is
    // active; its per-frame hooks run from the next pass of each list.
    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        addComponent(std::move(c), hooksOf<T>(), &typeid(T));
        return raw;
    }
    Component* addComponent(std::unique_ptr<Component> c, HookMask hooks, const std::type_info* type);

    template <class T>
    T* getComponent() const {
        for (auto& c : componentList)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isPendingDestroy()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : componentList)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isPendingDestroy()) out.push_back(t);
        return out;
    }
    // Searches this object and then its descendants, depth first in child order.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (auto& child : childObjects)
            if (T* t = child->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent())
            if (T* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return componentList; }

    // Requests destruction of this object and its subtree after the frame.
    void destroy();

private:
    friend class Scene;
    friend class Component;
    void refreshActive(bool parentActive);
    void markPendingDestroy();

    Scene* owningScene;
    SceneObject* parentObject = nullptr;
    std::vector<std::unique_ptr<SceneObject>> childObjects;
    std::vector<std::unique_ptr<Component>> componentList;
    bool activeFlag = true;
    bool activeCached = true;
    bool pendingDestroy = false;
};

// Shows or hides a referenced object; a missing one is skipped.
inline void setActive(const Ref<SceneObject>& o, bool active) {
    if (SceneObject* s = o.get()) s->setActive(active);
}

} // namespace tw
