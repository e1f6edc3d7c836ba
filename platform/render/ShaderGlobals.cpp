/*
 * Keeps named shader values of four kinds in one table. Setters go through slot(), which makes the
 * entry if needed and stamps its kind; getters go through lookup(), which answers only for a
 * matching kind, so the last setter decides how a name reads.
 */
#include "platform/render/ShaderGlobals.h"

namespace tw {

// Built on first use, so static initialisers elsewhere can set values; std::less<> lets find()
// take a string_view without building a string.
std::map<std::string, ShaderGlobals::Entry, std::less<>>& ShaderGlobals::table() {
    static std::map<std::string, Entry, std::less<>> t;
    return t;
}

// The pointer stays good while other names are added, until clear().
ShaderGlobals::Entry* ShaderGlobals::slot(std::string_view name, Kind kind) {
    auto& t = table();
    auto it = t.find(name);
    // Writing an existing name allocates nothing, so a component may set its values every frame.
    if (it == t.end()) it = t.emplace(std::string(name), Entry{}).first;
    // Restamping leaves the old values in place: after setColor then setFloat, v[1] to v[3] still
    // hold the colour, but getColor gives its fallback.
    it->second.kind = kind;
    return &it->second;
}

const ShaderGlobals::Entry* ShaderGlobals::lookup(std::string_view name, Kind kind) {
    auto& t = table();
    auto it = t.find(name);
    return it != t.end() && it->second.kind == kind ? &it->second : nullptr;
}

void ShaderGlobals::setFloat(std::string_view name, float v) { slot(name, Kind::Float)->v[0] = v; }

void ShaderGlobals::setColor(std::string_view name, Color c) {
    Entry* e = slot(name, Kind::Color);
    e->v[0] = c.r, e->v[1] = c.g, e->v[2] = c.b, e->v[3] = c.a;
}

void ShaderGlobals::setVector(std::string_view name, Vec3 v) {
    Entry* e = slot(name, Kind::Vector);
    e->v[0] = v.x, e->v[1] = v.y, e->v[2] = v.z, e->v[3] = 0;
}

void ShaderGlobals::setTexture(std::string_view name, std::string_view texture) {
    Entry* e = slot(name, Kind::Texture);
    // Assigning the same name again keeps the string's storage: no allocation every frame.
    if (e->texture != texture) e->texture.assign(texture);
}

float ShaderGlobals::getFloat(std::string_view name, float fallback) {
    const Entry* e = lookup(name, Kind::Float);
    return e ? e->v[0] : fallback;
}

Color ShaderGlobals::getColor(std::string_view name, Color fallback) {
    const Entry* e = lookup(name, Kind::Color);
    return e ? Color{e->v[0], e->v[1], e->v[2], e->v[3]} : fallback;
}

Vec3 ShaderGlobals::getVector(std::string_view name, Vec3 fallback) {
    const Entry* e = lookup(name, Kind::Vector);
    return e ? Vec3{e->v[0], e->v[1], e->v[2]} : fallback;
}

std::string ShaderGlobals::getTexture(std::string_view name, std::string_view fallback) {
    const Entry* e = lookup(name, Kind::Texture);
    // The result is a copy, so later writes cannot change it.
    return std::string(e ? std::string_view(e->texture) : fallback);
}

void ShaderGlobals::textureInto(std::string_view name, std::string& out) {
    const Entry* e = lookup(name, Kind::Texture);
    // A name not set as a texture empties `out`, so no earlier texture lingers there.
    std::string_view v = e ? std::string_view(e->texture) : std::string_view();
    if (out != v) out.assign(v);
}

// True for whatever kind, so a getter may still give its fallback.
bool ShaderGlobals::has(std::string_view name) { return table().find(name) != table().end(); }

void ShaderGlobals::clear() { table().clear(); }

} // namespace tw
