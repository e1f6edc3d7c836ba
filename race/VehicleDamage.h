#pragma once
// Crash dents: on the object that receives a car's collisions (the one with its rigid body), an
// impact measured from the relative velocity and the contact normal plays the crash sound and
// pushes the body's vertices within demolutionRange of the contact point, by an amount that
// falls off with distance and grows with the impact. Dents add up for the life of the car.
//
// Gates: a contact within 1 m of the car's origin (the car lying on something) and any impact
// while the crash sound still plays neither sound nor dent, so one knock dents once.
//
// The meshes come from the MeshLibrary and are shared by every car of a model, so the first dent
// of a mesh gives this car a copy of its own; the library's mesh is never changed. The copy's long
// edges are split (no edge longer than three quarters of the range), so that a knock dents where
// it struck rather than folding a whole panel of a body modelled in large faces. After a dent the
// normals round the moved vertices are made again, so the light shows it.
//
// Sections of VehicleDamage.cpp: 1. set-up, 2. impacts, 3. deforming, 4. the dump's summary.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/describe/Describe.h"

namespace tw {
class AudioSource;
class Mesh;
class MeshRenderer;
} // namespace tw

class VehicleDamage : public tw::Component {
public:
    // Metres a vertex moves at full strength, at the contact point.
    float maxMoveDelta = 1.0f;
    // The impact strength that counts as full; stronger ones are clamped.
    float maxCollisionStrength = 50;
    // Factor on the vertical part of the relative velocity: landings and bumps count for little.
    float YforceDamp = 0.1f;
    // Metres round the contact point within which vertices move.
    float demolutionRange = 0.5f;
    // 0 pushes vertices straight away from the contact point, 1 horizontally towards the car's
    // vertical axis; between, a blend along the arc.
    float impactDirManipulator = 0;
    tw::Ref<tw::AudioSource> crashSound;
    // The meshes to dent; empty: every mesh on the object and its active descendants.
    std::vector<tw::Ref<tw::MeshRenderer>> optionalMeshList;

    // Set at creation: the meshes dented, and the range squared.
    std::vector<tw::Ref<tw::MeshRenderer>> meshfilters;
    float sqrDemRange = 0;
    // The last impact that had contact points: from its contact point to the car, its strength.
    tw::Vec3 colPointToMe;
    float colStrength = 0;

    // Dents every chosen mesh round `origin` (world) with `force` (0..1).
    void OnMeshForce(tw::Vec3 origin, float force);
    // The same with the origin in x, y, z and the force in w.
    void OnMeshForce(tw::Vec4 originAndForce);

    void onCreate() override;
    void onCollisionBegin(const tw::Collision& collision) override;
    static void describe(tw::Describe<VehicleDamage>& d);

    // What the dents have done, for the scene dump: the last dents' origins and forces in the
    // car's own frame ("contacts", [x, y, z, force]); by mesh, the vertices moved from where
    // they were before the first dent (faces split), the largest move and the box the moved vertices came from (the
    // car's frame, as built); and "farthestMoved", the largest distance of a moved vertex's original place from the
    // nearest of those origins.
    tw::Json dentSummary() const;

    // Dents kept for the summary (the most recent).
    static constexpr size_t kDentLog = 64;

private:
    void dent(size_t index, tw::Vec3 origin, float force);

    // Gives the renderer at `index` the car's own copy of its mesh, its long edges split so that a
    // dent stays where it struck, and measures the runs.
    void makeOwn(size_t index, tw::MeshRenderer& r);
    // Fills reached's moves for a dent at `origin` with `force` of a mesh turned by `meshTurn`.
    void moves(tw::Quat meshTurn, tw::Vec3 origin, float force);
    static tw::Vec3 rareDirection(tw::Vec3 na, tw::Vec3 nb, float t);
    // No mesh is made larger than this many vertices by splitting its faces (a larger one keeps
    // its own count).
    static constexpr size_t kSplitCap = 16384;

    // By meshfilters index: the car's own copy once dented, and its vertices' places before any
    // dent (for the summary).
    std::vector<std::shared_ptr<tw::Mesh>> ownMeshes;
    std::vector<std::vector<tw::Vec3>> asBuilt;
    // By meshfilters index, the bounds of each run of kChunk consecutive vertices of the own copy
    // (the mesh's frame): a dent looks only into the runs its range reaches. Kept by axis, so that
    // four runs are tested at once, in whole fours (the last padded with empty bounds).
    static constexpr size_t kChunk = 64;
    struct Chunks {
        size_t count = 0;
        std::vector<float> lo[3], hi[3];
    };
    std::vector<Chunks> chunks;
    std::vector<tw::Vec4> dentLog;
    // The vertices one dent reaches, gathered before their moves are worked out all together:
    // index, offset from the contact (the mesh's scaled frame) and its square length; then the
    // move of each (the car's frame). The first `count` entries are this dent's. Room for every
    // vertex of the largest mesh is kept between dents, so that a dent allocates nothing.
    struct Reached {
        size_t count = 0;
        std::vector<uint32_t> index;
        std::vector<float> dx, dy, dz, d2, mx, my, mz;
        void fit(size_t vertices);
    } reached;
    // A run the dent reached vertices of, and its reached vertices' entries [first, end).
    struct ReachedRun {
        uint32_t run, first, end;
    };
    std::vector<ReachedRun> reachedRuns;
};
