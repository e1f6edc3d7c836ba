/*
 * Sends the text through an Android intent when a bridge exists, and otherwise through the
 * clipboard with a timed notice. The click starts a routine, which waits for the end of the frame
 * before it picks the path.
 */
#include "services/share.h"

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/system/AndroidBridge.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Opener.h"

void share::OnAndroidTextSharingClick() { startRoutine(ShareAndroidText()); }

void share::RateUs() { tw::Opener::open(kRateUsAddress); }

tw::Routine share::ShareAndroidText() {
    co_await tw::endOfFrame();
    tw::AndroidBridge* bridge = tw::AndroidBridge::current();
    if (!bridge) {
        shareOnDesktop();
        co_return;
    }
    // Builds a Java send intent step by step: the text/plain type decides which apps are offered,
    // and subject and body travel as extras.
    const tw::JavaObject intentClass = bridge->findClass("android.content.Intent");
    const tw::JavaObject intent = bridge->newObject(intentClass);
    bridge->call(intent, "setAction", {bridge->getStatic(intentClass, "ACTION_SEND")});
    bridge->call(intent, "setType", {std::string("text/plain")});
    bridge->call(intent, "putExtra", {bridge->getStatic(intentClass, "EXTRA_SUBJECT"), subject});
    bridge->call(intent, "putExtra", {bridge->getStatic(intentClass, "EXTRA_TEXT"), body});
    const tw::JavaObject player = bridge->findClass(tw::AndroidBridge::kPlayerClass);
    const tw::JavaValue activity = bridge->getStatic(player, "currentActivity");
    // The chooser wraps the intent so that the player picks an app each time, even if a default
    // one is set.
    const tw::JavaValue chooser = bridge->callStatic(intentClass, "createChooser", {intent, std::string("Share Via")});
    bridge->call(tw::asObject(activity), "startActivity", {chooser});
}

void share::shareOnDesktop() {
    const bool system = tw::Clipboard::setText(body);
    tw::Log::info(system ? "Shared text put on the clipboard" : "Shared text kept (no system clipboard)");
    tw::Text* line = notice.get();
    // The notice is optional: without it the text has still been handed to the clipboard.
    if (!line) return;
    // Said only when it is true; without a system clipboard the notice shows the text to copy.
    line->text = (system ? "Copied to the clipboard: " : "Share this link: ") + body;
    line->object().setActive(true);
    // With 3 seconds and shares at 0 s and 2 s, the first timer fires at 3 s holding 1 while
    // `shown` is 2, so it leaves the notice alone; the second hides it at 5 s.
    const uint32_t mine = ++shown;
    invoke(
        [this, mine] {
            if (mine != shown) return;
            if (tw::Text* l = notice.get()) l->object().setActive(false);
        },
        noticeSeconds);
}

void share::describe(tw::Describe<share>& d) {
    d.field("subject", &share::subject);
    d.field("body", &share::body);
    d.field("notice", &share::notice);
    d.field("noticeSeconds", &share::noticeSeconds);
    d.op("OnAndroidTextSharingClick", &share::OnAndroidTextSharingClick);
    d.op("RateUs", &share::RateUs);
}
