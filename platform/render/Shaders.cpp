#include "platform/render/Shaders.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tw {

namespace {

// Shared by the mesh and ground vertex shaders: the vertex layout, the transforms, the eye and
// the fog, and where a point lies in the sun's shadow map. The map's projection is orthographic,
// so that is exact when interpolated across a triangle and saves a matrix product every pixel.
// Linear fog by distance from the eye is worked out per vertex too: across a triangle it changes
// too little to be worth a square root for every pixel.
#define VERTEX_PREAMBLE                                                                                                \
    "layout(location = 0) in vec3 aPosition;\n"                                                                        \
    "layout(location = 1) in vec3 aNormal;\n"                                                                          \
    "layout(location = 2) in vec4 aColor;\n"                                                                           \
    "layout(location = 3) in vec2 aUv;\n"                                                                              \
    "uniform mat4 uModel;\n"                                                                                           \
    "uniform mat4 uViewProjection;\n"                                                                                  \
    "uniform mat3 uNormalMatrix;\n"                                                                                    \
    "uniform vec3 uEye;\n"                                                                                             \
    "uniform vec4 uFog;\n"           /* x: on, y: start, z: end (metres) */                                            \
    "float fogClear(float away) {\n" /* how much of a point's own colour the fog leaves, 0..1 */                       \
    "    return uFog.x < 0.5 ? 1.0 : clamp((uFog.z - away) / max(uFog.z - uFog.y, 0.001), 0.0, 1.0);\n"                \
    "}\n"                                                                                                              \
    "#ifdef SUN_SHADOW\n"                                                                                              \
    "uniform mat4 uShadowMatrix;\n"                                                                                    \
    "out vec3 vShadow;\n"                                                                                              \
    "#endif\n"

// Shared by the vertex shaders of meshes and of shadow casters, so a plant's shadow sways as the
// plant does. The wind (FoliageUniforms): xyz the way it blows, w the sway at full height in
// metres (0: none); the wave's speed, scale (m^-1 between neighbours' phases), stiffness and the
// time. uFoliage.y: the height the sway reaches its full amplitude at (metres); uFoliage.w: 0 for
// a model standing on its own foot (its height is its y), else grass: many clumps in one mesh,
// each vertex's height above its clump's foot in uv.y, every clump sinking into the ground as it
// nears this distance from the eye (metres), so far grass costs no pixels. Answers the share of
// the full height the point stands at, 0..1; needs uModel and uEye declared before it.
#define SWAY_FUNCTION                                                                                                  \
    "uniform vec4 uWind;\n"                                                                                            \
    "uniform vec4 uWave;\n"                                                                                            \
    "uniform vec4 uFoliage;\n"                                                                                         \
    "float sway(inout vec4 world, vec3 local, vec2 uv) {\n"                                                            \
    "    float merged = step(0.001, uFoliage.w);\n"                                                                    \
    "    float rise = mix(max(local.y, 0.0), uv.y, merged) * length(uModel[1].xyz);\n"                                 \
    "    float share = clamp(rise / max(uFoliage.y, 0.01), 0.0, 1.0);\n"                                               \
    "    if (uWind.w > 0.0) {\n"                                                                                       \
    /* A bend growing with the square of the height, swinging with the wind's wave; the phase */                       \
    /* moves across the ground so neighbours sway a little apart (a clump of grass by its own */                       \
    /* place), and a quicker flutter rides on the top. */                                                              \
    "        float bend = share * share * (1.0 - 0.7 * clamp(uWave.z, 0.0, 1.0));\n"                                   \
    "        vec2 at = mix(uModel[3].xz, world.xz, merged);\n"                                                         \
    "        float phase = uWave.w * uWave.x + dot(at, vec2(0.8, 0.5)) * uWave.y;\n"                                   \
    "        float s = 0.6 + 0.4 * sin(phase) + 0.15 * sin(2.7 * phase + rise);\n"                                     \
    "        world.xyz += uWind.xyz * (uWind.w * bend * s);\n"                                                         \
    "    }\n"                                                                                                          \
    "    float far = max(uFoliage.w, 0.01);\n"                                                                         \
    "    world.y -= merged * (rise + 0.05) * smoothstep(0.8 * far, far, distance(world.xz, uEye.xz));\n"               \
    "    return share;\n"                                                                                              \
    "}\n"

const char* kMeshVertex = VERTEX_PREAMBLE R"(
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out float vClear; // how much of a point's own colour the fog leaves, 0..1
out float vRise;  // share of the plant's height a point stands at, 0..1 (for the trees' shading)
)" SWAY_FUNCTION R"(
#ifdef FOLIAGE
// The slow tint over the ground and the sunlight through leaves vary little across one triangle
// of a tree or a prop, so they are worked out here: a filtered read a pixel would cost software
// more than the rest of the plant's shading. The tint noise's switch and contrast, and its
// repeats a hundred metres; translucency and its reach.
uniform vec3 uLightDirection;
uniform vec4 uLook;
uniform float uTintTile;
uniform sampler2D uTintNoise;
out vec2 vLeaf; // x: the tint's brightness, y: the sunlight through leaves
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vRise = sway(world, aPosition, aUv);
    vWorld = world.xyz;
#ifdef FOLIAGE
    float tint = 1.0;
    if (uLook.z > 0.5) tint += (textureLod(uTintNoise, world.xz * (uTintTile * 0.01), 0.0).r - 0.5) * 0.8 * uLook.w;
    vec3 look = normalize(world.xyz - uEye);
    float reach = clamp(1.0 - distance(world.xyz, uEye) / max(uLook.y, 0.01), 0.0, 1.0);
    vLeaf = vec2(tint, uLook.x * 0.6 * pow(max(dot(look, uLightDirection), 0.0), 4.0) * reach);
#endif
    vClear = fogClear(distance(world.xyz, uEye));
    vNormal = uNormalMatrix * aNormal;
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProjection * world;
#ifdef SUN_SHADOW
    vShadow = (uShadowMatrix * world).xyz;
#endif
}
)";

// Shared by the mesh fragment shaders: the fog the vertices worked out.
#define FOG_FUNCTION                                                                                                   \
    "uniform vec3 uEye;\n"                                                                                             \
    "uniform vec3 uFogColor;\n"                                                                                        \
    "in float vClear;\n"                                                                                               \
    "vec3 applyFog(vec3 c, vec3 world) { return mix(uFogColor, c, vClear); }\n"

// Shared by the lit fragment shaders: how much of the sun reaches a point, from the shadow map.
// One look, filtered between its four nearest texels, gives an edge a texel soft (a few
// centimetres) that does not crawl as the view moves (the map moves in whole texels); a second
// look would double what the shadow costs where pixels are shaded in software. Outside the map,
// and towards its rim, everything is in the sun. Without SUN_SHADOW (no map this frame) the sun
// reaches everywhere and nothing is read: software pays for both sides of a branch.
#define SHADOW_FUNCTION                                                                                                \
    "#ifndef SUN_SHADOW\n"                                                                                             \
    "float sunlight(vec3 world, float facing) { return 1.0; }\n"                                                       \
    "#else\n"                                                                                                          \
    "uniform highp sampler2DShadow uShadowMap;\n"                                                                      \
    "uniform vec4 uShadow;\n" /* y: a texel in map units, z: depth bias */                                             \
    "in vec3 vShadow;\n"                                                                                               \
    "float sunlight(vec3 world, float facing) {\n"                                                                     \
    "    vec3 p = vShadow;\n"                                                                                          \
    "    float rim = max(max(abs(p.x - 0.5), abs(p.y - 0.5)), step(1.0, p.z));\n"                                      \
    "    float lit = texture(uShadowMap, vec3(p.xy, p.z - uShadow.z * (1.0 + 3.0 * (1.0 - facing))));\n"               \
    "    return mix(lit, 1.0, smoothstep(0.42, 0.5, rim));\n"                                                          \
    "}\n"                                                                                                              \
    "#endif\n"

const char* kLitFragment = FOG_FUNCTION SHADOW_FUNCTION R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uLightDirection; // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
// Vegetation and snow (FoliageUniforms): x the kind (0 plain, 1 tree, 2 grass, 3 prop), z the
// trees' darkening low down; snow's intensity, offset, contrast and (trees) how strictly it keeps
// to faces turned up; the height it starts at and fades in over.
uniform vec4 uFoliage;
uniform vec4 uSnow;
uniform vec2 uSnowHeight;
in float vRise;
#ifdef FOLIAGE
in vec2 vLeaf;
#endif
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    // Faces are lit on the side the eye sees, whichever way a mesh made in code winds.
    if (dot(n, uEye - vWorld) < 0.0) n = -n;
    float facing = dot(n, -uLightDirection);
    float diffuse = max(facing, 0.0);
    diffuse *= sunlight(vWorld, facing);
    vec4 base = uColor * vColor;
    float through = 0.0;
#ifdef FOLIAGE
    base.rgb *= vLeaf.x * mix(1.0, 0.55 + 0.45 * vRise, clamp(uFoliage.z, 0.0, 1.0));
    // Snow on what faces the sky, above the snow line: the offset lowers the steepest face
    // that holds it, the contrast sharpens its edge.
    float up = pow(max(n.y, 0.0), max(uSnow.w, 0.05));
    float lie = clamp((up - 1.0 + 0.5 * uSnow.y) * 3.0 * uSnow.z + 0.5, 0.0, 1.0);
    float line = clamp((vWorld.y - uSnowHeight.x) / max(uSnowHeight.y, 0.01), 0.0, 1.0);
    base.rgb = mix(base.rgb, vec3(0.93, 0.95, 0.99), clamp(uSnow.x, 0.0, 1.0) * lie * line);
    through = vLeaf.y;
#endif
    vec3 c = base.rgb * (uAmbient + uLightColor * (diffuse + through));
    fragColor = vec4(applyFog(c, vWorld), base.a);
}
)";

// The ground's vertices: what changes little across a triangle is worked out here, once a vertex
// rather than once a pixel (where pixels are shaded in software the ground covers most of the
// screen): the fog, the fresh snow's slope and height terms, where a point lies in the detail
// picture and in the shadow map, and how much of the detail shows at the point's distance. Near
// the eye the normal is still interpolated: light worked out per vertex dims the ground wherever
// neighbouring normals differ much (ruts, the rims of pools), which shows only close up. Far off
// (DISTANT: pieces of ground beyond the detail's reach) the light and the snow's slope term are
// worked out here too, and the detail picture is not read at all.
const char* kTerrainVertex = VERTEX_PREAMBLE R"(
uniform float uDetailScale; // repeats a metre
uniform vec2 uDetailReach;  // metres from the eye: the detail shows fully up to x, not at all from y
uniform vec4 uSnow;       // the level's snow on low growth (FoliageUniforms): intensity, offset, contrast
uniform vec2 uSnowHeight; // the snow line and the height it fades in over
out vec2 vDetail;  // where in the detail picture
out vec4 vColor;   // the surfaces' weights
// x: the fresh snow's height term, left unclamped here (clamped per vertex, the snow line would
// fade over whole triangles); y: how much of the detail shows, 0..1; z: how much of a point's
// own colour the fog leaves, 0..1; w: the broad brightness.
out vec4 vMisc;
#ifdef DISTANT
uniform vec3 uLightDirection;
out vec2 vLight; // the sun's share and the fresh snow's slope term
#else
out vec3 vNormal;
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vDetail = world.xz * uDetailScale;
    vColor = aColor;
    float away = distance(world.xyz, uEye);
    vMisc = vec4((world.y - uSnowHeight.x) / max(uSnowHeight.y, 0.01),
                 clamp((uDetailReach.y - away) / max(uDetailReach.y - uDetailReach.x, 0.001), 0.0, 1.0),
                 fogClear(away), aUv.x);
#ifdef DISTANT
    vec3 n = normalize(uNormalMatrix * aNormal);
    vLight = vec2(max(dot(n, -uLightDirection), 0.0),
                  clamp((n.y - 1.0 + 0.3 * uSnow.y) * 6.0 * uSnow.z + 0.5, 0.0, 1.0));
#else
    vNormal = uNormalMatrix * aNormal;
#endif
#ifdef SUN_SHADOW
    vShadow = (uShadowMatrix * world).xyz;
#endif
    gl_Position = uViewProjection * world;
}
)";

// The ground: four surfaces blended by the weights each vertex carries, each surface its colour
// times its detail picture (one channel each of one texture). Where surfaces meet, the one whose
// detail stands higher there wins, so the edge is ragged on the scale of the picture but soft on
// the scale of the grid. One texture read a pixel (two in the sun's shadow map's box). With
// distance the detail fades to its mean, which is all the distant ground reads.
const char* kTerrainFragment = SHADOW_FUNCTION R"(
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform sampler2D uDetail;
uniform vec4 uDetailMean; // the detail picture's mean, what it fades to far off
uniform vec3 uLayers[4]; // dirt, mud, snow, rock
uniform vec4 uSnow;
in vec2 vDetail;
in vec4 vColor;
in vec4 vMisc;
#ifdef DISTANT
in vec2 vLight;
#else
in vec3 vNormal;
#endif
layout(location = 0) out vec4 fragColor;
void main() {
#ifdef DISTANT
    vec4 d = uDetailMean;
#else
    // One look-up for all four pictures; the broad brightness of the vertices keeps the repeats
    // from showing far off.
    vec4 d = mix(uDetailMean, texture(uDetail, vDetail), vMisc.y);
#endif
    vec4 h = vColor + d * 0.6;
    float top = max(max(h.x, h.y), max(h.z, h.w));
    vec4 w = max(h - (top - 0.25), 0.0);
    vec4 shade = 0.7 + 0.6 * d;
    vec3 albedo = mat4x3(uLayers[0], uLayers[1], uLayers[2], uLayers[3]) * (w * shade) /
                  max(w.x + w.y + w.z + w.w, 0.0001);
#ifdef DISTANT
    float settle = vLight.y, diffuse = vLight.x;
#else
    vec3 n = vNormal * inversesqrt(dot(vNormal, vNormal));
    // Fresh snow over whatever surface lies on the flatter ground above the snow line (the
    // slope's term from the normal of each pixel: the edge is sharp, and an interpolated normal
    // is shorter where its vertices' differ, which would leave ruts bare).
    float settle = clamp((n.y - 1.0 + 0.3 * uSnow.y) * 6.0 * uSnow.z + 0.5, 0.0, 1.0);
    float facing = dot(n, -uLightDirection);
    float diffuse = max(facing, 0.0) * sunlight(vec3(0.0), facing);
#endif
    albedo = mix(albedo, uLayers[2] * shade.z, clamp(uSnow.x, 0.0, 1.0) * settle * clamp(vMisc.x, 0.0, 1.0));
    vec3 c = albedo * (uColor.rgb * vMisc.w) * (uAmbient + uLightColor * diffuse);
    fragColor = vec4(mix(uFogColor, c, vMisc.z), 1.0);
}
)";

// Shadow casters: depth only, plants bent by the wind as they are drawn.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform vec3 uEye;
)" SWAY_FUNCTION R"(
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    sway(world, aPosition, aUv);
    gl_Position = uViewProjection * world;
}
)";

const char* kDepthFragment = R"(
void main() {
}
)";

const char* kUnlitFragment = FOG_FUNCTION R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform vec4 uColor;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = uColor * vColor;
    fragColor = vec4(applyFog(c.rgb, vWorld), c.a);
}
)";

// Premultiplied output: blended with (1, 1 - a) for alpha, (1, 1) for additive. Far particles fade
// into the fog as the ground behind them does (added light fades out).
const char* kParticlesFragment = FOG_FUNCTION R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform float uUseTexture;
layout(location = 0) out vec4 fragColor;
void main() {
    float coverage = mix(1.0, texture(uTexture, vUv).r, uUseTexture);
    vec4 c = uColor * vColor;
    float a = c.a * coverage;
    fragColor = vec4(applyFog(c.rgb, vWorld) * a, a);
}
)";

// Prints on the ground: the material's colour, as dark as the vertex colour's alpha says (0 where
// a mark fades out). Lit as the ground under it is, but flatly, as if every print faced straight
// up: a mark's own normal would light it apart from the ground on a slope. The sun's shadow
// falls on it as on the ground.
const char* kMarksFragment = FOG_FUNCTION SHADOW_FUNCTION R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 fragColor;
void main() {
    float facing = max(-uLightDirection.y, 0.0);
    vec3 c = uColor.rgb * (uAmbient + uLightColor * facing * sunlight(vWorld, facing));
    fragColor = vec4(applyFog(c, vWorld), clamp(uColor.a * vColor.a, 0.0, 1.0));
}
)";

// Shared by the passes over the whole viewport, drawn as one triangle of three vertices with no
// buffer: the corner of the vertex being shaded, in clip space, at (-1,-1), (3,-1) and (-1,3) so
// the triangle covers the viewport square.
#define SCREEN_CORNER_FUNCTION                                                                                         \
    "vec2 screenCorner() {\n"                                                                                          \
    "    return vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;\n"                            \
    "}\n"

const char* kSkyVertex = SCREEN_CORNER_FUNCTION R"(
uniform mat4 uInverseViewProjection;
out vec3 vDirection;
void main() {
    // One triangle over the whole viewport, at the far plane: drawn after the opaque meshes, it
    // colours only what they left uncovered. The way through each corner is worked out here:
    // with every corner at the same depth it is interpolated straight across the screen.
    vec2 p = screenCorner();
    vec4 a = uInverseViewProjection * vec4(p, -1.0, 1.0);
    vec4 b = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vDirection = b.xyz / b.w - a.xyz / a.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 vDirection;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
layout(location = 0) out vec4 fragColor;
void main() {
    float up = normalize(vDirection).y;
    vec3 c = mix(uSkyHorizon, uSkyTop, sqrt(clamp(up, 0.0, 1.0)));
    // Below the horizon (seen past the terrain's edge) a little darker.
    if (up < 0.0) c = uSkyHorizon * (1.0 + 0.25 * max(up, -1.0));
    fragColor = vec4(c, 1.0);
}
)";

const char* kSmoothVertex = SCREEN_CORNER_FUNCTION R"(
out vec2 vUv;
void main() {
    vec2 p = screenCorner();
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Edges softened after the fact, for far less than multisampling costs where pixels are shaded
// in software: where a pixel and the pixels right of it and above it differ in brightness, it is
// mixed with the one across the steeper change, the more the sharper the step, so a stair of
// pixels along an edge becomes a ramp. Flat areas come out as they went in; three texels are
// fetched, not filtered, which keeps the pass cheap.
const char* kSmoothFragment = R"(
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec2 uScreen; // one texel
layout(location = 0) out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec2 top = textureSize(uTexture, 0) - 1;
    vec3 m = texelFetch(uTexture, at, 0).rgb;
    vec3 e = texelFetch(uTexture, min(at + ivec2(1, 0), top), 0).rgb;
    vec3 n = texelFetch(uTexture, min(at + ivec2(0, 1), top), 0).rgb;
    float lm = luma(m), de = abs(luma(e) - lm), dn = abs(luma(n) - lm);
    vec3 other = de > dn ? e : n;
    fragColor = vec4(mix(m, other, smoothstep(0.04, 0.25, max(de, dn)) * 0.4), 1.0);
}
)";

const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(uTexture, vUv).r);
}
)";

GLuint compile(GLenum stage, const char* body, const char* versionLine, const char* defines, std::string& error) {
    GLuint s = glCreateShader(stage);
    const char* parts[3] = {versionLine, defines, body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

ProgramSource programSource(ProgramKind kind) {
    switch (kind) {
    case ProgramKind::Lit:
    case ProgramKind::Foliage: return {kMeshVertex, kLitFragment};
    case ProgramKind::Unlit: return {kMeshVertex, kUnlitFragment};
    case ProgramKind::Particles: return {kMeshVertex, kParticlesFragment};
    case ProgramKind::Sky: return {kSkyVertex, kSkyFragment};
    case ProgramKind::Ui: return {kUiVertex, kUiFragment};
    case ProgramKind::Terrain: return {kTerrainVertex, kTerrainFragment};
    case ProgramKind::Depth: return {kDepthVertex, kDepthFragment};
    case ProgramKind::Smooth: return {kSmoothVertex, kSmoothFragment};
    case ProgramKind::Marks: return {kMeshVertex, kMarksFragment};
    case ProgramKind::DistantTerrain: return {kTerrainVertex, kTerrainFragment};
    case ProgramKind::Count: break;
    }
    return {kMeshVertex, kUnlitFragment};
}

bool hasShadowedVariant(ProgramKind kind) {
    return kind == ProgramKind::Lit || kind == ProgramKind::Foliage || kind == ProgramKind::Terrain ||
           kind == ProgramKind::Marks;
}

GLuint buildProgram(ProgramKind kind, std::string& error, const char* versionLine, bool shadowed) {
    ProgramSource src = programSource(kind);
    std::string defines;
    if (shadowed && hasShadowedVariant(kind)) defines += "#define SUN_SHADOW 1\n";
    if (kind == ProgramKind::Foliage) defines += "#define FOLIAGE 1\n";
    if (kind == ProgramKind::DistantTerrain) defines += "#define DISTANT 1\n";
    GLuint vs = compile(GL_VERTEX_SHADER, src.vertex, versionLine, defines.c_str(), error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, src.fragment, versionLine, defines.c_str(), error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

} // namespace tw
