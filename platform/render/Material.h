#pragma once
// A material: a shader name and any number of named colour, float and texture properties.
// Materials are process-wide assets kept in the MaterialLibrary: a colour set on one in the menu
// is still there when a level draws the same material, until something sets it again.

#include <map>
#include <memory>
#include <string>

#include "platform/core/Color.h"

namespace tw {

class Material {
public:
    // The "ring" shader (wheel rings) reads one colour under two names: the garage writes "_Color",
    // the start-up restores "_DiffuseColor", and a colour picked either way must show.
    Material(std::string name, std::string shader) : materialName(std::move(name)), shaderName(std::move(shader)) {
        if (shaderName == "ring") linkColors("_Color", "_DiffuseColor");
    }

    const std::string& name() const { return materialName; }
    const std::string& shader() const { return shaderName; }

    void setColor(const std::string& property, Color c);
    // A property never set reads as (0, 0, 0, 0).
    Color getColor(const std::string& property) const;
    bool hasColor(const std::string& property) const { return colors.count(property) != 0; }
    void setFloat(const std::string& property, float v) {
        floats[property] = v;
        ++revisionCount;
    }
    float getFloat(const std::string& property) const;
    void setTexture(const std::string& property, std::string texture) {
        textures[property] = std::move(texture);
        ++revisionCount;
    }
    std::string getTexture(const std::string& property) const;

    // Two property names that stand for one colour: setting either sets both (a shader reads one
    // colour whichever name the game writes).
    void linkColors(const std::string& a, const std::string& b);

    const std::map<std::string, Color>& colorProperties() const { return colors; }
    const std::map<std::string, float>& floatProperties() const { return floats; }
    const std::map<std::string, std::string>& textureProperties() const { return textures; }
    // Bumped on every change, so a renderer can tell when to re-upload.
    uint64_t revision() const { return revisionCount; }

private:
    std::string materialName, shaderName;
    std::map<std::string, Color> colors;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> textures;
    std::map<std::string, std::string> links;
    uint64_t revisionCount = 0;
};

// Every material of the game, loaded once from the assets' materials file.
class MaterialLibrary {
public:
    static MaterialLibrary& instance();
    // Replaces the library with the materials of `file`; false (with `error` set) when it is bad.
    bool load(const std::string& file, std::string& error);
    Material* find(const std::string& name) const;
    Material* add(const std::string& name, const std::string& shader);
    const std::map<std::string, std::unique_ptr<Material>>& all() const { return materials; }
    // Frees every material: only where no component still points at one.
    void clear() { materials.clear(); }

private:
    std::map<std::string, std::unique_ptr<Material>> materials;
};

} // namespace tw
