/*
 * Keeps component types in a map by name, for scene files, and an index by C++ type, for naming
 * and finding the type of a live component.
 */
#include "platform/describe/ComponentRegistry.h"

#include "platform/core/Lifecycle.h"

namespace tw {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

namespace {
const char* lookupName(const std::type_info& type) {
    auto* t = ComponentRegistry::instance().find(type);
    return t ? t->name.c_str() : nullptr;
}
} // namespace

void ComponentRegistry::insert(ComponentType t) {
    lifecycle::setNameLookup(&lookupName);
    auto [it, added] = byName.insert_or_assign(t.name, std::move(t));
    // The index can point into byName because a std::map's nodes stay put while others are added.
    byType[std::type_index(*it->second.type)] = &it->second;
    (void)added;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : &it->second;
}

const ComponentType* ComponentRegistry::find(const std::type_info& type) const {
    auto it = byType.find(std::type_index(type));
    return it == byType.end() ? nullptr : it->second;
}

} // namespace tw
