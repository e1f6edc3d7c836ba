#include "platform/ui/EventSystem.h"

#include "platform/ui/Widgets.h"

namespace tw {

EventSystem& EventSystem::instance() {
    static EventSystem system;
    return system;
}

bool EventSystem::tap(SceneObject& target) {
    if (!target.activeInHierarchy()) return false;
    selection = &target;
    if (auto* b = target.getComponent<Button>(); b && b->interactable && b->isActiveAndEnabled()) {
        b->click();
        return true;
    }
    if (auto* t = target.getComponent<Toggle>(); t && t->interactable && t->isActiveAndEnabled()) {
        t->click();
        return true;
    }
    return false;
}

} // namespace tw
