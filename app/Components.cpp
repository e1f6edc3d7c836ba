#include "app/Components.h"

#include "platform/scene/ComponentRegistry.h"

namespace app {

void registerAllComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    tw::registerPlatformComponents();
    auto& r = tw::ComponentRegistry::instance();
    (void)r;
}

} // namespace app
