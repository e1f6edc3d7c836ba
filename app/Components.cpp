/*
 * Gives the engine's and the game's component types the names by which scene files refer to them.
 * registerAllComponents is the one entry point: its first call runs registerPlatformComponents,
 * which also connects materials to their names, and then adds the game's types to the same
 * ComponentRegistry. loadGameData calls it before loading the materials and the build list, ahead
 * of the first scene. A new component type needs its header in the includes and a line in one of
 * the two functions.
 */
#include "app/Components.h"

#include "camera/CameraImpactRelay.h"
#include "camera/QVX_Camera2.h"
#include "camera/QVX_MobileUIDrag2.h"
#include "camera/TruckCam.h"
#include "frontend/FormatSecondsScript.h"
#include "frontend/MainMenu.h"
#include "mission/AGGlobalSettings.h"
#include "mission/AGGlobalSnow.h"
#include "mission/AGGlobalSnowGrass.h"
#include "mission/AGGlobalSnowHeight.h"
#include "mission/AGGlobalSnowProps.h"
#include "mission/AGGlobalSnowTree.h"
#include "mission/AGGlobalWind.h"
#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "mission/AIPath.h"
#include "mission/Ambience.h"
#include "mission/AnchorOpen.h"
#include "mission/CanvasControl.h"
#include "mission/DrivingControls.h"
#include "mission/ElasticTree.h"
#include "mission/FallReset.h"
#include "mission/Finish.h"
#include "mission/HookControls.h"
#include "mission/MudPhysics.h"
#include "mission/MudSpray.h"
#include "mission/ParkMarker.h"
#include "mission/RainFallow.h"
#include "mission/SoundToggle.h"
#include "mission/TruckControls.h"
#include "mission/cam.h"
#include "mission/kanca.h"
#include "mission/winch.h"
#include "mission/winchUI.h"
#include "platform/audio/AudioSource.h"
#include "platform/describe/ComponentRegistry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/Terrain.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Animator.h"
#include "platform/render/Atmosphere.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/ui/ActiveSwitch.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/CameraSwitcher.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/MobileInput.h"
#include "platform/vehicle/SteeringWheel.h"
#include "platform/vehicle/TruckDrive.h"
#include "platform/vehicle/TruckSound.h"
#include "race/AIVehicle.h"
#include "race/MobileControl.h"
#include "race/VehicleControl.h"
#include "race/VehicleDamage.h"
#include "race/GameUI.h"
#include "race/MiniMap.h"
#include "race/Skidmarks.h"
#include "race/WheelSkidmarks.h"
#include "race/VehicleCamera.h"
#include "services/Bildirim.h"
#include "services/NotificationController.h"
#include "services/DailyReward.h"
#include "services/Networking.h"
#include "services/OpenURL.h"
#include "services/RunButton.h"
#include "services/share.h"
#include "services/AdsGecis.h"
#include "services/AdsManager.h"
#include "services/BannerRaklam2.h"
#include "services/BannerReklam.h"
#include "services/GetFreeCash.h"
#include "services/odulluReklam.h"

namespace app {

namespace {
// The engine's own types (UI widgets, cameras, audio sources, bodies, the truck package), and
// how their material fields find the renderer's materials.
void registerPlatformComponents() {
    // The first function turns a name into a material, the second a material into its name. The
    // library is asked afresh on each call, so the lookup can be installed here although
    // loadGameData fills the library only afterwards. The second spells out its return type
    // because the lambda would otherwise return a copy of the name, not a reference to the one the
    // material holds.
    tw::setMaterialLookup({[](const std::string& name) { return tw::MaterialLibrary::instance().find(name); },
                           [](const tw::Material& m) -> const std::string& { return m.name(); }});
    // registerAllComponents adds the game's types to this same instance, so engine and game names
    // form one set, and a new name has to differ from those in both lists.
    auto& r = tw::ComponentRegistry::instance();
    // The name is a plain literal without the tw:: prefix, and nothing ties it to the type:
    // renaming the class leaves it alone, while changing the string breaks the scene files that
    // use it.
    r.add<tw::RectTransform>("RectTransform");
    r.add<tw::Canvas>("Canvas");
    r.add<tw::Image>("Image");
    r.add<tw::Text>("Text");
    r.add<tw::Button>("Button");
    r.add<tw::Toggle>("Toggle");
    r.add<tw::Slider>("Slider");
    r.add<tw::Camera>("Camera");
    r.add<tw::MeshRenderer>("MeshRenderer");
    r.add<tw::TerrainRenderer>("TerrainRenderer");
    r.add<tw::Light>("Light");
    r.add<tw::Atmosphere>("Atmosphere");
    r.add<tw::LineRenderer>("LineRenderer");
    r.add<tw::ParticleSystem>("ParticleSystem");
    r.add<tw::Animator>("Animator");
    r.add<tw::AudioSource>("AudioSource");
    r.add<tw::ActiveSwitch>("ActiveSwitch");
    r.add<tw::KeyShortcut>("KeyShortcut");
    r.add<tw::RigidBody>("RigidBody");
    r.add<tw::BoxCollider>("BoxCollider");
    r.add<tw::SphereCollider>("SphereCollider");
    r.add<tw::CapsuleCollider>("CapsuleCollider");
    r.add<tw::MeshCollider>("MeshCollider");
    r.add<tw::HeightFieldCollider>("HeightFieldCollider");
    r.add<tw::HingeJoint>("HingeJoint");
    r.add<tw::WheelCollider>("WheelCollider");
    // GroundSurface has no header named after it in the includes; its declaration comes in through
    // another of them.
    r.add<tw::GroundSurface>("GroundSurface");
    r.add<tw::Terrain>("Terrain");
    r.add<tw::TruckDrive>("TruckDrive");
    r.add<tw::TruckSound>("TruckSound");
    r.add<tw::MobileInput>("MobileInput");
    r.add<tw::SteeringWheel>("SteeringWheel");
    r.add<tw::HoldButton>("HoldButton");
    r.add<tw::CameraSwitcher>("CameraSwitcher");
}
} // namespace

void registerAllComponents() {
    static bool done = false;
    // done is set before the work starts, so a later call, even one made during registration,
    // returns at once and nothing is added twice.
    if (done) return;
    done = true;
    registerPlatformComponents();
    auto& r = tw::ComponentRegistry::instance();
    // The game's types stand without tw::, under their class names to the letter. The compiler
    // checks the type but not the string, so a name left over from a copied line still builds.
    r.add<MainMenu>("MainMenu");
    r.add<FormatSecondsScript>("FormatSecondsScript");
    r.add<AIControl>("AIControl");
    r.add<AINode>("AINode");
    r.add<AIPath>("AIPath");
    // Lower-case class names such as cam, kanca, winch and share keep that spelling in the string.
    r.add<cam>("cam");
    r.add<CanvasControl>("CanvasControl");
    r.add<Finish>("Finish");
    r.add<MudPhysics>("MudPhysics");
    r.add<MudSpray>("MudSpray");
    r.add<ParkMarker>("ParkMarker");
    r.add<TruckControls>("TruckControls");
    r.add<DrivingControls>("DrivingControls");
    r.add<HookControls>("HookControls");
    r.add<kanca>("kanca");
    r.add<TruckCam>("TruckCam");
    r.add<QVX_Camera2>("QVX_Camera2");
    r.add<QVX_MobileUIDrag2>("QVX_MobileUIDrag2");
    r.add<CameraImpactRelay>("CameraImpactRelay");
    r.add<Ambience>("Ambience");
    r.add<SoundToggle>("SoundToggle");
    r.add<winch>("winch");
    r.add<winchUI>("winchUI");
    r.add<AnchorOpen>("AnchorOpen");
    r.add<FallReset>("FallReset");
    r.add<VehicleControl>("VehicleControl");
    r.add<AIVehicle>("AIVehicle");
    r.add<VehicleDamage>("VehicleDamage");
    // A race type, apart from the engine's tw::MobileInput, which has its own name in the platform
    // list.
    r.add<MobileControl>("MobileControl");
    r.add<AGGlobalSettings>("AGGlobalSettings");
    r.add<AGGlobalSnow>("AGGlobalSnow");
    r.add<AGGlobalSnowGrass>("AGGlobalSnowGrass");
    r.add<AGGlobalSnowHeight>("AGGlobalSnowHeight");
    r.add<AGGlobalSnowProps>("AGGlobalSnowProps");
    r.add<AGGlobalSnowTree>("AGGlobalSnowTree");
    r.add<AGGlobalWind>("AGGlobalWind");
    r.add<ElasticTree>("ElasticTree");
    r.add<RainFallow>("RainFallow");
    // Adverts and free cash.
    r.add<AdsManager>("AdsManager");
    r.add<AdsGecis>("AdsGecis");
    r.add<BannerReklam>("BannerReklam");
    // Not a second entry for BannerReklam: this class is spelled Raklam, and the string follows it
    // letter for letter.
    r.add<BannerRaklam2>("BannerRaklam2");
    r.add<odulluReklam>("odulluReklam");
    r.add<GetFreeCash>("GetFreeCash");
    // The advert types end with GetFreeCash; the lines from here to NotificationController come
    // from the race and services headers.
    r.add<GameUI>("GameUI");
    r.add<VehicleCamera>("VehicleCamera");
    r.add<MiniMap>("MiniMap");
    r.add<Skidmarks>("Skidmarks");
    r.add<WheelSkidmarks>("WheelSkidmarks");
    r.add<Bildirim>("Bildirim");
    r.add<NotificationController>("NotificationController");

    // The daily reward, links and sharing.
    r.add<DailyReward>("DailyReward");
    r.add<Networking>("Networking");
    r.add<OpenURL>("OpenURL");
    r.add<share>("share");
    r.add<RunButton>("RunButton");
}

} // namespace app
