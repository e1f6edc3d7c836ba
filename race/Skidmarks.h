#pragma once
// The marks wheels leave on the ground: one per scene. A ring buffer of sections (section n in
// slot n mod maxMarks) and one mesh that draws them; each wheel's WheelSkidmarks adds sections in
// its physics steps, and consecutive sections of one wheel are joined into quads. Each slot's quad
// is made once, when its section is added; after the frame's updates, only in a frame that added
// a section, the mesh takes the quads of the slots that changed and keeps the rest where it is.
// A section's darkness is the alpha of its vertex colour; the material (shader "marks") gives
// the colour.
//
// By default wheels mark only while they slide sideways (tyre marks). `groundMarks` lists the
// kinds of a level's ground that take a print from any rolling wheel (ruts in mud, tracks in
// snow), with how dark each print is.
//
// Sections are world positions, so the object is moved to the origin before its first frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/physics/Terrain.h"
#include "platform/render/Mesh.h"

class Skidmarks : public tw::Component {
public:
    struct Tangent {
        float x = 0, y = 0, z = 0, w = 0;
    };
    struct markSection {
        tw::Vec3 pos;    // centre on the ground, already lifted by groundOffset
        tw::Vec3 normal; // of the ground
        Tangent tangent; // across the mark; w = 1 once joined
        tw::Vec3 posl;   // left edge
        tw::Vec3 posr;   // right edge
        float intensity = 0;
        int32_t lastIndex = 0; // sequence number of the section before it, -1 at a mark's start
    };
    // A kind of a level's ground (Terrain) that every rolling wheel prints, and how dark.
    struct GroundMark {
        tw::SurfaceKind surface = tw::SurfaceKind::Mud;
        float intensity = 0.6f; // 0..1
        static void describe(tw::Describe<GroundMark>& d);
    };

    int32_t maxMarks = 1024;
    float markWidth = 0.275f;   // m
    float groundOffset = 0.02f; // m along the ground normal, so the ground does not show through
    float minDistance = 0.1f;   // m; kept for scene data, nothing reads it
    int32_t indexShift = 0;     // kept for scene data, nothing reads it
    int32_t numMarks = 0;       // sequence number of the next section
    std::vector<markSection> skidmarks;
    bool updated = false;  // a section was added since the mesh was built
    bool skidmake = false; // the wheels have their WheelSkidmarks

    // Ground prints (empty: wheels mark only when sliding), and how far a rolling wheel goes
    // between two sections of a print (m); a sliding wheel adds one every physics step.
    std::vector<GroundMark> groundMarks;
    float groundMarkSpacing = 0.5f;

    // Quads in the mesh as last built; for the scene dump and tests.
    int32_t quadCount = 0;

    // Adds a section; its sequence number, or -1 when nothing was added (a negative intensity).
    int32_t AddSkidMark(tw::Vec3 pos, tw::Vec3 normal, float intensity, int32_t lastIndex);
    // How dark a rolling wheel's print is on `terrain` at `point`: 0 where that ground takes none.
    float groundMarkAt(const tw::Terrain& terrain, tw::Vec3 point) const;
    const std::shared_ptr<tw::Mesh>& mesh() const { return markMesh; }

    void onCreate() override;
    void onStart() override;
    void onAfterFrame() override;
    static void describe(tw::Describe<Skidmarks>& d);

private:
    // Slots of the ring: maxMarks as it was on creation (scene data may not change the buffer's
    // size under it).
    int32_t ring() const { return static_cast<int32_t>(skidmarks.size()); }
    // Whether section `index` is still in the buffer, not yet overwritten.
    bool present(int32_t index) const { return index >= 0 && index < numMarks && index > numMarks - ring(); }
    // Whether the section in `slot` is drawn: joined to a section still in the buffer.
    bool joined(size_t slot) const {
        const int32_t last = skidmarks[slot].lastIndex;
        return last != -1 && last > numMarks - ring();
    }
    void attachToWheels();
    void makeQuad(size_t slot, const markSection& last, const markSection& curr);
    void rebuildMesh();

    std::shared_ptr<tw::Mesh> markMesh;

    // Each slot's quad, from the section before it to the one in the slot, ready to copy into the
    // mesh (4 vertices a slot), and the box round it.
    struct Box {
        tw::Vec3 lo, hi;
    };
    std::vector<tw::MeshVertex> slotQuads;
    std::vector<Box> slotBoxes;
    // Per slot: its quad is in the mesh as built (and the same, for the next build); its section
    // has had a section joined to it.
    std::vector<uint8_t> drawnSlots, nextDrawn, ledSlots;
    int32_t builtMarks = 0; // numMarks when the mesh was built
    // A mark's first section took new edges after a quad had been made from its old ones (two
    // sections joined to one): every quad is made again at the next build.
    bool remakeQuads = false;
};
