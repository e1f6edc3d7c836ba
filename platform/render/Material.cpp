/*
 * Stores each material's colours, floats and textures by property name, and the library that owns
 * the materials. Reading a name never set gives a zero or empty value and adds nothing to the
 * maps. Loading builds a complete new set on the side and gives up at the first bad entry, with a
 * message saying where it is, so the library changes only once the whole file has been accepted.
 * Objects already in the library are refilled rather than replaced, since others hold plain
 * pointers to them.
 */
#include "platform/render/Material.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/JsonFile.h"

namespace tw {

void Material::setColor(const std::string& property, Color c) {
    colors[property] = c;
    // The partner is written straight into the map: going through setColor would bounce between
    // the two linked names without end.
    if (auto it = links.find(property); it != links.end()) colors[it->second] = c;
    ++revisionCount;
}

Color Material::getColor(const std::string& property) const {
    auto it = colors.find(property);
    return it == colors.end() ? Color{} : it->second;
}

float Material::getFloat(const std::string& property) const {
    auto it = floats.find(property);
    return it == floats.end() ? 0.0f : it->second;
}

std::string Material::getTexture(const std::string& property) const {
    auto it = textures.find(property);
    return it == textures.end() ? std::string() : it->second;
}

void Material::linkColors(const std::string& a, const std::string& b) {
    links[a] = b;
    links[b] = a;
    // A colour set before the link is copied to the name that lacks one. If both are already set
    // they stay as they are, and may differ until the next setColor on either.
    if (hasColor(a) && !hasColor(b)) colors[b] = colors[a];
    if (hasColor(b) && !hasColor(a)) colors[a] = colors[b];
}

MaterialLibrary& MaterialLibrary::instance() {
    static MaterialLibrary library;
    return library;
}

Material* MaterialLibrary::find(const std::string& name) const {
    auto it = materials.find(name);
    return it == materials.end() ? nullptr : it->second.get();
}

Material* MaterialLibrary::add(const std::string& name, const std::string& shader) {
    // A new name gets an empty slot here, so a null slot means the material has to be made.
    auto& slot = materials[name];
    // Components hold materials by pointer: a material added again is reset in place, never freed.
    if (slot)
        *slot = Material(name, shader);
    else
        slot = std::make_unique<Material>(name, shader);
    return slot.get();
}

namespace {
// A number that fits a float: converting one beyond a float's range is undefined.
bool readFloat(const nlohmann::json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    // Written as a negated test so that NaN fails too. 1e39 is a valid double but above the float
    // limit of about 3.4e38, so it is refused and out is left alone.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    out = static_cast<float>(d);
    return true;
}

bool readColor(const nlohmann::json& j, Color& c) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    // Alpha starts at 1, so [1, 0.5, 0] becomes (1, 0.5, 0, 1).
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i)
        if (!readFloat(j[i], f[i])) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
}
} // namespace

bool MaterialLibrary::load(const std::string& file, std::string& error) {
    auto parsed = JsonFile::read(file, error);
    if (!parsed) return false;
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) {
        error = file + ": $: expected an object of materials";
        return false;
    }
    // Every early return below drops this map and leaves the current materials untouched.
    std::map<std::string, std::unique_ptr<Material>> loaded;
    for (auto& [name, m] : doc.items()) {
        std::string where = file + ": $." + name;
        if (!m.is_object() || !m.contains("shader") || !m["shader"].is_string()) {
            error = where + ": a material needs a \"shader\" name";
            return false;
        }
        auto mat = std::make_unique<Material>(name, m["shader"].get<std::string>());
        for (auto& [key, value] : m.items()) {
            if (key == "shader") continue;
            if (key == "colors" && value.is_object()) {
                for (auto& [prop, c] : value.items()) {
                    Color col;
                    if (!readColor(c, col)) {
                        error = where + ".colors." + prop + ": expected [r, g, b] or [r, g, b, a]";
                        return false;
                    }
                    mat->setColor(prop, col);
                }
            } else if (key == "floats" && value.is_object()) {
                for (auto& [prop, f] : value.items()) {
                    float v = 0;
                    if (!readFloat(f, v)) {
                        error = where + ".floats." + prop + ": expected a number";
                        return false;
                    }
                    mat->setFloat(prop, v);
                }
            } else if (key == "textures" && value.is_object()) {
                for (auto& [prop, t] : value.items()) {
                    if (!t.is_string()) {
                        error = where + ".textures." + prop + ": expected a texture name";
                        return false;
                    }
                    mat->setTexture(prop, t.get<std::string>());
                }
            } else if (key == "linked" && value.is_array() && value.size() == 2 && value[0].is_string() &&
                       value[1].is_string()) {
                mat->linkColors(value[0].get<std::string>(), value[1].get<std::string>());
            } else {
                // A known key with a value of the wrong shape also ends here, such as "linked"
                // with three names.
                error = where + "." + key + ": unknown material entry";
                return false;
            }
        }
        loaded[name] = std::move(mat);
    }
    // Loaded again (tools, tests): a material of the same name keeps its address, so the pointers
    // components hold stay good; materials the file no longer has are dropped.
    for (auto& [name, m] : loaded) {
        auto it = materials.find(name);
        if (it != materials.end()) {
            *it->second = std::move(*m);
            // The old object, now holding the new contents, moves into the new map, and the
            // freshly parsed one is freed.
            m = std::move(it->second);
        }
    }
    // This destroys the old map and the materials still in it, so pointers to names the file
    // dropped must not be used afterwards.
    materials = std::move(loaded);
    return true;
}

} // namespace tw
