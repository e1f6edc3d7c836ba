/*
 * Turns a line of settings into a script and answers the advert layer from it. parse() checks each
 * entry with the two readers or against fixed words, and hands over a script only when all entries
 * pass. fills() and canShow() consult the public script at each call, so changing a field alters
 * the next answer.
 */
#include "platform/ads/ScriptedAds.h"

#include <charconv>
#include <cmath>

namespace tw {

namespace {

bool readInt(const std::string& v, int& out) {
    int n = 0;
    auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be the number: "3x" stops at the x and is refused.
    if (err != std::errc() || end != v.data() + v.size() || n < 0 || n > 100000) return false;
    out = n;
    return true;
}

bool readSeconds(const std::string& v, float& out) {
    try {
        size_t used = 0;
        float f = std::stof(v, &used);
        // Negative values pass, since "auto" uses them for never; callers that need 0 or more
        // check it themselves.
        if (used != v.size() || !std::isfinite(f) || f > 3600) return false;
        out = f;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool ScriptedAds::parse(const std::string& text, Script& out, std::string& why) {
    // Starts from the defaults, so keys not given keep them; a repeated key takes its last value.
    Script s;
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // One past the end stops the loop; a trailing comma gives one empty item, skipped below.
        at = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = eq != std::string::npos;
        if (!ok) {
        } else if (key == "load") {
            ok = readInt(value, s.loadFrames);
        } else if (key == "fill") {
            ok = value == "0" || value == "1";
            s.fill = value == "1";
        } else if (key == "show") {
            ok = value == "ok" || value == "fail";
            s.showFails = value == "fail";
        } else if (key == "events") {
            ok = readInt(value, s.eventFrames);
        } else if (key == "close") {
            ok = readSeconds(value, s.closeDelay) && s.closeDelay >= 0;
        } else if (key == "video") {
            ok = readSeconds(value, s.videoLength) && s.videoLength >= 0;
        } else if (key == "auto") {
            ok = readSeconds(value, s.autoClose);
        } else {
            why = "\"" + item + "\": unknown key (load, fill, show, events, close, video, auto)";
            return false;
        }
        if (!ok) {
            why = "\"" + item + "\": not a valid value";
            return false;
        }
    }
    // Reached only when every entry passed, so a failed parse leaves `out` untouched.
    out = s;
    return true;
}

bool ScriptedAds::fills(AdKind, std::string& why) {
    if (script.fill) return true;
    why = "no fill";
    return false;
}

bool ScriptedAds::canShow(AdKind, std::string& why) {
    if (!script.showFails) return true;
    why = "show failed";
    return false;
}

AdContent ScriptedAds::content(AdKind kind, uint64_t serial) const {
    const char* what = kind == AdKind::Banner         ? "TEST BANNER"
                       : kind == AdKind::Interstitial ? "TEST INTERSTITIAL"
                                                      : "TEST VIDEO";
    return {std::string(what) + " " + std::to_string(serial), "scripted advert", {0.6f, 0.3f, 0.9f, 1}};
}

} // namespace tw
