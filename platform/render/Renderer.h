#pragma once
// Draws the frame (stage 7): every active camera by ascending depth into the scene buffer, then
// the canvases on top at the window's full resolution. GL code only; the window is SDL's business
// (Window) and the UI's layout is UiRenderer's.
//
// The scene buffer follows the quality level: at levels 1-2 it is smaller than the window and
// stretched onto it, at 3-4 the cameras draw straight into the window (settings that smooth
// edges draw into a buffer of full size, smoothed on the way to the window). With no window (tests,
// benches) the renderer draws into an offscreen buffer of a given size.
//
// A camera's picture, in order: the sun's shadow map (levels that have one; casters cut to the
// map's box), the opaque meshes cut to the view and sorted by program and then near to far (so
// hidden pixels are not shaded), the sky where nothing was drawn, then blended meshes far to
// near, lines and particles. Faces turned from the eye are left out where they cannot show (the
// closed pieces of models, the ground seen from above), and the picture goes to the GL in parts
// (the models; the ground and the sky) so a software GL's workers shade one while the next is sent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/render/FoliageUniforms.h"
#include "platform/render/GL.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/QualitySettings.h"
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
    // Presenting late (windows only): render() hands the frame's drawing to the driver's workers
    // (glFlush) and leaves the swap, which waits for them, to present(), so the game thread can
    // run the next frame's update meanwhile. The next render() presents first, so no frame is
    // ever dropped.
    bool presentLate = false;
    // Shows the frame drawn last if it has not been shown yet.
    void present();
    bool presentPending() const { return pendingPresent; }
    // What is drawn at; unset, the settings of the quality level (benches set two in turn to
    // compare them in one process).
    std::optional<QualitySettings> settings;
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
        // With passTimings: the calling thread's CPU time in each pass (a software GL shades
        // vertices, clips and bins triangles in the thread that draws; only the pixels go to its
        // workers), milliseconds.
        double shadowPass = 0, groundPass = 0, grassPass = 0, modelPass = 0, blendedPass = 0, uiPass = 0;
    };
    const Timings& timings() const { return lastTimings; }
    bool syncTimings = false;
    bool passTimings = false;
    // Faces turned from the eye are left out where they cannot show (solids, the ground from
    // above); benches turn it off to weigh what that saves.
    bool oneSidedFaces = true;
    // The picture is handed to the GL's workers in parts as it is sent (the models, then the ground
    // and the sky) rather than all at the present; benches turn it off to weigh it.
    bool earlyFlushes = true;
    // Models far off are drawn from their coarser versions (Mesh::distant); benches turn it off.
    bool distantVersions = true;

    // What the last frame drew, for tests.
    struct Counts {
        int cameras = 0, meshes = 0, lines = 0, particles = 0, uiTriangles = 0;
        int64_t triangles = 0;       // of meshes, sent to be drawn in the cameras' pictures
        int64_t groundTriangles = 0; // of those, the ground's
        int64_t shadowTriangles = 0; // sent to the shadow map (0 when it was kept from before)
        int64_t oneSided = 0;        // of `triangles`, those drawn one-sided (solids, the ground from above)
        int sceneWidth = 0, sceneHeight = 0, samples = 0; // the 3D picture's buffer
        int culled = 0;                                   // meshes left out: outside the view
        int piecesCulled = 0;                             // pieces of large meshes left out
        int piecesCoarser = 0;                            // pieces drawn from a coarser version of their mesh
        int distantMeshes = 0;                            // meshes drawn from their version for far off
        int shadowCasters = 0, shadowMapSize = 0;         // in the shadow map, its side
        bool shadowMapDrawn = false;                      // drawn afresh, not kept from a frame before
        int meshUploads = 0;                              // meshes whose buffers were made or remade
        int vertexRewrites = 0;                           // meshes whose vertices alone changed, rewritten in place
        int partRewrites = 0;                             // meshes of which only the parts rewritten were sent
        int64_t uploadBytes = 0;                          // bytes sent to vertex and index buffers
    };
    const Counts& counts() const { return lastCounts; }

private:
    struct Program {
        GLuint id = 0;
        GLint model = -1, viewProjection = -1, normalMatrix = -1, color = -1, lightDirection = -1, lightColor = -1,
              ambient = -1, eye = -1, fog = -1, fogColor = -1, texture = -1, useTexture = -1, screen = -1,
              inverseViewProjection = -1, skyTop = -1, skyHorizon = -1, shadowMap = -1, shadowMatrix = -1, shadow = -1,
              detail = -1, layers = -1, detailScale = -1, detailMean = -1, detailReach = -1;
        FoliageUniforms::Locations foliage;
    };
    // A large mesh (the ground) is drawn in pieces of consecutive triangles, each with its own
    // bounds, and only the pieces in view are drawn; a mesh whose triangles come in patches (the
    // terrain's do) loses most of what lies off screen.
    struct Piece {
        GLsizei first = 0, count = 0; // indices
        Vec3 lo, hi;                  // the mesh's own space
    };
    struct GpuMesh {
        std::weak_ptr<Mesh> source;
        uint64_t revision = 0, shapeRevision = 0;
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        GLsizeiptr vertexBytes = 0;
        GLsizeiptr vertexRoom = 0, indexRoom = 0; // the buffers' sizes, which may be more than is used
        std::vector<Piece> pieces;                // empty: drawn whole
        size_t patchCount = 0;  // the pieces are the patches the mesh renderer gave; 0: runs of our own
        GLsizei solidCount = 0; // the first indices, those of closed solids wound outwards (faces turned
                                // from the eye are dropped from them)
        bool reordered = false; // the index buffer holds the triangles in another order than the mesh's
    };
    struct Texture {
        GLuint id = 0;
        uint64_t revision = 0;
    };
    struct Target {
        GLuint fbo = 0, color = 0, depth = 0, colorTexture = 0; // colour in a texture when it is sampled
        int width = 0, height = 0, samples = 0;
    };
    struct Transparent {
        float distance;
        const MeshRenderer* renderer;
    };
    struct Opaque {
        int program; // rank: the order programs are drawn in
        float distance;
        const MeshRenderer* renderer;
    };
    struct View {
        Mat4 viewProjection;
        Vec3 eye, right, up;
        float planes[6][4];       // the view's sides, pointing in: a x + b y + c z + d >= 0 inside
        float detailReach = 1e9f; // metres from the eye the ground's detail fades out at
        float nearMargin = 1e9f;  // metres round a solid's bounds within which the eye sees both its sides
        float winding = 1;        // determinantSign of viewProjection: how a face's turn shows on screen
    };
    struct Bounds {
        Vec3 lo, hi;
    };

    void init();
    void setUpFrameState();
    void gather();
    void drawCamera(Camera& camera, int targetWidth, int targetHeight);
    void drawShadowMap(const Camera& camera, int size);
    void drawSky(const Camera& camera, const View& v);
    void drawMesh(const MeshRenderer& r, const View& v, bool transparentPass);
    bool eyeAboveGround(const GpuMesh& g, const Mesh& mesh, const Mat4& model, const View& v) const;
    void drawSolidsFirst(const GpuMesh& g, const Mat4& model, float winding);
    void drawLines(const LineRenderer& l, const View& v);
    void drawParticles(const ParticleSystem& p, const View& v);
    void drawBlobShadows(const View& v);
    void drawDynamic(ProgramKind kind, const Material* material, const View& v, bool additive);
    void drawUi(int width, int height);
    void useProgram(ProgramKind kind, const View* v);
    // `patches`: the index count of each patch, the pieces to cut a large mesh into (used when they
    // add up to the mesh's index count).
    GpuMesh* upload(const std::shared_ptr<Mesh>& mesh, const std::vector<uint32_t>* patches = nullptr);
    GLuint texture(const UiTexture& t);
    GLuint texture(const std::string& name);
    bool ensureShadowMap(int size);
    bool ensureTarget(Target& t, int width, int height, int samples, bool sampled = false);
    void releaseTarget(Target& t);
    void outputSize(int& width, int& height) const;

    Window* window = nullptr;
    UiRenderer* ui = nullptr;
    int offscreenWidth = 0, offscreenHeight = 0;
    std::string errorText;
    int maxSamples = 0;

    // Lit and Terrain come twice: reading the sun's shadow map, and (when no map was drawn) not.
    Program programs[static_cast<int>(ProgramKind::Count)];
    FoliageUniforms foliage; // the vegetation and snow settings of this frame
    Program shadowedPrograms[static_cast<int>(ProgramKind::Count)];
    const Program& program(ProgramKind kind) const;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const UiTexture*, Texture> textures;
    struct Picture {
        std::weak_ptr<const void> source;
        uint64_t revision = 0;
        GLuint id = 0;
    };
    std::unordered_map<std::string, Picture> pictures; // material textures by name
    Target scene, output;
    GLuint dynamicVao = 0, dynamicVbo = 0, uiVao = 0, uiVbo = 0, emptyVao = 0;

    // Gathered once a frame, reused (an idle frame allocates nothing once these have grown).
    std::vector<Camera*> cameras;
    std::vector<MeshRenderer*> meshRenderers;
    std::vector<LineRenderer*> lineRenderers;
    std::vector<ParticleSystem*> particleSystems;
    std::vector<Transparent> transparents;
    std::vector<Opaque> opaques;
    std::vector<const MeshRenderer*> shadowCasters;
    std::vector<Bounds> bounds; // world bounds of meshRenderers[i], this frame
    struct PieceOrder {
        int group;      // near the eye, in the shadow map's box, or beyond the ground's detail
        float distance; // squared, from the eye to the piece's bounds
        size_t index;
    };
    std::vector<PieceOrder> pieceOrder;  // the pieces in view of the mesh being drawn, in drawing order
    std::vector<GpuMesh*> coarserMeshes; // the coarser versions of the mesh being drawn (null: unusable)
    struct Blob {
        const Transform* root;
        Bounds box;
    };
    std::vector<Blob> blobs;          // the casters' discs at the lower levels, one a root
    std::vector<uint32_t> solidOrder; // a mesh's triangles, its solids' first, while it is uploaded
    std::vector<MeshVertex> dynamicVertices;
    std::vector<Vec3> linePoints;
    std::vector<std::pair<float, size_t>> particleOrder; // squared distance, index
    UiDrawList uiList;

    // Per frame: the light and fog every mesh program gets.
    QualitySettings quality; // this frame's
    Vec3 lightDirection{0, -1, 0}, lightColor, ambient;
    float fog[4] = {0, 0, 0, 0};
    Color fogColor;
    uint32_t cullingMask = ~0u;

    // The sun's shadow map: a depth texture the lit programs sample, remade when its size changes.
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;
    bool shadowReady = false; // drawn this frame
    bool shadowHere = false;  // the mesh being drawn lies in the map's box, so reads it
    float shadowPlanes[6][4] = {};
    Mat4 shadowMatrix; // world to map coordinates (0..1) and depth
    float shadowTexel = 0;
    // What the map holds, so a frame where neither the casters nor the map's square moved (by more
    // than a fraction of a texel) reads the map drawn before instead of drawing it again.
    struct MappedCaster {
        std::weak_ptr<Mesh> mesh;
        uint64_t revision = 0;
        Mat4 model;
    };
    std::vector<MappedCaster> mappedCasters;
    Mat4 mappedViewProjection;
    bool mapHeld = false; // the map's texture holds mappedCasters as seen through mappedViewProjection
    bool mapStillHolds(const Mat4& viewProjection, float texel) const;
    bool castersWithin(float reach) const;
    uint64_t mapExactFrame = ~uint64_t{0} - 1; // the last frame the map showed exactly (none yet)

    // The program in use and the view whose uniforms it has, so a run of meshes of one program
    // sets them once.
    int boundProgram = -1;
    const View* boundView = nullptr;

    bool captureWanted = false;
    bool pendingPresent = false;
    std::vector<uint8_t> capturedPixels;
    int captureWidth = 0, captureHeight = 0;
    Timings lastTimings;
    Counts lastCounts;
    uint64_t frames = 0;
};

} // namespace tw
