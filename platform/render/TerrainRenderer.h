#pragma once
// Draws the Terrain on its object: the same triangles as the ground the wheels touch, flat
// shaded, each coloured by its surface (dirt, mud, snow, rock), with a lit material.

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class Material;

class TerrainRenderer : public Component {
public:
    // A lit material; its colour multiplies the surface colours (white keeps them).
    Material* material = nullptr;

    // Builds the mesh from the Terrain and hands it to a MeshRenderer on this object (added when
    // there is none). Call again after the terrain's heights change.
    void rebuild();

    void onStart() override { rebuild(); }
    static void describe(Describe<TerrainRenderer>& d);
};

} // namespace tw
