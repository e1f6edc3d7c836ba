#pragma once
// Triangle meshes kept on the CPU; the renderer uploads them when it first draws them and again
// after a change (revision()). A change of vertices only (editVertices(): a dent, a bent panel)
// keeps the triangle list, so the renderer rewrites the vertex buffer in place and leaves the
// index buffer alone; set() replaces both; rewrite() changes parts in place and names them, and the
// renderer sends only those. Built-in shapes are made in code, unit sized and centred:
//   "box"      1 x 1 x 1
//   "cylinder" radius 0.5, height 1 along y, 16 sides
//   "sphere"   radius 0.5
//   "plane"    1 x 1 in x and z, facing up
//   "quad"     1 x 1 in x and y, facing -z (towards a camera looking down +z)
// Shapes are flat shaded (each face its own normals), which is the low-poly look we want; meshes
// made from vertex arrays may be flat shaded the same way with fromTriangles(). Lit shaders turn
// each normal towards the eye, so either winding lights the same; normals still follow the winding
// (cross(b - a, c - a)), which matters for anything that reads them.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"

namespace tw {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Color color = Color::white();
    Vec2 uv;
};

// How editVertices() leaves the normals: as the edit left them, or made again from the faces.
// Smooth: each vertex gets the area-weighted mean of the faces that share it (a vertex split at a
// hard edge stays split, so creases stay crisp). Flat: each face's vertices get that face's
// normal, for meshes whose faces own their vertices.
enum class Normals { Keep, Smooth, Flat };

class Mesh;

// What an editVertices() callback works on: the vertex list in place (same count, same
// triangles), and what the caller can say to make the finish cheaper.
class VertexEdit {
public:
    std::span<MeshVertex> vertices() { return list; }
    // Vertex i was moved: when any vertex is marked, only the faces round marked vertices get
    // new normals (so an edit that marks must mark every vertex it moves); with none marked,
    // every face does. An index past the end is ignored.
    void moved(uint32_t i) {
        if (i < list.size()) movedList.push_back(i);
    }
    // For a caller that marks every vertex it moves and this time moved none: the edit changed
    // nothing, so the normals, the bounds and the revision stay as they were (with no mark, the
    // finish would otherwise make every face's normals again). Ignored once a vertex is marked.
    void movedNone() { nothingMoved = true; }
    // The bounds of the edited positions, when the caller has them from its own pass over the
    // vertices (saves another pass); otherwise they are measured.
    void bounds(Vec3 lo, Vec3 hi) {
        knownLo = lo, knownHi = hi;
        boundsKnown = true;
    }

private:
    friend class Mesh;
    VertexEdit(std::span<MeshVertex> l, std::vector<uint32_t>& m) : list(l), movedList(m) {}
    std::span<MeshVertex> list;
    std::vector<uint32_t>& movedList;
    Vec3 knownLo, knownHi;
    bool boundsKnown = false;
    bool nothingMoved = false;
};

// What a rewrite() callback works on: both lists in place, already at their new counts (what the
// caller keeps stays where it was). The caller names the parts it wrote; nothing else may change.
class MeshRewrite {
public:
    std::span<MeshVertex> vertices() { return vertexList; }
    std::span<uint32_t> indices() { return indexList; }
    // Vertices (indices) [first, end) were written; called again, the part spans both. A list
    // that grew counts as written from its old end on.
    void wroteVertices(size_t first, size_t end) { widen(vertexPart, first, end); }
    void wroteIndices(size_t first, size_t end) { widen(indexPart, first, end); }
    // The written vertices lie within lo..hi, when the caller knows (saves measuring them).
    void writtenWithin(Vec3 lo, Vec3 hi) {
        knownLo = lo, knownHi = hi;
        boundsKnown = true;
    }

private:
    friend class Mesh;
    struct Part {
        size_t first = 0, end = 0;
    };
    static void widen(Part& p, size_t first, size_t end) {
        if (first >= end) return;
        if (p.first >= p.end) p = {first, end};
        p = {std::min(p.first, first), std::max(p.end, end)};
    }
    MeshRewrite(std::span<MeshVertex> v, std::span<uint32_t> i) : vertexList(v), indexList(i) {}
    std::span<MeshVertex> vertexList;
    std::span<uint32_t> indexList;
    Part vertexPart, indexPart;
    Vec3 knownLo, knownHi;
    bool boundsKnown = false;
};

class Mesh {
public:
    explicit Mesh(std::string name = "mesh") : meshName(std::move(name)) {}

    const std::string& name() const { return meshName; }
    const std::vector<MeshVertex>& vertices() const { return vertexList; }
    const std::vector<uint32_t>& indices() const { return indexList; }
    size_t triangleCount() const { return indexList.size() / 3; }
    Vec3 boundsMin() const { return lo; }
    Vec3 boundsMax() const { return hi; }
    // Bumped by every change of contents (set() and editVertices()).
    uint64_t revision() const { return revisionCount; }
    // Bumped only when the triangle list or the vertex count may have changed (set()): while it
    // stands, a new revision() is a change of vertex data alone.
    uint64_t shapeRevision() const { return shapeCount; }

    // Replaces the contents. False (and the mesh unchanged) when the index count is not a multiple
    // of three or an index names no vertex: a bad mesh is refused here rather than read out of
    // range when it is drawn.
    bool set(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices);

    // Rewrites parts of the mesh in place, for an owner that keeps its own layout of vertices and
    // builds its own triangles (the ground marks change a few quads a section): the lists take
    // the new counts, then `write(MeshRewrite&)` fills what changed and names it. Only the written
    // indices are checked (all of them when the vertex count shrank), so a rewrite costs what it
    // writes; an index naming no vertex empties the mesh (false) rather than be read out of range
    // when drawn, and an index count that is no multiple of three changes nothing (false).
    // The bounds grow to take the written vertices: they may be larger than the vertices, never
    // smaller, until a rewrite writes every vertex or set() measures them again.
    template <class F> bool rewrite(size_t vertexCount, size_t indexCount, F&& write) {
        if (indexCount % 3 != 0 || vertexCount > UINT32_MAX) return false;
        const size_t oldVertices = vertexList.size(), oldIndices = indexList.size();
        vertexList.resize(vertexCount);
        indexList.resize(indexCount);
        MeshRewrite r(vertexList, indexList);
        write(r);
        return finishRewrite(r, oldVertices, oldIndices);
    }
    // The parts the last change wrote, when it was a rewrite() (its revision is revision() then):
    // a renderer holding the revision before it sends only these.
    struct Written {
        uint64_t revision = 0;
        size_t firstVertex = 0, endVertex = 0, firstIndex = 0, endIndex = 0;
    };
    const Written& lastWritten() const { return written; }

    // Changes vertices in place: `edit(VertexEdit&)` gets the list (no copy), then the bounds are
    // brought up to date, the normals made again when asked, and the revision bumped. The count
    // and the triangles stay as they are.
    template <class F> void editVertices(F&& edit, Normals normals = Normals::Keep) {
        movedScratch.clear();
        VertexEdit e(vertexList, movedScratch);
        edit(e);
        finishEdit(e, normals);
    }

    // A mesh of this one's own, for a holder that is going to change it while others draw the
    // original (the library's meshes are shared by every object that names them).
    std::shared_ptr<Mesh> copy() const;

    // The same shape in fewer triangles, in the same bounds, for where it is small on screen (the
    // renderer chooses it by distance): a model file NAME.glb gets NAME.far.glb beside it. Null:
    // none, always drawn as it is. A copy() has none (it is made to be changed).
    std::shared_ptr<Mesh> distant;

    // A flat-shaded mesh from a triangle list (every three positions one triangle);
    // `colors` is empty or one colour per position.
    static std::shared_ptr<Mesh> fromTriangles(std::string name, const std::vector<Vec3>& positions,
                                               const std::vector<Color>& colors = {});

    static std::shared_ptr<Mesh> box();
    static std::shared_ptr<Mesh> cylinder(int sides = 16);
    static std::shared_ptr<Mesh> sphere(int rings = 8, int sides = 12);
    static std::shared_ptr<Mesh> plane();
    static std::shared_ptr<Mesh> quad();

private:
    void finishEdit(const VertexEdit& e, Normals normals);
    bool finishRewrite(MeshRewrite& r, size_t oldVertices, size_t oldIndices);
    void forgetFaces();
    void measureBounds();
    void faceNormalsAll(Normals normals);
    void faceNormalsRound(const std::vector<uint32_t>& moved, Normals normals);
    void buildFacesOfVertex();

    std::string meshName;
    std::vector<MeshVertex> vertexList;
    std::vector<uint32_t> indexList;
    Vec3 lo, hi;
    uint64_t revisionCount = 0, shapeCount = 0;
    Written written;

    // Made on the first partial normal update and kept until set(): the faces (triangle indices)
    // round each vertex, vertex i's from faceOffsets[i] to faceOffsets[i + 1] in facesOfVertex.
    std::vector<uint32_t> faceOffsets, facesOfVertex;
    // Reused between edits, so a dent allocates nothing: the moved vertices (grown as needed), the
    // faces round them and those faces' corners (room for all, made with the faces round each
    // vertex).
    std::vector<uint32_t> movedScratch, changedFaces, touched;
    uint32_t markStamp = 0;
    // By face, for smooth normals made round moved vertices: the face's cross product (a fourth
    // lane of zero, so it is read and summed four lanes at once), valid while crossesFollow
    // (every change since they were made was a marked smooth edit). By face and by vertex: the
    // edit's mark (this edit's stamp once seen).
    struct alignas(16) FaceCross {
        float x, y, z, zero;
    };
    std::vector<FaceCross> faceCrosses;
    std::vector<uint32_t> faceMark, vertexMark;
    bool crossesFollow = false;
};

// Meshes by name, for scene data ("mesh": "cylinder"). The built-in shapes are always there;
// "models/NAME.glb" and "models/NAME.glb#Node" are read from the assets folder the first time they
// are asked for (see ModelFile) and kept. A refused file stays refused, with its reason kept for
// whoever asks again (the loading thread may ask, so nothing is logged here).
class MeshLibrary {
public:
    static MeshLibrary& instance();
    std::shared_ptr<Mesh> find(const std::string& name) {
        std::string why;
        return find(name, why);
    }
    // The same; when a model file is refused, `why` is the line that says where and why.
    std::shared_ptr<Mesh> find(const std::string& name, std::string& why);
    void add(const std::string& name, std::shared_ptr<Mesh> mesh);

private:
    MeshLibrary();
    std::shared_ptr<Mesh> findModel(const std::string& name, std::string& why);

    struct Loaded {
        std::shared_ptr<Mesh> mesh; // null when refused
        std::string why;
    };
    std::mutex lock; // scene files may be read on the loading thread
    std::map<std::string, std::shared_ptr<Mesh>> meshes;
    // Model meshes by file path and node, so another assets folder reads its own files.
    std::map<std::string, Loaded> models;
};

} // namespace tw
