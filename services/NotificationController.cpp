#include "services/NotificationController.h"

#include <chrono>

#include "platform/core/Engine.h"
#include "platform/core/Settings.h"
#include "platform/log/Log.h"
#include "platform/net/WebRequest.h"
#include "platform/system/Display.h"

NotificationController::NotificationController() : webServer(tw::Settings::instance().text("webServer")) {}

void NotificationController::onStart() {
    if (tw::PushClient* push = tw::PushClient::of(tw::Engine::current())) {
        push->onTokenReceived(*this, [this](const std::string& token) { OnTokenReceived(token); });
        push->onMessageReceived(*this, [this](const tw::PushMessage& m) { OnMessageReceived(m); });
    }
    // The menu with its notification panel is shown in a window.
    tw::Display::requestFullScreen(false);
}

void NotificationController::OnTokenReceived(const std::string& token) {
    myDeviceToken = token;
    tw::Log::info("Received Registration Token: " + token);
    // Every new token subscribes again: subscriptions end with the token they were made under.
    if (tw::PushClient* push = tw::PushClient::of(tw::Engine::current())) push->subscribe(kTopic);
}

void NotificationController::OnMessageReceived(const tw::PushMessage& message) {
    tw::Log::info("Received a new message from: " + message.from);
    // A data-only message leaves the label as it was.
    if (message.notification && deviceTokenText) deviceTokenText->text = message.notification->body;
}

void NotificationController::OnButtonSendDelayedMessage() {
    tw::Log::info("Sending Message");
    startRoutine(SendDelayedMessage());
}

tw::Routine NotificationController::SendDelayedMessage() {
    // A notification asked for before our subscription stands would pass us by: a subscription on
    // its way is given a few seconds (of real time: the wait is the network's) before we ask anyway.
    auto subscribedOrLate = [giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kSubscriptionWait)] {
        tw::PushClient* push = tw::PushClient::of(tw::Engine::current());
        return !push || push->subscribed(kTopic) || std::chrono::steady_clock::now() >= giveUp;
    };
    if (!subscribedOrLate()) co_await tw::until(subscribedOrLate);
    tw::WebOptions options;
    // The game's key rides in a header, so the form keeps its one field; it is never logged.
    std::string key = tw::Settings::instance().text("gameKey");
    if (!key.empty()) options.headers.push_back(std::string(kKeyHeader) + ": " + key);
    tw::WebRequest request = tw::WebRequest::postForm(webServer + kDelayedPath, {{"recipient", kTopic}}, options);
    co_await tw::until([&] { return request.done(); });
    // A refusal (no key, too many requests) is as much a failure to send as no server at all.
    if (request.networkError() || request.status() >= 400) {
        std::string why = request.networkError() ? request.error()
                                                 : "HTTP " + std::to_string(request.status()) + ": " + request.body();
        tw::Log::error("Error: Failed to Send Message.\nFrom web server: " + why);
    } else {
        tw::Log::info("Successfully Sent Message With Delay!\nFrom web server: " + request.body());
    }
}

void NotificationController::describe(tw::Describe<NotificationController>& d) {
    d.field("deviceTokenText", &NotificationController::deviceTokenText);
    d.field("dataText", &NotificationController::dataText);
    d.field("webServer", &NotificationController::webServer);
    d.op("OnButtonSendDelayedMessage", &NotificationController::OnButtonSendDelayedMessage);
}
