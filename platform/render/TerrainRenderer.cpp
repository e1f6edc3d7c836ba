#include "platform/render/TerrainRenderer.h"

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/Terrain.h"
#include "platform/render/MeshRenderer.h"

namespace tw {

void TerrainRenderer::rebuild() {
    Terrain* terrain = object().getComponent<Terrain>();
    if (!terrain) {
        Log::warning("TerrainRenderer on " + object().path() + ": no Terrain on the object");
        return;
    }
    Terrain::Mesh grid = terrain->buildMesh(true);
    std::vector<Vec3> positions;
    std::vector<Color> colours;
    positions.reserve(grid.indices.size());
    colours.reserve(grid.indices.size());
    for (uint32_t i : grid.indices) {
        if (i >= grid.vertices.size()) continue; // never read past the grid
        positions.push_back(grid.vertices[i]);
        colours.push_back(i < grid.colours.size() ? grid.colours[i] : Color::white());
    }
    positions.resize(positions.size() / 3 * 3);
    colours.resize(positions.size());
    MeshRenderer* r = object().getComponent<MeshRenderer>();
    if (!r) r = object().addComponent<MeshRenderer>();
    r->mesh = Mesh::fromTriangles(object().name + " terrain", positions, colours);
    if (material) r->material = material;
}

void TerrainRenderer::describe(Describe<TerrainRenderer>& d) { d.field("material", &TerrainRenderer::material); }

} // namespace tw
