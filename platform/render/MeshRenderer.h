#pragma once
// Draws a mesh with a material at its object's transform. Scene data names the mesh from the
// MeshLibrary ("mesh": "cylinder") and the material from the MaterialLibrary.

#include <memory>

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
