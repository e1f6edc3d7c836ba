/*
 * Disables only the marker's MeshRenderer, leaving the object itself active.
 */
#include "mission/ShaderSettings.h"

#include "platform/core/SceneObject.h"
#include "platform/render/MeshRenderer.h"

void ShaderSettings::onCreate() {
    if (auto* marker = object().getComponent<tw::MeshRenderer>()) marker->setEnabled(false);
}
