#pragma once
// Draws a mesh with a material at its object's transform. Scene data names the mesh from the
// MeshLibrary ("mesh": "cylinder") and the material from the MaterialLibrary.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"
#include "platform/render/Mesh.h"

namespace tw {

class Material;

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    Material* material = nullptr;
    // Gets a blob shadow under it at the quality levels that draw shadows.
    bool castShadows = false;

    // A large mesh (the ground) made of patches: how many indices each patch of `mesh` has, in
    // order. The renderer leaves out the patches off screen, and draws each patch beyond the
    // reach of the ground's detail from the coarsest version in `coarser` whose reach it lies
    // past: the same patches in the same order, each with fewer, larger triangles (software
    // pays for every triangle, and far off a triangle covers a few pixels). Empty: a large mesh
    // is cut into runs of triangles of the renderer's choosing and always drawn as it is.
    std::vector<uint32_t> patches;
    struct Coarser {
        std::shared_ptr<Mesh> mesh;
        std::vector<uint32_t> patches;
        float from = 0; // metres from the eye to a patch's nearest point, at least the detail's reach
    };
    std::vector<Coarser> coarser; // coarser and coarser, `from` rising
    // The mesh is a height field (the ground): every face looks up (cross(b - a, c - a) points up)
    // and anything hanging from it is two-sided. Seen from above it, its faces turned from the eye
    // are hidden behind others, and the renderer leaves them out.
    bool heightField = false;

    static void describe(Describe<MeshRenderer>& d);
};

// A mesh by its library name.
template <> struct Codec<std::shared_ptr<Mesh>> {
    static void read(std::shared_ptr<Mesh>& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string()) {
            ctx.error(where, "expected a mesh name");
            return;
        }
        std::string why;
        v = MeshLibrary::instance().find(j.get<std::string>(), why);
        if (!v) ctx.error(where, why.empty() ? "no mesh named \"" + j.get<std::string>() + "\"" : why);
    }
    static Json write(const std::shared_ptr<Mesh>& v) { return v ? Json(v->name()) : Json(); }
};

} // namespace tw
