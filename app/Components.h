#pragma once

namespace app {
// Registers every component type scene files may name: the engine's and the game's. Idempotent.
void registerAllComponents();
} // namespace app
