#pragma once
// Sharing a text. On a phone the Android share sheet offers it to the apps that take text; on a
// desktop, which has no share sheet, the text goes on the clipboard and `notice` says so for a
// few seconds. Also the store's details link of this game ("rate us").

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/ui/Widgets.h"

class share : public tw::Component {
public:
    std::string subject = "Tarnwick";
    std::string body = "https://play.google.com/store/apps/details?id=com.tarnwick.snowrace&hl=en_US&gl=US";
    // Desktop only: the line that says the text is on the clipboard, and how long it shows.
    tw::Ref<tw::Text> notice;
    float noticeSeconds = 3;

    static constexpr const char* kRateUsAddress = "market://details?id=YOUR_ID";

    void OnAndroidTextSharingClick();
    void RateUs();
    tw::Routine ShareAndroidText();
    static void describe(tw::Describe<share>& d);

private:
    void shareOnDesktop();
    uint32_t shown = 0; // which share the notice shows, so an older one does not hide it early
};
