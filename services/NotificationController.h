#pragma once
// The menu's push notifications: registration and the subscription to every installation's topic,
// a label showing the body of the last notification, and a button asking the game's own server to
// send a notification to that topic a little later.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/describe/Describe.h"
#include "platform/push/PushClient.h"
#include "platform/ui/Widgets.h"

class NotificationController : public tw::Component {
public:
    static constexpr const char* kTopic = "/topics/all";
    static constexpr const char* kDelayedPath = "/PushNotificationsTutorial/SendNotificationWithDelay.php";
    // Seconds the request waits at most for our subscription to the topic to stand.
    static constexpr int kSubscriptionWait = 5;
    // Where our servers look for the game's key.
    static constexpr const char* kKeyHeader = "X-Tarnwick-Key";

    // Shows the body of each incoming notification.
    tw::Ref<tw::Text> deviceTokenText;
    // Left for data entries; nothing writes it.
    tw::Ref<tw::Text> dataText;
    // The delayed-notification server, scheme and host without a path; the "webServer" setting
    // unless scene data says otherwise.
    std::string webServer;
    // The last registration token; "" until the first.
    std::string myDeviceToken;

    NotificationController();
    void onStart() override;
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const tw::PushMessage& message);
    // Bound to the menu's button.
    void OnButtonSendDelayedMessage();
    tw::Routine SendDelayedMessage();
    static void describe(tw::Describe<NotificationController>& d);
};
