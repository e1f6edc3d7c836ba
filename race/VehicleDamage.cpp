#include "race/VehicleDamage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/audio/AudioSource.h"
#include "platform/core/Lanes.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

using tw::Quat;
using tw::Vec3;

namespace {

// The meshes of `o` and its active descendants, depth first in child order.
void gatherMeshes(const tw::SceneObject& o, std::vector<tw::Ref<tw::MeshRenderer>>& out) {
    if (!o.activeInHierarchy()) return;
    for (tw::MeshRenderer* r : o.getComponents<tw::MeshRenderer>())
        out.emplace_back(r);
    for (const auto& child : o.children())
        gatherMeshes(*child, out);
}

// Four floats at once (platform/core/Lanes.h); a position's three floats and whatever follows
// them are taken as one four.
using tw::lanes::F4, tw::lanes::M4, tw::lanes::U4;
using tw::lanes::pick, tw::lanes::vmin, tw::lanes::vmax, tw::lanes::vsqrt, tw::lanes::load, tw::lanes::store;
typedef F4 Lanes;

// Eight floats as two fours, each operation done on one four and then the other: the arc's loop
// below is one long chain of steps that wait on one another, and two independent chains side by
// side keep the machine busy while each waits.
struct M8 {
    M4 a, b;
    M8 operator|(M8 o) const { return {a | o.a, b | o.b}; }
    M8 operator&(M8 o) const { return {a & o.a, b & o.b}; }
    M8 operator~() const { return {~a, ~b}; }
    int32_t operator[](int l) const { return l < 4 ? a[l] : b[l - 4]; }
};
struct F8 {
    F4 a, b;
    F8() : a{}, b{} {}
    F8(F4 x, F4 y) : a(x), b(y) {}
    F8(float v) : a(F4{} + v), b(F4{} + v) {} // every lane v
    friend F8 operator+(F8 x, F8 y) { return {x.a + y.a, x.b + y.b}; }
    friend F8 operator-(F8 x, F8 y) { return {x.a - y.a, x.b - y.b}; }
    friend F8 operator*(F8 x, F8 y) { return {x.a * y.a, x.b * y.b}; }
    friend F8 operator/(F8 x, F8 y) { return {x.a / y.a, x.b / y.b}; }
    F8 operator-() const { return {-a, -b}; }
    F8& operator*=(F8 o) { return *this = *this * o; }
    friend M8 operator<(F8 x, F8 y) { return {x.a < y.a, x.b < y.b}; }
    friend M8 operator>(F8 x, F8 y) { return {x.a > y.a, x.b > y.b}; }
    float get(int l) const { return l < 4 ? a[l] : b[l - 4]; }
    void set(int l, float v) { l < 4 ? (void)(a[l] = v) : (void)(b[l - 4] = v); }
};
F8 pick(M8 m, F8 x, F8 y) { return {pick(m.a, x.a, y.a), pick(m.b, x.b, y.b)}; }
F8 vmin(F8 x, F8 y) { return {vmin(x.a, y.a), vmin(x.b, y.b)}; }
F8 vmax(F8 x, F8 y) { return {vmax(x.a, y.a), vmax(x.b, y.b)}; }
F8 vsqrt(F8 v) { return {vsqrt(v.a), vsqrt(v.b)}; }
F8 load8(const float* p) { return {load(p), load(p + 4)}; }
void store(float* p, F8 v) { store(p, v.a), store(p + 4, v.b); }

// sin and cos of x in 0..pi by polynomials good to a few parts in a million (a dent moves a vertex
// by centimetres: far below anything seen), and the angle of (c, s) with s >= 0 likewise: the
// arc below needs them for every vertex in range, where the library calls cost more than the
// rest of the dent. Each polynomial is summed in pairs of terms (with y^2, y^4, y^8 made first)
// rather than nested one term in another: the same value to rounding, in half the steps that
// wait on one another, which is what bounds the arc's loop.
template <class V>
V poly6(V y2, float c0, float c1, float c2, float c3, float c4, float c5) { // c0 + c1 y2 + ... + c5 y2^5
    const V y4 = y2 * y2, y8 = y4 * y4;
    return (c0 + c1 * y2) + y4 * (c2 + c3 * y2) + y8 * (c4 + c5 * y2);
}
template <class V> V sinArc(V x) {
    V y = x - tw::kPi * 0.5f; // sin(x) = cos(x - pi/2), with |y| <= pi/2
    return poly6(y * y, 1, -0.5f, 1.0f / 24, -1.0f / 720, 1.0f / 40320, -1.0f / 3628800);
}
template <class V> V cosArc(V x) {
    V y = x - tw::kPi * 0.5f; // cos(x) = -sin(x - pi/2)
    return -y * poly6(y * y, 1, -1.0f / 6, 1.0f / 120, -1.0f / 5040, 1.0f / 362880, -1.0f / 39916800);
}
template <class V> V angleOf(V c, V s) { // atan2(s, c) for s >= 0
    V a = vmax(c, -c), lo = vmin(a, s), hi = vmax(a, s);
    V q = lo / vmax(hi, V(1e-30f)); // atan(q) for q in 0..1
    V t = q * poly6(q * q, 0.99997726f, -0.33262347f, 0.19354346f, -0.11643287f, 0.05265332f, -0.01172120f);
    t = pick(s > a, tw::kPi * 0.5f - t, t);
    t = pick(c < V(0.0f), tw::kPi - t, t);
    return pick(hi > V(0.0f), t, V(0.0f));
}

// Splits every edge longer than `longest` at its middle, in rounds, until none is or the vertex
// count would pass `cap`; a triangle splits by as many of its edges as are long, into two, three
// or four. Whether an edge is long and where its middle lies depend only on its two end points,
// so the triangles on either side of an edge split it alike and no crack opens, across hard
// edges too (where one corner is several vertices in one place). The old vertices keep their
// indices; the new ones go after them, and corners that share a vertex share their middles.
// False when nothing was split.
bool splitLongEdges(std::vector<tw::MeshVertex>& vs, std::vector<uint32_t>& is, float longest, size_t cap) {
    const float limit2 = longest * longest;
    auto isLong = [&](uint32_t a, uint32_t b) { return (vs[a].position - vs[b].position).lengthSquared() > limit2; };
    std::unordered_map<uint64_t, uint32_t> middles;
    auto middle = [&](uint32_t a, uint32_t b) {
        auto [it, added] = middles.try_emplace(uint64_t(std::min(a, b)) << 32 | std::max(a, b), 0u);
        if (added) {
            const tw::MeshVertex &p = vs[a], &q = vs[b];
            tw::MeshVertex m;
            m.position = (p.position + q.position) * 0.5f; // the same float whichever end comes first
            m.normal = (p.normal + q.normal).normalized();
            if (m.normal.isZero()) m.normal = p.normal;
            m.color = {(p.color.r + q.color.r) * 0.5f, (p.color.g + q.color.g) * 0.5f, (p.color.b + q.color.b) * 0.5f,
                       (p.color.a + q.color.a) * 0.5f};
            m.uv = {(p.uv.x + q.uv.x) * 0.5f, (p.uv.y + q.uv.y) * 0.5f};
            it->second = static_cast<uint32_t>(vs.size());
            vs.push_back(m);
        }
        return it->second;
    };
    bool split = false;
    std::vector<uint32_t> next;
    for (;;) {
        size_t longEdges = 0;
        for (size_t t = 0; t + 2 < is.size(); t += 3)
            for (int k = 0; k < 3; ++k)
                longEdges += isLong(is[t + k], is[t + (k + 1) % 3]);
        if (longEdges == 0 || vs.size() + longEdges > cap) return split;
        split = true;
        next.clear();
        next.reserve(is.size() * 2);
        auto tri = [&](uint32_t a, uint32_t b, uint32_t c) { next.insert(next.end(), {a, b, c}); };
        for (size_t t = 0; t + 2 < is.size(); t += 3) {
            const uint32_t v[3] = {is[t], is[t + 1], is[t + 2]};
            bool mark[3];
            int count = 0;
            for (int k = 0; k < 3; ++k)
                count += mark[k] = isLong(v[k], v[(k + 1) % 3]);
            if (count == 0) {
                tri(v[0], v[1], v[2]);
            } else if (count == 1) { // a-b long: two triangles from its middle
                int r = mark[0] ? 0 : mark[1] ? 1 : 2;
                uint32_t a = v[r], b = v[(r + 1) % 3], c = v[(r + 2) % 3], m = middle(a, b);
                tri(a, m, c), tri(m, b, c);
            } else if (count == 2) { // a-b and b-c long, c-a not: a corner and a quad
                int u = !mark[0] ? 0 : !mark[1] ? 1 : 2;
                uint32_t a = v[(u + 1) % 3], b = v[(u + 2) % 3], c = v[u], m = middle(a, b), n = middle(b, c);
                tri(m, b, n);
                if ((vs[a].position - vs[n].position).lengthSquared() <=
                    (vs[m].position - vs[c].position).lengthSquared())
                    tri(a, m, n), tri(a, n, c);
                else
                    tri(a, m, c), tri(m, n, c);
            } else { // all three: four
                uint32_t m = middle(v[0], v[1]), n = middle(v[1], v[2]), o = middle(v[2], v[0]);
                tri(v[0], m, o), tri(m, v[1], n), tri(o, n, v[2]), tri(m, n, o);
            }
        }
        is.swap(next);
    }
}

// A rotation as its three rows, to turn many vectors by it.
struct Turn {
    Vec3 x, y, z;
    explicit Turn(Quat q) : x(q * Vec3::right()), y(q * Vec3::up()), z(q * Vec3::forward()) {
        // The columns are the turned axes; keep the rows.
        Vec3 c0 = x, c1 = y, c2 = z;
        x = {c0.x, c1.x, c2.x}, y = {c0.y, c1.y, c2.y}, z = {c0.z, c1.z, c2.z};
    }
    Vec3 operator*(Vec3 v) const { return {dot(x, v), dot(y, v), dot(z, v)}; }
};

} // namespace

// ---- 1. Set-up

// At creation rather than at the first frame: a collision of the first fixed step comes before
// any start hook.
void VehicleDamage::onCreate() {
    meshfilters.clear();
    for (const auto& m : optionalMeshList)
        if (m) meshfilters.push_back(m);
    if (optionalMeshList.empty()) gatherMeshes(object(), meshfilters);
    ownMeshes.assign(meshfilters.size(), nullptr);
    asBuilt.assign(meshfilters.size(), {});
    chunks.assign(meshfilters.size(), {});
    sqrDemRange = demolutionRange * demolutionRange;
}

// ---- 2. Impacts

void VehicleDamage::onCollisionBegin(const tw::Collision& collision) {
    Vec3 v = collision.relativeVelocity;
    v.y *= YforceDamp;
    if (collision.contacts.empty()) return;
    const tw::ContactPoint& c = collision.contacts.front();
    colPointToMe = transform().position() - c.point;
    colStrength = v.length() * dot(c.normal, colPointToMe.normalized());
    if (colPointToMe.length() <= 1.0f) return;
    tw::AudioSource* sound = crashSound.get();
    if (sound && sound->isPlaying()) return;
    if (sound) {
        sound->play();
        sound->volume = colStrength / 25;
    }
    float f = maxCollisionStrength > 0 ? tw::clamp01(colStrength / maxCollisionStrength) : 0.0f;
    OnMeshForce(c.point, f);
}

// ---- 3. Deforming

void VehicleDamage::OnMeshForce(tw::Vec4 originAndForce) { OnMeshForce(originAndForce.xyz(), originAndForce.w); }

void VehicleDamage::OnMeshForce(Vec3 origin, float force) {
    force = tw::clamp01(force); // a NaN fails both comparisons of the clamp: no dent
    if (!(force > 0) || !(sqrDemRange > 0)) return;
    for (size_t i = 0; i < meshfilters.size() && i < ownMeshes.size() && i < chunks.size() && i < asBuilt.size(); ++i)
        dent(i, origin, force);
    if (dentLog.size() == kDentLog) dentLog.erase(dentLog.begin());
    Vec3 at = transform().rotation().inverse() * (origin - transform().position());
    dentLog.push_back({at.x, at.y, at.z, force});
}

void VehicleDamage::Reached::fit(size_t vertices) {
    const size_t room = (vertices + 7) / 8 * 8 + 8; // whole eights, and one spare eight past the last
    if (index.size() >= room) return;
    index.resize(room);
    for (std::vector<float>* v : {&dx, &dy, &dz, &d2, &mx, &my, &mz})
        v->resize(room);
}

// The copy, and its faces made finer: a body modelled in large flat faces would otherwise fold as a
// whole panel where it was knocked. Edges are kept below three quarters of the range, so a dent
// reaches a few vertices across; a mesh is never made larger than kSplitCap vertices this way.
void VehicleDamage::makeOwn(size_t index, tw::MeshRenderer& r) {
    std::shared_ptr<tw::Mesh> own = r.mesh->copy();
    if (!own->indices().empty()) {
        std::vector<tw::MeshVertex> vs = own->vertices();
        std::vector<uint32_t> is = own->indices();
        if (splitLongEdges(vs, is, demolutionRange * 0.75f, std::max(kSplitCap, vs.size())))
            own->set(std::move(vs), std::move(is));
    }
    ownMeshes[index] = own;
    r.mesh = own;
    const auto& vs = own->vertices();
    std::vector<Vec3>& was = asBuilt[index];
    was.resize(vs.size());
    for (size_t k = 0; k < vs.size(); ++k)
        was[k] = vs[k].position;
    Chunks& runs = chunks[index];
    runs.count = (vs.size() + kChunk - 1) / kChunk;
    for (int a = 0; a < 3; ++a) {
        runs.lo[a].assign((runs.count + 3) / 4 * 4, 1e30f);
        runs.hi[a].assign(runs.lo[a].size(), -1e30f);
    }
    for (size_t k = 0; k < vs.size(); ++k) {
        const Vec3 p = vs[k].position;
        const float at[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            float &lo = runs.lo[a][k / kChunk], &hi = runs.hi[a][k / kChunk];
            lo = std::min(lo, at[a]), hi = std::max(hi, at[a]);
        }
    }
}

// One mesh, in three passes. The distance test runs in the mesh's own (scaled) frame: the origin is
// taken there once, the runs of vertices whose bounds the range does not reach are passed over, and
// the vertices in range are gathered. Their moves are then worked out together, eight at a time,
// and applied. The runs' bounds are kept exact (a run any of whose vertices moved is measured
// again), and the mesh's bounds are theirs together.
void VehicleDamage::dent(size_t index, Vec3 origin, float force) {
    tw::MeshRenderer* r = meshfilters[index].get();
    if (!r || !r->mesh) return;
    const tw::Transform& m = r->transform();
    const Quat meshTurn = m.rotation();
    const Vec3 carScale = transform().localScale;
    const Vec3 local = meshTurn.inverse() * (origin - m.position()); // the origin, in the scaled mesh frame
    const float range2 = sqrDemRange;
    // A mesh whose box the range does not reach is left as it is: not copied, made finer or edited.
    {
        const Vec3 a = tw::scale(r->mesh->boundsMin(), carScale), b = tw::scale(r->mesh->boundsMax(), carScale);
        const Vec3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
        const Vec3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
        const Vec3 e{std::clamp(local.x, lo.x, hi.x) - local.x, std::clamp(local.y, lo.y, hi.y) - local.y,
                     std::clamp(local.z, lo.z, hi.z) - local.z};
        if (!(e.lengthSquared() < range2)) return;
    }
    if (r->mesh != ownMeshes[index]) makeOwn(index, *r); // first dent, or the renderer was given another mesh
    Chunks& runs = chunks[index];
    tw::Mesh& mesh = *ownMeshes[index];
    Reached& at = reached;
    mesh.editVertices(
        [&](tw::VertexEdit& edit) {
            std::span<tw::MeshVertex> vs = edit.vertices();
            at.fit(vs.size());
            reachedRuns.clear();
            size_t n = 0;
            // A vertex's position in four lanes (the fourth is the normal's x).
            static_assert(offsetof(tw::MeshVertex, position) == 0 && sizeof(tw::MeshVertex) >= sizeof(Lanes));
            auto lanesAt = [&vs](size_t k) {
                Lanes p;
                std::memcpy(&p, &vs[k], sizeof p);
                return p;
            };
            // Four runs at a time: each box in the scaled frame (a negative scale swaps its corners),
            // its nearest point to the origin, and whether that is in range.
            const F4 sx = F4{} + carScale.x, sy = F4{} + carScale.y, sz = F4{} + carScale.z;
            const F4 ox = F4{} + local.x, oy = F4{} + local.y, oz = F4{} + local.z, reach2 = F4{} + range2;
            auto nearest = [](F4 o, F4 a, F4 b) { return vmin(vmax(o, vmin(a, b)), vmax(a, b)) - o; };
            for (size_t four = 0; four < runs.count; four += 4) {
                const F4 ex = nearest(ox, load(&runs.lo[0][four]) * sx, load(&runs.hi[0][four]) * sx);
                const F4 ey = nearest(oy, load(&runs.lo[1][four]) * sy, load(&runs.hi[1][four]) * sy);
                const F4 ez = nearest(oz, load(&runs.lo[2][four]) * sz, load(&runs.hi[2][four]) * sz);
                const M4 reached = ex * ex + ey * ey + ez * ez < reach2;
                if (!(reached[0] | reached[1] | reached[2] | reached[3])) continue;
                for (size_t l = 0; l < 4 && four + l < runs.count; ++l) {
                    if (!reached[l]) continue;
                    const size_t run = four + l, first = n, end = std::min(vs.size(), (run + 1) * kChunk);
                    size_t k = run * kChunk;
                    // Four vertices at a time, taken apart by axis: the same products, differences
                    // and square length as one at a time. Neighbouring vertices mostly lie on the
                    // same side of the range's edge, so a four is mostly all out (nothing kept) or
                    // all in (kept whole, its four lanes written as they are); the few that
                    // straddle the edge are kept vertex by vertex. The whole four is written first
                    // whatever (fit() keeps room for four past the count).
                    for (; k + 4 <= end; k += 4) {
                        const Lanes p0 = lanesAt(k), p1 = lanesAt(k + 1), p2 = lanesAt(k + 2), p3 = lanesAt(k + 3);
                        const F4 xy01 = __builtin_shufflevector(p0, p1, 0, 4, 1, 5),
                                 xy23 = __builtin_shufflevector(p2, p3, 0, 4, 1, 5),
                                 z01 = __builtin_shufflevector(p0, p1, 2, 6, 2, 6),
                                 z23 = __builtin_shufflevector(p2, p3, 2, 6, 2, 6);
                        const F4 dx = __builtin_shufflevector(xy01, xy23, 0, 1, 4, 5) * sx - ox,
                                 dy = __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7) * sy - oy,
                                 dz = __builtin_shufflevector(z01, z23, 0, 1, 4, 5) * sz - oz;
                        const F4 d2 = dx * dx + dy * dy + dz * dz;
                        const M4 in = d2 < reach2;
                        const uint32_t k32 = static_cast<uint32_t>(k);
                        const U4 indices = U4{} + k32 + U4{0, 1, 2, 3};
                        std::memcpy(&at.index[n], &indices, sizeof indices);
                        store(&at.dx[n], dx), store(&at.dy[n], dy), store(&at.dz[n], dz), store(&at.d2[n], d2);
                        const int kept = -(in[0] + in[1] + in[2] + in[3]);
                        if (kept != 0 && kept != 4)
                            for (int v = 0; v < 4; ++v) {
                                at.index[n] = k32 + uint32_t(v), at.dx[n] = dx[v], at.dy[n] = dy[v], at.dz[n] = dz[v],
                                at.d2[n] = d2[v];
                                n += in[v] != 0;
                            }
                        else
                            n += size_t(kept);
                    }
                    for (; k < end; ++k) {
                        const Vec3 d = tw::scale(vs[k].position, carScale) - local;
                        const float d2 = d.lengthSquared();
                        // Written whether in range or not, kept by counting it: no branch to guess.
                        at.index[n] = static_cast<uint32_t>(k), at.dx[n] = d.x, at.dy[n] = d.y, at.dz[n] = d.z,
                        at.d2[n] = d2;
                        n += d2 < range2;
                    }
                    if (n > first)
                        reachedRuns.push_back(
                            {static_cast<uint32_t>(run), static_cast<uint32_t>(first), static_cast<uint32_t>(n)});
                }
            }
            at.count = n;
            moves(meshTurn, origin, force);
            // Each reached run's vertices, a whole position at a time in four lanes (the fourth is
            // the normal's x, to which minus zero is added: it stays as it was, bit for bit); then,
            // where any moved, the run's bounds measured again.
            bool movedInMesh = false;
            for (const ReachedRun& rr : reachedRuns) {
                bool movedAny = false;
                for (uint32_t i = rr.first; i < rr.end; ++i) {
                    const uint32_t k = at.index[i];
                    const Lanes p = lanesAt(k), moved = p + Lanes{at.mx[i], at.my[i], at.mz[i], -0.0f};
                    if (moved[0] == p[0] && moved[1] == p[1] && moved[2] == p[2]) continue;
                    std::memcpy(static_cast<void*>(&vs[k]), &moved, sizeof moved);
                    edit.moved(k);
                    movedAny = true;
                }
                if (!movedAny) continue;
                movedInMesh = true;
                const size_t from = size_t(rr.run) * kChunk, end = std::min(vs.size(), from + kChunk);
                Lanes lo = lanesAt(from), hi = lo;
                for (size_t k = from + 1; k < end; ++k) {
                    const Lanes p = lanesAt(k);
                    lo = vmin(p, lo), hi = vmax(p, hi);
                }
                for (int a = 0; a < 3; ++a)
                    runs.lo[a][rr.run] = lo[a], runs.hi[a][rr.run] = hi[a];
            }
            // A knock that reached no vertex of this mesh leaves it as it was, normals and all.
            if (!movedInMesh) {
                edit.movedNone();
                return;
            }
            // Four runs at a time; the padding's empty bounds change nothing.
            F4 lo[3], hi[3];
            for (int a = 0; a < 3; ++a)
                lo[a] = F4{} + 1e30f, hi[a] = F4{} - 1e30f;
            for (size_t four = 0; four < runs.count; four += 4)
                for (int a = 0; a < 3; ++a) {
                    const F4 rlo = load(&runs.lo[a][four]), rhi = load(&runs.hi[a][four]);
                    lo[a] = pick(rlo < lo[a], rlo, lo[a]), hi[a] = pick(rhi > hi[a], rhi, hi[a]);
                }
            auto least = [](F4 v) { return std::min(std::min(v[0], v[1]), std::min(v[2], v[3])); };
            auto most = [](F4 v) { return std::max(std::max(v[0], v[1]), std::max(v[2], v[3])); };
            // The mesh's bounds are the runs' together: no pass over the whole mesh.
            if (!vs.empty())
                edit.bounds({least(lo[0]), least(lo[1]), least(lo[2])}, {most(hi[0]), most(hi[1]), most(hi[2])});
        },
        tw::Normals::Smooth);
}

// The direction for the few vertices the arc below does not cover, one at a time: a direction
// that is zero (a vertex at the contact point, or on the car's axis) takes the other one (so a
// vertex at the contact point is pushed towards the axis rather than left standing as a spike),
// nearly the same directions blend straight, and opposite ones turn through half a turn's share
// about any direction square to them. `na` and `nb` are unit or zero; 0 < t < 1.
Vec3 VehicleDamage::rareDirection(Vec3 na, Vec3 nb, float t) {
    if (na.isZero()) return nb;
    if (nb.isZero()) return na;
    if (dot(na, nb) > 0) return (na + (nb - na) * t).normalized();
    Vec3 square = cross(na, Vec3::up()); // b is level, so this is square to both
    if (square.isZero()) square = cross(na, Vec3::right());
    const float angle = tw::kPi * t;
    return na * std::cos(angle) + square.normalized() * std::sin(angle);
}

// The moves of the gathered vertices, in the car's frame: the falloff, and the direction a share
// of the way along the arc from away-from-the-contact to level-towards-the-car's-axis. Eight
// vertices at a time; a vertex whose directions the arc does not cover (rare) is done again on
// its own.
void VehicleDamage::moves(Quat meshTurn, Vec3 origin, float force) {
    Reached& at = reached;
    // The lanes past the count work on whatever was written there last (finite numbers), and
    // their moves are not used; fit() left room for whole lanes.
    const size_t lanes = (at.count + 7) / 8 * 8;
    const Turn w(meshTurn), c(transform().rotation().inverse());
    const Vec3 toAxis = transform().position() - origin; // less the vertex's offset: towards the axis
    const float reach = force * maxMoveDelta, perRange2 = 1 / sqrDemRange;
    const float t = impactDirManipulator > 0 ? std::min(impactDirManipulator, 1.0f) : 0.0f;
    const bool onlyAway = t <= 0, onlyTowards = t >= 1;
    const F8 zero(0.0f), one(1.0f), tiny(1e-5f);
    for (size_t i = 0; i < lanes; i += 8) {
        const F8 dx = load8(&at.dx[i]), dy = load8(&at.dy[i]), dz = load8(&at.dz[i]), d2 = load8(&at.d2[i]);
        // The offset in the world (turning keeps its length), and from the vertex to the axis.
        const F8 ax = w.x.x * dx + w.x.y * dy + w.x.z * dz;
        const F8 ay = w.y.x * dx + w.y.y * dy + w.y.z * dz;
        const F8 az = w.z.x * dx + w.z.y * dy + w.z.z * dz;
        const F8 hx = toAxis.x - ax, hz = toAxis.z - az;
        const F8 dl = vsqrt(d2), hl = vsqrt(hx * hx + hz * hz);
        // The two directions, unit, or zero where a vertex has none.
        const M8 hasA = dl > tiny, hasB = hl > tiny;
        const F8 ia = pick(hasA, one / vmax(dl, tiny), zero), ib = pick(hasB, one / vmax(hl, tiny), zero);
        const F8 nax = ax * ia, nay = ay * ia, naz = az * ia, nbx = hx * ib, nbz = hz * ib;
        F8 ux, uy, uz;
        M8 rare{};
        if (onlyAway || onlyTowards) { // the ends of the blend: one direction, or the other if none
            const M8 takeA = onlyAway ? hasA : ~hasB;
            ux = pick(takeA, nax, nbx), uy = pick(takeA, nay, zero), uz = pick(takeA, naz, nbz);
        } else {
            // Along the arc: the part of b square to a, and the angle between them.
            const F8 cosab = vmin(vmax(nax * nbx + naz * nbz, -one), one);
            const F8 sx = nbx - nax * cosab, sy = -nay * cosab, sz = nbz - naz * cosab;
            const F8 s = vsqrt(sx * sx + sy * sy + sz * sz), perS = one / vmax(s, F8(1e-4f));
            const F8 angle = angleOf(cosab, s) * t;
            const F8 along = cosArc(angle), aside = sinArc(angle) * perS;
            ux = nax * along + sx * aside, uy = nay * along + sy * aside, uz = naz * along + sz * aside;
            rare = ~hasA | ~hasB | (s < F8(1e-4f));
        }
        const F8 push = reach * (one - vmin(d2 * perRange2, one));
        const M4 anyRare = rare.a | rare.b;
        if (anyRare[0] | anyRare[1] | anyRare[2] | anyRare[3])
            for (int l = 0; l < 8; ++l)
                if (rare[l]) {
                    const Vec3 u = rareDirection({nax.get(l), nay.get(l), naz.get(l)}, {nbx.get(l), 0, nbz.get(l)}, t);
                    ux.set(l, u.x), uy.set(l, u.y), uz.set(l, u.z);
                }
        ux *= push, uy *= push, uz *= push;
        store(&at.mx[i], c.x.x * ux + c.x.y * uy + c.x.z * uz);
        store(&at.my[i], c.y.x * ux + c.y.y * uy + c.y.z * uz);
        store(&at.mz[i], c.z.x * ux + c.z.y * uy + c.z.z * uz);
    }
}

// ---- 4. The dump's summary

tw::Json VehicleDamage::dentSummary() const {
    tw::Json contacts = tw::Json::array(), meshes = tw::Json::array();
    for (const tw::Vec4& c : dentLog)
        contacts.push_back(tw::Codec<tw::Vec4>::write(c));
    const Vec3 carAt = transform().position();
    const Quat toCar = transform().rotation().inverse();
    const Vec3 carScale = transform().localScale;
    float farthest = 0;
    for (size_t i = 0; i < ownMeshes.size() && i < meshfilters.size(); ++i) {
        const tw::MeshRenderer* r = meshfilters[i].get();
        if (!r || !ownMeshes[i] || i >= asBuilt.size()) continue;
        const auto& now = ownMeshes[i]->vertices();
        const std::vector<Vec3>& was = asBuilt[i];
        size_t moved = 0;
        float largest = 0;
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (size_t k = 0; k < now.size() && k < was.size(); ++k) {
            float d = (now[k].position - was[k]).length();
            if (d <= 1e-6f) continue;
            ++moved;
            largest = std::max(largest, d);
            Vec3 w = r->transform().position() + r->transform().rotation() * tw::scale(was[k], carScale);
            Vec3 c = toCar * (w - carAt);
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
            float nearest = 1e30f;
            for (const tw::Vec4& dent : dentLog)
                nearest = std::min(nearest, (c - dent.xyz()).length());
            farthest = std::max(farthest, nearest);
        }
        tw::Json e = {{"mesh", ownMeshes[i]->name()},
                      {"vertices", now.size()},
                      {"moved", moved},
                      {"largestMove", tw::jsonFloat(largest)}};
        if (moved) e["movedFrom"] = {tw::Codec<Vec3>::write(lo), tw::Codec<Vec3>::write(hi)};
        meshes.push_back(std::move(e));
    }
    return {{"contacts", contacts}, {"meshes", meshes}, {"farthestMoved", tw::jsonFloat(farthest)}};
}

void VehicleDamage::describe(tw::Describe<VehicleDamage>& d) {
    d.field("maxMoveDelta", &VehicleDamage::maxMoveDelta);
    d.field("maxCollisionStrength", &VehicleDamage::maxCollisionStrength);
    d.field("YforceDamp", &VehicleDamage::YforceDamp);
    d.field("demolutionRange", &VehicleDamage::demolutionRange);
    d.field("impactDirManipulator", &VehicleDamage::impactDirManipulator);
    d.field("crashSound", &VehicleDamage::crashSound);
    d.field("optionalMeshList", &VehicleDamage::optionalMeshList);
    d.field("colPointToMe", &VehicleDamage::colPointToMe);
    d.field("colStrength", &VehicleDamage::colStrength);
    // Written by the car, never by scene data: the dump shows what the dents did.
    d.fields.push_back({"dents",
                        [](VehicleDamage&, const tw::Json&, tw::ReadContext& ctx, const std::string& where) {
                            ctx.error(where, "is what the car's dents did, not a setting");
                        },
                        [](const VehicleDamage& v) { return v.dentSummary(); }});
    d.op("OnMeshForce", static_cast<void (VehicleDamage::*)(tw::Vec4)>(&VehicleDamage::OnMeshForce));
}
