#pragma once
// Draws the Terrain on its object: the same triangles as the ground the wheels touch, smooth
// shaded, each surface (dirt, mud, snow, rock) drawn with a grey detail picture tinted by the
// surface's colour. Where surfaces meet they blend over a couple of metres, the lighter parts of
// each picture winning, so an edge reads as ground and not as the grid's steps; a slow variation
// in brightness over tens of metres keeps the tiling of the pictures from showing far off.
// The mesh comes in square patches, with two coarser versions of the same patches for the
// ground far off (MeshRenderer::coarser).

#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class Material;

class TerrainRenderer : public Component {
public:
    TerrainRenderer();
    ~TerrainRenderer() override;
    // A lit material; its colour multiplies the surface colours (white keeps them).
    Material* material = nullptr;
    // The detail picture of each surface (a path under assets/; grey, mid grey keeps the colour).
    // Mud levels draw their grassy "dirt" as grass and their hard "rock" track as road.
    std::string dirtTexture = "textures/dirt.png";
    std::string mudTexture = "textures/mud.png";
    std::string snowTexture = "textures/snow.png";
    std::string rockTexture = "textures/rock.png";
    // Metres one repeat of the detail pictures covers.
    float detailSize = 4;

    // Builds the mesh from the Terrain and hands it to a MeshRenderer on this object (added when
    // there is none). Call again after the terrain's heights change.
    void rebuild();

    void onStart() override { rebuild(); }
    void onDestroy() override;
    static void describe(Describe<TerrainRenderer>& d);

    // The material the mesh is drawn with (shader "terrain"), made by rebuild().
    const Material* look() const { return drawn.get(); }

private:
    std::unique_ptr<Material> drawn;
};

} // namespace tw
