#include "frontend/FormatSecondsScript.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

std::string FormatSecondsScript::FormatSeconds(float elapsed) {
    // The product is taken in single precision, as the time itself is kept (0.29 s shows .29, not
    // .28); then truncated toward zero in 64 bits so a huge or broken value cannot overflow.
    double hundredths = static_cast<double>(elapsed * 100.0f);
    if (!std::isfinite(hundredths)) hundredths = 0;
    hundredths = std::fmax(std::fmin(hundredths, 9e15), -9e15);
    int64_t d = static_cast<int64_t>(hundredths);
    int64_t minutes = d / 6000, seconds = (d % 6000) / 100, rest = d % 100;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(rest));
    return text;
}
