#pragma once
// The smallest push listener: it registers with the push layer and writes each registration token
// and the sender of each incoming message to the debug log.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/push/PushClient.h"

class Bildirim : public tw::Component {
public:
    void onStart() override;
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const tw::PushMessage& message);
    static void describe(tw::Describe<Bildirim>& d);
};
