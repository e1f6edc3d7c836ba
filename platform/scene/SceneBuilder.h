#pragma once
// Turns scene and template JSON into objects, and live objects back into JSON.
//
// An object is written as
//   {"name": "Garage", "tag": "", "layer": 0, "active": true,
//    "position": [x, y, z], "rotation": [pitch, heading, roll], "scale": [x, y, z],
//    "components": [{"type": "Image", "enabled": true, ...fields}], "children": [...]}
// where every member but "name" may be left out. A scene file is {"objects": [...]}; a template
// file is one object.
//
// An object may also be a copy of a template: {"name": "HUD", "template": "hud/Mission", ...}
// builds the template's tree under that name; the entry's pose, flags, components and children
// then apply on top of it. References inside the template stay inside the copy; the placing
// file may refer into the copy by path ("@HUD/ParkButton").

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/describe/Describe.h"

namespace tw {

class SceneBuilder {
public:
    // Objects inside objects, counted from a scene's roots (a template's copy counts where it is
    // placed). Deeper is refused: no level needs it, and building recurses per level.
    static constexpr int kMostObjectDepth = 64;

    // Builds a scene document into a new scene that is not live yet. Returns null when there were
    // errors (all of them recorded in `errors`, one line each: file, place, reason).
    static std::unique_ptr<Scene> buildScene(const Json& doc, const std::string& file, const std::string& name,
                                             int buildIndex, std::vector<std::string>& errors);

    // Instantiates a template into the active scene at a world pose, under `parent` when given.
    // Its components are created once every reference inside it is resolved. Null (logged) when
    // the template is missing or bad.
    static SceneObject* instantiate(const TemplateRef& tpl, Vec3 position, Quat rotation,
                                    SceneObject* parent = nullptr);

    // Builds a template into a scratch scene to report its errors.
    static std::vector<std::string> checkTemplate(const std::string& name);

    // The live scene as JSON: its build index, every object (path, tag, own and hierarchy active
    // flags, world position and rotation, each component's type and registered fields) and every
    // material's properties.
    static Json dump(const Scene& scene);
    // The same for only the objects at `only`'s paths (not what is under them), without the
    // materials: a cheap look at a few objects of a large scene.
    static Json dump(const Scene& scene, const std::vector<std::string>& only);

private:
    // `depth` counts templates placed inside templates, `level` the objects above this one.
    static SceneObject* buildObject(const Json& j, Scene& scene, SceneObject* parent, ReadContext& ctx,
                                    const std::string& where, int depth = 0, int level = 0);
    // A copy of a template, placed where an object names one with "template".
    static SceneObject* buildTemplateCopy(const Json& value, Scene& scene, SceneObject* parent, ReadContext& ctx,
                                          const std::string& where, int depth, int level);
};

} // namespace tw
