#pragma once
// A key that clicks the button on its own object: each time the key goes down, every handler of
// the button's click list runs, whether or not the button is interactable.

#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class RunButton : public tw::Component {
public:
    std::string keyPress; // the key's name, e.g. "Escape", "R"

    void onFrame() override;
    static void describe(tw::Describe<RunButton>& d);
};
