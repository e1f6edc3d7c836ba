#pragma once
// Every component type that scene files may name, with its fields and bindable operations in a
// type-erased form. Types are registered explicitly at start-up (the app's list of the engine's
// types and the game's own), never by static initialisers a linker may drop.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/describe/Describe.h"

namespace tw {

struct ComponentType {
    // The live component of this type on `o` (the last one when there are several), or null.
    Component* findOn(const SceneObject& o) const {
        Component* found = nullptr;
        for (auto& c : o.components())
            if (c->typeInfo() == *type && !c->isPendingDestroy()) found = c.get();
        return found;
    }

    std::string name;
    const std::type_info* type = nullptr;
    std::function<Component*(SceneObject&)> add;
    std::function<void(Component&, const Json&, ReadContext&, const std::string&)> readFields;
    std::function<Json(const Component&)> writeFields;
    // The action of operation `op` on `target` with `arg`, or null with an error recorded at
    // `where` + ".call" (no such operation) or `where` + ".arg" (a bad argument); `where` is the
    // place of the whole binding, "$...onClick[2]".
    std::function<std::function<void()>(Component& target, const std::string& op, const Json& arg, ReadContext&,
                                        const std::string& where)>
        bind;
};

class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    template <class T>
    void add(const std::string& name) {
        auto d = std::make_shared<Describe<T>>();
        T::describe(*d);
        ComponentType t;
        t.name = name;
        t.type = &typeid(T);
        t.add = [](SceneObject& o) -> Component* { return o.addComponent<T>(); };
        t.readFields = [d](Component& c, const Json& j, ReadContext& ctx, const std::string& where) {
            readFields(*d, static_cast<T&>(c), j, ctx, where, {"type", "enabled"});
        };
        t.writeFields = [d](const Component& c) { return tw::writeFields(*d, static_cast<const T&>(c)); };
        t.bind = [d, name](Component& c, const std::string& op, const Json& arg, ReadContext& ctx,
                           const std::string& where) -> std::function<void()> {
            auto* o = d->findOp(op);
            if (!o) {
                ctx.error(where + ".call", name + " has no operation " + op);
                return nullptr;
            }
            return o->bind(static_cast<T&>(c), arg, ctx, where + ".arg");
        };
        insert(std::move(t));
    }

    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(const std::type_info& type) const;
    const std::map<std::string, ComponentType, std::less<>>& all() const { return byName; }

private:
    void insert(ComponentType t);
    std::map<std::string, ComponentType, std::less<>> byName;
    std::map<std::type_index, const ComponentType*> byType;
};

} // namespace tw
