/*
 * Turns JSON from scene and template files into field values and event actions, and back. Codecs
 * check the shape of a value and either store it or record an error in the ReadContext, so one
 * pass can report many mistakes. Object references and event bindings are queued with later() and
 * run by resolve() once the tree stands; materials and templates need no tree and are looked up at
 * once. Queued work holds references to the fields it fills and to the context, so both must stay
 * in place until resolve() is done.
 */
#include "platform/describe/Describe.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/describe/ComponentRegistry.h"

namespace tw {

namespace {
MaterialLookup materials;
} // namespace

void setMaterialLookup(MaterialLookup lookup) { materials = lookup; }

void fire(const EventList& list, const Component* source) {
    // A binding that failed to resolve has no action and is skipped.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].action) Engine::guarded(source, "event", list[i].action);
}

std::string typeNameOf(const std::type_info& type) {
    if (auto* t = ComponentRegistry::instance().find(type)) return t->name;
    return type.name();
}

void ReadContext::error(const std::string& where, const std::string& reason) {
    errorList.push_back(fileName + ": " + where + ": " + reason);
}

void ReadContext::resolve() {
    // A fix-up may queue more (a binding whose argument is a reference).
    for (size_t i = 0; i < fixups.size(); ++i) {
        // Copied out before the call: a fix-up that calls later() can make the vector reallocate,
        // which would destroy the function while it runs. For the same reason the loop goes by
        // index and rereads the size, so work queued on the way runs in this same pass.
        auto fn = fixups[i];
        fn();
    }
    // Also lets go of what the fix-ups captured, such as the argument values Describe::op keeps
    // alive until here.
    fixups.clear();
}

SceneObject* ReadContext::findObject(const Json& value, const std::string& where) {
    // rfind with position 0 is a prefix test: it looks for '@' at the start only.
    if (!value.is_string() || value.get<std::string>().rfind('@', 0) != 0) {
        error(where, "expected a reference \"@path\"");
        return nullptr;
    }
    std::string path = value.get<std::string>().substr(1);
    if (path.rfind("material:", 0) == 0 || path.rfind("template:", 0) == 0) {
        error(where, "expected an object reference, not " + value.get<std::string>());
        return nullptr;
    }
    SceneObject* found = nullptr;
    // Inside a template a path starts below the root, and a bare "@" is the root itself. In a
    // scene the path is looked up in the whole scene, and a bare "@" names nothing, so it ends in
    // the error below.
    if (rootObject)
        found = path.empty() ? rootObject : rootObject->findChild(path);
    else if (!path.empty())
        found = targetScene->findByPath(path);
    if (!found) error(where, "dangling reference: no object at " + value.get<std::string>());
    return found;
}

Material* ReadContext::findMaterial(const Json& value, const std::string& where) {
    const std::string prefix = "@material:";
    if (!value.is_string() || value.get<std::string>().rfind(prefix, 0) != 0) {
        error(where, "expected a material reference \"@material:Name\"");
        return nullptr;
    }
    std::string name = value.get<std::string>().substr(prefix.size());
    // Before setMaterialLookup has run there is no find function, and each reference is reported
    // as dangling.
    Material* m = materials.find ? materials.find(name) : nullptr;
    if (!m) error(where, "dangling reference: no material " + name);
    return m;
}

TemplateRef ReadContext::findTemplate(const Json& value, const std::string& where) {
    const std::string prefix = "@template:";
    if (!value.is_string() || value.get<std::string>().rfind(prefix, 0) != 0) {
        error(where, "expected a template reference \"@template:name\"");
        return {};
    }
    std::string name = value.get<std::string>().substr(prefix.size());
    std::string why;
    auto data = Assets::templateData(name, why);
    if (!data) {
        error(where, "dangling reference: template " + name + " (" + why + ")");
        return {};
    }
    return {name, data};
}

Json jsonFloat(float v) {
    if (!std::isfinite(v)) return nullptr;
    char buf[32];
    // to_chars finds the shortest digits that still give this float, and strtod reads them as a
    // double: 0.9f becomes "0.9" and then the double 0.9, which JSON prints as 0.9. The last byte
    // of the buffer is held back for the terminator strtod needs.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, v);
    if (ec != std::errc()) return v;
    *end = 0;
    return std::strtod(buf, nullptr);
}

Json objectRefJson(const SceneObject* o) {
    if (!o) return Json();
    // Appended rather than "@" + path: GCC 12 at -O3 warns (falsely) that the latter may overlap.
    std::string ref = "@";
    ref += o->path();
    return Json(std::move(ref));
}

void readNumberError(ReadContext& ctx, const std::string& where, const char* what) {
    ctx.error(where, std::string("expected ") + what);
}

// Leaves `out` alone on failure. The range test is written as a negated <= so that a NaN, for
// which the comparison is false, is refused as well.
bool readFloat(const Json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    // Beyond a float's range the conversion is undefined; such a value is a typo anyway.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    out = static_cast<float>(d);
    return true;
}

// `out` must have room for maxCount values. A bad element leaves the earlier ones already written,
// which is why the codecs read into a local array and copy it to the field only on success.
bool readFloats(const Json& j, float* out, size_t minCount, size_t maxCount, size_t& count) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
    for (size_t i = 0; i < j.size(); ++i)
        if (!readFloat(j[i], out[i])) return false;
    count = j.size();
    return true;
}

void Codec<Vec2>::read(Vec2& v, const Json& j, ReadContext& ctx, const std::string& where) {
    float f[2];
    size_t n;
    if (readFloats(j, f, 2, 2, n)) v = {f[0], f[1]};
    else ctx.error(where, "expected [x, y]");
}

void Codec<Vec3>::read(Vec3& v, const Json& j, ReadContext& ctx, const std::string& where) {
    float f[3];
    size_t n;
    if (readFloats(j, f, 3, 3, n)) v = {f[0], f[1], f[2]};
    else ctx.error(where, "expected [x, y, z]");
}

void Codec<Vec4>::read(Vec4& v, const Json& j, ReadContext& ctx, const std::string& where) {
    float f[4];
    size_t n;
    if (readFloats(j, f, 4, 4, n)) v = {f[0], f[1], f[2], f[3]};
    else ctx.error(where, "expected [x, y, z, w]");
}

void Codec<Quat>::read(Quat& v, const Json& j, ReadContext& ctx, const std::string& where) {
    float f[3];
    size_t n;
    if (readFloats(j, f, 3, 3, n)) v = Quat::euler(f[0], f[1], f[2]);
    else ctx.error(where, "expected euler angles [x, y, z] in degrees");
}

// Several sets of angles can describe one rotation, so those written may differ from those once
// read.
Json Codec<Quat>::write(Quat v) {
    Vec3 e = v.eulerAngles();
    return Json::array({jsonFloat(e.x), jsonFloat(e.y), jsonFloat(e.z)});
}

void Codec<Color>::read(Color& v, const Json& j, ReadContext& ctx, const std::string& where) {
    // The preset alpha stands when only three numbers are given: [1, 0, 0] reads as opaque red.
    float f[4] = {0, 0, 0, 1};
    size_t n;
    if (readFloats(j, f, 3, 4, n)) v = {f[0], f[1], f[2], f[3]};
    else ctx.error(where, "expected a colour [r, g, b] or [r, g, b, a]");
}

Json Codec<Material*>::write(const Material* v) {
    return v && materials.name ? Json("@material:" + materials.name(*v)) : Json();
}

void Codec<EventList>::read(EventList& v, const Json& j, ReadContext& ctx, const std::string& where) {
    if (!j.is_array()) {
        ctx.error(where, "expected an array of {target, call, arg}");
        return;
    }
    v.clear();
    // Sized once, before any fix-up is queued: each one below keeps a reference to its element,
    // which a later growth of the vector would leave dangling. Entries refused below stay in the
    // list, without an action, so indices match the file.
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        std::string at = where + "[" + std::to_string(i) + "]";
        const Json& e = j[i];
        // The contains() tests come first because [] on a const object needs the key to exist.
        if (!e.is_object() || !e.contains("target") || !e.contains("call") || !e["call"].is_string()) {
            ctx.error(at, "expected {\"target\": \"@path\", \"call\": \"Type.Operation\", \"arg\": ...}");
            continue;
        }
        for (auto& [key, value] : e.items())
            if (key != "target" && key != "call" && key != "arg") ctx.error(at + "." + key, "unknown field");
        EventBinding& b = v[i];
        // A target that is not a string is left empty here; the fix-up gets the raw JSON, and
        // findObject reports it.
        b.target = e["target"].is_string() ? e["target"].get<std::string>() : "";
        b.call = e["call"].get<std::string>();
        b.arg = e.contains("arg") ? e["arg"] : Json();
        ctx.later([&b, &ctx, at, targetJson = e["target"]] {
            SceneObject* target = ctx.findObject(targetJson, at + ".target");
            if (!target) return;
            // "MainMenu.CurrentPanel" splits at the first dot into the type MainMenu and the
            // operation CurrentPanel.
            size_t dot = b.call.find('.');
            if (dot == std::string::npos) {
                ctx.error(at + ".call", "expected \"Type.Operation\"");
                return;
            }
            std::string typeName = b.call.substr(0, dot), op = b.call.substr(dot + 1);
            const ComponentType* type = ComponentRegistry::instance().find(typeName);
            if (!type) {
                ctx.error(at + ".call", "unknown component type " + typeName);
                return;
            }
            Component* component = type->findOn(*target);
            if (!component) {
                ctx.error(at + ".target", "object " + target->path() + " has no " + typeName);
                return;
            }
            // An argument that is itself an object reference queues another fix-up from inside
            // this call, which resolve() reaches later in its loop. When the operation or its
            // argument is bad, bind records the error and the action stays null.
            b.action = type->bind(*component, op, b.arg, ctx, at);
        });
    }
}

Json Codec<EventList>::write(const EventList& v) {
    Json out = Json::array();
    for (auto& b : v) {
        Json e = {{"target", b.target}, {"call", b.call}};
        // A null argument is left out, since read() takes a missing "arg" as null.
        if (!b.arg.is_null()) e["arg"] = b.arg;
        out.push_back(e);
    }
    return out;
}

} // namespace tw
