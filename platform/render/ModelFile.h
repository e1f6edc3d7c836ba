#pragma once
// Meshes read from glTF 2.0 binary files (.glb), so a model made in any 3D tool can stand in for
// one of ours. Scene data names them through the MeshLibrary:
//   "models/NAME.glb"       every node of assets/models/NAME.glb merged into one mesh, each node's
//                           transform baked in
//   "models/NAME.glb#Node"  the first node named Node and its children, in Node's own frame
// Vertex colours (COLOR_0) times the material's base colour factor become the mesh's colours, so
// one white lit material draws a many-coloured model; normals are taken as stored (smooth where
// the file made them smooth) and made from the faces only where the file has none. Textures and
// animation are not read.
//
// A file is outside data: anything out of place (not glTF, cut short, an index or accessor that
// points outside the file, a missing node, more vertices than a phone should draw) refuses the
// whole file with a reason, and nothing is read out of range. Buffers are read from the file
// itself (or data: addresses inside it), never from other files it names.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Mesh.h"

namespace tw {

class ModelFile {
public:
    // Past this many vertices (or three times as many indices) a model is refused.
    static constexpr size_t kMaxVertices = 1'000'000;
    // Files larger than this are not read at all.
    static constexpr size_t kMaxFileBytes = 128u << 20;

    // The mesh of a .glb held in memory, named `meshName`; `node` empty for the whole file. Null
    // with `error` (the reason, without a file name) when the data is refused.
    static std::shared_ptr<Mesh> parse(const std::vector<uint8_t>& bytes, const std::string& node,
                                       const std::string& meshName, std::string& error);
    // The same from a file; `error` is one line that starts with the file's path.
    static std::shared_ptr<Mesh> read(const std::string& path, const std::string& node, const std::string& meshName,
                                      std::string& error);
};

} // namespace tw
