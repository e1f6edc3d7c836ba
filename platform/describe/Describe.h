#pragma once
// How scene files set component fields and bind UI events to operations.
//
// A component type declares its scene-settable fields and its bindable operations in one static
// function next to its fields:
//
//   static void describe(Describe<MainMenu>& d) {
//       d.field("cameraRotateSpeed", &MainMenu::cameraRotateSpeed);
//       d.op("CurrentPanel", &MainMenu::CurrentPanel);
//   }
//
// Plain records nested in components declare their fields the same way (static describe taking a
// Describe<Record>&). Field values read from JSON through a Codec per C++ type; references
// ("@path", "@material:Name", "@template:name") are resolved after the whole tree is built, so an
// object may refer to one that comes later in the file.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace tw {

using Json = nlohmann::json;
class Material;
class Scene;

// A template file (an object tree that can be instantiated at a pose), by its name under
// assets/templates/ without ".json".
struct TemplateRef {
    std::string name;
    std::shared_ptr<const Json> data;
    explicit operator bool() const { return data != nullptr; }
};

// One entry of a button's click list or a toggle's or slider's change list.
struct EventBinding {
    std::string target; // "@path"
    std::string call;   // "Type.Operation"
    Json arg;           // null when the operation takes none
    std::function<void()> action;
};
using EventList = std::vector<EventBinding>;
// Runs every bound action in order (each inside the callback guard; an exception is logged
// against `source`, the widget whose list it is, when given).
void fire(const EventList& list, const Component* source = nullptr);

// What reading one file needs: where references point and where errors go.
class ReadContext {
public:
    ReadContext(std::string file, Scene& scene, SceneObject* root = nullptr)
        : fileName(std::move(file)), targetScene(&scene), rootObject(root) {}

    const std::string& file() const { return fileName; }
    Scene& scene() const { return *targetScene; }
    // Template root for "@path" references inside a template; null for a scene.
    SceneObject* root() const { return rootObject; }
    void setRoot(SceneObject* r) { rootObject = r; }

    void error(const std::string& where, const std::string& reason);
    const std::vector<std::string>& errors() const { return errorList; }
    bool ok() const { return errorList.empty(); }

    // Work that needs the whole tree (reference resolution); run by resolve().
    void later(std::function<void()> fn) { fixups.push_back(std::move(fn)); }
    void resolve();

    // "@path" to the object it names, or null with an error recorded.
    SceneObject* findObject(const Json& value, const std::string& where);
    Material* findMaterial(const Json& value, const std::string& where);
    TemplateRef findTemplate(const Json& value, const std::string& where);

private:
    std::string fileName;
    Scene* targetScene;
    SceneObject* rootObject;
    std::vector<std::string> errorList;
    std::vector<std::function<void()>> fixups;
};

// How "@material:Name" references meet the materials, which belong to the renderer built on this
// layer: both lookups are installed at start-up, with the engine's component types. Until then no
// material is found and none is written.
struct MaterialLookup {
    Material* (*find)(const std::string& name) = nullptr;
    const std::string& (*name)(const Material& material) = nullptr;
};
void setMaterialLookup(MaterialLookup lookup);

// A float as JSON in its shortest exact form (0.9f is written 0.9, not 0.8999999761581421). A NaN
// or an infinity is null, so a dump shows it rather than passing it off as a number.
Json jsonFloat(float v);

// Path of a reference target as written in scene files: "@Root/Child", or null.
Json objectRefJson(const SceneObject* o);

template <class T, class Enable = void>
struct Codec; // defined for each supported field type below

// The scene-file name of a component type (its C++ name when it is not registered).
std::string typeNameOf(const std::type_info& type);

// What a bound operation keeps for its argument: widgets and objects as references that read as
// missing once destroyed, anything else by value.
template <class A>
struct ArgStorage {
    using type = A;
};
template <class T>
struct ArgStorage<T*> {
    using type = Ref<T>;
};

// The least and the most a number field may take from scene data: for sizes and counts that
// allocate (a grid's samples, a particle pool), so a slip of the keyboard cannot make a level the
// game cannot carry.
template <class T>
struct Limits {
    T least, most;
};

// Field and operation lists of one type (a component or a plain record).
template <class Owner>
class Describe {
public:
    struct Field {
        std::string name;
        std::function<void(Owner&, const Json&, ReadContext&, const std::string&)> read;
        std::function<Json(const Owner&)> write;
    };
    struct Operation {
        std::string name;
        // Makes the action for a given target and argument, or records an error and returns null.
        std::function<std::function<void()>(Owner&, const Json&, ReadContext&, const std::string&)> bind;
    };

    template <class F, class Base>
    void field(const char* name, F Base::*member) {
        fields.push_back({name,
                          [member](Owner& o, const Json& j, ReadContext& ctx, const std::string& where) {
                              Codec<F>::read(o.*member, j, ctx, where);
                          },
                          [member](const Owner& o) { return Codec<F>::write(o.*member); }});
    }

    // A number field that scene data may set only within `limits`; outside them the file is
    // refused and the field keeps its value.
    template <class F, class Base>
    void field(const char* name, F Base::*member, Limits<F> limits) {
        static_assert(std::is_arithmetic_v<F>);
        fields.push_back({name,
                          [member, limits](Owner& o, const Json& j, ReadContext& ctx, const std::string& where) {
                              F value = o.*member;
                              size_t before = ctx.errors().size();
                              Codec<F>::read(value, j, ctx, where);
                              if (ctx.errors().size() != before) return;
                              if (!(value >= limits.least && value <= limits.most)) {
                                  ctx.error(where, "expected " + Json(limits.least).dump() + " to " +
                                                       Json(limits.most).dump() + ", not " + j.dump());
                                  return;
                              }
                              o.*member = value;
                          },
                          [member](const Owner& o) { return Codec<F>::write(o.*member); }});
    }

    template <class Base>
    void op(const char* name, void (Base::*fn)()) {
        ops.push_back({name, [fn, name](Owner& o, const Json& arg, ReadContext& ctx, const std::string& where)
                                 -> std::function<void()> {
                           if (!arg.is_null()) {
                               ctx.error(where, std::string(name) + " takes no argument");
                               return nullptr;
                           }
                           Ref<Owner> self(&o);
                           return [self, fn] {
                               if (Owner* s = self.get()) (s->*fn)();
                           };
                       }});
    }

    template <class Base, class A>
    void op(const char* name, void (Base::*fn)(A)) {
        using Stored = typename ArgStorage<std::remove_cvref_t<A>>::type;
        ops.push_back({name, [fn](Owner& o, const Json& arg, ReadContext& ctx, const std::string& where)
                                 -> std::function<void()> {
                           auto value = std::make_shared<Stored>();
                           // References resolve later; the context keeps the value alive till then.
                           ctx.later([value] {});
                           size_t before = ctx.errors().size();
                           Codec<Stored>::read(*value, arg, ctx, where);
                           if (ctx.errors().size() != before) return nullptr;
                           Ref<Owner> self(&o);
                           return [self, fn, value] {
                               if (Owner* s = self.get()) (s->*fn)(Codec<Stored>::pass(*value));
                           };
                       }});
    }

    const Field* findField(const std::string& name) const {
        for (auto& f : fields)
            if (f.name == name) return &f;
        return nullptr;
    }
    const Operation* findOp(const std::string& name) const {
        for (auto& o : ops)
            if (o.name == name) return &o;
        return nullptr;
    }

    std::vector<Field> fields;
    std::vector<Operation> ops;
};

// The field list of a record type, built once.
template <class R>
const Describe<R>& describeRecord() {
    static const Describe<R> d = [] {
        Describe<R> x;
        R::describe(x);
        return x;
    }();
    return d;
}

// Reads a JSON object's members into fields of `owner`; unknown members are errors. `skip` names
// members the caller handles itself.
template <class Owner>
void readFields(const Describe<Owner>& d, Owner& owner, const Json& j, ReadContext& ctx, const std::string& where,
                std::initializer_list<const char*> skip = {}) {
    if (!j.is_object()) {
        ctx.error(where, "expected an object");
        return;
    }
    for (auto& [key, value] : j.items()) {
        bool skipped = false;
        for (const char* s : skip)
            if (key == s) skipped = true;
        if (skipped) continue;
        if (auto* f = d.findField(key))
            f->read(owner, value, ctx, where + "." + key);
        else
            ctx.error(where + "." + key, "unknown field");
    }
}

template <class Owner>
Json writeFields(const Describe<Owner>& d, const Owner& owner) {
    Json out = Json::object();
    for (auto& f : d.fields) out[f.name] = f.write(owner);
    return out;
}

// ---- Codecs: read(value, json, ctx, where), write(value) -> json, pass(value) -> the argument
// handed to a bound operation.

void readNumberError(ReadContext& ctx, const std::string& where, const char* what);

// A JSON number as an integer of type T: false when it is not a whole number or does not fit (a
// scene file must not be able to wrap a count round, or make the conversion undefined).
template <class T> bool readInteger(const Json& j, T& out) {
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (!std::in_range<T>(u)) return false;
        out = static_cast<T>(u);
        return true;
    }
    if (j.is_number_integer()) {
        int64_t i = j.get<int64_t>();
        if (!std::in_range<T>(i)) return false;
        out = static_cast<T>(i);
        return true;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // Within int64_t's range (the bounds are powers of two, exact as doubles) and whole.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d)) return false;
        int64_t i = static_cast<int64_t>(d);
        if (!std::in_range<T>(i)) return false;
        out = static_cast<T>(i);
        return true;
    }
    return false;
}

// A JSON number as a float: false when it is not a number or lies beyond a float's range.
bool readFloat(const Json& j, float& out);

template <>
struct Codec<bool> {
    static void read(bool& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (j.is_boolean()) v = j.get<bool>();
        else ctx.error(where, "expected true or false");
    }
    static Json write(bool v) { return v; }
    static bool pass(bool v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void read(T& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (!readInteger(j, v)) readNumberError(ctx, where, "an integer");
    }
    static Json write(T v) { return v; }
    static T pass(T v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void read(T& v, const Json& j, ReadContext& ctx, const std::string& where) {
        std::underlying_type_t<T> u{};
        if (j.is_number_integer() && readInteger(j, u))
            v = static_cast<T>(u);
        else readNumberError(ctx, where, "an integer (enumeration value)");
    }
    static Json write(T v) { return static_cast<std::underlying_type_t<T>>(v); }
    static T pass(T v) { return v; }
};

template <>
struct Codec<float> {
    static void read(float& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (!readFloat(j, v)) readNumberError(ctx, where, "a number");
    }
    static Json write(float v) { return jsonFloat(v); }
    static float pass(float v) { return v; }
};

template <>
struct Codec<std::string> {
    static void read(std::string& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (j.is_string()) v = j.get<std::string>();
        else ctx.error(where, "expected a string");
    }
    static Json write(const std::string& v) { return v; }
    static const std::string& pass(const std::string& v) { return v; }
};

bool readFloats(const Json& j, float* out, size_t minCount, size_t maxCount, size_t& count);

template <>
struct Codec<Vec2> {
    static void read(Vec2& v, const Json& j, ReadContext& ctx, const std::string& where);
    static Json write(Vec2 v) { return Json::array({jsonFloat(v.x), jsonFloat(v.y)}); }
    static Vec2 pass(Vec2 v) { return v; }
};
template <>
struct Codec<Vec3> {
    static void read(Vec3& v, const Json& j, ReadContext& ctx, const std::string& where);
    static Json write(Vec3 v) { return Json::array({jsonFloat(v.x), jsonFloat(v.y), jsonFloat(v.z)}); }
    static Vec3 pass(Vec3 v) { return v; }
};
template <>
struct Codec<Vec4> {
    static void read(Vec4& v, const Json& j, ReadContext& ctx, const std::string& where);
    static Json write(Vec4 v) { return Json::array({jsonFloat(v.x), jsonFloat(v.y), jsonFloat(v.z), jsonFloat(v.w)}); }
    static Vec4 pass(Vec4 v) { return v; }
};
// Rotations are written as euler angles in degrees.
template <>
struct Codec<Quat> {
    static void read(Quat& v, const Json& j, ReadContext& ctx, const std::string& where);
    static Json write(Quat v);
    static Quat pass(Quat v) { return v; }
};
template <>
struct Codec<Color> {
    static void read(Color& v, const Json& j, ReadContext& ctx, const std::string& where);
    static Json write(Color v) {
        return Json::array({jsonFloat(v.r), jsonFloat(v.g), jsonFloat(v.b), jsonFloat(v.a)});
    }
    static Color pass(Color v) { return v; }
};

template <>
struct Codec<Ref<SceneObject>> {
    static void read(Ref<SceneObject>& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        ctx.later([&v, j, &ctx, where] { v = ctx.findObject(j, where); });
    }
    static Json write(const Ref<SceneObject>& v) { return objectRefJson(v.get()); }
    static SceneObject* pass(const Ref<SceneObject>& v) { return v.get(); }
};

// A reference to a component: "@path" names the object, which must carry a T.
template <class T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void read(Ref<T>& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        ctx.later([&v, j, &ctx, where] {
            SceneObject* o = ctx.findObject(j, where);
            if (!o) return;
            T* c = o->getComponent<T>();
            if (!c) ctx.error(where, "object " + o->path() + " has no " + typeNameOf(typeid(T)));
            v = c;
        });
    }
    static Json write(const Ref<T>& v) { return objectRefJson(v ? &v->object() : nullptr); }
    static T* pass(const Ref<T>& v) { return v.get(); }
};

template <>
struct Codec<Material*> {
    static void read(Material*& v, const Json& j, ReadContext& ctx, const std::string& where) {
        v = j.is_null() ? nullptr : ctx.findMaterial(j, where);
    }
    static Json write(const Material* v);
    static Material* pass(Material* v) { return v; }
};

template <>
struct Codec<TemplateRef> {
    static void read(TemplateRef& v, const Json& j, ReadContext& ctx, const std::string& where) {
        v = j.is_null() ? TemplateRef{} : ctx.findTemplate(j, where);
    }
    static Json write(const TemplateRef& v) { return v.name.empty() ? Json() : Json("@template:" + v.name); }
    static const TemplateRef& pass(const TemplateRef& v) { return v; }
};

template <>
struct Codec<EventList> {
    static void read(EventList& v, const Json& j, ReadContext& ctx, const std::string& where);
    static Json write(const EventList& v);
};

template <class T>
struct Codec<std::vector<T>> {
    static void read(std::vector<T>& v, const Json& j, ReadContext& ctx, const std::string& where) {
        if (!j.is_array()) {
            ctx.error(where, "expected an array");
            return;
        }
        // Sized once up front: element references are resolved later and must stay put.
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) Codec<T>::read(v[i], j[i], ctx, where + "[" + std::to_string(i) + "]");
    }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (auto& e : v) out.push_back(Codec<T>::write(e));
        return out;
    }
};

// Plain records with a static describe().
template <class R>
struct Codec<R, std::enable_if_t<std::is_class_v<R> && requires(Describe<R>& d) { R::describe(d); }>> {
    static void read(R& v, const Json& j, ReadContext& ctx, const std::string& where) {
        readFields(describeRecord<R>(), v, j, ctx, where);
    }
    static Json write(const R& v) { return writeFields(describeRecord<R>(), v); }
};

} // namespace tw
