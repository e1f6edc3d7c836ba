/*
 * Builds, walks and frees a tree in which the scene owns the roots and each object owns its
 * children. Components gathered before the scene goes live are activated by makeLive(), or by
 * awaken() for one held subtree, parents before children. Destruction has two steps: marking makes
 * objects read as missing at once, and sweep() later finishes their components and erases the
 * owning pointers. Loops that run hooks go by index, since a hook may grow the list being walked.
 */
#include "platform/core/Scene.h"

#include "platform/core/Engine.h"
#include "platform/core/Lifecycle.h"

namespace tw {

Scene::Scene(std::string name, int buildIndex) : sceneName(std::move(name)), index(buildIndex) {}

// Called from the destructor body, while the root list and flags still exist for the hooks that
// clear() sets off.
Scene::~Scene() { clear(); }

SceneObject* Scene::createObject(std::string name, SceneObject* parent) {
    if (parent && &parent->scene() != this) parent = nullptr;
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = obj.get();
    raw->parentObject = parent;
    raw->activeCached = parent ? parent->activeCached : true;
    (parent ? parent->childObjects : rootObjects).push_back(std::move(obj));
    // Made under an object on its way out: it goes with it (and reads as missing from the start).
    if (parent && parent->isPendingDestroy()) raw->markPendingDestroy();
    return raw;
}

namespace {
void awakenTree(SceneObject& o) {
    if (!o.activeInHierarchy() || o.isPendingDestroy()) return;
    for (size_t i = 0; i < o.components().size(); ++i) lifecycle::activate(*o.components()[i]);
    for (size_t i = 0; i < o.children().size(); ++i) awakenTree(*o.children()[i]);
}
} // namespace

void Scene::makeLive() {
    // Set before the walk, so a component that a hook adds to an active object already passed
    // activates at once instead of being missed.
    live = true;
    for (size_t i = 0; i < rootObjects.size(); ++i) awakenTree(*rootObjects[i]);
}

// Does nothing while a hold remains, so releaseActivation() has to come first.
void Scene::awaken(SceneObject& root) {
    if (activatesAtOnce()) awakenTree(root);
}

void Scene::visit(const std::function<bool(SceneObject&)>& fn) const {
    // Explicit stack: deep trees must not cost recursion depth, and `fn` may stop early.
    std::vector<SceneObject*> stack;
    for (auto it = rootObjects.rbegin(); it != rootObjects.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->isPendingDestroy()) continue;
        if (!fn(*o)) return;
        // Read after `fn`, so children it adds are visited too. Pushing in reverse keeps tree
        // order: roots A (holding B, C) and D come out as A, B, C, D.
        auto& ch = o->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(it->get());
    }
}

SceneObject* Scene::findWithTag(std::string_view tag) const {
    SceneObject* found = nullptr;
    visit([&](SceneObject& o) {
        if (o.activeInHierarchy() && o.tag == tag) found = &o;
        return found == nullptr;
    });
    return found;
}

std::vector<SceneObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    visit([&](SceneObject& o) {
        if (o.activeInHierarchy() && o.tag == tag) out.push_back(&o);
        return true;
    });
    return out;
}

// Roots may share a name: when one lacks the rest of the path, the next is tried. "A/B/C" picks
// root "A" and asks it for "B/C".
SceneObject* Scene::findByPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : rootObjects) {
        if (r->isPendingDestroy() || r->name != first) continue;
        if (slash == std::string_view::npos) return r.get();
        if (SceneObject* o = r->findChild(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

namespace {
void finishTree(SceneObject& o) {
    for (size_t i = 0; i < o.components().size(); ++i) lifecycle::finish(*o.components()[i]);
    for (size_t i = 0; i < o.children().size(); ++i) finishTree(*o.children()[i]);
}
} // namespace

void Scene::sweepChildren(std::vector<std::unique_ptr<SceneObject>>& list) {
    for (size_t i = 0; i < list.size();) {
        SceneObject& o = *list[i];
        if (o.pendingDestroy) {
            finishTree(o);
            // finishTree may have added objects; find this one again before erasing it.
            for (size_t j = 0; j < list.size(); ++j)
                if (list[j].get() == &o) {
                    // Frees the whole subtree, so `o` must not be used after this. `i` stays put:
                    // with B erased from A, B, C, index 1 holds C.
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                    break;
                }
            continue;
        }
        auto& comps = o.componentList;
        for (size_t c = 0; c < comps.size();) {
            if (comps[c]->pendingDestroy) {
                Component* dying = comps[c].get();
                lifecycle::finish(*dying);
                for (size_t k = 0; k < comps.size(); ++k)
                    if (comps[k].get() == dying) {
                        comps.erase(comps.begin() + static_cast<std::ptrdiff_t>(k));
                        break;
                    }
                continue;
            }
            ++c;
        }
        sweepChildren(o.childObjects);
        ++i;
    }
}

void Scene::sweep() {
    // Hooks run during the sweep may destroy more; go round until nothing is left to take.
    for (int round = 0; sweepNeeded && round < 16; ++round) {
        // Cleared before the walk, so a destroy() inside a hook sets it again and earns another
        // round. If 16 rounds are not enough it stays set, and the rest waits for the next
        // sweep().
        sweepNeeded = false;
        sweepChildren(rootObjects);
    }
}

void Scene::clear() {
    // All roots are marked before the first hook runs, so references into any part of the tree
    // already read as missing.
    for (auto& r : rootObjects) r->markPendingDestroy();
    for (size_t i = 0; i < rootObjects.size(); ++i) finishTree(*rootObjects[i]);
    rootObjects.clear();
    sweepNeeded = false;
    live = false;
}

} // namespace tw
