#include "platform/render/TerrainRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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

// Cells in square patches of this many a side, each patch's triangles together: the renderer
// draws the ground patch by patch, leaves out the patches off screen, and draws far ones coarser.
constexpr int kPatch = 16;
// Metres from the eye past which the ground is drawn coarsest.
constexpr float kCoarsest = 100;

// The grid's patches again, from every `step`-th row and column of its vertices (a patch's last
// row and column always kept), each patch's cells split along the same diagonal as the grid's.
// Where a patch meets another, a skirt hangs from its side as deep as the side strays from the
// grid's own edge there (twice over, for a neighbour of another coarseness): a finer neighbour's
// edge bends between this one's vertices, and without the skirt the eye would see the sky
// through the crack. The terrain's outer rim has none. `patches` gets each patch's index count.
std::shared_ptr<Mesh> coarserGround(const std::string& name, const std::vector<MeshVertex>& grid, int columns, int rows,
                                    int step, std::vector<uint32_t>& patches) {
    std::vector<MeshVertex> vertices = grid;
    std::vector<uint32_t> indices;
    patches.clear();
    auto at = [&](int c, int r) { return static_cast<uint32_t>(size_t(r) * size_t(columns) + size_t(c)); };
    const int cellColumns = columns - 1, cellRows = rows - 1;
    // The grid lines a patch keeps from `from` to `to`.
    auto lines = [step](int from, int to) {
        std::vector<int> l;
        for (int i = from; i < to; i += step)
            l.push_back(i);
        l.push_back(to);
        return l;
    };
    for (int pr = 0; pr < cellRows; pr += kPatch)
        for (int pc = 0; pc < cellColumns; pc += kPatch) {
            const size_t before = indices.size();
            const std::vector<int> cs = lines(pc, std::min(pc + kPatch, cellColumns));
            const std::vector<int> rs = lines(pr, std::min(pr + kPatch, cellRows));
            for (size_t j = 0; j + 1 < rs.size(); ++j)
                for (size_t i = 0; i + 1 < cs.size(); ++i) {
                    uint32_t i00 = at(cs[i], rs[j]), i10 = at(cs[i + 1], rs[j]);
                    uint32_t i01 = at(cs[i], rs[j + 1]), i11 = at(cs[i + 1], rs[j + 1]);
                    indices.insert(indices.end(), {i00, i01, i10, i10, i01, i11});
                }
            // The four sides, each as the grid's own vertices along it, first to last.
            auto skirt = [&](bool alongColumns, int fixed, int from, int to) {
                std::vector<uint32_t> edge;
                for (int k = from; k <= to; ++k)
                    edge.push_back(alongColumns ? at(k, fixed) : at(fixed, k));
                const std::vector<int> kept = lines(0, to - from);
                float stray = 0;
                for (size_t s = 0; s + 1 < kept.size(); ++s) {
                    const float a = grid[edge[size_t(kept[s])]].position.y;
                    const float b = grid[edge[size_t(kept[s + 1])]].position.y;
                    for (int k = kept[s]; k <= kept[s + 1]; ++k) {
                        float t = static_cast<float>(k - kept[s]) / static_cast<float>(kept[s + 1] - kept[s]);
                        stray = std::max(stray, std::fabs(grid[edge[size_t(k)]].position.y - (a + (b - a) * t)));
                    }
                }
                const float drop = 2 * stray + 0.25f;
                for (size_t s = 0; s + 1 < kept.size(); ++s) {
                    uint32_t a = edge[size_t(kept[s])], b = edge[size_t(kept[s + 1])];
                    uint32_t la = static_cast<uint32_t>(vertices.size()), lb = la + 1;
                    MeshVertex va = grid[a], vb = grid[b];
                    va.position.y -= drop, vb.position.y -= drop;
                    vertices.push_back(va);
                    vertices.push_back(vb);
                    // Both ways round: the ground is drawn one-sided, and a skirt fills a crack seen
                    // from either side of it.
                    indices.insert(indices.end(), {a, b, lb, a, lb, la, a, lb, b, a, la, lb});
                }
            };
            const int c0 = cs.front(), c1 = cs.back(), r0 = rs.front(), r1 = rs.back();
            if (r0 > 0) skirt(true, r0, c0, c1);
            if (r1 < cellRows) skirt(true, r1, c0, c1);
            if (c0 > 0) skirt(false, c0, r0, r1);
            if (c1 < cellColumns) skirt(false, c1, r0, r1);
            patches.push_back(static_cast<uint32_t>(indices.size() - before));
        }
    // Only the vertices the coarser triangles name are kept (a quarter of the grid's at step 2, a
    // sixteenth at 4, and the skirts'), in the grid's order, rather than a copy of the whole grid.
    std::vector<uint32_t> kept(vertices.size(), UINT32_MAX);
    for (uint32_t i : indices)
        kept[i] = 0;
    uint32_t count = 0;
    for (uint32_t& k : kept)
        if (k == 0) k = count++;
    std::vector<MeshVertex> used;
    used.reserve(count);
    for (size_t i = 0; i < vertices.size(); ++i)
        if (kept[i] != UINT32_MAX) used.push_back(vertices[i]);
    for (uint32_t& i : indices)
        i = kept[i];
    vertices = std::move(used);
    auto mesh = std::make_shared<Mesh>(name);
    if (!mesh->set(std::move(vertices), std::move(indices))) return nullptr;
    return mesh;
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
    // Cells in square patches, each patch's triangles together (see kPatch).
    std::vector<uint32_t> indices, patches;
    indices.reserve(grid.indices.size());
    const int cellColumns = columns - 1, cellRows = rows - 1;
    const bool regular = grid.indices.size() == size_t(cellColumns) * size_t(cellRows) * 6;
    if (regular) {
        for (int pr = 0; pr < cellRows; pr += kPatch)
            for (int pc = 0; pc < cellColumns; pc += kPatch) {
                const size_t before = indices.size();
                for (int r = pr; r < std::min(pr + kPatch, cellRows); ++r)
                    for (int c = pc; c < std::min(pc + kPatch, cellColumns); ++c) {
                        size_t cell = (size_t(r) * size_t(cellColumns) + size_t(c)) * 6;
                        indices.insert(indices.end(), grid.indices.begin() + static_cast<std::ptrdiff_t>(cell),
                                       grid.indices.begin() + static_cast<std::ptrdiff_t>(cell + 6));
                    }
                patches.push_back(static_cast<uint32_t>(indices.size() - before));
            }
    } else {
        indices = std::move(grid.indices);
    }
    // Far ground coarser: a vertex in two each way past the detail's reach, one in four from
    // kCoarsest metres.
    std::vector<MeshRenderer::Coarser> coarser;
    if (regular)
        for (auto [step, from] : {std::pair{2, 0.0f}, std::pair{4, kCoarsest}}) {
            MeshRenderer::Coarser c;
            c.mesh = coarserGround(object().name + " terrain, coarser", vertices, columns, rows, step, c.patches);
            c.from = from;
            if (c.mesh) coarser.push_back(std::move(c));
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
    r->patches = std::move(patches);
    r->coarser = std::move(coarser);
    r->heightField = regular;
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
