#pragma once
// One event of an advert (loaded, closed, reward earned...): a list of handlers taking the advert
// that raised it and the event's arguments. The advert service raises events on the game thread,
// at its stage of the frame, never from inside the call that caused them.

#include <functional>
#include <vector>

namespace tw {

class Ad;

template <class Args> class AdEvent {
public:
    using Handler = std::function<void(const Ad& sender, const Args& args)>;

    void subscribe(Handler h) { handlers.push_back(std::move(h)); }
    bool empty() const { return handlers.empty(); }

    // Calls the handlers in the order they subscribed. They run from a copy: a handler may replace
    // (destroy) the advert that raised the event, as a closed handler that requests a new one does;
    // `sender` is valid only until then.
    void raise(const Ad& sender, const Args& args) const {
        std::vector<Handler> copy = handlers;
        for (const Handler& h : copy)
            if (h) h(sender, args);
    }

private:
    std::vector<Handler> handlers;
};

} // namespace tw
