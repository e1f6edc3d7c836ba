/*
 * Polls the key once a frame and turns a press into a click. Without a key name or a button it
 * does nothing.
 */
#include "services/RunButton.h"

#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Widgets.h"

void RunButton::onFrame() {
    if (keyPress.empty() || !tw::Input::keyDown(keyPress)) return;
    if (tw::Button* b = object().getComponent<tw::Button>()) tw::fire(b->onClick, b);
}

void RunButton::describe(tw::Describe<RunButton>& d) { d.field("keyPress", &RunButton::keyPress); }
