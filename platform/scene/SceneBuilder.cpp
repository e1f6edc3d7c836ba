/*
 * Builds object trees from JSON and writes live trees back out. buildScene, instantiate and
 * checkTemplate share buildObject, which recurses through children and, by way of
 * buildTemplateCopy, through templates, while a ReadContext collects errors and references.
 * Building carries on past many mistakes so that one run can report several; buildScene and
 * instantiate then keep the result only if there were none. References are resolved once the tree
 * stands, since they may name objects built later. Only instantiate works in the running scene, so
 * it also holds activation, removes a failed tree and wakes a finished one.
 */
#include "platform/scene/SceneBuilder.h"

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/describe/ComponentRegistry.h"
#include "platform/log/Log.h"
#include "platform/render/Material.h"

namespace tw {

namespace {
// Templates placed inside templates stop here, so a template that names itself is an error, not a
// stack overflow.
constexpr int kMaxTemplateDepth = 8;
} // namespace

// Returns null only when no object could be made for this entry. Other mistakes are recorded in
// ctx and the object is still returned, so a non-null result does not mean the entry was right.
SceneObject* SceneBuilder::buildObject(const Json& j, Scene& scene, SceneObject* parent, ReadContext& ctx,
                                       const std::string& where, int depth, int level) {
    // Levels 0 to 63 are built and level 64 is refused, which bounds the recursion whatever the
    // file holds.
    if (level >= kMostObjectDepth) {
        ctx.error(where, "objects nest deeper than " + std::to_string(kMostObjectDepth) + " levels");
        return nullptr;
    }
    if (!j.is_object()) {
        ctx.error(where, "expected an object");
        return nullptr;
    }
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
        ctx.error(where + ".name", "every object needs a non-empty name");
        return nullptr;
    }
    std::string name = j["name"].get<std::string>();
    // Paths join names with '/', as in "@HUD/ParkButton", so a name holding one could not be told
    // from two levels.
    if (name.find('/') != std::string::npos) ctx.error(where + ".name", "a name cannot hold '/'");

    SceneObject* o = nullptr;
    if (j.contains("template")) {
        o = buildTemplateCopy(j["template"], scene, parent, ctx, where + ".template", depth, level);
        if (!o) return nullptr;
        // The copy was built under the name in its template file and takes the placing entry's
        // name only now, after its own references were resolved.
        o->name = name;
    } else {
        o = scene.createObject(name, parent);
    }

    // Only members present in the entry are applied, so a template copy keeps its own value for
    // whatever the entry leaves out.
    for (auto& [key, value] : j.items()) {
        std::string at = where + "." + key;
        if (key == "name" || key == "template") continue;
        if (key == "tag")
            Codec<std::string>::read(o->tag, value, ctx, at);
        else if (key == "layer") {
            Codec<int>::read(o->layer, value, ctx, at);
            // The value is already stored when it is checked; the recorded error is what makes the
            // caller reject the tree. 31 passes, 32 does not.
            if (o->layer < 0 || o->layer > 31) ctx.error(at, "a layer is 0 to 31");
        } else if (key == "active") {
            bool active = true;
            Codec<bool>::read(active, value, ctx, at);
            o->setActive(active);
        } else if (key == "position")
            Codec<Vec3>::read(o->transform.localPosition, value, ctx, at);
        else if (key == "rotation")
            Codec<Quat>::read(o->transform.localRotation, value, ctx, at);
        else if (key == "scale")
            Codec<Vec3>::read(o->transform.localScale, value, ctx, at);
        else if (key == "components" || key == "children") {
            // Only the shape is checked here. The arrays are handled after the loop, so the
            // object's own fields are set before its components are added, and those before its
            // children, whatever the order in the file.
            if (!value.is_array()) ctx.error(at, "expected an array");
        } else
            ctx.error(at, "unknown field");
    }

    if (j.contains("components") && j["components"].is_array()) {
        const Json& list = j["components"];
        for (size_t i = 0; i < list.size(); ++i) {
            std::string at = where + ".components[" + std::to_string(i) + "]";
            const Json& c = list[i];
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                ctx.error(at, "a component needs a \"type\"");
                // A bad component is skipped and the rest are still read, so their errors show up
                // in the same run.
                continue;
            }
            std::string typeName = c["type"].get<std::string>();
            const ComponentType* type = ComponentRegistry::instance().find(typeName);
            if (!type) {
                ctx.error(at + ".type", "unknown component type " + typeName);
                continue;
            }
            Component* comp = type->add(*o);
            if (c.contains("enabled")) {
                bool enabled = true;
                Codec<bool>::read(enabled, c["enabled"], ctx, at + ".enabled");
                comp->setEnabled(enabled);
            }
            type->readFields(*comp, c, ctx, at);
        }
    }
    if (j.contains("children") && j["children"].is_array()) {
        const Json& list = j["children"];
        // A child that fails returns null, which is ignored here because its error is already in
        // ctx. The level grows by one while the template depth stays the same.
        for (size_t i = 0; i < list.size(); ++i)
            buildObject(list[i], scene, o, ctx, where + ".children[" + std::to_string(i) + "]", depth, level + 1);
    }
    return o;
}

SceneObject* SceneBuilder::buildTemplateCopy(const Json& value, Scene& scene, SceneObject* parent, ReadContext& ctx,
                                             const std::string& where, int depth, int level) {
    if (!value.is_string() || value.get<std::string>().empty()) {
        ctx.error(where, "expected a template name");
        return nullptr;
    }
    std::string name = value.get<std::string>();
    // A scene's own entries have depth 0 and each copy adds one, so eight copies may nest and the
    // ninth is refused. A template that names itself ends here too.
    if (depth >= kMaxTemplateDepth) {
        ctx.error(where, "templates nest deeper than " + std::to_string(kMaxTemplateDepth) + " (" + name +
                             " placed inside itself?)");
        return nullptr;
    }
    std::string why;
    auto data = Assets::templateData(name, why);
    if (!data) {
        ctx.error(where, why);
        return nullptr;
    }
    // The copy's own "@path" references stay inside it: they are resolved against its root at
    // once, before the placing file's references (which may point into the copy) are.
    ReadContext inner(Assets::templateFile(name), scene);
    // The copy's root takes the place of the entry that names it, so the level is passed on
    // unchanged: a copy placed at level 60 has levels 60 to 63 left.
    SceneObject* root = buildObject(*data, scene, parent, inner, "$", depth + 1, level);
    if (root) {
        inner.setRoot(root);
        inner.resolve();
    }
    // The inner errors are passed on even when no root came back. Without this the placing file's
    // context would stay ok and a broken copy would be accepted. Each message then tells both
    // where the copy is placed and what is wrong inside the template.
    for (auto& e : inner.errors())
        ctx.error(where, e);
    return root;
}

std::unique_ptr<Scene> SceneBuilder::buildScene(const Json& doc, const std::string& file, const std::string& name,
                                                int buildIndex, std::vector<std::string>& errors) {
    auto scene = std::make_unique<Scene>(name, buildIndex);
    ReadContext ctx(file, *scene);
    if (!doc.is_object()) {
        ctx.error("$", "a scene file is an object with \"objects\"");
    } else {
        for (auto& [key, value] : doc.items())
            if (key != "objects") ctx.error("$." + key, "unknown field");
        if (!doc.contains("objects") || !doc["objects"].is_array()) {
            ctx.error("$.objects", "expected an array of objects");
        } else {
            const Json& list = doc["objects"];
            for (size_t i = 0; i < list.size(); ++i)
                buildObject(list[i], *scene, nullptr, ctx, "$.objects[" + std::to_string(i) + "]");
        }
        // Done once after the whole list is built, so an object may refer to one further down the
        // file.
        ctx.resolve();
    }
    // Errors are appended, so what the caller had already gathered stays. A single error is enough
    // to drop the whole scene, which its unique_ptr frees on return.
    errors.insert(errors.end(), ctx.errors().begin(), ctx.errors().end());
    if (!ctx.ok()) return nullptr;
    return scene;
}

SceneObject* SceneBuilder::instantiate(const TemplateRef& tpl, Vec3 position, Quat rotation, SceneObject* parent) {
    if (!tpl) {
        Log::error("instantiate: no template assigned");
        return nullptr;
    }
    Engine* engine = Engine::currentOrNull();
    if (!engine) {
        Log::error("instantiate " + tpl.name + ": no engine is running");
        return nullptr;
    }
    Scene& scene = engine->scene();
    ReadContext ctx(Assets::templateFile(tpl.name), scene);
    SceneObject* root = nullptr;
    {
        // Held while building, released however the build ends.
        struct Hold {
            Scene& s;
            explicit Hold(Scene& s) : s(s) { s.holdActivation(); }
            ~Hold() { s.releaseActivation(); }
        } hold(scene);
        // Built as a root so "@path" inside the template is relative to its own root.
        root = buildObject(*tpl.data, scene, nullptr, ctx, "$");
        if (root) {
            ctx.setRoot(root);
            ctx.resolve();
        }
    }
    // Activation has been released by now, as hold ended with the block above. No root means there
    // is no tree to remove.
    if (!root) {
        for (auto& e : ctx.errors())
            Log::error(e);
        return nullptr;
    }
    if (!ctx.ok()) {
        for (auto& e : ctx.errors())
            Log::error(e);
        // The tree already stands in the running scene, so it has to be destroyed and not merely
        // forgotten.
        root->destroy();
        return nullptr;
    }
    // The parent is set before the pose, so the position and rotation asked for are the final ones
    // in the world; they replace those in the template's root entry. Waking comes last, when
    // references, parent and pose are all in place.
    if (parent) root->setParent(parent, false);
    root->transform.setPosition(position);
    root->transform.setRotation(rotation);
    scene.awaken(*root);
    return root;
}

// Runs the same build and resolve steps as instantiate but never wakes the objects, which go away
// with the local scene. An empty list means the template loaded, built and resolved without an
// error.
std::vector<std::string> SceneBuilder::checkTemplate(const std::string& name) {
    std::string why;
    auto data = Assets::templateData(name, why);
    if (!data) return {why};
    Scene scratch("template-check");
    ReadContext ctx(Assets::templateFile(name), scratch);
    SceneObject* root = buildObject(*data, scratch, nullptr, ctx, "$");
    if (root) {
        ctx.setRoot(root);
        ctx.resolve();
    }
    return ctx.errors();
}

namespace {
// One object's own entry: path, tag, active flags, world pose, components with their fields.
Json entryOf(const SceneObject& o) {
    Json entry = {{"path", o.path()},
                  {"tag", o.tag},
                  {"activeSelf", o.activeSelf()},
                  {"activeInHierarchy", o.activeInHierarchy()},
                  {"position", Codec<Vec3>::write(o.transform.position())},
                  {"rotation", Codec<Quat>::write(o.transform.rotation())}};
    Json comps = Json::array();
    for (auto& c : o.components()) {
        if (c->isPendingDestroy()) continue;
        Json cj = {{"type", c->typeName()}, {"enabled", c->enabled()}};
        // A component whose type is not registered is still listed with its type and enabled flag,
        // but without "fields".
        if (auto* t = ComponentRegistry::instance().find(c->typeInfo())) cj["fields"] = t->writeFields(*c);
        comps.push_back(cj);
    }
    entry["components"] = comps;
    return entry;
}

// Writes a parent before its children into one flat array; the path in each entry is what tells
// where it belongs.
void dumpObject(const SceneObject& o, Json& out) {
    out.push_back(entryOf(o));
    for (auto& child : o.children())
        if (!child->isPendingDestroy()) dumpObject(*child, out);
}

// The objects at `only`'s paths, each on its own: the walk goes down only where a listed path
// lies further on.
void dumpSome(const SceneObject& o, const std::vector<std::string>& only, Json& out) {
    const std::string path = o.path();
    bool listed = false, onTheWay = false;
    for (const std::string& p : only) {
        // Looking for "A/B/C", the object "A/B" is on the way because '/' follows the matching
        // part. Looking for "A/BC" it is not, as the next character is 'C'. An object can be both
        // listed and on the way to another, so both flags are gathered over the whole list.
        listed = listed || p == path;
        onTheWay =
            onTheWay || (p.size() > path.size() && p.compare(0, path.size(), path) == 0 && p[path.size()] == '/');
    }
    if (listed) out.push_back(entryOf(o));
    if (!onTheWay) return;
    for (auto& child : o.children())
        if (!child->isPendingDestroy()) dumpSome(*child, only, out);
}
} // namespace

// Entries come in the order of the tree, not of the list; a path given twice yields one entry for
// its object, and a path that matches nothing is left out without a message.
Json SceneBuilder::dump(const Scene& scene, const std::vector<std::string>& only) {
    Json objects = Json::array();
    for (auto& r : scene.roots())
        if (!r->isPendingDestroy()) dumpSome(*r, only, objects);
    return {{"buildIndex", scene.buildIndex()}, {"scene", scene.name()}, {"objects", objects}};
}

Json SceneBuilder::dump(const Scene& scene) {
    Json objects = Json::array();
    for (auto& r : scene.roots())
        if (!r->isPendingDestroy()) dumpObject(*r, objects);
    Json materials = Json::object();
    // Materials come from the shared library and not from the objects walked above, so the ones
    // this scene does not use are written as well.
    for (auto& [name, m] : MaterialLibrary::instance().all()) {
        Json colors = Json::object(), floats = Json::object(), textures = Json::object();
        for (auto& [p, c] : m->colorProperties())
            colors[p] = Codec<Color>::write(c);
        for (auto& [p, f] : m->floatProperties())
            floats[p] = jsonFloat(f);
        for (auto& [p, t] : m->textureProperties())
            textures[p] = t;
        materials[name] = {{"shader", m->shader()}, {"colors", colors}, {"floats", floats}, {"textures", textures}};
    }
    return {
        {"buildIndex", scene.buildIndex()}, {"scene", scene.name()}, {"objects", objects}, {"materials", materials}};
}

} // namespace tw
