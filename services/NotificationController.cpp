#include "services/NotificationController.h"

#include "platform/core/Engine.h"
#include "platform/core/Settings.h"
#include "platform/log/Log.h"

NotificationController::NotificationController() : webServer(tw::Settings::instance().text("webServer")) {}

void NotificationController::onStart() {
    tw::PushClient* push = tw::PushClient::of(tw::Engine::current());
    if (!push) return;
    push->onTokenReceived(*this, [this](const std::string& token) { OnTokenReceived(token); });
    push->onMessageReceived(*this, [this](const tw::PushMessage& m) { OnMessageReceived(m); });
    // FIXME: the display is not switched out of full screen here: the platform has no display
    // facade for game code yet, and the game starts windowed (F11 is the player's own choice).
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
    // FIXME: the form POST (one field, "recipient" = kTopic, to webServer + kDelayedPath, with the
    // "gameKey" setting in the header X-Tarnwick-Key, never logged) goes through the platform's web
    // layer, which is not in this build yet; until it is, the request fails as an unreachable
    // server does.
    tw::Log::error(std::string("Error: Failed to Send Message.\nFrom web server: ") +
                   "no web requests in this build (" + webServer + kDelayedPath + ")");
    co_return;
}

void NotificationController::describe(tw::Describe<NotificationController>& d) {
    d.field("deviceTokenText", &NotificationController::deviceTokenText);
    d.field("dataText", &NotificationController::dataText);
    d.field("webServer", &NotificationController::webServer);
    d.op("OnButtonSendDelayedMessage", &NotificationController::OnButtonSendDelayedMessage);
}
