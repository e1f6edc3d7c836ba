#include "race/Skidmarks.h"

#include <algorithm>
#include <limits>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/WheelSkidmarks.h"

void Skidmarks::onCreate() {
    skidmarks.assign(static_cast<size_t>(std::max(maxMarks, 0)), markSection{});
    // The marks get a mesh of their own, whatever the renderer was given: a mesh named in scene
    // data comes from the shared library, and rebuilding it would change every object drawn
    // with it.
    markMesh = std::make_shared<tw::Mesh>("skidmarks");
    if (auto* r = object().getComponent<tw::MeshRenderer>()) r->mesh = markMesh;
}

void Skidmarks::onStart() {
    // The sections are world positions, drawn with this object's transform.
    if (transform().position().lengthSquared() >= 9.9999994e-11f) transform().setPosition({});
    if (!(transform().rotation() == tw::Quat::identity())) transform().setRotation(tw::Quat::identity());
}

int32_t Skidmarks::AddSkidMark(tw::Vec3 pos, tw::Vec3 normal, float intensity, int32_t lastIndex) {
    intensity = std::min(intensity, 1.0f);
    // A NaN (from a body flung out of the world) adds nothing either.
    if (!(intensity >= 0)) return -1;
    if (ring() == 0 || numMarks == std::numeric_limits<int32_t>::max()) return -1;
    markSection& curr = skidmarks[static_cast<size_t>(numMarks % ring())];
    curr.pos = pos + normal * groundOffset;
    curr.normal = normal;
    curr.intensity = intensity;
    // A predecessor already overwritten (or never added) is not this mark's: the section starts
    // a new mark rather than join, or reshape, whatever section took its slot.
    curr.lastIndex = present(lastIndex) ? lastIndex : -1;
    if (curr.lastIndex != -1) {
        markSection& last = skidmarks[static_cast<size_t>(curr.lastIndex % ring())];
        tw::Vec3 x = cross(curr.pos - last.pos, normal).normalized();
        const float half = markWidth * 0.5f;
        curr.posl = curr.pos + x * half;
        curr.posr = curr.pos - x * half;
        curr.tangent = {x.x, x.y, x.z, 1};
        if (last.lastIndex == -1) {
            // A mark's first section takes its edges at the second's centre, so the first quad
            // has no length: the mark starts where its direction is known.
            last.tangent = curr.tangent;
            last.posl = curr.pos + x * half;
            last.posr = curr.pos - x * half;
        }
    }
    updated = true;
    return numMarks++;
}

float Skidmarks::groundMarkAt(const tw::Terrain& terrain, tw::Vec3 point) const {
    if (groundMarks.empty()) return 0;
    tw::SurfaceKind kind = terrain.surfaceKindAt(point);
    for (const GroundMark& g : groundMarks)
        if (g.surface == kind) return std::clamp(g.intensity, 0.0f, 1.0f);
    return 0;
}

void Skidmarks::attachToWheels() {
    for (tw::WheelCollider* w : object().scene().findObjectsOfType<tw::WheelCollider>())
        if (!w->object().getComponent<WheelSkidmarks>()) w->object().addComponent<WheelSkidmarks>();
}

void Skidmarks::onAfterFrame() {
    // Wheels are found once, at the first frame's end: the cars of a race and a level's truck
    // are there by then. Later frames would find the same wheels and add nothing.
    if (!skidmake) {
        attachToWheels();
        skidmake = true;
    }
    if (!updated) return;
    updated = false;
    rebuildMesh();
}

void Skidmarks::rebuildMesh() {
    const int32_t slots = std::min(numMarks, ring());
    auto joined = [&](const markSection& s) { return s.lastIndex != -1 && s.lastIndex > numMarks - ring(); };
    // The slot of a section still in the buffer (numMarks - ring < index < numMarks) from the
    // slot of the next one: one division a rebuild, not one a quad (it costs more than the rest
    // of a quad's work).
    const int32_t next = ring() > 0 ? numMarks % ring() : 0;
    auto slotOf = [&](int32_t index) {
        const int32_t slot = next + (index - numMarks);
        return static_cast<size_t>(slot < 0 ? slot + ring() : slot);
    };
    int32_t n = 0;
    for (int32_t i = 0; i < slots; ++i)
        if (joined(skidmarks[static_cast<size_t>(i)])) ++n;
    std::vector<tw::MeshVertex> vertices(static_cast<size_t>(n) * 4);
    std::vector<uint32_t> triangles(static_cast<size_t>(n) * 6);
    size_t k = 0;
    for (int32_t i = 0; i < slots; ++i) {
        const markSection& curr = skidmarks[static_cast<size_t>(i)];
        if (!joined(curr)) continue;
        const markSection& last = skidmarks[slotOf(curr.lastIndex)];
        tw::MeshVertex* v = &vertices[k * 4];
        v[0] = {last.posl, last.normal, {0, 0, 0, last.intensity}, {0, 0}};
        v[1] = {last.posr, last.normal, {0, 0, 0, last.intensity}, {1, 0}};
        v[2] = {curr.posl, curr.normal, {0, 0, 0, curr.intensity}, {0, 1}};
        v[3] = {curr.posr, curr.normal, {0, 0, 0, curr.intensity}, {1, 1}};
        const uint32_t b = static_cast<uint32_t>(k * 4);
        uint32_t* t = &triangles[k * 6];
        t[0] = b, t[1] = b + 2, t[2] = b + 1, t[3] = b + 2, t[4] = b + 3, t[5] = b + 1;
        ++k;
    }
    markMesh->set(std::move(vertices), std::move(triangles));
    quadCount = n;
}

void Skidmarks::GroundMark::describe(tw::Describe<GroundMark>& d) {
    d.field("surface", &GroundMark::surface);
    d.field("intensity", &GroundMark::intensity);
}

void Skidmarks::describe(tw::Describe<Skidmarks>& d) {
    // The buffer is allocated at creation: sized within what a phone carries.
    d.field("maxMarks", &Skidmarks::maxMarks, tw::Limits<int32_t>{1, 1 << 16});
    d.field("markWidth", &Skidmarks::markWidth);
    d.field("groundOffset", &Skidmarks::groundOffset);
    d.field("minDistance", &Skidmarks::minDistance);
    d.field("indexShift", &Skidmarks::indexShift);
    // Counts the component keeps: scene data may only leave them at 0; the dump shows them.
    d.field("numMarks", &Skidmarks::numMarks, tw::Limits<int32_t>{0, 0});
    d.field("quadCount", &Skidmarks::quadCount, tw::Limits<int32_t>{0, 0});
    d.field("groundMarks", &Skidmarks::groundMarks);
    d.field("groundMarkSpacing", &Skidmarks::groundMarkSpacing);
}
