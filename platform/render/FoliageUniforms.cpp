#include "platform/render/FoliageUniforms.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Material.h"
#include "platform/render/ShaderGlobals.h"

namespace tw {

FoliageUniforms::Locations FoliageUniforms::locate(GLuint program) {
    Locations l;
    auto at = [&](const char* n) { return glGetUniformLocation(program, n); };
    l.wind = at("uWind"), l.wave = at("uWave"), l.foliage = at("uFoliage"), l.snow = at("uSnow");
    l.snowHeight = at("uSnowHeight"), l.look = at("uLook"), l.tintTile = at("uTintTile");
    l.tintNoise = at("uTintNoise");
    return l;
}

FoliageUniforms::Kind FoliageUniforms::kindOf(const Material* m) {
    if (!m) return Plain;
    float k = m->getFloat("_Foliage");          // 0 when the material has none
    if (!(k >= 0.5f && k < 3.5f)) return Plain; // the ground is the terrain's, never a material's
    return static_cast<Kind>(static_cast<int>(std::lround(k)));
}

void FoliageUniforms::read(double seconds) {
    // Wrapped so the sway's phase keeps its precision in a float over a long session; a whole
    // number of the slowest cycles we draw keeps the wrap from showing as a jump.
    time = static_cast<float>(std::fmod(seconds, 3600.0));
    Vec3 d = ShaderGlobals::getVector("AGW_WindDirection", Vec3{0, 0, 1});
    d.y = 0; // the sway is sideways: a wind object tipped down must not push trees into the ground
    d = d.isZero() ? Vec3{0, 0, 1} : d.normalized();
    direction[0] = d.x, direction[1] = d.y, direction[2] = d.z;
    windOn = ShaderGlobals::getFloat("AGW_WindToggle");
    tree[0] = ShaderGlobals::getFloat("AGW_WindAmplitude");
    tree[1] = ShaderGlobals::getFloat("AGW_WindSpeed", 4);
    tree[2] = ShaderGlobals::getFloat("AGW_WindScale", 0.5f);
    tree[3] = ShaderGlobals::getFloat("AGW_WindTreeStiffness", 0.5f);
    grass[0] = ShaderGlobals::getFloat("AGW_WindGrassAmplitude");
    grass[1] = ShaderGlobals::getFloat("AGW_WindGrassSpeed", 4);
    grass[2] = ShaderGlobals::getFloat("AGW_WindGrassScale", 0.5f);
    grass[3] = ShaderGlobals::getFloat("AGW_WindGrassStiffness", 0.5f);
    auto snow = [](float out[4], const char* intensity, const char* offset, const char* contrast) {
        out[0] = ShaderGlobals::getFloat(intensity);
        out[1] = ShaderGlobals::getFloat(offset, 1);
        out[2] = ShaderGlobals::getFloat(contrast, 1);
    };
    snow(snowTree, "AGT_SnowIntensity", "AGT_SnowOffset", "AGT_SnowContrast");
    snowTree[3] = ShaderGlobals::getFloat("AGT_SnowArrow", 1);
    snow(snowGrass, "AGG_SnowIntensity", "AGG_SnowOffset", "AGG_SnowContrast");
    snow(snowProps, "AGP_SnowIntensity", "AGP_SnowOffset", "AGP_SnowContrast");
    snowLow = ShaderGlobals::getFloat("AGH_SnowMinimumHeight", -100);
    snowFade = ShaderGlobals::getFloat("AGH_SnowFadeHeight", 1);
    ao = ShaderGlobals::getFloat("AG_TreesAO");
    translucency = ShaderGlobals::getFloat("AG_TranslucencyIntensity");
    translucencyDistance = ShaderGlobals::getFloat("AG_TranslucencyDistance", 200);
    tintOn = ShaderGlobals::getFloat("AG_TintToggle");
    tintTile = ShaderGlobals::getFloat("AG_TintNoiseTile", 1);
    tintContrast = ShaderGlobals::getFloat("AG_TintNoiseContrast", 1);
    ShaderGlobals::textureInto("AG_TintNoiseTexture", tint);
}

bool FoliageUniforms::sways(Kind kind) const {
    const float* wind = kind == Tree ? tree : kind == Grass ? grass : nullptr;
    return wind && windOn > 0.5f && wind[0] > 0;
}

void FoliageUniforms::apply(const Locations& at, Kind kind) const {
    // The ground reads only the snow (the sway's locations are -1 there, which GL ignores).
    if (at.foliage < 0 && at.snow < 0) return;
    const float* wind = kind == Tree ? tree : kind == Grass ? grass : nullptr;
    const float* snow = kind == Tree                      ? snowTree
                        : kind == Grass || kind == Ground ? snowGrass
                        : kind == Prop                    ? snowProps
                                                          : nullptr;
    // How tall the thing is taken to be where the sway reaches its full amplitude (metres).
    float reach = kind == Grass ? 0.6f : 8.0f;
    float amplitude = wind && windOn > 0.5f ? std::max(0.0f, wind[0]) : 0.0f;
    glUniform4f(at.wind, direction[0], direction[1], direction[2], amplitude);
    if (wind) glUniform4f(at.wave, wind[1], wind[2], wind[3], time);
    glUniform4f(at.foliage, static_cast<float>(kind), reach, kind == Tree ? ao : 0.0f,
                kind == Grass ? kGrassReach : 0.0f);
    if (snow)
        glUniform4f(at.snow, std::max(0.0f, snow[0]), snow[1], snow[2], snow[3]);
    else
        glUniform4f(at.snow, 0, 1, 1, 1);
    glUniform2f(at.snowHeight, snowLow, snowFade);
    bool leafy = kind == Tree || kind == Grass;
    glUniform4f(at.look, leafy ? translucency : 0.0f, translucencyDistance,
                kind != Plain && kind != Ground ? tintOn : 0.0f, tintContrast);
    glUniform1f(at.tintTile, tintTile);
}

} // namespace tw
