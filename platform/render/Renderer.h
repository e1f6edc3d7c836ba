#pragma once
// Draws the frame (stage 7): every active camera by ascending depth into the scene buffer, then
// the canvases on top at the window's full resolution. GL code only; the window is SDL's business
// (Window) and the UI's layout is UiRenderer's.
//
// The scene buffer follows the quality level: at levels 1-2 it is smaller than the window and
// stretched onto it, at 3-4 it is full size and multisampled. With no window (tests, benches) the
// renderer draws into an offscreen buffer of a given size.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/render/GL.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Shaders.h"
#include "platform/ui/UiDrawList.h"

namespace tw {

class Window;
class UiRenderer;
class Camera;
class LineRenderer;
class ParticleSystem;
class Material;

class Renderer : public Subsystem {
public:
    // Draws into `window` (whose context must be current) and presents each frame.
    Renderer(Window& window, UiRenderer* ui);
    // Draws into an offscreen buffer of width x height pixels (a context must be current).
    Renderer(int width, int height, UiRenderer* ui);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when the shaders could not be built (error() says why); nothing is drawn then.
    bool ok() const { return errorText.empty(); }
    const std::string& error() const { return errorText; }

    // Stage 7: draws the frame, keeps a copy if one was asked for, presents. Nothing while
    // `drawing` is off (headless runs draw only the frame they keep).
    void render() override;
    bool drawing = true;
    // Draws the whole frame into the output without presenting it.
    void drawFrame();
    // The output's pixels as they are now (RGBA, rows bottom-up).
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    // The next render() keeps a copy of its frame before presenting it.
    void captureNextFrame() { captureWanted = true; }
    bool hasCapture() const { return !capturedPixels.empty(); }
    const std::vector<uint8_t>& capture(int& width, int& height) const {
        width = captureWidth, height = captureHeight;
        return capturedPixels;
    }
    int width() const;
    int height() const;

    // Where the last drawFrame() spent its time, milliseconds. With syncTimings the GPU work is
    // waited for, so the figures include it (benches; it slows a real frame down).
    struct Timings {
        double scene = 0, uiBuild = 0, uiDraw = 0;
    };
    const Timings& timings() const { return lastTimings; }
    bool syncTimings = false;

    // What the last frame drew, for tests.
    struct Counts {
        int cameras = 0, meshes = 0, lines = 0, particles = 0, uiTriangles = 0;
        int sceneWidth = 0, sceneHeight = 0, samples = 0; // the 3D picture's buffer
    };
    const Counts& counts() const { return lastCounts; }

private:
    struct Program {
        GLuint id = 0;
        GLint model = -1, viewProjection = -1, normalMatrix = -1, color = -1, lightDirection = -1, lightColor = -1,
              ambient = -1, eye = -1, fog = -1, fogColor = -1, texture = -1, useTexture = -1, screen = -1,
              inverseViewProjection = -1, skyTop = -1, skyHorizon = -1;
    };
    struct GpuMesh {
        std::weak_ptr<Mesh> source;
        uint64_t revision = 0;
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
    };
    struct Texture {
        GLuint id = 0;
        uint64_t revision = 0;
    };
    struct Target {
        GLuint fbo = 0, color = 0, depth = 0;
        int width = 0, height = 0, samples = 0;
    };
    struct Transparent {
        float distance;
        const MeshRenderer* renderer;
    };
    struct View {
        Mat4 viewProjection;
        Vec3 eye, right, up;
    };

    void init();
    void setUpFrameState();
    void gather();
    void drawCamera(Camera& camera, int targetWidth, int targetHeight);
    void drawMesh(const MeshRenderer& r, const View& v, bool transparentPass);
    void drawLines(const LineRenderer& l, const View& v);
    void drawParticles(const ParticleSystem& p, const View& v);
    void drawBlobShadows(const View& v);
    void drawDynamic(ProgramKind kind, const Material* material, const View& v, bool additive);
    void drawUi(int width, int height);
    void useProgram(ProgramKind kind, const View* v);
    GpuMesh* upload(const std::shared_ptr<Mesh>& mesh);
    GLuint texture(const UiTexture& t);
    bool ensureTarget(Target& t, int width, int height, int samples);
    void releaseTarget(Target& t);
    void outputSize(int& width, int& height) const;

    Window* window = nullptr;
    UiRenderer* ui = nullptr;
    int offscreenWidth = 0, offscreenHeight = 0;
    std::string errorText;
    int maxSamples = 0;

    Program programs[static_cast<int>(ProgramKind::Count)];
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const UiTexture*, Texture> textures;
    Target scene, output;
    GLuint dynamicVao = 0, dynamicVbo = 0, uiVao = 0, uiVbo = 0, emptyVao = 0;

    // Gathered once a frame, reused (an idle frame allocates nothing once these have grown).
    std::vector<Camera*> cameras;
    std::vector<MeshRenderer*> meshRenderers;
    std::vector<LineRenderer*> lineRenderers;
    std::vector<ParticleSystem*> particleSystems;
    std::vector<Transparent> transparents;
    std::vector<MeshVertex> dynamicVertices;
    std::vector<Vec3> linePoints;
    std::vector<std::pair<float, size_t>> particleOrder; // squared distance, index
    UiDrawList uiList;

    // Per frame: the light and fog every mesh program gets.
    Vec3 lightDirection{0, -1, 0}, lightColor, ambient;
    float fog[4] = {0, 0, 0, 0};
    Color fogColor;
    uint32_t cullingMask = ~0u;

    bool captureWanted = false;
    std::vector<uint8_t> capturedPixels;
    int captureWidth = 0, captureHeight = 0;
    Timings lastTimings;
    Counts lastCounts;
    uint64_t frames = 0;
};

} // namespace tw
