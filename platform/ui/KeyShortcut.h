#pragma once
// A key that works a button on a desktop: going down it clicks the button on the same object
// and fires its press list, coming up fires its release list (a horn held by the key). Only an
// active, interactable button answers, and only when no panel covers it, exactly as it would to a
// tap.

#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class KeyShortcut : public Component {
public:
    std::string key; // SDL's key name, e.g. "C", "Escape", "H"

    void onFrame() override;
    static void describe(Describe<KeyShortcut>& d);

private:
    bool holding = false; // the key holds the button down
};

} // namespace tw
