#include "platform/ui/KeyShortcut.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"

namespace tw {

void KeyShortcut::onFrame() {
    if (key.empty()) return;
    auto* b = object().getComponent<Button>();
    if (!b) return;
    // The key lets go of the button when it is up, however it came up (its up edge, or input
    // reset as the window lost focus), or when the button is made not interactable. (Hidden or
    // disabled, the button lets go by itself.)
    if (holding && (!Input::key(key) || !b->interactable)) {
        holding = false;
        b->release();
    }
    if (!b->enabled() || !b->interactable || !object().activeInHierarchy()) return;
    if (Input::keyDown(key)) {
        // A panel drawn over the button (the pause panel over the park button) takes the key as
        // it would take the tap.
        if (Engine* e = Engine::currentOrNull())
            if (auto* ui = e->subsystem<UiRenderer>(); ui && ui->covered(object())) return;
        if (widgetPressFeedback) widgetPressFeedback();
        b->press();
        holding = b->isHeld();
        b->click();
    }
}

void KeyShortcut::describe(Describe<KeyShortcut>& d) { d.field("key", &KeyShortcut::key); }

} // namespace tw
