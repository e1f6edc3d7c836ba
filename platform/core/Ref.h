#pragma once
// Handles to scene objects and components that read as missing once the target is destroyed.
//
// Every scene object and component carries a shared liveness record. A Ref keeps the raw pointer
// and a weak hold on that record; it reads as null from the moment destruction is requested (the
// memory itself goes after the frame, so a pointer already on the stack stays usable until then).
// Going through a missing reference with -> or * throws MissingReference, which the callback
// guard logs with the component's path: test with `if (ref)` first.

#include <memory>
#include <stdexcept>

namespace tw {

struct Liveness {
    bool alive = true;
};

class Tracked {
public:
    Tracked() : liveness(std::make_shared<Liveness>()) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() { liveness->alive = false; }

    bool isAlive() const { return liveness->alive; }
    const std::shared_ptr<Liveness>& livenessRecord() const { return liveness; }

protected:
    void markDead() { liveness->alive = false; }

private:
    std::shared_ptr<Liveness> liveness;
};

struct MissingReference : std::logic_error {
    MissingReference() : std::logic_error("used a reference to a missing object (destroyed or never set)") {}
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { *this = target; }
    template <class U>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    Ref& operator=(T* target) {
        ptr = target;
        life = target ? std::weak_ptr<Liveness>(target->livenessRecord()) : std::weak_ptr<Liveness>();
        record = target ? target->livenessRecord().get() : nullptr;
        return *this;
    }

    T* get() const {
        // References are read on the game's thread only: while the record has an owner it can be
        // read in place, without taking a share of it for the look (two locked operations).
        if (!ptr || life.expired()) return nullptr;
        return record->alive ? ptr : nullptr;
    }
    T* operator->() const { return present(); }
    T& operator*() const { return *present(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    // Whether anything was ever assigned (a destroyed target still counts as missing for get()).
    bool isAssigned() const { return ptr != nullptr; }
    void reset() { *this = nullptr; }

private:
    T* present() const {
        if (T* p = get()) return p;
        throw MissingReference();
    }

    T* ptr = nullptr;
    std::weak_ptr<Liveness> life;
    const Liveness* record = nullptr; // valid while `life` has not expired
};

} // namespace tw
