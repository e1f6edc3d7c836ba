/*
 * Links three fields to scene data keys; patches, coarser and heightField have no key here.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/render/Material.h"

namespace tw {

void MeshRenderer::describe(Describe<MeshRenderer>& d) {
    d.field("mesh", &MeshRenderer::mesh);
    d.field("material", &MeshRenderer::material);
    d.field("castShadows", &MeshRenderer::castShadows);
}

} // namespace tw
