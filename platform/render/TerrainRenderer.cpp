#include "platform/render/TerrainRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/log/Log.h"
#include "platform/physics/Terrain.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextureLibrary.h"

namespace tw {

namespace {

// Smooth value noise in about 0..1, the same everywhere for the same point.
float hashAt(int x, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}
float valueNoise(float x, float z) {
    float fx = std::floor(x), fz = std::floor(z);
    int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    float tx = x - fx, tz = z - fz;
    tx = tx * tx * (3 - 2 * tx), tz = tz * tz * (3 - 2 * tz);
    float a = hashAt(ix, iz) + (hashAt(ix + 1, iz) - hashAt(ix, iz)) * tx;
    float b = hashAt(ix, iz + 1) + (hashAt(ix + 1, iz + 1) - hashAt(ix, iz + 1)) * tx;
    return a + (b - a) * tz;
}

// The four surfaces' detail pictures in one: dirt, mud, snow and rock in red, green, blue and
// alpha, so the ground reads all four with one look-up. A missing picture is plain mid grey.
// Answers the packed picture's mean, channel by channel (what it fades to far off).
Color packDetail(const std::string& key, const std::string names[4]) {
    auto& library = TextureLibrary::instance();
    std::shared_ptr<const TextureLibrary::Image> parts[4];
    int w = 0, h = 0;
    for (int i = 0; i < 4; ++i) {
        parts[i] = library.find(names[i]);
        if (parts[i] && !w) w = parts[i]->width, h = parts[i]->height;
    }
    auto packed = std::make_shared<TextureLibrary::Image>();
    packed->width = std::max(w, 1), packed->height = std::max(h, 1);
    packed->rgba.assign(size_t(packed->width) * size_t(packed->height) * 4, 128);
    for (int i = 0; i < 4; ++i) {
        const auto* p = parts[i].get();
        if (!p) continue;
        // Pictures of another size are stretched onto the first one's.
        for (int y = 0; y < packed->height; ++y)
            for (int x = 0; x < packed->width; ++x) {
                int sx = x * p->width / packed->width, sy = y * p->height / packed->height;
                packed->rgba[(size_t(y) * size_t(packed->width) + size_t(x)) * 4 + size_t(i)] =
                    p->rgba[(size_t(sy) * size_t(p->width) + size_t(sx)) * 4];
            }
    }
    double sum[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < packed->rgba.size(); ++i)
        sum[i % 4] += packed->rgba[i];
    const double n = 255.0 * static_cast<double>(packed->rgba.size() / 4);
    library.add(key, packed);
    return {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n), static_cast<float>(sum[2] / n),
            static_cast<float>(sum[3] / n)};
}

} // namespace

TerrainRenderer::TerrainRenderer() = default;
TerrainRenderer::~TerrainRenderer() = default;

void TerrainRenderer::rebuild() {
    Terrain* terrain = object().getComponent<Terrain>();
    if (!terrain) {
        Log::warning("TerrainRenderer on " + object().path() + ": no Terrain on the object");
        return;
    }
    Terrain::Mesh grid = terrain->buildMesh(false);
    const int columns = terrain->columns(), rows = terrain->rows();
    if (columns < 2 || rows < 2 || grid.vertices.size() != size_t(columns) * size_t(rows)) return;
    const float cw = terrain->size.x / static_cast<float>(columns - 1);
    const float ch = terrain->size.y / static_cast<float>(rows - 1);
    const Transform& t = transform();
    auto height = [&](int c, int r) {
        c = std::clamp(c, 0, columns - 1), r = std::clamp(r, 0, rows - 1);
        return grid.vertices[size_t(r) * size_t(columns) + size_t(c)].y;
    };

    std::vector<MeshVertex> vertices(grid.vertices.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            MeshVertex& v = vertices[size_t(r) * size_t(columns) + size_t(c)];
            v.position = grid.vertices[size_t(r) * size_t(columns) + size_t(c)];
            // Smooth normals from the neighbouring heights.
            float dx = (height(c + 1, r) - height(c - 1, r)) /
                       (cw * static_cast<float>(std::min(c + 1, columns - 1) - std::max(c - 1, 0)));
            float dz = (height(c, r + 1) - height(c, r - 1)) /
                       (ch * static_cast<float>(std::min(r + 1, rows - 1) - std::max(r - 1, 0)));
            v.normal = Vec3{-dx, 1, -dz}.normalized();
            // How much of each surface lies round the point: samples over a cell and a quarter either
            // way, nearer ones counting more, so edges between surfaces fade over a few metres.
            float weights[4] = {0, 0, 0, 0}, total = 0;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    float w = static_cast<float>((3 - std::abs(i)) * (3 - std::abs(j)));
                    Vec3 local{v.position.x + static_cast<float>(i) * cw * 0.6f, v.position.y,
                               v.position.z + static_cast<float>(j) * ch * 0.6f};
                    int kind = static_cast<int>(terrain->surfaceKindAt(t.transformPoint(local)));
                    weights[std::clamp(kind, 0, 3)] += w;
                    total += w;
                }
            v.color = {weights[0] / total, weights[1] / total, weights[2] / total, weights[3] / total};
            // Brightness varying over tens of metres, so the repeats of the detail do not show.
            Vec3 world = t.transformPoint(v.position);
            float broad = valueNoise(world.x / 37.0f, world.z / 37.0f) * 0.65f +
                          valueNoise(world.x / 11.0f + 17.0f, world.z / 11.0f) * 0.35f;
            v.uv = {0.92f + 0.16f * broad, 0};
        }
    // Cells in square patches of 16 x 16, each patch's triangles together: the renderer draws a
    // large mesh piece by piece and leaves out the pieces off screen.
    std::vector<uint32_t> indices;
    indices.reserve(grid.indices.size());
    const int cellColumns = columns - 1, cellRows = rows - 1;
    constexpr int kPatch = 16;
    if (grid.indices.size() == size_t(cellColumns) * size_t(cellRows) * 6) {
        for (int pr = 0; pr < cellRows; pr += kPatch)
            for (int pc = 0; pc < cellColumns; pc += kPatch)
                for (int r = pr; r < std::min(pr + kPatch, cellRows); ++r)
                    for (int c = pc; c < std::min(pc + kPatch, cellColumns); ++c) {
                        size_t cell = (size_t(r) * size_t(cellColumns) + size_t(c)) * 6;
                        indices.insert(indices.end(), grid.indices.begin() + static_cast<std::ptrdiff_t>(cell),
                                       grid.indices.begin() + static_cast<std::ptrdiff_t>(cell + 6));
                    }
    } else {
        indices = std::move(grid.indices);
    }
    auto mesh = std::make_shared<Mesh>(object().name + " terrain");
    if (!mesh->set(std::move(vertices), std::move(indices))) return;

    // The material the ground is drawn with: the scene's tint and the terrain's own colours.
    // Named after the scene's material, which is what a dump of the scene should show.
    if (!drawn) drawn = std::make_unique<Material>(material ? material->name() : std::string("Terrain"), "terrain");
    Color tint = material && material->hasColor("_Color") ? material->getColor("_Color") : Color::white();
    drawn->setColor("_Color", tint);
    drawn->setColor("_Dirt", terrain->dirt.colour);
    drawn->setColor("_Mud", terrain->mud.colour);
    drawn->setColor("_Snow", terrain->snow.colour);
    drawn->setColor("_Rock", terrain->rock.colour);
    drawn->setFloat("_DetailSize", detailSize > 0.1f ? detailSize : 4.0f);
    const std::string names[4] = {dirtTexture, mudTexture, snowTexture, rockTexture};
    std::string key = "terrain-detail:" + names[0] + "|" + names[1] + "|" + names[2] + "|" + names[3];
    drawn->setColor("_DetailMean", packDetail(key, names));
    drawn->setTexture("_Detail", key);

    MeshRenderer* r = object().getComponent<MeshRenderer>();
    if (!r) r = object().addComponent<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->material = drawn.get();
}

void TerrainRenderer::onDestroy() {
    // The mesh renderer may outlive this component for a moment; it must not draw with a freed look.
    if (auto* r = object().getComponent<MeshRenderer>(); r && r->material == drawn.get()) r->material = material;
}

void TerrainRenderer::describe(Describe<TerrainRenderer>& d) {
    d.field("material", &TerrainRenderer::material);
    d.field("dirtTexture", &TerrainRenderer::dirtTexture);
    d.field("mudTexture", &TerrainRenderer::mudTexture);
    d.field("snowTexture", &TerrainRenderer::snowTexture);
    d.field("rockTexture", &TerrainRenderer::rockTexture);
    d.field("detailSize", &TerrainRenderer::detailSize);
}

} // namespace tw
