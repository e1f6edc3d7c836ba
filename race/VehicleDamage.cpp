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

// The direction a share `t` (0..1) of the way along the arc from a's direction to b's. A zero
// vector has no direction of its own and takes the other's (a vertex at the contact point itself
// is pushed towards the car's axis rather than left standing as a spike); both zero: zero.
Vec3 arcDirection(Vec3 a, Vec3 b, float t) {
    Vec3 na = a.normalized(), nb = b.normalized();
    if (na.isZero()) return nb;
    if (nb.isZero()) return na;
    t = tw::clamp01(t);
    if (t <= 0) return na;
    if (t >= 1) return nb;
    float c = std::clamp(dot(na, nb), -1.0f, 1.0f);
    float angle = std::acos(c);
    if (angle < 1e-4f) return (na + (nb - na) * t).normalized();
    Vec3 across = nb - na * c; // in the plane of the two, square to a
    if (across.isZero()) {     // opposite: any square direction turns a into b
        across = cross(na, Vec3::up());
        if (across.isZero()) across = cross(na, Vec3::right());
    }
    across = across.normalized();
    return na * std::cos(angle * t) + across * std::sin(angle * t);
}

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
    for (size_t i = 0; i < meshfilters.size() && i < ownMeshes.size(); ++i)
        dent(i, origin, force);
    if (dentLog.size() == kDentLog) dentLog.erase(dentLog.begin());
    Vec3 at = transform().rotation().inverse() * (origin - transform().position());
    dentLog.push_back({at.x, at.y, at.z, force});
}

// One mesh. The distance test runs in the mesh's own (scaled) frame: the origin is taken there
// once, so the pass over the vertices is a subtraction and a dot product each, and only the
// vertices in range pay for the world-space direction.
void VehicleDamage::dent(size_t index, Vec3 origin, float force) {
    tw::MeshRenderer* r = meshfilters[index].get();
    if (!r || !r->mesh) return;
    if (r->mesh != ownMeshes[index]) {
        // First dent (or the renderer was given another mesh since): this car's own copy.
        originals[index] = r->mesh;
        ownMeshes[index] = r->mesh->copy();
        r->mesh = ownMeshes[index];
    }
    tw::Mesh& mesh = *ownMeshes[index];
    const tw::Transform& m = r->transform();
    const Vec3 meshAt = m.position();
    const Quat meshTurn = m.rotation();
    const Vec3 carScale = transform().localScale;
    const Vec3 carAt = transform().position();
    const Quat toCar = transform().rotation().inverse();
    const Vec3 local = meshTurn.inverse() * (origin - meshAt); // the origin, in the scaled mesh frame
    const bool unitScale = carScale == Vec3::one();
    const float range2 = sqrDemRange, reach = force * maxMoveDelta, blend = impactDirManipulator;
    Vec3 lo = mesh.boundsMin(), hi = mesh.boundsMax();
    bool boundsHold = true; // false once a moved vertex stood on the old bounds
    mesh.editVertices(
        [&](tw::VertexEdit& edit) {
            std::span<tw::MeshVertex> vs = edit.vertices();
            for (size_t k = 0; k < vs.size(); ++k) {
                Vec3 p = vs[k].position;
                Vec3 d = (unitScale ? p : tw::scale(p, carScale)) - local;
                float d2 = d.lengthSquared();
                if (!(d2 < range2)) continue;
                Vec3 dWorld = meshTurn * d;
                Vec3 w = origin + dWorld;
                float s = reach * (1 - tw::clamp01(d2 / range2));
                Vec3 h = carAt - w;
                h.y = 0;
                Vec3 dir = arcDirection(dWorld, h, blend).normalized();
                Vec3 moved = p + toCar * (dir * s);
                if (moved == p) continue;
                if (p.x == lo.x || p.x == hi.x || p.y == lo.y || p.y == hi.y || p.z == lo.z || p.z == hi.z)
                    boundsHold = false;
                vs[k].position = moved;
                edit.moved(static_cast<uint32_t>(k));
                if (boundsHold) {
                    lo = {std::min(lo.x, moved.x), std::min(lo.y, moved.y), std::min(lo.z, moved.z)};
                    hi = {std::max(hi.x, moved.x), std::max(hi.y, moved.y), std::max(hi.z, moved.z)};
                }
            }
            // The old bounds still hold every vertex that did not move, and the moved ones have
            // been added, unless one of them was what set a bound: then the mesh measures again.
            if (boundsHold) edit.bounds(lo, hi);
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
