#include "services/Bildirim.h"

#include "platform/core/Engine.h"
#include "platform/log/Log.h"

void Bildirim::onStart() {
    // Without a push layer (a test world, a build without one) there is nothing to listen to.
    tw::PushClient* push = tw::PushClient::of(tw::Engine::current());
    if (!push) return;
    push->onTokenReceived(*this, [this](const std::string& token) { OnTokenReceived(token); });
    push->onMessageReceived(*this, [this](const tw::PushMessage& m) { OnMessageReceived(m); });
}

void Bildirim::OnTokenReceived(const std::string& token) { tw::Log::info("Received Registration Token: " + token); }

void Bildirim::OnMessageReceived(const tw::PushMessage& message) {
    tw::Log::info("Received a new message from: " + message.from);
}

void Bildirim::describe(tw::Describe<Bildirim>&) {}
