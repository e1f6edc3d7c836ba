#include "platform/render/Renderer.h"

// Sections: set-up; gathering what is drawn; cameras; meshes; lines and particles; UI; buffers
// and uploads; reading the picture back.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <set>
#include <unordered_map>


#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/render/TextureLibrary.h"
#include "platform/render/Window.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/UiRenderer.h"

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void setVertexLayout() {
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
}

// The pieces of a mesh that are closed solids wound outwards, where no face turned from the eye
// can show from outside and the rasteriser may drop those faces (about half of a solid's
// triangles, each of which software would otherwise set up, bin and shade). A piece: triangles
// joined by corners, matched by position (a flat-shaded mesh repeats a corner once for each
// face). Closed: every edge of it is crossed once each way by the triangles beside it.
// Outwards: it encloses a positive volume with its winding. Anything else (a card, a blade of
// grass, an open cone, a piece turned inside out) keeps both sides. Answers how many of the
// indices belong to solids; when that is some but not all, `order` gets the triangles with the
// solids' first, else it is left empty (the mesh's own order serves). A share too small to be
// worth a draw of its own counts as none.
size_t solidIndices(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices,
                    std::vector<uint32_t>& order) {
    order.clear();
    if (indices.empty()) return 0;
    struct PositionHash {
        size_t operator()(const Vec3& p) const {
            const float q[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; // -0 and 0 are one corner
            uint32_t b[3];
            std::memcpy(b, q, sizeof b);
            return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^ (size_t(b[2]) * 83492791u);
        }
    };
    struct PositionEqual {
        bool operator()(const Vec3& a, const Vec3& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
    };
    std::unordered_map<Vec3, uint32_t, PositionHash, PositionEqual> ids;
    std::vector<uint32_t> corner(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        corner[i] = ids.emplace(vertices[i].position, static_cast<uint32_t>(ids.size())).first->second;
    // Each undirected edge: the sum of its crossings (+1 one way, -1 the other) and their count.
    std::unordered_map<uint64_t, std::pair<int, int>> edges;
    std::vector<uint32_t> root(ids.size());
    std::iota(root.begin(), root.end(), 0u);
    auto find = [&](uint32_t a) {
        while (root[a] != a)
            a = root[a] = root[root[a]];
        return a;
    };
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t c[3] = {corner[indices[t]], corner[indices[t + 1]], corner[indices[t + 2]]};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue; // a sliver shows nothing either way
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = c[k], b = c[(k + 1) % 3];
            auto& e = edges[uint64_t(std::min(a, b)) << 32 | std::max(a, b)];
            e.first += a < b ? 1 : -1;
            ++e.second;
            root[find(a)] = find(b);
        }
    }
    // Each piece by its root: six times its volume, and whether an edge of it is open.
    std::unordered_map<uint32_t, std::pair<double, bool>> pieces;
    for (const auto& [key, e] : edges)
        if (e.first != 0 || e.second < 2) pieces[find(static_cast<uint32_t>(key >> 32))].second = true;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vec3 &a = vertices[indices[t]].position, &b = vertices[indices[t + 1]].position,
                   &c = vertices[indices[t + 2]].position;
        pieces[find(corner[indices[t]])].first += static_cast<double>(dot(a, cross(b, c)));
    }
    auto solid = [&](size_t t) {
        const auto& p = pieces[find(corner[indices[t]])];
        return !p.second && p.first > 0;
    };
    size_t count = 0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        count += solid(t) ? 3 : 0;
    constexpr size_t kWorthADraw = 3 * 96;
    if (count == indices.size() || count == 0) return count;
    if (count < kWorthADraw) return 0;
    order.reserve(indices.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
            if (solid(t) == (pass == 0)) order.insert(order.end(), indices.begin() + t, indices.begin() + t + 3);
    return count;
}

// The sign of a matrix's determinant. For a view-projection it tells whether the picture is the
// world's mirror image (ours is: the world's axes are left-handed), which turns every triangle's
// winding round on the screen.
float determinantSign(const Mat4& a) {
    auto m = [&](int r, int c) { return static_cast<double>(a.m[c * 4 + r]); };
    const double s0 = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1), s1 = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
    const double s2 = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3), s3 = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
    const double s4 = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3), s5 = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);
    const double c5 = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3), c4 = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
    const double c3 = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2), c2 = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
    const double c1 = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2), c0 = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    return det < 0 ? -1.0f : 1.0f;
}

// Drops the faces of a mesh turned from the eye: those whose corners, taken in order, turn
// clockwise about the side cross(b - a, c - a) points to (the outside of a solid wound outwards,
// the top of the ground), as the picture shows them through `viewSign` (determinantSign of the
// view-projection) and the mesh's own transform (a mirroring one turns the winding round too).
void cullBackFaces(const Mat4& model, float viewSign) {
    auto at = [&](int r, int c) { return model.m[c * 4 + r]; };
    const float det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                      at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                      at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    // A projection keeps a face's turn on the screen when its determinant is negative (depth
    // grows away from the eye while the picture's axes keep theirs).
    glFrontFace(det * viewSign < 0 ? GL_CCW : GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
}

// Which program a material's shader name draws with, and whether it always blends.
ProgramKind programFor(const Material& m, bool& blended) {
    const std::string& s = m.shader();
    blended = false;
    // Trees, grass and props have a program of their own: the plain one (the trucks) leaves out
    // their colouring, which software would pay for on every pixel whichever way a branch went.
    if (s == "lit" || s == "ring")
        return FoliageUniforms::kindOf(&m) != FoliageUniforms::Plain ? ProgramKind::Foliage : ProgramKind::Lit;
    if (s == "unlit") return ProgramKind::Unlit;
    if (s == "terrain") return ProgramKind::Terrain;
    if (s == "vertexcolor") {
        blended = true;
        return ProgramKind::Unlit;
    }
    if (s == "particles") {
        blended = true;
        return ProgramKind::Particles;
    }
    if (s == "marks") {
        blended = true;
        return ProgramKind::Marks;
    }
    static std::set<std::string> warned;
    if (warned.insert(s).second) Log::warning("material " + m.name() + ": no shader \"" + s + "\", drawn lit");
    return ProgramKind::Lit;
}

// The colour a material's shader reads. The ring shader's colour is written by the garage as
// "_Color" and restored at start-up as "_DiffuseColor"; the two are linked on the material, and
// either one is read here should a material have only the other.
Color materialColor(const Material& m) {
    const char* name = m.shader() == "particles" ? "_TintColor" : "_Color";
    if (m.hasColor(name)) return m.getColor(name);
    if (m.shader() == "ring" && m.hasColor("_DiffuseColor")) return m.getColor("_DiffuseColor");
    return Color::white();
}

void normalMatrix(const Mat4& model, float out[9]) {
    Mat4 inv = model.inverse();
    // Inverse transpose of the upper 3x3, column-major.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 3 + r] = inv.m[r * 4 + c];
}

bool layerVisible(const SceneObject& o, uint32_t mask) { return o.layer < 0 || o.layer > 31 || (mask >> o.layer) & 1u; }

// The six sides of what a view-projection matrix shows, each as a plane pointing inwards.
void frustumPlanes(const Mat4& m, float planes[6][4]) {
    auto row = [&](int r, int c) { return m.m[c * 4 + r]; };
    for (int i = 0; i < 3; ++i)
        for (int sign = 0; sign < 2; ++sign) {
            float* p = planes[i * 2 + sign];
            float k = sign ? -1.0f : 1.0f;
            for (int c = 0; c < 4; ++c)
                p[c] = row(3, c) + k * row(i, c);
        }
}

// False only when the box lies wholly outside one of the planes (a box near a corner may pass).
bool boxInside(const float planes[6][4], Vec3 lo, Vec3 hi) {
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        Vec3 far{p[0] >= 0 ? hi.x : lo.x, p[1] >= 0 ? hi.y : lo.y, p[2] >= 0 ? hi.z : lo.z};
        if (p[0] * far.x + p[1] * far.y + p[2] * far.z + p[3] < 0) return false;
    }
    return true;
}

// A mesh's bounds in the world: the box round its own bounds' eight corners, moved.
void worldBounds(const Mat4& model, Vec3 lo, Vec3 hi, Vec3& wlo, Vec3& whi) {
    wlo = {1e30f, 1e30f, 1e30f}, whi = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        Vec3 p = model.transformPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        wlo = {std::min(wlo.x, p.x), std::min(wlo.y, p.y), std::min(wlo.z, p.z)};
        whi = {std::max(whi.x, p.x), std::max(whi.y, p.y), std::max(whi.z, p.z)};
    }
}

// The order opaque programs draw in: models before the ground, which fills what they leave.
int programRank(ProgramKind k) {
    switch (k) {
    case ProgramKind::Lit:
    case ProgramKind::Foliage: return 0;
    case ProgramKind::Unlit: return 1;
    case ProgramKind::Terrain: return 2;
    default: return 3;
    }
}

// The shadow map's box: metres either side of its middle, and the texture unit it is read from.
constexpr float kShadowReach = 200;
// The side of the map's square (half of it, metres), and how near the eye a caster must be for
// the square to be put round it.
constexpr float kShadowHalf = 14, kShadowNear = 40;
constexpr int kDetailUnit = 1, kShadowUnit = 2, kTintUnit = 3;
// Metres from the eye the ground's detail picture shows fully to, and where it has faded out;
// pieces of ground wholly beyond that are drawn without reading it.
constexpr float kDetailFull = 24, kDetailReach = 40;
// How far a blob shadow is drawn towards the eye (metres), so uneven ground does not cover it.
constexpr float kBlobLift = 0.25f;

} // namespace

// ---- Set-up

Renderer::Renderer(Window& w, UiRenderer* u) : window(&w), ui(u) { init(); }

Renderer::Renderer(int width, int height, UiRenderer* u)
    : ui(u), offscreenWidth(std::max(1, width)), offscreenHeight(std::max(1, height)) {
    init();
    if (ok() && !ensureTarget(output, offscreenWidth, offscreenHeight, 0))
        errorText = "cannot make an offscreen buffer";
}

void Renderer::init() {
    for (int k = 0; k < 2 * static_cast<int>(ProgramKind::Count); ++k) {
        const int i = k % static_cast<int>(ProgramKind::Count);
        const bool shadowed = k >= static_cast<int>(ProgramKind::Count);
        if (shadowed && !hasShadowedVariant(static_cast<ProgramKind>(i))) continue;
        std::string error;
        Program& p = shadowed ? shadowedPrograms[i] : programs[i];
        p.id = buildProgram(static_cast<ProgramKind>(i), error, glslVersionLine(), shadowed);
        if (!p.id) {
            errorText = "shader " + std::to_string(i) + (shadowed ? " (shadowed)" : "") + ": " + error;
            Log::error(errorText);
            return;
        }
        auto at = [&](const char* n) { return glGetUniformLocation(p.id, n); };
        p.model = at("uModel"), p.viewProjection = at("uViewProjection"), p.normalMatrix = at("uNormalMatrix");
        p.color = at("uColor"), p.lightDirection = at("uLightDirection"), p.lightColor = at("uLightColor");
        p.ambient = at("uAmbient"), p.eye = at("uEye"), p.fog = at("uFog"), p.fogColor = at("uFogColor");
        p.texture = at("uTexture"), p.useTexture = at("uUseTexture"), p.screen = at("uScreen");
        p.inverseViewProjection = at("uInverseViewProjection"), p.skyTop = at("uSkyTop"),
        p.skyHorizon = at("uSkyHorizon");
        p.shadowMap = at("uShadowMap"), p.shadowMatrix = at("uShadowMatrix"), p.shadow = at("uShadow");
        p.detail = at("uDetail"), p.layers = at("uLayers"), p.detailScale = at("uDetailScale");
        p.detailMean = at("uDetailMean"), p.detailReach = at("uDetailReach");
        p.foliage = FoliageUniforms::locate(p.id);
        // Each sampler its own unit: samplers of two kinds on one unit make every draw fail.
        glUseProgram(p.id);
        if (p.texture >= 0) glUniform1i(p.texture, 0);
        if (p.detail >= 0) glUniform1i(p.detail, kDetailUnit);
        if (p.shadowMap >= 0) glUniform1i(p.shadowMap, kShadowUnit);
        if (p.foliage.tintNoise >= 0) glUniform1i(p.foliage.tintNoise, kTintUnit);
    }
    glUseProgram(0);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    glGenVertexArrays(1, &dynamicVao);
    glGenBuffers(1, &dynamicVbo);
    glBindVertexArray(dynamicVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
    setVertexLayout();
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const GLsizei stride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glGenVertexArrays(1, &emptyVao);
    glBindVertexArray(0);
}

Renderer::~Renderer() {
    for (auto& [key, m] : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [key, t] : textures)
        glDeleteTextures(1, &t.id);
    for (auto& [key, t] : pictures)
        glDeleteTextures(1, &t.id);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTexture) glDeleteTextures(1, &shadowTexture);
    releaseTarget(scene);
    releaseTarget(output);
    glDeleteVertexArrays(1, &dynamicVao);
    glDeleteBuffers(1, &dynamicVbo);
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
    glDeleteVertexArrays(1, &emptyVao);
    for (auto& p : programs)
        if (p.id) glDeleteProgram(p.id);
    for (auto& p : shadowedPrograms)
        if (p.id) glDeleteProgram(p.id);
}

void Renderer::outputSize(int& w, int& h) const {
    if (window)
        window->drawableSize(w, h);
    else
        w = offscreenWidth, h = offscreenHeight;
    w = std::max(w, 1), h = std::max(h, 1);
}

int Renderer::width() const {
    int w, h;
    outputSize(w, h);
    return w;
}
int Renderer::height() const {
    int w, h;
    outputSize(w, h);
    return h;
}

// ---- Gathering

void Renderer::gather() {
    cameras.clear();
    meshRenderers.clear();
    lineRenderers.clear();
    particleSystems.clear();
    Engine* e = Engine::currentOrNull();
    if (!e) return;
    // The sun is the first enabled light in hierarchy order (as Light::main() finds it).
    Light* sun = nullptr;
    auto visit = [this, &sun](auto& self, SceneObject& o) -> void {
        if (o.isPendingDestroy() || !o.activeInHierarchy()) return;
        for (auto& c : o.components()) {
            Component* comp = c.get();
            if (comp->isPendingDestroy() || !comp->enabled()) continue;
            if (auto* m = dynamic_cast<MeshRenderer*>(comp))
                meshRenderers.push_back(m);
            else if (auto* light = dynamic_cast<Light*>(comp); light && !sun)
                sun = light;
            else if (auto* cam = dynamic_cast<Camera*>(comp))
                cameras.push_back(cam);
            else if (auto* l = dynamic_cast<LineRenderer*>(comp))
                lineRenderers.push_back(l);
            else if (auto* p = dynamic_cast<ParticleSystem*>(comp))
                particleSystems.push_back(p);
        }
        for (auto& child : o.children())
            self(self, *child);
    };
    for (auto& root : e->scene().roots())
        visit(visit, *root);
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    bounds.resize(meshRenderers.size());
    for (size_t i = 0; i < meshRenderers.size(); ++i) {
        const MeshRenderer* r = meshRenderers[i];
        if (r->mesh)
            worldBounds(r->transform().localToWorld(), r->mesh->boundsMin(), r->mesh->boundsMax(), bounds[i].lo,
                        bounds[i].hi);
    }

    lightColor = {};
    lightDirection = {0, -1, 0};
    if (Light* l = sun) {
        lightDirection = l->transform().forward().normalized();
        lightColor = Vec3{l->color.r, l->color.g, l->color.b} * l->intensity;
    }
    Color a = ShaderGlobals::getColor("_AmbientColor", Color{0.4f, 0.4f, 0.45f, 1});
    ambient = {a.r, a.g, a.b};
    fog[0] = ShaderGlobals::getFloat("_FogEnabled");
    fog[1] = ShaderGlobals::getFloat("_FogStart", 50);
    fog[2] = ShaderGlobals::getFloat("_FogEnd", 300);
    fogColor = ShaderGlobals::getColor("_FogColor", Color{0.7f, 0.8f, 0.9f, 1});
    foliage.read(Time::sinceStart());
}

// ---- Frame

void Renderer::setUpFrameState() {
    glDisable(GL_CULL_FACE); // meshes made in code may wind either way; see the lit shader
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

void Renderer::drawFrame() {
    lastCounts = {};
    lastTimings = {};
    if (!ok()) return;
    ++frames;
    auto t0 = Clock::now();
    int ow, oh;
    outputSize(ow, oh);
    GLuint outFbo = window ? 0 : output.fbo;

    quality = settings ? *settings : QualitySettings::current();
    const QualitySettings& q = quality;
    int samples = std::min(q.msaaSamples, maxSamples);
    // Multisampled buffers resolve only onto a buffer of their own size.
    float scale = samples > 0 ? 1.0f : std::clamp(q.resolutionScale, 0.1f, 1.0f);
    int sw = std::max(1, static_cast<int>(ow * scale)), sh = std::max(1, static_cast<int>(oh * scale));
    // Edges are smoothed by a pass from the scene's picture (as a texture) onto the output.
    bool smooth = q.smoothEdges && samples == 0 && sw == ow && sh == oh;
    bool direct = samples == 0 && sw == ow && sh == oh && !smooth;
    if (direct)
        releaseTarget(scene);
    else if (!ensureTarget(scene, sw, sh, samples, smooth))
        direct = true, smooth = false, sw = ow, sh = oh;

    lastCounts.sceneWidth = sw, lastCounts.sceneHeight = sh, lastCounts.samples = direct ? 0 : samples;
    setUpFrameState();
    gather();
    // One shadow map a frame, round what the first perspective camera looks at (or, with none,
    // the first camera: the top view looks straight down); later cameras (overlays, mini-maps)
    // read the same one.
    shadowReady = false;
    if (q.shadowMapSize > 0 && !cameras.empty()) {
        auto perspective = std::find_if(cameras.begin(), cameras.end(), [](Camera* c) { return !c->orthographic; });
        const double c0 = passTimings ? Time::threadCpuMs() : 0;
        drawShadowMap(perspective != cameras.end() ? **perspective : *cameras.front(), q.shadowMapSize);
        if (passTimings) lastTimings.shadowPass = Time::threadCpuMs() - c0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, direct ? outFbo : scene.fbo);
    glViewport(0, 0, sw, sh);
    glDisable(GL_SCISSOR_TEST);
    if (cameras.empty()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    for (Camera* c : cameras)
        drawCamera(*c, sw, sh);
    glDisable(GL_SCISSOR_TEST);
    if (smooth) {
        glBindFramebuffer(GL_FRAMEBUFFER, outFbo);
        glViewport(0, 0, ow, oh);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        const Program& p = program(ProgramKind::Smooth);
        glUseProgram(p.id);
        boundProgram = -1, boundView = nullptr;
        glUniform2f(p.screen, 1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene.colorTexture);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    } else if (!direct) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outFbo);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, samples > 0 ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, outFbo);
    if (syncTimings) glFinish();
    lastTimings.scene = msSince(t0);
    const double ui0 = passTimings ? Time::threadCpuMs() : 0;
    drawUi(ow, oh);
    if (passTimings) lastTimings.uiPass = Time::threadCpuMs() - ui0;

    // Meshes nobody holds any more give their buffers back now and then.
    if (frames % 300 == 0)
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.source.expired()) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
    static bool reported = false;
    if (GLenum err = glGetError(); err != GL_NO_ERROR && !reported) {
        reported = true;
        Log::error("OpenGL error " + std::to_string(err) + " while drawing a frame");
    }
}

void Renderer::render() {
    if (!drawing) return;
    present();
    drawFrame();
    if (captureWanted) {
        captureWanted = false;
        readPixels(capturedPixels, captureWidth, captureHeight);
    }
    if (!window) return;
    if (presentLate) {
        glFlush();
        pendingPresent = true;
    } else {
        window->swap();
    }
}

void Renderer::present() {
    if (!pendingPresent) return;
    pendingPresent = false;
    if (window) window->swap();
}

// ---- Cameras

void Renderer::drawCamera(Camera& cam, int tw_, int th) {
    // Fractions limited to 0..1 before they become pixels (a NaN reads as 0, never as a cast of it).
    auto px = [](float fraction, int size) {
        float f = fraction >= 0 ? std::min(fraction, 1.0f) : 0.0f;
        return static_cast<int>(f * static_cast<float>(size));
    };
    int vx = px(cam.viewport[0], tw_), vy = px(cam.viewport[1], th);
    int vw = px(cam.viewport[2], tw_), vh = px(cam.viewport[3], th);
    vx = std::clamp(vx, 0, tw_), vy = std::clamp(vy, 0, th);
    vw = std::clamp(vw, 0, tw_ - vx), vh = std::clamp(vh, 0, th - vy);
    if (vw <= 0 || vh <= 0) return;
    ++lastCounts.cameras;
    glViewport(vx, vy, vw, vh);
    glScissor(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);

    View v;
    Mat4 proj = cam.projection(static_cast<float>(vw) / static_cast<float>(vh));
    v.viewProjection = proj * cam.view();
    Quat rot = cam.transform().rotation();
    v.eye = cam.transform().position();
    v.right = rot * Vec3::right();
    v.up = rot * Vec3::up();
    cullingMask = cam.cullingMask;
    // Through an orthographic lens the ground is as near at the top of the picture as at the
    // bottom, however high the camera: its detail shows everywhere.
    v.detailReach = cam.orthographic ? 1e9f : kDetailReach;
    // How near a solid's bounds the eye may come before the near side of the view could cut it.
    v.nearMargin = cam.orthographic ? 1e9f : std::max(cam.nearClip, 0.0f) * 2 + 0.5f;

    frustumPlanes(v.viewProjection, v.planes);
    v.winding = determinantSign(v.viewProjection);
    boundProgram = -1, boundView = nullptr;

    glDepthMask(GL_TRUE);
    if (!cam.clearColor) {
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        // A sky camera's background is only what shows past the far plane until the sky is drawn.
        glClearColor(cam.background.r, cam.background.g, cam.background.b, cam.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // Opaque meshes in the view, by program and then near to far: the nearest fill the depth
    // buffer first and what they hide is never shaded. Blended ones after, far to near.
    transparents.clear();
    opaques.clear();
    for (size_t i = 0; i < meshRenderers.size(); ++i) {
        MeshRenderer* r = meshRenderers[i];
        if (!r->mesh || !layerVisible(r->object(), cullingMask)) continue;
        if (!boxInside(v.planes, bounds[i].lo, bounds[i].hi)) {
            ++lastCounts.culled;
            continue;
        }
        bool blended = false;
        ProgramKind kind = r->material ? programFor(*r->material, blended) : ProgramKind::Lit;
        if (blended || (r->material && materialColor(*r->material).a < 0.999f)) {
            // Prints on the ground go last: a wet surface laid over the ground (a mud pool's) writes
            // no depth, and the ruts pressed into the ground under it still show through it.
            float d = kind == ProgramKind::Marks ? -1.0f : (r->transform().position() - v.eye).lengthSquared();
            transparents.push_back({d, r});
            continue;
        }
        // Distance to the nearest point of the bounds, so a large mesh round the eye comes first.
        Vec3 nearest{std::clamp(v.eye.x, bounds[i].lo.x, bounds[i].hi.x),
                     std::clamp(v.eye.y, bounds[i].lo.y, bounds[i].hi.y),
                     std::clamp(v.eye.z, bounds[i].lo.z, bounds[i].hi.z)};
        // Grass wholly past the distance it has sunk into the ground by shows nothing.
        if (FoliageUniforms::kindOf(r->material) == FoliageUniforms::Grass &&
            Vec3{nearest.x - v.eye.x, 0, nearest.z - v.eye.z}.lengthSquared() >
                FoliageUniforms::kGrassReach * FoliageUniforms::kGrassReach) {
            ++lastCounts.culled;
            continue;
        }
        opaques.push_back({programRank(kind), (nearest - v.eye).lengthSquared(), r});
    }
    std::sort(opaques.begin(), opaques.end(), [](const Opaque& a, const Opaque& b) {
        return a.program != b.program ? a.program < b.program : a.distance < b.distance;
    });
    glDisable(GL_BLEND);
    // A software GL shades pixels on its workers only once what was sent is flushed to them, and
    // until the frame is presented they would wait while this thread sends the rest: so the
    // models' pixels are handed over before the ground is sent, and the ground's before the
    // blended things, the lines and the UI, and the workers shade them meanwhile.
    int rank = -1;
    for (const Opaque& o : opaques) {
        if (earlyFlushes && rank >= 0 && rank != o.program && o.program == programRank(ProgramKind::Terrain)) glFlush();
        rank = o.program;
        const double c0 = passTimings ? Time::threadCpuMs() : 0;
        drawMesh(*o.renderer, v, false);
        if (!passTimings) continue;
        const double spent = Time::threadCpuMs() - c0;
        if (o.program == programRank(ProgramKind::Terrain))
            lastTimings.groundPass += spent;
        else if (FoliageUniforms::kindOf(o.renderer->material) == FoliageUniforms::Grass)
            lastTimings.grassPass += spent;
        else
            lastTimings.modelPass += spent;
    }
    const double blended0 = passTimings ? Time::threadCpuMs() : 0;
    if (cam.clearColor && cam.sky) drawSky(cam, v);
    if (earlyFlushes) glFlush();

    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (quality.blobShadows) drawBlobShadows(v);
    std::sort(transparents.begin(), transparents.end(),
              [](const Transparent& a, const Transparent& b) { return a.distance > b.distance; });
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (auto& t : transparents)
        drawMesh(*t.renderer, v, true);
    for (LineRenderer* l : lineRenderers)
        if (layerVisible(l->object(), cullingMask)) drawLines(*l, v);
    for (ParticleSystem* p : particleSystems)
        if (layerVisible(p->object(), cullingMask)) drawParticles(*p, v);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (passTimings) lastTimings.blendedPass += Time::threadCpuMs() - blended0;
}

// The gradient from the horizon to the top, at the far plane, where the opaque meshes left the
// depth buffer clear.
void Renderer::drawSky(const Camera& cam, const View& v) {
    useProgram(ProgramKind::Sky, nullptr);
    const Program& p = program(ProgramKind::Sky);
    Mat4 inv = v.viewProjection.inverse();
    glUniformMatrix4fv(p.inverseViewProjection, 1, GL_FALSE, inv.m);
    Color top = ShaderGlobals::getColor("_SkyTopColor", Color{0.25f, 0.47f, 0.8f, 1});
    Color horizon = ShaderGlobals::getColor("_SkyHorizonColor", cam.background);
    glUniform3f(p.skyTop, top.r, top.g, top.b);
    glUniform3f(p.skyHorizon, horizon.r, horizon.g, horizon.b);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

bool Renderer::ensureShadowMap(int size) {
    if (shadowTexture && shadowSize == size) return true;
    mapHeld = false; // a new texture holds nothing yet
    if (!shadowTexture) glGenTextures(1, &shadowTexture);
    if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    shadowSize = complete ? size : 0;
    return complete;
}

// The sun's view of a square round the casters near the camera (the truck and what is close):
// what lies in it and is nearer the sun than a point shades that point. A square across the sun
// holds a caster's whole shadow, which falls along the sun's rays. Its side is fixed and it moves
// in whole texels of the map, so the edges of shadows stay put while the camera moves; only the
// meshes (and pieces of the ground) in its box read the map.
void Renderer::drawShadowMap(const Camera& cam, int size) {
    shadowReady = false;
    if (lightColor.isZero()) return;
    const float half = kShadowHalf; // metres from the middle to a side
    Vec3 eye = cam.transform().position(), forward = cam.transform().forward();
    Vec3 dir = lightDirection.isZero() ? Vec3{0, -1, 0} : lightDirection.normalized();
    Quat rot = Quat::lookRotation(dir, std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3::up());
    Quat toSun = rot.inverse();
    // The middle: the centre, across the sun, of the casters' boxes within reach of the eye.
    float lx = 1e30f, ly = 1e30f, lz = 1e30f, hx = -1e30f, hy = -1e30f, hz = -1e30f;
    for (size_t i = 0; i < meshRenderers.size(); ++i) {
        const MeshRenderer* r = meshRenderers[i];
        if (!r->castShadows || !r->mesh || !layerVisible(r->object(), cam.cullingMask)) continue;
        const Bounds& b = bounds[i];
        Vec3 nearest{std::clamp(eye.x, b.lo.x, b.hi.x), std::clamp(eye.y, b.lo.y, b.hi.y),
                     std::clamp(eye.z, b.lo.z, b.hi.z)};
        // An orthographic view sees as far down as it likes: only the distance across it counts.
        Vec3 off = nearest - eye;
        if (cam.orthographic) off = off - forward * dot(off, forward);
        if (off.lengthSquared() > kShadowNear * kShadowNear) continue;
        Vec3 c = toSun * ((b.lo + b.hi) * 0.5f);
        lx = std::min(lx, c.x), ly = std::min(ly, c.y), lz = std::min(lz, c.z);
        hx = std::max(hx, c.x), hy = std::max(hy, c.y), hz = std::max(hz, c.z);
    }
    if (lx > hx) return; // nothing casts near the camera: no map to draw or read
    float texel = 2 * half / static_cast<float>(size);
    // Across the sun in whole texels; along it in whole metres (the box reaches far either way),
    // so the square stays put, and the map stays valid, while only the camera moves.
    Vec3 local{std::round((lx + hx) * 0.5f / texel) * texel, std::round((ly + hy) * 0.5f / texel) * texel,
               std::round((lz + hz) * 0.5f)};
    Vec3 middle = rot * local;
    Mat4 view = Mat4::trs(middle, rot, Vec3::one()).inverse();
    Mat4 viewProjection = Mat4::orthographic(half, 1, -kShadowReach, kShadowReach) * view;
    Mat4 toMap;
    for (int i = 0; i < 3; ++i)
        toMap.at(i, i) = 0.5f, toMap.at(i, 3) = 0.5f;
    shadowMatrix = toMap * viewProjection;
    shadowTexel = 1.0f / static_cast<float>(size);

    float(&planes)[6][4] = shadowPlanes;
    frustumPlanes(viewProjection, planes);
    shadowCasters.clear();
    for (size_t i = 0; i < meshRenderers.size(); ++i) {
        MeshRenderer* r = meshRenderers[i];
        if (!r->castShadows || !r->mesh || !layerVisible(r->object(), cam.cullingMask)) continue;
        if (!boxInside(planes, bounds[i].lo, bounds[i].hi)) continue;
        bool blended = false;
        if (r->material) programFor(*r->material, blended);
        if (!blended) shadowCasters.push_back(r);
    }
    // Nothing in the box: no map to draw or read this frame (and none made until there is).
    if (shadowCasters.empty() || !ensureShadowMap(size)) {
        mapHeld = false;
        return;
    }
    lastCounts.shadowMapSize = size;
    lastCounts.shadowCasters = static_cast<int>(shadowCasters.size());
    // A plant bending in the wind moves its shadow while its object stands still: the map is
    // drawn afresh every frame one sways in it.
    const bool swaying = std::any_of(shadowCasters.begin(), shadowCasters.end(), [this](const MeshRenderer* r) {
        return foliage.sways(FoliageUniforms::kindOf(r->material));
    });
    // A truck at rest, or the same frame drawn twice: the map from before is still right.
    if (!swaying && mapStillHolds(viewProjection, texel)) {
        mapExactFrame = frames;
        shadowReady = true;
        return;
    }
    // A caster creeping (through mud, on the winch, settling on its springs) moves its shadow by
    // less than a couple of texels a frame: the map that was right the frame before is read once
    // more, through the square it was drawn in, and drawn afresh the next frame. So every other
    // redraw is saved, and a shadow is at most a frame and two texels behind its caster, which
    // its soft edge does not show.
    if (!swaying && mapExactFrame + 1 == frames && castersWithin(2 * texel)) {
        shadowMatrix = toMap * mappedViewProjection;
        frustumPlanes(mappedViewProjection, planes);
        shadowReady = true;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    const Program& p = programs[static_cast<int>(ProgramKind::Depth)];
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, viewProjection.m);
    mappedCasters.clear();
    for (const MeshRenderer* r : shadowCasters) {
        GpuMesh* g = upload(r->mesh);
        Mat4 model = r->transform().localToWorld();
        mappedCasters.push_back({r->mesh, r->mesh->revision(), model});
        if (!g || g->count == 0) continue;
        glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
        foliage.apply(p.foliage, FoliageUniforms::kindOf(r->material)); // a plant's shadow sways with it
        glBindVertexArray(g->vao);
        // The sun sees a solid from outside: its faces turned away lie behind the ones it keeps.
        drawSolidsFirst(*g, model, oneSidedFaces ? determinantSign(viewProjection) : 0);
        lastCounts.shadowTriangles += g->count / 3;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    boundProgram = -1, boundView = nullptr;
    mappedViewProjection = viewProjection;
    mapHeld = true;
    mapExactFrame = frames;
    lastCounts.shadowMapDrawn = true;
    shadowReady = true;
}

// True when the map drawn before shows what this frame's would: the same square, and the same
// casters (the same meshes, unchanged) each moved by less than a quarter of a texel at any
// corner of its bounds, which no one can see in a shadow whose edge is a texel soft.
bool Renderer::mapStillHolds(const Mat4& viewProjection, float texel) const {
    if (!mapHeld) return false;
    for (int i = 0; i < 16; ++i)
        if (mappedViewProjection.m[i] != viewProjection.m[i]) return false;
    return castersWithin(texel * 0.25f);
}

// True when the map holds this frame's casters (the same meshes, unchanged), each within
// `reach` metres, at every corner of its bounds, of where the map has it.
bool Renderer::castersWithin(float reach) const {
    if (!mapHeld || mappedCasters.size() != shadowCasters.size()) return false;
    for (size_t k = 0; k < shadowCasters.size(); ++k) {
        const MeshRenderer& r = *shadowCasters[k];
        const MappedCaster& m = mappedCasters[k];
        if (m.mesh.expired() || m.mesh.lock() != r.mesh || m.revision != r.mesh->revision()) return false;
        Mat4 model = r.transform().localToWorld();
        Vec3 lo = r.mesh->boundsMin(), hi = r.mesh->boundsMax();
        for (int c = 0; c < 8; ++c) {
            Vec3 corner{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
            if ((model.transformPoint(corner) - m.model.transformPoint(corner)).lengthSquared() > reach * reach)
                return false;
        }
    }
    return true;
}

const Renderer::Program& Renderer::program(ProgramKind kind) const {
    int i = static_cast<int>(kind);
    return shadowReady && shadowHere && shadowedPrograms[i].id ? shadowedPrograms[i] : programs[i];
}

void Renderer::useProgram(ProgramKind kind, const View* v) {
    const Program& p = program(kind);
    int key =
        static_cast<int>(kind) + (&p == &programs[static_cast<int>(kind)] ? 0 : static_cast<int>(ProgramKind::Count));
    if (boundProgram == key && boundView == v && v) return;
    glUseProgram(p.id);
    boundProgram = key, boundView = v;
    if (!v) return;
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, v->viewProjection.m);
    glUniform3f(p.eye, v->eye.x, v->eye.y, v->eye.z);
    glUniform4f(p.fog, fog[0], fog[1], fog[2], fog[3]);
    glUniform3f(p.fogColor, fogColor.r, fogColor.g, fogColor.b);
    if (kind == ProgramKind::Lit || kind == ProgramKind::Foliage || kind == ProgramKind::Terrain ||
        kind == ProgramKind::DistantTerrain || kind == ProgramKind::Marks) {
        glUniform3f(p.lightDirection, lightDirection.x, lightDirection.y, lightDirection.z);
        glUniform3f(p.lightColor, lightColor.x, lightColor.y, lightColor.z);
        glUniform3f(p.ambient, ambient.x, ambient.y, ambient.z);
        if (p.shadowMatrix >= 0) {
            glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, shadowMatrix.m);
            // Eight centimetres of depth (more on faces turned from the sun): enough to keep lit
            // faces clear of their own shadow, too little to lift a shadow off its ground.
            float bias = 0.08f / (2 * kShadowReach);
            glUniform4f(p.shadow, 1.0f, shadowTexel, bias, 0);
        }
    }
}

// ---- Meshes

void Renderer::drawMesh(const MeshRenderer& r, const View& v, bool transparentPass) {
    GpuMesh* g = upload(r.mesh, &r.patches);
    if (!g || g->count == 0) return;
    bool blended = false;
    ProgramKind kind = r.material ? programFor(*r.material, blended) : ProgramKind::Lit;
    Mat4 model = r.transform().localToWorld();
    // The program (reading the shadow map or not, and for the ground near or far off) and this
    // mesh's uniforms in it.
    const ProgramKind own = kind;
    auto setUp = [&](bool shadowed, bool distant) {
        kind = distant && own == ProgramKind::Terrain ? ProgramKind::DistantTerrain : own;
        shadowHere = shadowed && !distant;
        useProgram(kind, &v);
        const Program& p = program(kind);
        shadowHere = false;
        float nm[9];
        normalMatrix(model, nm);
        glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, nm);
        Color c = r.material ? materialColor(*r.material) : Color::white();
        glUniform4f(p.color, c.r, c.g, c.b, c.a);
        if (kind == ProgramKind::Lit || kind == ProgramKind::Foliage) {
            FoliageUniforms::Kind fk = FoliageUniforms::kindOf(r.material);
            foliage.apply(p.foliage, fk);
            if (fk != FoliageUniforms::Plain && p.foliage.tintNoise >= 0) {
                glActiveTexture(GL_TEXTURE0 + kTintUnit);
                glBindTexture(GL_TEXTURE_2D, texture(foliage.tintTexture()));
                glActiveTexture(GL_TEXTURE0);
            }
        }
        const bool ground = kind == ProgramKind::Terrain || kind == ProgramKind::DistantTerrain;
        if (ground) foliage.apply(p.foliage, FoliageUniforms::Ground);
        if (ground && r.material) {
            const Material& m = *r.material;
            float layers[12];
            const char* names[4] = {"_Dirt", "_Mud", "_Snow", "_Rock"};
            for (int i = 0; i < 4; ++i) {
                Color l = m.hasColor(names[i]) ? m.getColor(names[i]) : Color::white();
                layers[i * 3] = l.r, layers[i * 3 + 1] = l.g, layers[i * 3 + 2] = l.b;
            }
            glUniform3fv(p.layers, 4, layers);
            float metres = m.getFloat("_DetailSize");
            glUniform1f(p.detailScale, 1.0f / (metres > 0.1f ? metres : 4.0f));
            // A picture that was never measured is taken as mid grey, as a missing one draws.
            Color mean = m.hasColor("_DetailMean") ? m.getColor("_DetailMean") : Color{0.5f, 0.5f, 0.5f, 0.5f};
            glUniform4f(p.detailMean, mean.r, mean.g, mean.b, mean.a);
            glUniform2f(p.detailReach, v.detailReach * (kDetailFull / kDetailReach), v.detailReach);
            if (kind == ProgramKind::Terrain) {
                glActiveTexture(GL_TEXTURE0 + kDetailUnit);
                glBindTexture(GL_TEXTURE_2D, texture(m.getTexture("_Detail")));
                glActiveTexture(GL_TEXTURE0);
            }
        }
        if (kind == ProgramKind::Particles) {
            glUniform1f(p.useTexture, 0);
            bool additive = r.material && r.material->getFloat("_Additive") > 0.5f;
            glBlendFunc(GL_ONE, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        } else if (transparentPass) {
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        glBindVertexArray(g->vao);
    };
    // Only what lies in the shadow map's box reads it: the rest, most of a view, is drawn with
    // the plain program, which software renderers shade at half the cost.
    auto inShadowBox = [&](Vec3 lo, Vec3 hi) { return shadowReady && boxInside(shadowPlanes, lo, hi); };
    if (g->pieces.empty()) {
        Vec3 lo, hi;
        worldBounds(model, r.mesh->boundsMin(), r.mesh->boundsMax(), lo, hi);
        // Far off, from its coarser version when it has one: past kDistantSizes times its size a
        // model is a few dozen pixels tall at most, and software pays for every triangle.
        constexpr float kDistantSizes = 24;
        const Vec3 nearest{std::clamp(v.eye.x, lo.x, hi.x), std::clamp(v.eye.y, lo.y, hi.y),
                           std::clamp(v.eye.z, lo.z, hi.z)};
        const float reach = kDistantSizes * (hi - lo).length();
        if (distantVersions && r.mesh->distant && (nearest - v.eye).lengthSquared() > reach * reach)
            if (GpuMesh* d = upload(r.mesh->distant, nullptr); d && d->count > 0 && d->pieces.empty()) {
                g = d;
                ++lastCounts.distantMeshes;
            }
        setUp(inShadowBox(lo, hi), false);
        // A solid's faces turned from the eye are hidden behind its others, unless the eye is in
        // it or so near that the view's near side cuts into it (a camera in the cab): then it is
        // drawn whole, as a card is.
        const float margin = v.nearMargin;
        const bool oneSided = oneSidedFaces && g->solidCount > 0 && !transparentPass &&
                              !(v.eye.x > lo.x - margin && v.eye.x < hi.x + margin && v.eye.y > lo.y - margin &&
                                v.eye.y < hi.y + margin && v.eye.z > lo.z - margin && v.eye.z < hi.z + margin);
        drawSolidsFirst(*g, model, oneSided ? v.winding : 0);
        lastCounts.triangles += g->count / 3;
        if (oneSided) lastCounts.oneSided += g->solidCount / 3;
    } else {
        // The pieces in view in three groups: near the eye outside the shadow map's box, near in
        // it, and (ground only) beyond the reach of the detail picture, which reads neither. Each
        // group nearest first, so nearer ground hides what lies behind it before that is shaded
        // (a hill's far side, the valley past it). Pieces that follow each other in the mesh
        // and in this order go as one draw.
        const bool fades = own == ProgramKind::Terrain;
        // Ground seen from above: every face of it turned from the eye lies behind another.
        const bool oneSided =
            oneSidedFaces && r.heightField && !transparentPass && eyeAboveGround(*g, *r.mesh, model, v);
        if (oneSided) cullBackFaces(model, v.winding);
        enum { kNear, kNearShadowed, kDistant }; // then kDistant + k: from the k-th coarser version
        // The coarser versions that can stand in: the same number of pieces.
        coarserMeshes.clear();
        if (fades)
            for (const MeshRenderer::Coarser& c : r.coarser) {
                GpuMesh* cg = upload(c.mesh, &c.patches);
                coarserMeshes.push_back(cg && cg->count > 0 && cg->pieces.size() == g->pieces.size() ? cg : nullptr);
            }
        pieceOrder.clear();
        for (size_t i = 0; i < g->pieces.size(); ++i) {
            Vec3 lo, hi;
            worldBounds(model, g->pieces[i].lo, g->pieces[i].hi, lo, hi);
            if (!boxInside(v.planes, lo, hi)) {
                ++lastCounts.piecesCulled;
                continue;
            }
            Vec3 nearest{std::clamp(v.eye.x, lo.x, hi.x), std::clamp(v.eye.y, lo.y, hi.y),
                         std::clamp(v.eye.z, lo.z, hi.z)};
            float distance = (nearest - v.eye).lengthSquared();
            int group = inShadowBox(lo, hi)                                  ? kNearShadowed
                        : fades && distance >= v.detailReach * v.detailReach ? kDistant
                                                                             : kNear;
            if (group == kDistant)
                for (size_t k = 0; k < coarserMeshes.size(); ++k)
                    if (coarserMeshes[k] && distance >= r.coarser[k].from * r.coarser[k].from)
                        group = kDistant + 1 + static_cast<int>(k);
            pieceOrder.push_back({group, distance, i});
        }
        std::sort(pieceOrder.begin(), pieceOrder.end(), [](const PieceOrder& a, const PieceOrder& b) {
            return a.group != b.group ? a.group < b.group : a.distance < b.distance;
        });
        int current = -1;
        GLsizei runFirst = 0, runCount = 0;
        auto flush = [&] {
            if (runCount > 0) {
                glDrawElements(GL_TRIANGLES, runCount, GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(runFirst) * sizeof(uint32_t)));
                lastCounts.triangles += runCount / 3;
                if (fades) lastCounts.groundTriangles += runCount / 3;
            }
            runCount = 0;
        };
        for (const PieceOrder& o : pieceOrder) {
            const GpuMesh* from = o.group > kDistant ? coarserMeshes[static_cast<size_t>(o.group - kDistant - 1)] : g;
            const Piece& piece = from->pieces[o.index];
            if (o.group != current) {
                flush();
                setUp(o.group == kNearShadowed, o.group >= kDistant);
                if (from != g) glBindVertexArray(from->vao);
                current = o.group;
            }
            if (from != g) ++lastCounts.piecesCoarser;
            if (runCount > 0 && runFirst + runCount != piece.first) flush();
            if (runCount == 0) runFirst = piece.first;
            runCount += piece.count;
            if (oneSided) lastCounts.oneSided += piece.count / 3;
        }
        flush();
        if (oneSided) glDisable(GL_CULL_FACE);
    }
    ++lastCounts.meshes;
}

// Draws a mesh whole, the faces of its solids turned from the eye left out when `winding` is the
// view's (determinantSign; 0: every face drawn).
void Renderer::drawSolidsFirst(const GpuMesh& g, const Mat4& model, float winding) {
    if (winding == 0 || g.solidCount <= 0) {
        glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
        return;
    }
    cullBackFaces(model, winding);
    glDrawElements(GL_TRIANGLES, g.solidCount, GL_UNSIGNED_INT, nullptr);
    glDisable(GL_CULL_FACE);
    if (g.count > g.solidCount)
        glDrawElements(GL_TRIANGLES, g.count - g.solidCount, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(g.solidCount) * sizeof(uint32_t)));
}

// True when the eye is over the ground's mesh and higher than it there by more than the view's
// near side reaches: then a line of sight to a face turned away from the eye would have to pass
// up through the ground first. Off its edge, below it, or with no copy of it kept here, false.
bool Renderer::eyeAboveGround(const GpuMesh& g, const Mesh& mesh, const Mat4& model, const View& v) const {
    const auto& vertices = mesh.vertices();
    const auto& indices = mesh.indices();
    if (vertices.empty() || static_cast<size_t>(g.count) != indices.size()) return false;
    const Vec3 e = model.inverse().transformPoint(v.eye);
    const float margin =
        v.nearMargin / std::max((model.transformPoint(Vec3::up()) - model.transformPoint(Vec3{})).length(), 1e-6f);
    for (const Piece& piece : g.pieces) {
        if (e.x < piece.lo.x || e.x > piece.hi.x || e.z < piece.lo.z || e.z > piece.hi.z) continue;
        const size_t end = std::min(indices.size(), static_cast<size_t>(piece.first + piece.count));
        for (size_t k = static_cast<size_t>(piece.first); k + 2 < end; k += 3) {
            const Vec3 a = vertices[indices[k]].position, b = vertices[indices[k + 1]].position,
                       c = vertices[indices[k + 2]].position;
            const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (std::fabs(d) < 1e-12f) continue;
            const float wa = ((b.z - c.z) * (e.x - c.x) + (c.x - b.x) * (e.z - c.z)) / d;
            const float wb = ((c.z - a.z) * (e.x - c.x) + (a.x - c.x) * (e.z - c.z)) / d;
            const float wc = 1 - wa - wb;
            if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
            return e.y > wa * a.y + wb * b.y + wc * c.y + margin;
        }
    }
    return false;
}

// ---- Lines and particles

void Renderer::drawDynamic(ProgramKind kind, const Material* material, const View& v, bool additive) {
    if (dynamicVertices.empty()) return;
    useProgram(kind, &v);
    const Program& p = program(kind);
    Mat4 identity;
    float nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glUniformMatrix4fv(p.model, 1, GL_FALSE, identity.m);
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, nm);
    Color c = material ? materialColor(*material) : Color::white();
    glUniform4f(p.color, c.r, c.g, c.b, c.a);
    if (kind == ProgramKind::Particles) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture(Sprites::instance().atlas()));
        glUniform1i(p.texture, 0);
        glUniform1f(p.useTexture, 1);
        glBlendFunc(GL_ONE, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glBindVertexArray(dynamicVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynamicVertices.size() * sizeof(MeshVertex)),
                 dynamicVertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(dynamicVertices.size()));
}

void Renderer::drawLines(const LineRenderer& l, const View& v) {
    l.worldPoints(linePoints);
    if (linePoints.size() < 2 || l.width <= 0) return;
    dynamicVertices.clear();
    // A ribbon: each point pushed sideways, across the line and the view, by half the width.
    auto side = [&](size_t i) {
        Vec3 a = linePoints[i > 0 ? i - 1 : i], b = linePoints[i + 1 < linePoints.size() ? i + 1 : i];
        Vec3 tangent = (b - a).normalized();
        Vec3 s = cross(tangent, linePoints[i] - v.eye).normalized();
        if (s.isZero()) s = v.up;
        return s * (l.width * 0.5f);
    };
    MeshVertex mv;
    mv.color = l.color;
    for (size_t i = 0; i + 1 < linePoints.size(); ++i) {
        Vec3 s0 = side(i), s1 = side(i + 1);
        Vec3 q[4] = {linePoints[i] - s0, linePoints[i] + s0, linePoints[i + 1] + s1, linePoints[i + 1] - s1};
        for (int k : {0, 1, 2, 0, 2, 3}) {
            mv.position = q[k];
            dynamicVertices.push_back(mv);
        }
    }
    drawDynamic(ProgramKind::Unlit, nullptr, v, false);
    ++lastCounts.lines;
}

void Renderer::drawParticles(const ParticleSystem& ps, const View& v) {
    const auto& list = ps.particles();
    if (list.empty()) return;
    dynamicVertices.clear();
    const Sprite* circle = Sprites::instance().find("circle");
    bool additive = ps.material && ps.material->getFloat("_Additive") > 0.5f;
    // Blended smoke reads right only far to near; added light does not care about order.
    particleOrder.clear();
    for (size_t i = 0; i < list.size(); ++i)
        particleOrder.push_back({additive ? 0.0f : (list[i].position - v.eye).lengthSquared(), i});
    if (!additive)
        std::sort(particleOrder.begin(), particleOrder.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
    MeshVertex mv;
    for (const auto& [distance, index] : particleOrder) {
        const auto& p = list[index];
        float half = ps.sizeOf(p) * 0.5f;
        Vec3 r = v.right * half, u = v.up * half;
        if (ps.stretch > 0) {
            // A streak: from where the particle was `stretch` seconds ago to where it is, as wide
            // as its size across the view.
            Vec3 along = p.velocity * (ps.stretch * 0.5f);
            Vec3 across = cross(along, p.position - v.eye).normalized();
            if (!along.isZero() && !across.isZero()) r = across * half, u = along;
        }
        mv.color = ps.colorOf(p);
        Vec3 q[4] = {p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u};
        Vec2 uv[4] = {
            {circle->u0, circle->v0}, {circle->u1, circle->v0}, {circle->u1, circle->v1}, {circle->u0, circle->v1}};
        for (int k : {0, 1, 2, 0, 2, 3}) {
            mv.position = q[k];
            mv.uv = uv[k];
            dynamicVertices.push_back(mv);
        }
    }
    drawDynamic(ProgramKind::Particles, ps.material, v, additive);
    lastCounts.particles += static_cast<int>(list.size());
}

// A soft dark disc on the ground under each shadow caster: the sun's shadow as a phone can
// afford it. The ground is taken to be at the bottom of the caster's bounds (wheels, crates);
// FIXME: a ray down to the terrain would place it right under bodies that sit up on wheels.
void Renderer::drawBlobShadows(const View& v) {
    dynamicVertices.clear();
    const Sprite* circle = Sprites::instance().find("circle");
    MeshVertex mv;
    mv.color = {0, 0, 0, 0.45f};
    mv.normal = {0, 1, 0};
    // One disc a thing that casts (its parts, a truck's body and wheels, gathered by their root),
    // round the foot of all its parts: under the wheels, not at the body's underside.
    blobs.clear();
    for (size_t i = 0; i < meshRenderers.size(); ++i) {
        MeshRenderer* r = meshRenderers[i];
        if (!r->castShadows || !r->mesh || !layerVisible(r->object(), cullingMask)) continue;
        const Transform* root = &r->transform();
        while (root->parent())
            root = root->parent();
        auto it = std::find_if(blobs.begin(), blobs.end(), [&](const Blob& b) { return b.root == root; });
        if (it == blobs.end()) {
            blobs.push_back({root, bounds[i]});
            continue;
        }
        it->box.lo = {std::min(it->box.lo.x, bounds[i].lo.x), std::min(it->box.lo.y, bounds[i].lo.y),
                      std::min(it->box.lo.z, bounds[i].lo.z)};
        it->box.hi = {std::max(it->box.hi.x, bounds[i].hi.x), std::max(it->box.hi.y, bounds[i].hi.y),
                      std::max(it->box.hi.z, bounds[i].hi.z)};
    }
    for (const Blob& b : blobs) {
        Vec3 wlo = b.box.lo, whi = b.box.hi;
        float reach = std::max(whi.x - wlo.x, whi.z - wlo.z) * 0.75f;
        if (!boxInside(v.planes, wlo - Vec3{reach, 0, reach}, whi + Vec3{reach, 0, reach})) continue;
        // Half as wide again as a square caster; a long one's disc no longer than it is.
        float half = std::sqrt(std::max(whi.x - wlo.x, 0.0f) * std::max(whi.z - wlo.z, 0.0f)) * 0.75f;
        // A little higher for a wider disc, so uneven ground round the foot does not cover it.
        Vec3 c{(wlo.x + whi.x) / 2, wlo.y + 0.02f + 0.05f * half, (wlo.z + whi.z) / 2};
        Vec3 q[4] = {c + Vec3{-half, 0, -half}, c + Vec3{half, 0, -half}, c + Vec3{half, 0, half},
                     c + Vec3{-half, 0, half}};
        Vec2 uv[4] = {
            {circle->u0, circle->v0}, {circle->u1, circle->v0}, {circle->u1, circle->v1}, {circle->u0, circle->v1}};
        // Each corner drawn a little nearer the eye along its own line of sight: where it was on
        // screen, but in front of ground a hand's breadth above the foot (wheels sink into soft
        // ground, the ground rises round them), which would otherwise hide most of the disc.
        for (Vec3& corner : q) {
            Vec3 toEye = v.eye - corner;
            float d = toEye.length();
            if (d > 0.001f) corner = corner + toEye * (std::min(kBlobLift, d * 0.5f) / d);
        }
        for (int k : {0, 1, 2, 0, 2, 3}) {
            mv.position = q[k];
            mv.uv = uv[k];
            dynamicVertices.push_back(mv);
        }
    }
    if (dynamicVertices.empty()) return;
    // Drawn over the ground it lies on, never over what stands on it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    drawDynamic(ProgramKind::Particles, nullptr, v, false);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// ---- UI

void Renderer::drawUi(int w, int h) {
    auto t0 = Clock::now();
    uiList.clear();
    if (ui) ui->build({static_cast<float>(w), static_cast<float>(h)}, uiList);
    lastTimings.uiBuild = msSince(t0);
    auto t1 = Clock::now();
    if (!uiList.vertices.empty()) {
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const Program& p = program(ProgramKind::Ui);
        glUseProgram(p.id);
        glUniform2f(p.screen, static_cast<float>(w), static_cast<float>(h));
        glUniform1i(p.texture, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiList.vertices.size() * sizeof(UiVertex)),
                     uiList.vertices.data(), GL_STREAM_DRAW);
        for (const UiBatch& b : uiList.batches) {
            if (!b.texture || b.count == 0) continue;
            glBindTexture(GL_TEXTURE_2D, texture(*b.texture));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        }
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        lastCounts.uiTriangles = static_cast<int>(uiList.vertices.size() / 3);
    }
    if (syncTimings) glFinish();
    lastTimings.uiDraw = msSince(t1);
}

// ---- Buffers and uploads

Renderer::GpuMesh* Renderer::upload(const std::shared_ptr<Mesh>& mesh, const std::vector<uint32_t>* patches) {
    if (!mesh) return nullptr;
    GpuMesh& g = meshes[mesh.get()];
    const auto& indices = mesh->indices();
    const auto& vertices = mesh->vertices();
    // The patches given, when they cover the triangles exactly.
    size_t patchCount = 0;
    if (patches && !patches->empty()) {
        uint64_t sum = 0;
        for (uint32_t n : *patches)
            sum += n;
        if (sum == indices.size()) patchCount = patches->size();
    }
    // A freed mesh's address may come back for another one: the weak hold tells them apart.
    bool same = !g.source.expired() && g.source.lock() == mesh;
    bool current = same && g.revision == mesh->revision();
    if (current && g.patchCount == patchCount) return &g;
    bool recut = !current || g.patchCount != patchCount;
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex));
    const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t));
    constexpr size_t kPiece = 3 * 512, kLargest = 8 * kPiece; // indices: a piece, and the most drawn whole
    const Mesh::Written& w = mesh->lastWritten();
    if (current) {
        // Only the pieces change (the mesh was first uploaded without its patches).
    } else if (same && g.vao && w.revision == mesh->revision() && g.revision + 1 == w.revision && g.pieces.empty() &&
               patchCount == 0 && indices.size() <= kLargest && !g.reordered) {
        // The one change since the last upload rewrote parts (the ground marks: a few quads a
        // section): only those parts go up, into buffers with room to grow, so a mesh that grows
        // a little every frame is not sent whole every frame.
        glBindVertexArray(g.vao);
        auto send = [&](GLenum target, GLsizeiptr& room, GLsizeiptr bytes, const void* data, size_t first, size_t end,
                        size_t size) {
            if (bytes > room) {
                room = std::max(bytes, room + room / 2);
                glBufferData(target, room, nullptr, GL_DYNAMIC_DRAW);
                first = 0, end = bytes / static_cast<GLsizeiptr>(size);
            }
            if (end <= first) return;
            const GLsizeiptr at = static_cast<GLsizeiptr>(first * size),
                             length = static_cast<GLsizeiptr>((end - first) * size);
            glBufferSubData(target, at, length, static_cast<const char*>(data) + at);
            lastCounts.uploadBytes += length;
        };
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        send(GL_ARRAY_BUFFER, g.vertexRoom, vertexBytes, vertices.data(), w.firstVertex, w.endVertex,
             sizeof(MeshVertex));
        send(GL_ELEMENT_ARRAY_BUFFER, g.indexRoom, indexBytes, indices.data(), w.firstIndex, w.endIndex,
             sizeof(uint32_t));
        ++lastCounts.partRewrites;
        g.count = static_cast<GLsizei>(indices.size());
        g.vertexBytes = vertexBytes;
        g.shapeRevision = mesh->shapeRevision();
        g.solidCount = 0; // a mesh rewritten in parts every frame is not worth the look
        recut = g.patchCount != patchCount;
    } else if (same && g.vao && g.shapeRevision == mesh->shapeRevision() && g.vertexBytes == vertexBytes) {
        // Vertices moved, the triangles did not (a dent): the vertex buffer is rewritten in place
        // and the index buffer and the pieces' ranges stay.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices.data());
        ++lastCounts.vertexRewrites;
        lastCounts.uploadBytes += vertexBytes;
        recut = g.patchCount != patchCount;
    } else {
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            setVertexLayout();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices.data(), GL_STATIC_DRAW);
        // Looked at once a shape: a vertex edit (a dent) bends faces but leaves a solid closed.
        // The triangles go up in the order that puts the solids first, where that differs.
        g.solidCount = patchCount == 0 && indices.size() <= kLargest
                           ? static_cast<GLsizei>(solidIndices(vertices, indices, solidOrder))
                           : (solidOrder.clear(), 0);
        g.reordered = !solidOrder.empty();
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, g.reordered ? solidOrder.data() : indices.data(),
                     GL_STATIC_DRAW);
        ++lastCounts.meshUploads;
        lastCounts.uploadBytes += vertexBytes + indexBytes;
        g.count = static_cast<GLsizei>(indices.size());
        g.vertexBytes = g.vertexRoom = vertexBytes;
        g.indexRoom = indexBytes;
        g.shapeRevision = mesh->shapeRevision();
        recut = true;
    }
    if (recut) {
        g.pieces.clear();
        g.patchCount = patchCount;
        if (patchCount > 0) {
            GLsizei first = 0;
            for (uint32_t n : *patches) {
                Piece piece;
                piece.first = first;
                piece.count = static_cast<GLsizei>(n);
                g.pieces.push_back(piece);
                first += static_cast<GLsizei>(n);
            }
        } else {
            if (indices.size() > kLargest)
                for (size_t first = 0; first < indices.size(); first += kPiece) {
                    Piece piece;
                    piece.first = static_cast<GLsizei>(first);
                    piece.count = static_cast<GLsizei>(std::min(kPiece, indices.size() - first));
                    g.pieces.push_back(piece);
                }
        }
    }
    g.source = mesh;
    g.revision = mesh->revision();
    // The pieces' bounds follow the vertices either way.
    for (Piece& piece : g.pieces) {
        piece.lo = {1e30f, 1e30f, 1e30f}, piece.hi = {-1e30f, -1e30f, -1e30f};
        for (size_t k = static_cast<size_t>(piece.first); k < static_cast<size_t>(piece.first + piece.count); ++k) {
            Vec3 q = vertices[indices[k]].position; // Mesh::set keeps every index in range
            piece.lo = {std::min(piece.lo.x, q.x), std::min(piece.lo.y, q.y), std::min(piece.lo.z, q.z)};
            piece.hi = {std::max(piece.hi.x, q.x), std::max(piece.hi.y, q.y), std::max(piece.hi.z, q.z)};
        }
    }
    return &g;
}

GLuint Renderer::texture(const UiTexture& t) {
    Texture& gt = textures[&t];
    if (gt.id && gt.revision == t.revision) return gt.id;
    if (!gt.id) glGenTextures(1, &gt.id);
    glBindTexture(GL_TEXTURE_2D, gt.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    bool complete = t.width > 0 && t.height > 0 && t.pixels.size() >= size_t(t.width) * size_t(t.height);
    static const uint8_t blank = 0;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, complete ? t.width : 1, complete ? t.height : 1, 0, GL_RED, GL_UNSIGNED_BYTE,
                 complete ? t.pixels.data() : &blank);
    gt.revision = t.revision;
    return gt.id;
}

// A material's picture, uploaded once (again after a change), mipmapped and repeating. A name
// with no picture draws as mid grey, which leaves a detail-tinted colour as it is.
GLuint Renderer::texture(const std::string& name) {
    Picture& t = pictures[name];
    std::shared_ptr<const TextureLibrary::Image> image = TextureLibrary::instance().find(name);
    if (t.id && t.source.lock() == image && t.revision == (image ? image->revision : 0)) return t.id;
    if (!t.id) glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    static const uint8_t grey[4] = {128, 128, 128, 128};
    bool complete = image && image->complete();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, complete ? image->width : 1, complete ? image->height : 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, complete ? image->rgba.data() : grey);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    t.source = image;
    t.revision = image ? image->revision : 0;
    return t.id;
}

bool Renderer::ensureTarget(Target& t, int w, int h, int samples, bool sampled) {
    sampled = sampled && samples == 0;
    if (t.fbo && t.width == w && t.height == h && t.samples == samples && (t.colorTexture != 0) == sampled) return true;
    releaseTarget(t);
    glGenFramebuffers(1, &t.fbo);
    glGenRenderbuffers(1, &t.depth);
    if (sampled) {
        glGenTextures(1, &t.colorTexture);
        glBindTexture(GL_TEXTURE_2D, t.colorTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glGenRenderbuffers(1, &t.color);
        glBindRenderbuffer(GL_RENDERBUFFER, t.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (sampled)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colorTexture, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        releaseTarget(t);
        return false;
    }
    t.width = w, t.height = h, t.samples = samples;
    return true;
}

void Renderer::releaseTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteRenderbuffers(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    if (t.colorTexture) glDeleteTextures(1, &t.colorTexture);
    t = Target{};
}

// ---- Reading back

bool Renderer::readPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (!ok()) return false;
    outputSize(w, h);
    rgba.resize(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, window ? 0 : output.fbo);
#if !defined(TARNWICK_GLES)
    if (window) glReadBuffer(GL_BACK);
#endif
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

} // namespace tw
