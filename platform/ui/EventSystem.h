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

    // A layer drawn over everything (a full-screen advert) that takes every tap while it is up:
    // only widgets under `root` take taps, pointer hits and keys; nothing reaches the game behind
    // it. Null (or a destroyed root) lifts it.
    void setModal(SceneObject* root) { modalRoot = root; }
    SceneObject* modal() const { return modalRoot.get(); }
    // Whether `o` may take input now: no modal layer, or `o` lies under it.
    bool reachable(const SceneObject& o) const;

private:
    Ref<SceneObject> selection;
    Ref<SceneObject> modalRoot;
};

} // namespace tw
