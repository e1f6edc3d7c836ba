#pragma once
// Opens the address a button passes, as it is (the platform opener refuses what is not a web or
// store address).

#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class OpenURL : public tw::Component {
public:
    void OpenTab(const std::string& URL);
    static void describe(tw::Describe<OpenURL>& d);
};
