#include "platform/render/Mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "platform/core/Assets.h"
#include "platform/core/Lanes.h"
#include "platform/render/ModelFile.h"

namespace tw {

namespace {

// Whether every index of [first, end) is below `count`: one pass with no early exit, which the
// compiler turns into wide compares (a check that stops at the first bad index cannot be).
bool indicesBelow(const uint32_t* first, const uint32_t* end, size_t count) {
    if (count > UINT32_MAX) return true;
    const uint32_t n = static_cast<uint32_t>(count);
    uint32_t bad = 0;
    for (const uint32_t* i = first; i < end; ++i)
        bad |= *i >= n ? 1u : 0u;
    return bad == 0;
}

// The bounds of `n` vertices (n > 0), a whole position at a time in one 4-wide register (its
// fourth lane is the normal's x, and ignored), two vertices a turn: half the time of three
// scalar minimums and maximums a vertex.
typedef tw::lanes::F4 Lanes;
static_assert(offsetof(MeshVertex, position) == 0 && sizeof(MeshVertex) >= sizeof(Lanes));
void measure(const MeshVertex* v, size_t n, Vec3& lo, Vec3& hi) {
    auto load = [v](size_t i) {
        Lanes p;
        std::memcpy(&p, &v[i], sizeof p);
        return p;
    };
    Lanes lo0 = load(0), hi0 = lo0, lo1 = lo0, hi1 = lo0;
    size_t i = 1;
    for (; i + 2 <= n; i += 2) {
        const Lanes p = load(i), q = load(i + 1);
        lo0 = p < lo0 ? p : lo0, hi0 = p > hi0 ? p : hi0;
        lo1 = q < lo1 ? q : lo1, hi1 = q > hi1 ? q : hi1;
    }
    if (i < n) {
        const Lanes p = load(i);
        lo0 = p < lo0 ? p : lo0, hi0 = p > hi0 ? p : hi0;
    }
    lo0 = lo1 < lo0 ? lo1 : lo0, hi0 = hi1 > hi0 ? hi1 : hi0;
    lo = {lo0[0], lo0[1], lo0[2]}, hi = {hi0[0], hi0[1], hi0[2]};
}

} // namespace

bool Mesh::set(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices) {
    if (indices.size() % 3 != 0) return false;
    if (!indicesBelow(indices.data(), indices.data() + indices.size(), vertices.size())) return false;
    vertexList = std::move(vertices);
    indexList = std::move(indices);
    measureBounds();
    forgetFaces();
    ++revisionCount;
    ++shapeCount;
    return true;
}

// The faces round each vertex, kept for partial normal updates, belong to the old triangles.
void Mesh::forgetFaces() {
    faceOffsets.clear();
    facesOfVertex.clear();
    faceCrosses.clear();
    faceMark.clear();
    vertexMark.clear();
    crossesFollow = false;
}

bool Mesh::finishRewrite(MeshRewrite& r, size_t oldVertices, size_t oldIndices) {
    const size_t vertices = vertexList.size(), indices = indexList.size();
    if (vertices > oldVertices) r.wroteVertices(oldVertices, vertices);
    if (indices > oldIndices) r.wroteIndices(oldIndices, indices);
    // Parts named past the end are cut to it; a part left empty is none.
    auto cut = [](MeshRewrite::Part& p, size_t size) {
        p.end = std::min(p.end, size);
        if (p.first >= p.end) p = {};
    };
    MeshRewrite::Part& v = r.vertexPart;
    MeshRewrite::Part& i = r.indexPart;
    cut(v, vertices);
    cut(i, indices);
    // Kept indices named vertices that were there; after a shrink they may not any more.
    const size_t checkFrom = vertices < oldVertices ? 0 : i.first, checkTo = vertices < oldVertices ? indices : i.end;
    const bool bad = !indicesBelow(indexList.data() + checkFrom, indexList.data() + checkTo, vertices);
    const bool shapeChanged = bad || vertices != oldVertices || indices != oldIndices || i.end > i.first;
    if (shapeChanged) {
        forgetFaces();
        ++shapeCount;
    }
    // Vertices written here were not moved by a marked smooth edit: the kept products are stale.
    if (v.end > v.first) crossesFollow = false;
    ++revisionCount;
    if (bad) {
        vertexList.clear();
        indexList.clear();
        lo = hi = {};
        written = {};
        return false;
    }
    if (vertices == 0) {
        lo = hi = {};
    } else if (v.end > v.first) {
        Vec3 wlo = r.knownLo, whi = r.knownHi;
        if (!r.boundsKnown) measure(&vertexList[v.first], v.end - v.first, wlo, whi);
        if (oldVertices == 0 || (v.first == 0 && v.end == vertices)) {
            lo = wlo, hi = whi;
        } else {
            lo = {std::min(lo.x, wlo.x), std::min(lo.y, wlo.y), std::min(lo.z, wlo.z)};
            hi = {std::max(hi.x, whi.x), std::max(hi.y, whi.y), std::max(hi.z, whi.z)};
        }
    }
    written = {revisionCount, v.first, v.end, i.first, i.end};
    return true;
}

void Mesh::measureBounds() {
    if (vertexList.empty())
        lo = hi = {};
    else
        measure(vertexList.data(), vertexList.size(), lo, hi);
}

std::shared_ptr<Mesh> Mesh::copy() const {
    auto m = std::make_shared<Mesh>(*this);
    m->distant = nullptr; // it is made to be changed: far off it would still look as it was
    return m;
}

void Mesh::finishEdit(const VertexEdit& e, Normals normals) {
    if (e.nothingMoved && movedScratch.empty()) return;
    if (e.boundsKnown) {
        lo = e.knownLo;
        hi = e.knownHi;
    } else {
        measureBounds();
    }
    // Only a marked smooth edit keeps the kept products in step with the vertices.
    if (normals != Normals::Smooth || movedScratch.empty()) crossesFollow = false;
    if (normals != Normals::Keep) {
        if (movedScratch.empty())
            faceNormalsAll(normals);
        else
            faceNormalsRound(movedScratch, normals);
    }
    ++revisionCount;
}

namespace {

// Twice the face's area along its normal: summed round a vertex, larger faces count for more.
[[gnu::always_inline]] inline Vec3 faceCross(const std::vector<MeshVertex>& v, const uint32_t* tri) {
    Vec3 a = v[tri[0]].position;
    return cross(v[tri[1]].position - a, v[tri[2]].position - a);
}

} // namespace

// A vertex that no face with an area touches keeps the normal it had.
void Mesh::faceNormalsAll(Normals normals) {
    const size_t faces = indexList.size() / 3;
    if (normals == Normals::Flat) {
        for (size_t f = 0; f < faces; ++f) {
            Vec3 n = faceCross(vertexList, &indexList[f * 3]).normalized();
            if (n.isZero()) continue;
            for (int k = 0; k < 3; ++k)
                vertexList[indexList[f * 3 + k]].normal = n;
        }
        return;
    }
    std::vector<Vec3> sum(vertexList.size());
    for (size_t f = 0; f < faces; ++f) {
        Vec3 n = faceCross(vertexList, &indexList[f * 3]);
        for (int k = 0; k < 3; ++k)
            sum[indexList[f * 3 + k]] += n;
    }
    for (size_t i = 0; i < vertexList.size(); ++i) {
        Vec3 n = sum[i].normalized();
        if (!n.isZero()) vertexList[i].normal = n;
    }
}

void Mesh::buildFacesOfVertex() {
    faceOffsets.assign(vertexList.size() + 1, 0);
    for (uint32_t i : indexList)
        ++faceOffsets[i + 1];
    for (size_t i = 1; i < faceOffsets.size(); ++i)
        faceOffsets[i] += faceOffsets[i - 1];
    facesOfVertex.resize(indexList.size());
    std::vector<uint32_t> next(faceOffsets.begin(), faceOffsets.end() - 1);
    for (size_t k = 0; k < indexList.size(); ++k)
        facesOfVertex[next[indexList[k]]++] = static_cast<uint32_t>(k / 3);
    faceCrosses.assign(indexList.size() / 3, FaceCross{});
    faceMark.assign(indexList.size() / 3, 0);
    vertexMark.assign(vertexList.size(), 0);
    // Room for every face and every vertex, and the one slot past them a list written at its end
    // whatever may write.
    changedFaces.resize(indexList.size() / 3 + 1);
    touched.resize(vertexList.size() + 1);
    crossesFollow = false;
    markStamp = 0;
}

namespace {

typedef tw::lanes::M4 LaneMask; // all bits set in each lane where a comparison holds
// faceCross() in four lanes, the fourth zero: the same products and differences, lane by lane
// (x = e.y f.z - e.z f.y and so on, each product the same two floats), worked as
// (e f.yzx - e.yzx f).yzx in three shuffles. The fourth lane, whatever the normals' x made of it,
// is cleared by a mask rather than by taking the lanes apart and putting them together again.
[[gnu::always_inline]] inline Lanes faceCrossLanes(const MeshVertex* v, const uint32_t* tri) {
    Lanes a, b, c;
    std::memcpy(&a, &v[tri[0]], sizeof a);
    std::memcpy(&b, &v[tri[1]], sizeof b);
    std::memcpy(&c, &v[tri[2]], sizeof c);
    const Lanes e = b - a, f = c - a;
    const Lanes d = e * __builtin_shufflevector(f, f, 1, 2, 0, 3) - __builtin_shufflevector(e, e, 1, 2, 0, 3) * f;
    return (Lanes)((LaneMask)__builtin_shufflevector(d, d, 1, 2, 0, 3) & LaneMask{-1, -1, -1, 0});
}

} // namespace

// Only the faces round the moved vertices change, and with them the normals of their corners: a
// dent of a few hundred vertices costs that, not the whole body. Smooth normals keep each face's
// cross product between edits, so only the changed faces are worked out again, and each corner of
// theirs sums its faces' kept products afresh (no running sum to drift). The products are made
// whole on the first such edit, and again after any change they did not follow (set(), or an edit
// with other normals or no vertices marked).
//
// In passes without a branch on what was seen (the faces round neighbouring moved vertices
// overlap at random, which no branch predictor guesses): each list is written at its end
// whatever, and grows only by what this edit had not yet marked.
void Mesh::faceNormalsRound(const std::vector<uint32_t>& moved, Normals normals) {
    if (faceOffsets.size() != vertexList.size() + 1) buildFacesOfVertex();
    if (++markStamp == 0) { // wrapped: old marks could match again
        std::fill(faceMark.begin(), faceMark.end(), 0u);
        std::fill(vertexMark.begin(), vertexMark.end(), 0u);
        markStamp = 1;
    }
    const uint32_t stamp = markStamp;
    const size_t faces = indexList.size() / 3;
    // The lists as plain pointers, held in registers: the products are stored as bytes, which
    // could be any of these vectors' insides as far as the compiler knows, and each store would
    // otherwise have every list's address read again from the mesh.
    MeshVertex* const vs = vertexList.data();
    const uint32_t* const corners = indexList.data();
    const uint32_t *const offsets = faceOffsets.data(), *const facesOf = facesOfVertex.data();
    uint32_t *const faceSeen = faceMark.data(), *const vertexSeen = vertexMark.data();
    uint32_t *const changed = changedFaces.data(), *const corner = touched.data();
    FaceCross* const crosses = faceCrosses.data();
    auto keep = [crosses](uint32_t f, Lanes c) { std::memcpy(&crosses[f], &c, sizeof c); };
    if (normals == Normals::Smooth && !crossesFollow) {
        for (size_t f = 0; f < faces; ++f)
            keep(uint32_t(f), faceCrossLanes(vs, &corners[f * 3]));
        crossesFollow = true;
    }
    // The faces round the moved vertices, each once.
    size_t n = 0;
    for (uint32_t v : moved) {
        const uint32_t end = offsets[v + 1];
        for (uint32_t k = offsets[v]; k < end; ++k) {
            const uint32_t f = facesOf[k];
            changed[n] = f;
            n += faceSeen[f] != stamp;
            faceSeen[f] = stamp;
        }
    }
    if (normals == Normals::Flat) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t* tri = &indexList[size_t(changed[i]) * 3];
            Vec3 c = faceCross(vertexList, tri).normalized();
            if (!c.isZero())
                for (int k = 0; k < 3; ++k)
                    vertexList[tri[k]].normal = c;
        }
        return;
    }
    // Their products, and their corners, each once.
    size_t t = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t f = changed[i];
        const uint32_t* tri = &corners[size_t(f) * 3];
        keep(f, faceCrossLanes(vs, tri));
        for (int k = 0; k < 3; ++k) {
            const uint32_t c = tri[k];
            corner[t] = c;
            t += vertexSeen[c] != stamp;
            vertexSeen[c] = stamp;
        }
    }
    // Each corner's normal, from the sum of its faces' products. Four corners a turn: their sums'
    // lengths (the same squares, added in the same order) and their reciprocals are worked out
    // side by side in one register each, rather than a corner at a time in scalar steps; a last
    // turn short of four repeats its last corner, which writes the same normal again.
    for (size_t i = 0; i < t; i += 4) {
        uint32_t v[4];
        Lanes sum[4];
        for (size_t l = 0; l < 4; ++l) {
            v[l] = corner[std::min(i + l, t - 1)];
            sum[l] = Lanes{};
            for (uint32_t k = offsets[v[l]], end = offsets[v[l] + 1]; k < end; ++k) {
                Lanes c;
                std::memcpy(&c, &crosses[facesOf[k]], sizeof c);
                sum[l] += c;
            }
        }
        // By axis across the four: x of each, y of each, z of each.
        const Lanes xy01 = __builtin_shufflevector(sum[0], sum[1], 0, 4, 1, 5),
                    xy23 = __builtin_shufflevector(sum[2], sum[3], 0, 4, 1, 5),
                    z01 = __builtin_shufflevector(sum[0], sum[1], 2, 6, 2, 6),
                    z23 = __builtin_shufflevector(sum[2], sum[3], 2, 6, 2, 6);
        const Lanes x = __builtin_shufflevector(xy01, xy23, 0, 1, 4, 5), y = __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7),
                    z = __builtin_shufflevector(z01, z23, 0, 1, 4, 5);
        const Lanes length = tw::lanes::vsqrt(x * x + y * y + z * z), per = 1 / length;
        const LaneMask longEnough = length > 1e-5f;
        for (size_t l = 0; l < 4; ++l) {
            if (!longEnough[l]) continue;
            const Lanes n = sum[l] * per[l];
            vs[v[l]].normal = {n[0], n[1], n[2]};
        }
    }
}

std::shared_ptr<Mesh> Mesh::fromTriangles(std::string name, const std::vector<Vec3>& positions,
                                          const std::vector<Color>& colors) {
    auto mesh = std::make_shared<Mesh>(std::move(name));
    std::vector<MeshVertex> vs;
    std::vector<uint32_t> is;
    size_t n = positions.size() / 3 * 3; // a trailing partial triangle is dropped
    vs.reserve(n);
    is.reserve(n);
    for (size_t i = 0; i < n; i += 3) {
        Vec3 a = positions[i], b = positions[i + 1], c = positions[i + 2];
        Vec3 normal = cross(b - a, c - a).normalized();
        for (size_t k = 0; k < 3; ++k) {
            MeshVertex v;
            v.position = positions[i + k];
            v.normal = normal;
            if (colors.size() == positions.size()) v.color = colors[i + k];
            is.push_back(static_cast<uint32_t>(vs.size()));
            vs.push_back(v);
        }
    }
    mesh->set(std::move(vs), std::move(is));
    return mesh;
}

namespace {

// Shapes are built as triangle lists with outward normals (cross(b - a, c - a) points out).
void addTriangle(std::vector<Vec3>& out, Vec3 a, Vec3 b, Vec3 c) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}
void addQuad(std::vector<Vec3>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    addTriangle(out, a, b, c);
    addTriangle(out, a, c, d);
}

// Box faces get texture coordinates 0..1 so sprites and gradients can go on them.
void setFaceUvs(Mesh& mesh) {
    std::vector<MeshVertex> vs = mesh.vertices();
    static const Vec2 corners[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < vs.size(); ++i)
        vs[i].uv = corners[i % 6];
    mesh.set(std::move(vs), mesh.indices());
}

} // namespace

std::shared_ptr<Mesh> Mesh::box() {
    std::vector<Vec3> p;
    const float h = 0.5f;
    Vec3 c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}};
    addQuad(p, c[0], c[3], c[2], c[1]); // -z
    addQuad(p, c[5], c[6], c[7], c[4]); // +z
    addQuad(p, c[4], c[7], c[3], c[0]); // -x
    addQuad(p, c[1], c[2], c[6], c[5]); // +x
    addQuad(p, c[3], c[7], c[6], c[2]); // +y
    addQuad(p, c[4], c[0], c[1], c[5]); // -y
    auto m = fromTriangles("box", p);
    setFaceUvs(*m);
    return m;
}

std::shared_ptr<Mesh> Mesh::cylinder(int sides) {
    sides = std::clamp(sides, 3, 256);
    std::vector<Vec3> p;
    const float r = 0.5f, h = 0.5f;
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        Vec3 b0{r * std::cos(a0), -h, r * std::sin(a0)}, b1{r * std::cos(a1), -h, r * std::sin(a1)};
        Vec3 t0{b0.x, h, b0.z}, t1{b1.x, h, b1.z};
        addQuad(p, b0, t0, t1, b1);
        addTriangle(p, Vec3{0, h, 0}, t1, t0);
        addTriangle(p, Vec3{0, -h, 0}, b0, b1);
    }
    return fromTriangles("cylinder", p);
}

std::shared_ptr<Mesh> Mesh::sphere(int rings, int sides) {
    rings = std::clamp(rings, 2, 128);
    sides = std::clamp(sides, 3, 256);
    auto at = [&](int ring, int side) {
        float v = kPi * ring / rings, u = 2 * kPi * side / sides;
        return Vec3{0.5f * std::sin(v) * std::cos(u), 0.5f * std::cos(v), 0.5f * std::sin(v) * std::sin(u)};
    };
    std::vector<Vec3> p;
    for (int ring = 0; ring < rings; ++ring)
        for (int side = 0; side < sides; ++side) {
            Vec3 a = at(ring, side), b = at(ring, side + 1), c = at(ring + 1, side + 1), d = at(ring + 1, side);
            if (ring == 0)
                addTriangle(p, a, c, d);
            else if (ring == rings - 1)
                addTriangle(p, a, b, d);
            else
                addQuad(p, a, b, c, d);
        }
    return fromTriangles("sphere", p);
}

std::shared_ptr<Mesh> Mesh::plane() {
    std::vector<Vec3> p;
    addQuad(p, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f});
    auto m = fromTriangles("plane", p);
    setFaceUvs(*m);
    return m;
}

std::shared_ptr<Mesh> Mesh::quad() {
    std::vector<Vec3> p;
    addQuad(p, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
    auto m = fromTriangles("quad", p);
    setFaceUvs(*m);
    return m;
}

MeshLibrary::MeshLibrary() {
    meshes["box"] = Mesh::box();
    meshes["cylinder"] = Mesh::cylinder();
    meshes["sphere"] = Mesh::sphere();
    meshes["plane"] = Mesh::plane();
    meshes["quad"] = Mesh::quad();
}

MeshLibrary& MeshLibrary::instance() {
    static MeshLibrary library;
    return library;
}

std::shared_ptr<Mesh> MeshLibrary::find(const std::string& name, std::string& why) {
    std::lock_guard<std::mutex> hold(lock);
    why.clear();
    auto it = meshes.find(name);
    if (it != meshes.end()) return it->second;
    if (name.starts_with("models/")) return findModel(name, why);
    return nullptr;
}

std::shared_ptr<Mesh> MeshLibrary::findModel(const std::string& name, std::string& why) {
    size_t hash = name.find('#');
    std::string file = name.substr(0, hash);
    std::string node = hash == std::string::npos ? std::string() : name.substr(hash + 1);
    // The name picks a file under the assets folder and nothing outside it.
    if (!file.ends_with(".glb") || file.find("..") != std::string::npos || file.find('\\') != std::string::npos ||
        file.find("//") != std::string::npos) {
        why = "\"" + name + "\" is not a model name (models/NAME.glb or models/NAME.glb#Node)";
        return nullptr;
    }
    std::string path = Assets::path(file);
    std::string key = path + "#" + node;
    auto it = models.find(key);
    if (it == models.end()) {
        Loaded loaded;
        loaded.mesh = ModelFile::read(path, node, name, loaded.why);
        // A whole file may have a coarser version beside it; one that cannot be read is left out
        // (the model is drawn as it is), never an error of the model's.
        const std::string farPath = path.substr(0, path.size() - 4) + ".far.glb";
        std::error_code missing;
        if (loaded.mesh && node.empty() && std::filesystem::is_regular_file(farPath, missing)) {
            std::string farWhy;
            loaded.mesh->distant = ModelFile::read(farPath, "", file.substr(0, file.size() - 4) + ".far.glb", farWhy);
        }
        it = models.emplace(key, std::move(loaded)).first;
    }
    why = it->second.why;
    return it->second.mesh;
}

void MeshLibrary::add(const std::string& name, std::shared_ptr<Mesh> mesh) {
    std::lock_guard<std::mutex> hold(lock);
    meshes[name] = std::move(mesh);
}

} // namespace tw
