#pragma once
// The steps that bring a component to life and back, shared by SceneObject, Scene and Component.

#include <typeinfo>

namespace tw {

class Component;

namespace lifecycle {

// onCreate (first time only), then onEnable and the engine's lists when enabled and active.
void activate(Component& c);
// onDisable and off the engine's lists, when it was live.
void deactivate(Component& c);
// deactivate, then onDestroy when it was created.
void finish(Component& c);

// The scene-file name of a registered component type, or null (set by the component registry).
using NameLookup = const char* (*)(const std::type_info&);
void setNameLookup(NameLookup lookup);
const char* registeredName(const std::type_info& type);

} // namespace lifecycle
} // namespace tw
