#pragma once
// The provider tests drive: how long loads take, whether they fill, whether shows fail, how many
// frames events come after what caused them, and how long its full-screen adverts last. Read from
// one line of settings ("load=3,fill=0,show=fail,events=2,video=1,close=0.5") or set field by field.

#include "platform/ads/AdProvider.h"

namespace tw {

class ScriptedAds : public AdProvider {
public:
    struct Script {
        int loadFrames = 1;      // frames until a load is answered (at least 1)
        bool fill = true;        // false: every load fails with "no fill"
        bool showFails = false;  // true: every show fails with "show failed"
        int eventFrames = 0;     // frames between a cause and its event
        float closeDelay = 0.5f; // seconds before an interstitial can be closed
        float videoLength = 1;   // seconds of a rewarded video
        float autoClose = -1;    // seconds until a full-screen advert closes itself (<0: never)
    };

    ScriptedAds() = default;
    explicit ScriptedAds(Script s) : script(s) {}

    // Parses "key=value,key=value" (keys load, fill, show, events, close, video, auto); false with
    // `why` naming the bad entry.
    static bool parse(const std::string& text, Script& out, std::string& why);

    std::string name() const override { return "scripted"; }
    int loadFrames(AdKind) const override { return script.loadFrames < 1 ? 1 : script.loadFrames; }
    bool fills(AdKind, std::string& why) override;
    bool canShow(AdKind, std::string& why) override;
    int eventFrames() const override { return script.eventFrames < 0 ? 0 : script.eventFrames; }
    float closeDelay() const override { return script.closeDelay; }
    float videoLength() const override { return script.videoLength; }
    float autoClose(AdKind) const override { return script.autoClose; }
    AdContent content(AdKind kind, uint64_t serial) const override;

    Script script;
};

} // namespace tw
