#include "platform/render/Material.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace tw {

void Material::setColor(const std::string& property, Color c) {
    colors[property] = c;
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
    auto& slot = materials[name];
    // Components hold materials by pointer: a material added again is reset in place, never freed.
    if (slot)
        *slot = Material(name, shader);
    else
        slot = std::make_unique<Material>(name, shader);
    return slot.get();
}

namespace {
bool readColor(const nlohmann::json& j, Color& c) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    for (auto& v : j)
        if (!v.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}
} // namespace

bool MaterialLibrary::load(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file + ": cannot be read";
        return false;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        error = file + ": malformed JSON: " + e.what();
        return false;
    }
    if (!doc.is_object()) {
        error = file + ": $: expected an object of materials";
        return false;
    }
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
                    if (!f.is_number()) {
                        error = where + ".floats." + prop + ": expected a number";
                        return false;
                    }
                    mat->setFloat(prop, f.get<float>());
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
            m = std::move(it->second);
        }
    }
    materials = std::move(loaded);
    return true;
}

} // namespace tw
