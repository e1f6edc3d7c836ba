/*
 * Fills the ComponentRegistry with the platform's component types, each under the name that scene
 * and template files use for it. SceneBuilder later looks types up there, by name to build a
 * component and by type to dump its fields, so this has to run before the first scene or template
 * that uses them is built.
 */
#include "platform/audio/AudioSource.h"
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
#include "platform/render/TerrainRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/ActiveSwitch.h"
#include "platform/ui/KeyShortcut.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/CameraSwitcher.h"
#include "platform/vehicle/HoldButton.h"
#include "platform/vehicle/MobileInput.h"
#include "platform/vehicle/SteeringWheel.h"
#include "platform/vehicle/TruckDrive.h"

namespace tw {

void registerPlatformComponents() {
    auto& r = ComponentRegistry::instance();
    // The string is matched exactly against a component's "type" in the JSON. Changing one makes
    // existing files that use it fail with "unknown component type", even if the class keeps its
    // name.
    r.add<RectTransform>("RectTransform");
    r.add<Canvas>("Canvas");
    r.add<Image>("Image");
    r.add<Text>("Text");
    r.add<Button>("Button");
    r.add<Toggle>("Toggle");
    r.add<Slider>("Slider");
    r.add<Camera>("Camera");
    r.add<MeshRenderer>("MeshRenderer");
    r.add<TerrainRenderer>("TerrainRenderer");
    r.add<Light>("Light");
    r.add<Atmosphere>("Atmosphere");
    r.add<LineRenderer>("LineRenderer");
    r.add<ParticleSystem>("ParticleSystem");
    r.add<Animator>("Animator");
    r.add<AudioSource>("AudioSource");
    r.add<ActiveSwitch>("ActiveSwitch");
    r.add<KeyShortcut>("KeyShortcut");
    r.add<RigidBody>("RigidBody");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<HeightFieldCollider>("HeightFieldCollider");
    r.add<HingeJoint>("HingeJoint");
    r.add<WheelCollider>("WheelCollider");
    // No header above bears this class's name; its declaration arrives through one of the others,
    // so check for that before removing an include that looks unneeded.
    r.add<GroundSurface>("GroundSurface");
    r.add<Terrain>("Terrain");
    r.add<TruckDrive>("TruckDrive");
    r.add<MobileInput>("MobileInput");
    r.add<SteeringWheel>("SteeringWheel");
    r.add<HoldButton>("HoldButton");
    r.add<CameraSwitcher>("CameraSwitcher");
}

} // namespace tw
