#pragma once
// The live object tree of one scene: its roots, the finds game code uses, and the rules for
// creating and destroying objects while the frame runs.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SceneObject.h"

namespace tw {

class Scene {
public:
    Scene(std::string name = "scene", int buildIndex = -1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return sceneName; }
    int buildIndex() const { return index; }

    // A new empty active object under `parent` (null: a root). In a live scene its components are
    // created as they are added; while the scene is being built (not live) that waits for
    // makeLive(), so that every reference is resolved first.
    SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return rootObjects; }

    bool isLive() const { return live; }
    // While held, components added to this scene wait for awaken() (a template being built).
    void holdActivation() { ++hold; }
    void releaseActivation() { --hold; }
    bool activatesAtOnce() const { return live && hold == 0; }
    // Creates and enables the components of every active object, in tree order.
    void makeLive();
    // The same for one subtree built while the scene was live but held back (instantiation).
    void awaken(SceneObject& root);

    // Finds among active objects, in tree order; null or empty when none matches.
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    // "Root/Child" from the scene root; inactive objects count.
    SceneObject* findByPath(std::string_view path) const;
    template <class T>
    T* findObjectOfType() const {
        T* found = nullptr;
        visit([&](SceneObject& o) {
            if (!found && o.activeInHierarchy())
                if (T* t = o.getComponent<T>(); t && t->enabled()) found = t;
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        visit([&](SceneObject& o) {
            if (includeInactive || o.activeInHierarchy())
                for (T* t : o.getComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // Depth-first over every object (pending destruction excluded) until `fn` returns false.
    void visit(const std::function<bool(SceneObject&)>& fn) const;

    // Frees what destroy() marked: onDisable/onDestroy, then the memory. Called after the frame.
    void sweep();
    bool hasPendingDestroy() const { return sweepNeeded; }
    // Destroys every object at once (scene replaced, or the engine shutting down).
    void clear();

private:
    friend class SceneObject;
    friend class Component;
    void requestSweep() { sweepNeeded = true; }
    void sweepChildren(std::vector<std::unique_ptr<SceneObject>>& list);

    std::string sceneName;
    int index;
    bool live = false;
    bool sweepNeeded = false;
    int hold = 0;
    std::vector<std::unique_ptr<SceneObject>> rootObjects;
};

} // namespace tw
