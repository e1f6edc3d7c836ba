#pragma once
// Shader parameters every material sees: fog, ambient light, the sky colours. One process-wide
// table, written by components (Light, Atmosphere) or game code, read by the renderer each frame.
//
// Names the renderer reads:
//   _AmbientColor      colour   ambient light added to every lit surface
//   _FogEnabled        float    non-zero: linear fog from _FogStart to _FogEnd (metres from the eye)
//   _FogColor          colour
//   _FogStart, _FogEnd float
//   _SkyTopColor       colour   zenith of the sky gradient (cameras with sky on)
//   _SkyHorizonColor   colour   horizon of the sky gradient (default: the camera's background)
// and the level's vegetation and snow settings (AG_*, AGW_*, AGP_*, AGT_*, AGG_*, AGH_*), which
// the lit shader reads through FoliageUniforms.

#include <map>
#include <string>
#include <string_view>

#include "platform/core/Color.h"
#include "platform/core/Math.h"

namespace tw {

class ShaderGlobals {
public:
    static void setFloat(std::string_view name, float v);
    static void setColor(std::string_view name, Color c);
    static void setVector(std::string_view name, Vec3 v);
    // A texture by its library name ("textures/rock.png"); empty is an empty texture.
    static void setTexture(std::string_view name, std::string_view texture);

    // A name never set (or set as another kind) reads as `fallback`.
    static float getFloat(std::string_view name, float fallback = 0);
    static Color getColor(std::string_view name, Color fallback = {});
    static Vec3 getVector(std::string_view name, Vec3 fallback = {});
    static std::string getTexture(std::string_view name, std::string_view fallback = {});
    // The same into `out`, which keeps its storage when the name is unchanged (every frame).
    static void textureInto(std::string_view name, std::string& out);
    static bool has(std::string_view name);

    static void clear();

private:
    enum class Kind { Float, Color, Vector, Texture };
    struct Entry {
        Kind kind = Kind::Float;
        float v[4] = {0, 0, 0, 0};
        std::string texture;
    };
    static Entry* slot(std::string_view name, Kind kind);
    static const Entry* lookup(std::string_view name, Kind kind);
    static std::map<std::string, Entry, std::less<>>& table();
};

} // namespace tw
