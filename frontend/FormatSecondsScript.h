#pragma once
// Turns seconds into the time text the level list and the race results show: "mm:ss.hh".

#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

class FormatSecondsScript : public tw::Component {
public:
    // Minutes, seconds and hundredths, each at least two digits ("01:15.50" for 75.5). The
    // hundredths are truncated, never rounded up.
    static std::string FormatSeconds(float elapsed);

    static void describe(tw::Describe<FormatSecondsScript>&) {}
};
