#pragma once
// Knows the selected UI object and delivers taps to widgets. Pointer hit-testing feeds it through
// tap(); scripts and tests may tap an object directly.

#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace tw {

class EventSystem {
public:
    static EventSystem& instance();

    SceneObject* selected() const { return selection.get(); }
    void setSelected(SceneObject* o) { selection = o; }

    // A tap on `target`: selects it, then clicks its button or flips its toggle when it is active
    // and interactable. False when nothing took the tap.
    bool tap(SceneObject& target);

private:
    Ref<SceneObject> selection;
};

} // namespace tw
