#include "platform/render/Shaders.h"

#include <algorithm>
#include <vector>

namespace tw {

namespace {

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vColor = aColor;
    vUv = aUv;
    gl_Position = uViewProjection * world;
}
)";

// Shared by the mesh fragment shaders: linear fog by distance from the eye.
#define FOG_FUNCTION                                                                                                   \
    "uniform vec3 uEye;\n"                                                                                             \
    "uniform vec4 uFog;\n" /* x: on, y: start, z: end (metres) */                                                      \
    "uniform vec3 uFogColor;\n"                                                                                        \
    "vec3 applyFog(vec3 c, vec3 world) {\n"                                                                            \
    "    if (uFog.x < 0.5) return c;\n"                                                                                \
    "    float f = clamp((uFog.z - distance(world, uEye)) / max(uFog.z - uFog.y, 0.001), 0.0, 1.0);\n"                 \
    "    return mix(uFogColor, c, f);\n"                                                                               \
    "}\n"

const char* kLitFragment = FOG_FUNCTION R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uLightDirection; // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    // Faces are lit on the side the eye sees, whichever way a mesh made in code winds.
    if (dot(n, uEye - vWorld) < 0.0) n = -n;
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    vec4 base = uColor * vColor;
    vec3 c = base.rgb * (uAmbient + uLightColor * diffuse);
    fragColor = vec4(applyFog(c, vWorld), base.a);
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

// Premultiplied output: blended with (1, 1 - a) for alpha, (1, 1) for additive.
const char* kParticlesFragment = R"(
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
    fragColor = vec4(c.rgb * a, a);
}
)";

const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    // One triangle over the whole viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 a = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float up = dir.y;
    vec3 c = mix(uSkyHorizon, uSkyTop, sqrt(clamp(up, 0.0, 1.0)));
    // Below the horizon (seen past the terrain's edge) a little darker.
    if (up < 0.0) c = uSkyHorizon * (1.0 + 0.25 * max(up, -1.0));
    fragColor = vec4(c, 1.0);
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

GLuint compile(GLenum stage, const char* body, const char* versionLine, std::string& error) {
    GLuint s = glCreateShader(stage);
    const char* parts[2] = {versionLine, body};
    glShaderSource(s, 2, parts, nullptr);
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
    case ProgramKind::Lit: return {kMeshVertex, kLitFragment};
    case ProgramKind::Unlit: return {kMeshVertex, kUnlitFragment};
    case ProgramKind::Particles: return {kMeshVertex, kParticlesFragment};
    case ProgramKind::Sky: return {kSkyVertex, kSkyFragment};
    case ProgramKind::Ui: return {kUiVertex, kUiFragment};
    case ProgramKind::Count: break;
    }
    return {kMeshVertex, kUnlitFragment};
}

GLuint buildProgram(ProgramKind kind, std::string& error, const char* versionLine) {
    ProgramSource src = programSource(kind);
    GLuint vs = compile(GL_VERTEX_SHADER, src.vertex, versionLine, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, src.fragment, versionLine, error);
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
