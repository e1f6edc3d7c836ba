/*
 * Delivers a tap to one widget on the target itself, provided the target is active and no modal
 * layer shuts it out.
 */
#include "platform/ui/EventSystem.h"

#include "platform/ui/Widgets.h"

namespace tw {

EventSystem& EventSystem::instance() {
    static EventSystem system;
    return system;
}

bool EventSystem::reachable(const SceneObject& o) const {
    const SceneObject* root = modalRoot.get();
    if (!root) return true;
    // Starts at the object itself, so the modal root is reachable too.
    for (const SceneObject* at = &o; at; at = at->parent())
        if (at == root) return true;
    return false;
}

bool EventSystem::tap(SceneObject& target) {
    if (!target.activeInHierarchy() || !reachable(target)) return false;
    // Selection moves before the click, and also when no widget takes the tap.
    selection = &target;
    if (auto* b = target.getComponent<Button>(); b && b->interactable && b->isActiveAndEnabled()) {
        b->click();
        return true;
    }
    // Also tried when a button is present but cannot be clicked.
    if (auto* t = target.getComponent<Toggle>(); t && t->interactable && t->isActiveAndEnabled()) {
        t->click();
        return true;
    }
    return false;
}

} // namespace tw
