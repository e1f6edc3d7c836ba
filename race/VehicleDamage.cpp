#include "race/VehicleDamage.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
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

// sin and cos of x in 0..pi by polynomials good to a few parts in a million (a dent moves a vertex
// by centimetres: far below anything seen), and the angle of (c, s) with s >= 0 likewise: the
// arc below needs them for every vertex in range, where the library calls cost more than the
// rest of the dent.
float sinArc(float x) {
    float y = x - tw::kPi * 0.5f; // sin(x) = cos(x - pi/2), with |y| <= pi/2
    float y2 = y * y;
    return 1 + y2 * (-0.5f + y2 * (1.0f / 24 + y2 * (-1.0f / 720 + y2 * (1.0f / 40320 - y2 / 3628800))));
}
float cosArc(float x) {
    float y = x - tw::kPi * 0.5f; // cos(x) = -sin(x - pi/2)
    float y2 = y * y;
    return -y * (1 + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 + y2 * (1.0f / 362880 - y2 / 39916800)))));
}
float angleOf(float c, float s) { // atan2(s, c) for s >= 0
    float a = std::fabs(c), lo = std::min(a, s), hi = std::max(a, s);
    if (hi <= 0) return 0;
    float q = lo / hi, q2 = q * q; // atan(q) for q in 0..1
    float t =
        q * (0.99997726f +
             q2 * (-0.33262347f + q2 * (0.19354346f + q2 * (-0.11643287f + q2 * (0.05265332f - q2 * 0.01172120f)))));
    if (s > a) t = tw::kPi * 0.5f - t;
    return c < 0 ? tw::kPi - t : t;
}

// The direction a share `t` (0..1) of the way along the arc from unit direction na to unit
// direction nb. A zero direction has none of its own and takes the other's (a vertex at the
// contact point itself is pushed towards the car's axis rather than left standing as a spike);
// both zero: zero. The answer is a unit vector (or zero).
Vec3 arcDirection(Vec3 na, Vec3 nb, float t) {
    if (na.isZero()) return nb;
    if (nb.isZero() || t <= 0) return na;
    if (t >= 1) return nb;
    float c = std::clamp(dot(na, nb), -1.0f, 1.0f);
    Vec3 across = nb - na * c; // in the plane of the two, square to a
    float s = across.length();
    if (s < 1e-4f) {
        if (c > 0) return (na + (nb - na) * t).normalized(); // the same direction, near enough
        across = cross(na, Vec3::up());                      // opposite: any square direction
        if (across.isZero()) across = cross(na, Vec3::right());
        s = across.length();
    }
    float angle = angleOf(c, s) * t;
    return na * cosArc(angle) + across * (sinArc(angle) / s);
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
    originals.assign(meshfilters.size(), nullptr);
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
    for (size_t i = 0; i < meshfilters.size() && i < ownMeshes.size() && i < chunks.size(); ++i)
        dent(i, origin, force);
    if (dentLog.size() == kDentLog) dentLog.erase(dentLog.begin());
    Vec3 at = transform().rotation().inverse() * (origin - transform().position());
    dentLog.push_back({at.x, at.y, at.z, force});
}

// One mesh. The distance test runs in the mesh's own (scaled) frame: the origin is taken there
// once, the runs of vertices whose bounds the range does not reach are passed over, and only the
// vertices in range pay for the world-space direction. The runs' bounds are kept exact (made
// again for a run that had a vertex moved), and the mesh's bounds are theirs together.
void VehicleDamage::dent(size_t index, Vec3 origin, float force) {
    tw::MeshRenderer* r = meshfilters[index].get();
    if (!r || !r->mesh) return;
    Chunks& runs = chunks[index];
    if (r->mesh != ownMeshes[index]) {
        // First dent (or the renderer was given another mesh since): this car's own copy.
        originals[index] = r->mesh;
        ownMeshes[index] = r->mesh->copy();
        r->mesh = ownMeshes[index];
        const auto& vs = r->mesh->vertices();
        runs.lo.assign((vs.size() + kChunk - 1) / kChunk, Vec3{1e30f, 1e30f, 1e30f});
        runs.hi.assign(runs.lo.size(), Vec3{-1e30f, -1e30f, -1e30f});
        for (size_t k = 0; k < vs.size(); ++k) {
            Vec3 p = vs[k].position, &lo = runs.lo[k / kChunk], &hi = runs.hi[k / kChunk];
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    tw::Mesh& mesh = *ownMeshes[index];
    const tw::Transform& m = r->transform();
    const Vec3 meshAt = m.position();
    const Quat meshTurn = m.rotation();
    const Vec3 carScale = transform().localScale;
    const Vec3 carAt = transform().position();
    const Quat toCar = transform().rotation().inverse();
    const Vec3 local = meshTurn.inverse() * (origin - meshAt); // the origin, in the scaled mesh frame
    const float range2 = sqrDemRange, perRange2 = 1 / sqrDemRange, reach = force * maxMoveDelta,
                blend = impactDirManipulator > 0 ? std::min(impactDirManipulator, 1.0f) : 0.0f;
    const Turn meshToWorld(meshTurn), worldToCar(toCar);
    mesh.editVertices(
        [&](tw::VertexEdit& edit) {
            std::span<tw::MeshVertex> vs = edit.vertices();
            Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
            for (size_t run = 0; run < runs.lo.size(); ++run) {
                Vec3 &rlo = runs.lo[run], &rhi = runs.hi[run];
                // The run's box in the scaled frame (a negative scale swaps its corners), and
                // its nearest point to the origin.
                Vec3 a = tw::scale(rlo, carScale), b = tw::scale(rhi, carScale);
                Vec3 near{std::clamp(local.x, std::min(a.x, b.x), std::max(a.x, b.x)),
                          std::clamp(local.y, std::min(a.y, b.y), std::max(a.y, b.y)),
                          std::clamp(local.z, std::min(a.z, b.z), std::max(a.z, b.z))};
                if ((near - local).lengthSquared() < range2) {
                    const size_t first = run * kChunk, end = std::min(vs.size(), first + kChunk);
                    bool movedAny = false;
                    for (size_t k = first; k < end; ++k) {
                        Vec3 p = vs[k].position;
                        Vec3 d = tw::scale(p, carScale) - local;
                        float d2 = d.lengthSquared();
                        if (!(d2 < range2)) continue;
                        // d and the vertex in the world; turning keeps d's length.
                        Vec3 dWorld = meshToWorld * d;
                        Vec3 h = carAt - (origin + dWorld);
                        h.y = 0;
                        float dl = std::sqrt(d2), hl = h.length();
                        Vec3 na = dl > 1e-5f ? dWorld * (1 / dl) : Vec3{}, nb = hl > 1e-5f ? h * (1 / hl) : Vec3{};
                        Vec3 dir = arcDirection(na, nb, blend);
                        float push = reach * (1 - std::min(d2 * perRange2, 1.0f));
                        Vec3 moved = p + worldToCar * (dir * push);
                        if (moved == p) continue;
                        vs[k].position = moved;
                        edit.moved(static_cast<uint32_t>(k));
                        movedAny = true;
                    }
                    if (movedAny) { // the run's bounds as they are now
                        rlo = {1e30f, 1e30f, 1e30f}, rhi = {-1e30f, -1e30f, -1e30f};
                        for (size_t k = first; k < end; ++k) {
                            Vec3 p = vs[k].position;
                            rlo = {std::min(rlo.x, p.x), std::min(rlo.y, p.y), std::min(rlo.z, p.z)};
                            rhi = {std::max(rhi.x, p.x), std::max(rhi.y, p.y), std::max(rhi.z, p.z)};
                        }
                    }
                }
                lo = {std::min(lo.x, rlo.x), std::min(lo.y, rlo.y), std::min(lo.z, rlo.z)};
                hi = {std::max(hi.x, rhi.x), std::max(hi.y, rhi.y), std::max(hi.z, rhi.z)};
            }
            // The mesh's bounds are the runs' together: no pass over the whole mesh.
            if (!vs.empty()) edit.bounds(lo, hi);
        },
        tw::Normals::Smooth);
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
        if (!r || !ownMeshes[i] || !originals[i]) continue;
        const auto& now = ownMeshes[i]->vertices();
        const auto& was = originals[i]->vertices();
        size_t moved = 0;
        float largest = 0;
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (size_t k = 0; k < now.size() && k < was.size(); ++k) {
            float d = (now[k].position - was[k].position).length();
            if (d <= 1e-6f) continue;
            ++moved;
            largest = std::max(largest, d);
            Vec3 w = r->transform().position() + r->transform().rotation() * tw::scale(was[k].position, carScale);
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
