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
    // Made not interactable while the key holds it: it lets go now. (Hidden or disabled, the
    // button lets go by itself.)
    if (!b->interactable) b->release();
    if (!b->enabled() || !b->interactable || !object().activeInHierarchy()) return;
    if (Input::keyDown(key)) {
        // A panel drawn over the button (the pause panel over the park button) takes the key as
        // it would take the tap.
        if (Engine* e = Engine::currentOrNull())
            if (auto* ui = e->subsystem<UiRenderer>(); ui && ui->covered(object())) return;
        if (widgetPressFeedback) widgetPressFeedback();
        b->press();
        b->click();
    }
    if (Input::keyUp(key)) b->release();
}

void KeyShortcut::describe(Describe<KeyShortcut>& d) { d.field("key", &KeyShortcut::key); }

} // namespace tw
