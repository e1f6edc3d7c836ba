#include "app/Components.h"

#include "camera/QVX_Camera2.h"
#include "camera/TruckCam.h"
#include "frontend/FormatSecondsScript.h"
#include "frontend/MainMenu.h"
#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "mission/AIPath.h"
#include "mission/CanvasControl.h"
#include "mission/DrivingControls.h"
#include "mission/Finish.h"
#include "mission/MudPhysics.h"
#include "mission/TruckControls.h"
#include "mission/cam.h"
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
    r.add<AIControl>("AIControl");
    r.add<AINode>("AINode");
    r.add<AIPath>("AIPath");
    r.add<cam>("cam");
    r.add<CanvasControl>("CanvasControl");
    r.add<Finish>("Finish");
    r.add<MudPhysics>("MudPhysics");
    r.add<TruckControls>("TruckControls");
    r.add<DrivingControls>("DrivingControls");
    r.add<TruckCam>("TruckCam");
    r.add<QVX_Camera2>("QVX_Camera2");
}

} // namespace app
