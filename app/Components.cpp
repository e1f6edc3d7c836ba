#include "app/Components.h"

#include "frontend/FormatSecondsScript.h"
#include "frontend/MainMenu.h"
#include "platform/scene/ComponentRegistry.h"

namespace app {

void registerAllComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    tw::registerPlatformComponents();
    auto& r = tw::ComponentRegistry::instance();
    r.add<MainMenu>("MainMenu");
    r.add<FormatSecondsScript>("FormatSecondsScript");
}

} // namespace app
