#include "app/Components.h"

#include "camera/QVX_Camera2.h"
#include "camera/TruckCam.h"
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
    r.add<TruckCam>("TruckCam");
    r.add<QVX_Camera2>("QVX_Camera2");
}

} // namespace app
