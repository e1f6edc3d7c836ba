#pragma once
// A class-wide event owned by the class `Owner`: anyone may subscribe a handler (and get a token
// to unsubscribe it with), only the owner raises it. Handlers run in the order they came.
//
// The list is copied on every change and the copy swapped in atomically, so subscribing from any
// thread never tears it, and a handler that subscribes or unsubscribes while the event is being
// raised changes the next raise, not this one. Raising happens on the game thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class Owner, class... Args> class SubscriberList {
public:
    using Handler = std::function<void(Args...)>;
    // 0 is never handed out, so a token left at 0 means "not subscribed".
    using Token = uint64_t;

    // An empty handler is not kept (calling it would throw); its token unsubscribes nothing.
    Token subscribe(Handler handler) {
        Token token = ++lastToken;
        if (!handler) return token;
        edit([&](List& list) { list.push_back({token, std::move(handler)}); });
        return token;
    }

    // Unknown or already used tokens are ignored.
    void unsubscribe(Token token) {
        edit([&](List& list) { std::erase_if(list, [&](const Entry& e) { return e.token == token; }); });
    }

    bool hasSubscribers() const {
        auto list = current.load();
        return list && !list->empty();
    }

private:
    friend Owner;

    struct Entry {
        Token token;
        Handler handler;
    };
    using List = std::vector<Entry>;

    void raise(Args... args) const {
        // Hold this version of the list for the whole raise: handlers may edit the live one.
        auto list = current.load();
        if (!list) return;
        for (const Entry& e : *list)
            e.handler(args...);
    }

    template <class F> void edit(F change) {
        std::shared_ptr<const List> seen = current.load();
        for (;;) {
            auto next = seen ? std::make_shared<List>(*seen) : std::make_shared<List>();
            change(*next);
            std::shared_ptr<const List> replacement = std::move(next);
            if (current.compare_exchange_weak(seen, replacement)) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> current;
    std::atomic<Token> lastToken{0};
};
