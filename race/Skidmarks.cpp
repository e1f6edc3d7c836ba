#include "race/Skidmarks.h"

#include <algorithm>
#include <limits>
#include <span>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/WheelSkidmarks.h"

void Skidmarks::onCreate() {
    const size_t slots = static_cast<size_t>(std::max(maxMarks, 0));
    skidmarks.assign(slots, markSection{});
    slotQuads.assign(slots * 4, tw::MeshVertex{});
    slotBoxes.assign(slots, Box{});
    drawnSlots.assign(slots, 0);
    nextDrawn.assign(slots, 0);
    ledSlots.assign(slots, 0);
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
    const size_t slot = static_cast<size_t>(numMarks % ring());
    markSection& curr = skidmarks[slot];
    curr.pos = pos + normal * groundOffset;
    curr.normal = normal;
    curr.intensity = intensity;
    ledSlots[slot] = 0;
    // A predecessor already overwritten (or never added) is not this mark's: the section starts
    // a new mark rather than join, or reshape, whatever section took its slot.
    curr.lastIndex = present(lastIndex) ? lastIndex : -1;
    if (curr.lastIndex != -1) {
        const size_t lastSlot = static_cast<size_t>(curr.lastIndex % ring());
        markSection& last = skidmarks[lastSlot];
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
            // A quad already made from its old edges (a second section joined to it) is stale.
            if (ledSlots[lastSlot]) remakeQuads = true;
        }
        ledSlots[lastSlot] = 1;
        makeQuad(slot, last, curr);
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

void Skidmarks::makeQuad(size_t slot, const markSection& last, const markSection& curr) {
    tw::MeshVertex* v = &slotQuads[slot * 4];
    v[0] = {last.posl, last.normal, {0, 0, 0, last.intensity}, {0, 0}};
    v[1] = {last.posr, last.normal, {0, 0, 0, last.intensity}, {1, 0}};
    v[2] = {curr.posl, curr.normal, {0, 0, 0, curr.intensity}, {0, 1}};
    v[3] = {curr.posr, curr.normal, {0, 0, 0, curr.intensity}, {1, 1}};
    Box& b = slotBoxes[slot];
    b.lo = b.hi = v[0].position;
    for (int k = 1; k < 4; ++k) {
        const tw::Vec3 p = v[k].position;
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
}

// The mesh holds the drawn slots' quads in slot order. Adding a section changes few of them: its
// own slot's, and the quad of the section joined to the one that just left the buffer. Quads
// before the first change keep their place; when as many quads are drawn between the first and
// the last change as before, so do the quads after it, and otherwise those move and are copied
// again. So a section costs a few quads' bytes (and the renderer sends only those); only a build
// whose changes lie at both ends of the ring (two a round of it) copies every quad, from ready
// bytes.
void Skidmarks::rebuildMesh() {
    const int32_t slotCount = ring();
    if (slotCount == 0) return;
    const size_t slots = static_cast<size_t>(std::min(numMarks, slotCount));
    if (slots == 0) return;
    // The layout is ours unless someone else changed the mesh: then all of it is written.
    bool all = remakeQuads || int64_t(numMarks) - builtMarks >= slotCount ||
               markMesh->vertices().size() != size_t(quadCount) * 4 ||
               markMesh->indices().size() != size_t(quadCount) * 6;
    if (remakeQuads) {
        for (size_t i = 0; i < slots; ++i) {
            const int32_t last = skidmarks[i].lastIndex;
            if (last != -1 && present(last))
                makeQuad(i, skidmarks[static_cast<size_t>(last % slotCount)], skidmarks[i]);
        }
        remakeQuads = false;
    }
    // The slots written since the last build, and then every slot whose quad came or went.
    size_t first = slots, last = 0;
    if (all) {
        first = 0, last = slots - 1;
    } else if (numMarks > builtMarks) {
        const size_t a = static_cast<size_t>(builtMarks % slotCount),
                     b = static_cast<size_t>((numMarks - 1) % slotCount);
        if (a <= b)
            first = a, last = b;
        else // round the end of the ring
            first = 0, last = slots - 1;
    }
    // In locals: the flags are bytes, which the compiler must assume may alias any member.
    size_t n = 0;
    const int32_t oldest = numMarks - slotCount; // a predecessor must be newer than this
    const markSection* sections = skidmarks.data();
    const uint8_t* drawn = drawnSlots.data();
    uint8_t* next = nextDrawn.data();
    for (size_t i = 0; i < slots; ++i) {
        const int32_t link = sections[i].lastIndex;
        const uint8_t on = link != -1 && link > oldest ? 1 : 0;
        next[i] = on;
        n += on;
        if (on != drawn[i]) first = std::min(first, i), last = std::max(last, i);
    }
    builtMarks = numMarks;
    if (first > last) return; // no quad came, went or changed
    size_t before = 0, inOld = 0, inNew = 0;
    for (size_t i = 0; i < first; ++i)
        before += nextDrawn[i];
    for (size_t i = first; i <= last; ++i)
        inOld += drawnSlots[i], inNew += nextDrawn[i];
    const size_t end = all || inOld != inNew ? slots : last + 1;
    const size_t oldQuads = all ? 0 : static_cast<size_t>(quadCount);
    markMesh->rewrite(n * 4, n * 6, [&](tw::MeshRewrite& r) {
        std::span<tw::MeshVertex> v = r.vertices();
        size_t k = before;
        Box box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        for (size_t i = first; i < end; ++i) {
            if (!nextDrawn[i]) continue;
            std::copy_n(&slotQuads[i * 4], 4, &v[k * 4]);
            const Box& b = slotBoxes[i];
            box.lo = {std::min(box.lo.x, b.lo.x), std::min(box.lo.y, b.lo.y), std::min(box.lo.z, b.lo.z)};
            box.hi = {std::max(box.hi.x, b.hi.x), std::max(box.hi.y, b.hi.y), std::max(box.hi.z, b.hi.z)};
            ++k;
        }
        r.wroteVertices(before * 4, k * 4);
        if (k > before) r.writtenWithin(box.lo, box.hi);
        // The triangles depend on the quad count alone: only new ones are written.
        std::span<uint32_t> t = r.indices();
        for (size_t q = oldQuads; q < n; ++q) {
            const uint32_t b = static_cast<uint32_t>(q * 4);
            uint32_t* e = &t[q * 6];
            e[0] = b, e[1] = b + 2, e[2] = b + 1, e[3] = b + 2, e[4] = b + 3, e[5] = b + 1;
        }
        if (n > oldQuads) r.wroteIndices(oldQuads * 6, n * 6);
    });
    std::swap(drawnSlots, nextDrawn);
    quadCount = static_cast<int32_t>(n);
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
