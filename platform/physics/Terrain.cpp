// Terrain: reading PGM pictures, the generated hills, heights and areas, the mesh.

#include "platform/physics/Terrain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/core/Assets.h"
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/HeightFieldCollider.h"

namespace tw {

namespace {

// A name with a leading slash is used as it stands; others, the empty one included, go through
// Assets::path.
std::string assetPath(const std::string& name) { return !name.empty() && name[0] == '/' ? name : Assets::path(name); }

// ---- PGM header: "P5", width, height, maxval, separated by whitespace, with # comments.
struct Header {
    // Held by reference, so the string must outlive the Header.
    const std::string& bytes;
    size_t at = 0;

    void skipSpace() {
        while (at < bytes.size()) {
            // std::isspace is undefined for negative values, and char may be signed, hence the
            // cast.
            unsigned char c = static_cast<unsigned char>(bytes[at]);
            if (c == '#') {
                // Stops on the newline itself, which the next round of the outer loop skips as
                // whitespace.
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(c)) {
                ++at;
            } else {
                break;
            }
        }
    }
    // A decimal number no larger than `most`; false when there is none or it is too big.
    bool number(long& out, long most) {
        skipSpace();
        size_t start = at;
        long v = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            v = v * 10 + (bytes[at] - '0');
            // Testing after each digit keeps v from overflowing however long the digit run is:
            // with a limit of 65535 it never gets past 655359.
            if (v > most) return false;
            ++at;
        }
        out = v;
        // With no digit read, `at` has not moved and the result is false, even though out was set
        // to 0.
        return at > start;
    }
};

// Value noise: a hash of the lattice point and the seed, smoothly blended.
float lattice(int x, int z, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative lattice points and large seeds give the
    // same hash on every platform.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits, which a float holds exactly, so the result lies in 0..1 with both ends
    // possible.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

float smoothNoise(float x, float z, uint32_t seed) {
    // floor rather than a plain cast, which rounds towards zero: the fractions below stay in 0..1
    // for negative coordinates too.
    int ix = static_cast<int>(std::floor(x)), iz = static_cast<int>(std::floor(z));
    float fx = x - static_cast<float>(ix), fz = z - static_cast<float>(iz);
    // The curve 3t² - 2t³ has zero slope at 0 and 1, so the noise shows no creases along lattice
    // lines; 0.25 becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx);
    fz = fz * fz * (3 - 2 * fz);
    float a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed);
    float c = lattice(ix, iz + 1, seed), d = lattice(ix + 1, iz + 1, seed);
    return lerpUnclamped(lerpUnclamped(a, b, fx), lerpUnclamped(c, d, fx), fz);
}

// Turns stored numbers into a kind; 0 and unknown values become Dirt, so callers need no range
// check.
SurfaceKind kindFromInt(int32_t v) {
    switch (v) {
    case 1: return SurfaceKind::Mud;
    case 2: return SurfaceKind::Snow;
    case 3: return SurfaceKind::Rock;
    default: return SurfaceKind::Dirt;
    }
}

} // namespace

// ---- Records

void TerrainArea::describe(Describe<TerrainArea>& d) {
    d.field("surface", &TerrainArea::surface);
    d.field("centre", &TerrainArea::centre);
    d.field("size", &TerrainArea::size);
    d.field("radius", &TerrainArea::radius);
}

// ---- Pictures

bool Terrain::readPgm(const std::string& file, GrayImage& out, std::string& error) {
    // Binary mode keeps newline translation from changing pixel bytes.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be opened";
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') {
        error = file + ": not a binary PGM picture (it must start with P5)";
        return false;
    }
    // Reading starts at 2, just past the "P5" checked above.
    Header h{bytes, 2};
    long width = 0, height = 0, maxValue = 0;
    if (!h.number(width, Terrain::kMostSide) || !h.number(height, Terrain::kMostSide)) {
        error =
            file + ": bad size in the header (width and height must be 1.." + std::to_string(Terrain::kMostSide) + ")";
        return false;
    }
    // number() only enforces the upper limit, so a size of 0 gets this far.
    if (width < 1 || height < 1) {
        error =
            file + ": bad size in the header (width and height must be 1.." + std::to_string(Terrain::kMostSide) + ")";
        return false;
    }
    if (!h.number(maxValue, 65535) || maxValue < 1) {
        error = file + ": bad maximum gray value in the header (it must be 1..65535)";
        return false;
    }
    // Exactly one whitespace byte ends the header.
    if (h.at >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[h.at]))) {
        error = file + ": the header does not end with a space or newline";
        return false;
    }
    // Only this one byte is skipped. Calling skipSpace() here would swallow leading pixels whose
    // values happen to equal whitespace or '#'.
    ++h.at;
    const size_t bytesPerPixel = maxValue > 255 ? 2 : 1;
    // Both sides are at most kMostSide, so the largest picture needs 513 x 513 x 2 = 526338 bytes
    // and the products cannot overflow.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t need = count * bytesPerPixel;
    // The check above left h.at no greater than the file size, so the subtraction cannot wrap.
    // Bytes after the last pixel are ignored.
    if (bytes.size() - h.at < need) {
        error = file + ": truncated: " + std::to_string(width) + " x " + std::to_string(height) + " pixels need " +
                std::to_string(need) + " bytes, found " + std::to_string(bytes.size() - h.at);
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.maxValue = static_cast<int>(maxValue);
    out.pixels.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + h.at);
    for (size_t i = 0; i < count; ++i) {
        // 16-bit pixels have the high byte first: bytes 1 and 2 make 258.
        unsigned v = bytesPerPixel == 2 ? (p[2 * i] << 8u) | p[2 * i + 1] : p[i];
        // By now out has its size and some pixels, so on failure callers must go by the return
        // value and not by its contents.
        if (v > static_cast<unsigned>(maxValue)) {
            error = file + ": pixel " + std::to_string(i) + " is brighter than the maximum gray value";
            return false;
        }
        out.pixels[i] = static_cast<uint16_t>(v);
    }
    return true;
}

// Sums four layers of noise for each sample, then stretches the result to fill 0..1. The grid has
// the clamped side, so a caller passing 1 gets 2 x 2 heights; at least 2 is needed because the
// code divides by samples - 1.
std::vector<float> Terrain::generateHeights(uint32_t seed, int samples) {
    samples = std::clamp(samples, 2, Terrain::kMostSide);
    std::vector<float> h(static_cast<size_t>(samples) * samples);
    float lowest = 1e9f, highest = -1e9f;
    for (int r = 0; r < samples; ++r)
        for (int c = 0; c < samples; ++c) {
            // Coordinates run over 0..1 whatever the resolution, so more samples refine the same
            // hills instead of adding new ones.
            float x = static_cast<float>(c) / static_cast<float>(samples - 1);
            float z = static_cast<float>(r) / static_cast<float>(samples - 1);
            // Four octaves of hills, the last two folded into ridges.
            float v = 0, amplitude = 1, frequency = 3;
            for (int octave = 0; octave < 4; ++octave) {
                // Each octave gets its own seed, so that the layers do not repeat one lattice at
                // different scales.
                float n = smoothNoise(x * frequency, z * frequency, seed + static_cast<uint32_t>(octave) * 101u);
                // Folds the noise about its middle: 0.5 becomes 1 while 0 and 1 become 0, leaving
                // a sharp crest where the noise crosses one half.
                if (octave >= 2) n = 1 - std::fabs(2 * n - 1);
                v += n * amplitude;
                // The weights run 1, 0.45, 0.2025, 0.091 while the frequencies run 3, 6.3, 13.23,
                // 27.78, so finer detail is also lower.
                amplitude *= 0.45f;
                frequency *= 2.1f;
            }
            h[static_cast<size_t>(r) * samples + c] = v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    // A grid that is practically level is divided by 1 instead of by nearly zero, and comes out
    // close to 0 throughout.
    float span = highest - lowest > 1e-6f ? highest - lowest : 1;
    for (float& v : h)
        v = (v - lowest) / span;
    return h;
}

// ---- Building

std::string Terrain::where() const { return "Terrain on " + object().path() + ": "; }

// Looks for a collider on the same object before adding one, and remembers it for later calls.
HeightFieldCollider& Terrain::ensureCollider() {
    if (!field) {
        HeightFieldCollider* c = object().getComponent<HeightFieldCollider>();
        field = c ? c : object().addComponent<HeightFieldCollider>();
    }
    return *field;
}

// Grids are made from the fields here; changing heightMap, seed, resolution or areaMap afterwards
// takes another build().
void Terrain::onCreate() { build(); }

// Both build() and setHeights() end here, so the terrain's own grid and the collider receive the
// same heights. The caller must pass exactly c x r values, row by row.
void Terrain::applyHeights(int c, int r, std::vector<float> metres) {
    gridColumns = c;
    gridRows = r;
    grid = std::move(metres);
    HeightFieldCollider& hf = ensureCollider();
    // c samples span c - 1 gaps: 129 samples over 200 m are 1.5625 m apart. The max keeps a single
    // sample from dividing by zero.
    hf.cellSize = {size.x / static_cast<float>(std::max(c - 1, 1)), size.y / static_cast<float>(std::max(r - 1, 1))};
    hf.setHeights(c, r, grid);
}

void Terrain::setHeights(int c, int r, std::vector<float> metres) {
    // The sign tests come first because a negative count cast to size_t would turn into a huge
    // number. A refused call leaves the present ground as it was.
    if (c < 2 || r < 2 || metres.size() < static_cast<size_t>(c) * static_cast<size_t>(r)) {
        Log::error(where() + "a height grid needs at least 2 x 2 samples and columns x rows heights");
        return;
    }
    // Surplus heights are accepted but cut off, as applyHeights() stores the vector whole.
    metres.resize(static_cast<size_t>(c) * r);
    applyHeights(c, r, std::move(metres));
}

// Each failure is logged and replaced by a fallback, and the work goes on: a bad height map still
// gets a collider and its areas. The result only reports whether a fallback was used.
bool Terrain::build() {
    bool ok = true;
    // Written as a negated comparison so that NaN is caught too.
    if (!(size.x > 0) || !(size.y > 0)) {
        Log::error(where() + "size must be positive; using 200 x 200 m");
        size = {200, 200};
        ok = false;
    }
    std::vector<float> metres;
    int c = 0, r = 0;
    if (!heightMap.empty()) {
        GrayImage image;
        std::string error;
        if (!readPgm(assetPath(heightMap), image, error)) {
            Log::error(where() + "height map " + error + "; the ground is left flat");
            ok = false;
        } else if (image.width < 2 || image.height < 2) {
            Log::error(where() + "height map " + heightMap + ": needs at least 2 x 2 pixels; the ground is left flat");
            ok = false;
        } else {
            c = image.width;
            r = image.height;
            // Row y goes to grid row r - 1 - y, so in a picture of 3 rows the top one becomes row
            // 2. A gray of 128 out of 255 with a heightScale of 20 gives about 10.04 m.
            metres.resize(image.pixels.size());
            // Seen from above: +x to the right, +z up the picture, so its top row is the far edge.
            for (int y = 0; y < r; ++y)
                for (int x = 0; x < c; ++x)
                    metres[static_cast<size_t>(r - 1 - y) * c + x] =
                        static_cast<float>(image.pixels[static_cast<size_t>(y) * c + x]) /
                        static_cast<float>(image.maxValue) * heightScale;
        }
    } else {
        // The same clamp as in generateHeights(), so that c matches the side of the grid it
        // returns.
        c = r = std::clamp(resolution, 2, Terrain::kMostSide);
        metres = generateHeights(seed, c);
        for (float& v : metres)
            v *= heightScale;
    }
    // Still empty only when the picture was refused. Four zeros make the smallest grid that the
    // height query and the mesh accept.
    if (metres.empty()) {
        c = r = 2;
        metres.assign(4, 0.0f);
    }
    applyHeights(c, r, std::move(metres));
    // Called even when ok is already false, so a bad height map does not cost the level its areas.
    if (!loadAreaMap()) ok = false;
    return ok;
}

bool Terrain::loadAreaMap() {
    // Cleared before anything can fail, so that areas from an earlier build do not linger when the
    // map is now empty or unreadable.
    areaColumns = areaRows = 0;
    areaGrid.clear();
    if (areaMap.empty()) return true;
    GrayImage image;
    std::string error;
    if (!readPgm(assetPath(areaMap), image, error)) {
        Log::error(where() + "area map " + error + "; no areas from it");
        return false;
    }
    areaColumns = image.width;
    areaRows = image.height;
    areaGrid.resize(image.pixels.size());
    for (int y = 0; y < areaRows; ++y)
        for (int x = 0; x < areaColumns; ++x) {
            // Four equal bands of gray: dirt, mud, snow, rock.
            uint32_t v = image.pixels[static_cast<size_t>(y) * areaColumns + x];
            // With a maxValue of 255, grays 0 to 63 give band 0, 64 to 127 band 1, and 255 gives
            // 1020 / 256 = 3. Even 65535 x 4 fits in 32 bits.
            uint32_t band = std::min<uint32_t>(v * 4u / (static_cast<uint32_t>(image.maxValue) + 1u), 3u);
            // Rows are flipped as for the heights, so the two pictures line up when drawn the same
            // way up.
            areaGrid[static_cast<size_t>(areaRows - 1 - y) * areaColumns + x] = static_cast<uint8_t>(band);
        }
    return true;
}

// ---- Queries

float Terrain::localHeight(float x, float z) const {
    if (gridColumns < 2 || gridRows < 2) return 0;
    float cw = size.x / static_cast<float>(gridColumns - 1), ch = size.y / static_cast<float>(gridRows - 1);
    // Clamping in grid units gives a point off the grid the height of the nearest edge.
    float gx = std::clamp(x / cw, 0.0f, static_cast<float>(gridColumns - 1));
    float gz = std::clamp(z / ch, 0.0f, static_cast<float>(gridRows - 1));
    // The cell index stops at the last but one sample so that c + 1 and r + 1 exist. On the far
    // edge of 129 columns gx is 128, c is 127 and fx is 1.
    int c = std::min(static_cast<int>(gx), gridColumns - 2), r = std::min(static_cast<int>(gz), gridRows - 2);
    float fx = gx - static_cast<float>(c), fz = gz - static_cast<float>(r);
    auto at = [&](int cc, int rr) { return grid[static_cast<size_t>(rr) * gridColumns + cc]; };
    // The collider splits each cell along the diagonal from (c + 1, r) to (c, r + 1).
    float h10 = at(c + 1, r), h01 = at(c, r + 1);
    // On the near side of the diagonal the height lies on the plane through three corners: with
    // h00 = 0, h10 = 1, h01 = 2, fx = 0.25 and fz = 0.5 it is 1.25.
    if (fx + fz <= 1) {
        float h00 = at(c, r);
        return h00 + (h10 - h00) * fx + (h01 - h00) * fz;
    }
    float h11 = at(c + 1, r + 1);
    // The far triangle is measured back from its own corner. Where fx + fz is 1 both formulas
    // reduce to h10 * fx + h01 * fz, so there is no step along the diagonal.
    return h11 + (h01 - h11) * (1 - fx) + (h10 - h11) * (1 - fz);
}

float Terrain::heightAt(Vec3 worldPoint) const {
    Vec3 local = transform().inverseTransformPoint(worldPoint);
    // Transforms the ground point back, so the object's position, turn and scale all count in the
    // returned y.
    return transform().transformPoint({local.x, localHeight(local.x, local.z), local.z}).y;
}

// Layers overwrite one another from the base surface through the area map to the painted areas, so
// the order of these steps decides the winner.
SurfaceKind Terrain::kindAtLocal(float x, float z) const {
    SurfaceKind kind = kindFromInt(static_cast<int32_t>(baseSurface));
    if (areaColumns > 0 && areaRows > 0 && size.x > 0 && size.y > 0) {
        float u = x / size.x, v = z / size.y;
        // Outside the covered rectangle the map is not consulted and the base surface stands;
        // painted areas are still tested there.
        if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
            // Pixels are cells here, not corner samples as in the height grid: with 4 columns, u =
            // 0.3 falls in column 1. The min brings u = 1 back from column 4 to 3.
            int c = std::min(static_cast<int>(u * static_cast<float>(areaColumns)), areaColumns - 1);
            int r = std::min(static_cast<int>(v * static_cast<float>(areaRows)), areaRows - 1);
            kind = kindFromInt(areaGrid[static_cast<size_t>(r) * areaColumns + c]);
        }
    }
    for (const TerrainArea& a : areas) {
        // centre is a Vec2, so its y holds the z coordinate.
        float dx = x - a.centre.x, dz = z - a.centre.y;
        // Points on the border count as inside. A rectangle reaches half its size each way, so a
        // size of 10 covers 5 m on either side.
        bool inside = a.radius > 0 ? dx * dx + dz * dz <= a.radius * a.radius
                                   : std::fabs(dx) <= a.size.x * 0.5f && std::fabs(dz) <= a.size.y * 0.5f;
        // No early exit: a later area in the list must be able to replace an earlier one.
        if (inside) kind = kindFromInt(static_cast<int32_t>(a.surface));
    }
    return kind;
}

SurfaceKind Terrain::surfaceKindAt(Vec3 worldPoint) const {
    // Every wheel asks this every step. A terrain mostly lies unturned and unscaled at the top of
    // the scene: then its local point is the world point less its position, with no walk.
    const Transform& t = transform();
    // The comparisons are exact; a transform that is off by a hair just takes the general path
    // below.
    if (t.localRotation == Quat::identity() && t.localScale == Vec3::one() && !t.parent())
        return kindAtLocal(worldPoint.x - t.localPosition.x, worldPoint.z - t.localPosition.z);
    Vec3 local = t.inverseTransformPoint(worldPoint);
    return kindAtLocal(local.x, local.z);
}

// Returns a reference to the terrain's own field, so later edits show through it and it must not
// outlive the terrain.
const TerrainSurface& Terrain::surface(SurfaceKind kind) const {
    switch (kind) {
    case SurfaceKind::Mud: return mud;
    case SurfaceKind::Snow: return snow;
    case SurfaceKind::Rock: return rock;
    default: return dirt;
    }
}

void Terrain::surfaceAt(Vec3 worldPoint, float& gripOut, float& rollingOut) const {
    const TerrainSurface& s = surface(surfaceKindAt(worldPoint));
    gripOut = s.grip;
    rollingOut = s.rollingResistance;
}

// Hands over the whole record, including the sinking and digging values that surfaceAt() leaves
// out.
GroundSample Terrain::sampleAt(Vec3 worldPoint) const { return surface(surfaceKindAt(worldPoint)); }

// ---- Mesh

Terrain::Mesh Terrain::buildMesh(bool flat) const {
    Mesh m;
    if (gridColumns < 2 || gridRows < 2) return m;
    const float cw = size.x / static_cast<float>(gridColumns - 1), ch = size.y / static_cast<float>(gridRows - 1);
    // Uses the same spacing and row layout as localHeight(), so the drawn ground agrees with the
    // height queries.
    auto point = [&](int c, int r) {
        return Vec3{static_cast<float>(c) * cw, grid[static_cast<size_t>(r) * gridColumns + c],
                    static_cast<float>(r) * ch};
    };
    const size_t cells = static_cast<size_t>(gridColumns - 1) * static_cast<size_t>(gridRows - 1);
    m.indices.reserve(cells * 6);
    if (!flat) {
        m.vertices.reserve(static_cast<size_t>(gridColumns) * gridRows);
        for (int r = 0; r < gridRows; ++r)
            for (int c = 0; c < gridColumns; ++c) {
                Vec3 p = point(c, r);
                m.vertices.push_back(p);
                m.colours.push_back(surface(kindAtLocal(p.x, p.z)).colour);
            }
        for (int r = 0; r + 1 < gridRows; ++r)
            for (int c = 0; c + 1 < gridColumns; ++c) {
                // Vertices were pushed row by row, so the next row is gridColumns further on: with
                // 3 columns, cell (1, 0) uses 1, 2, 4 and 5.
                uint32_t i00 = static_cast<uint32_t>(r * gridColumns + c), i10 = i00 + 1;
                uint32_t i01 = i00 + static_cast<uint32_t>(gridColumns), i11 = i01 + 1;
                // Wound as the first and second triangles of the flat mesh below.
                m.indices.insert(m.indices.end(), {i00, i01, i10, i10, i01, i11});
            }
        return m;
    }
    // Nothing is shared, so each cell takes six vertices: a 129 x 129 grid makes 128 x 128 x 6 =
    // 98304.
    m.vertices.reserve(cells * 6);
    m.colours.reserve(cells * 6);
    for (int r = 0; r + 1 < gridRows; ++r)
        for (int c = 0; c + 1 < gridColumns; ++c) {
            // Both triangles share the edge from (c + 1, r) to (c, r + 1), the split localHeight()
            // uses. The corner order makes the normals point up; reversing it would turn the faces
            // over.
            const Vec3 tri[2][3] = {{point(c, r), point(c, r + 1), point(c + 1, r)},
                                    {point(c + 1, r), point(c, r + 1), point(c + 1, r + 1)}};
            for (const auto& t : tri) {
                // The middle lies inside the triangle, so one surface is chosen for all three
                // corners and the colour stays even across it.
                Vec3 mid = (t[0] + t[1] + t[2]) / 3.0f;
                Color colour = surface(kindAtLocal(mid.x, mid.z)).colour;
                for (const Vec3& p : t) {
                    // The index is taken before the push, so it is that of the vertex about to be
                    // added.
                    m.indices.push_back(static_cast<uint32_t>(m.vertices.size()));
                    m.vertices.push_back(p);
                    m.colours.push_back(colour);
                }
            }
        }
    return m;
}

void Terrain::describe(Describe<Terrain>& d) {
    d.field("heightMap", &Terrain::heightMap);
    d.field("seed", &Terrain::seed);
    // The range covers only the described field; code can set any value, which is why build()
    // clamps it again.
    d.field("resolution", &Terrain::resolution, {2, kMostSide});
    d.field("size", &Terrain::size);
    d.field("heightScale", &Terrain::heightScale);
    d.field("baseSurface", &Terrain::baseSurface);
    d.field("areaMap", &Terrain::areaMap);
    d.field("areas", &Terrain::areas);
    d.field("dirt", &Terrain::dirt);
    d.field("mud", &Terrain::mud);
    d.field("snow", &Terrain::snow);
    d.field("rock", &Terrain::rock);
}

} // namespace tw
