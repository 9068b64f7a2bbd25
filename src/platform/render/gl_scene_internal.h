#pragma once

// The scene renderer's own parts, shared by its files and by nothing else: gl_scene_renderer.cpp (set-up
// and what the scene holds), gl_scene_meshes.cpp, gl_scene_models.cpp (furniture models on the GPU),
// gl_scene_textures.cpp, gl_scene_shaders.cpp and gl_scene_passes.cpp (a frame, one function per pass).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/gl_api.h"

#include "platform/core/particles.h"
#include "platform/core/prop_library.h"
#include "platform/core/render_components.h"
#include "platform/core/world_components.h"
#include "platform/render/gl_program.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/render/light_reach.h"
#include "platform/render/texture_layer_cache.h"

namespace nn::platform {

class SceneObject;
class ModelLibrary;
struct ModelMesh;
struct ModelTexture;

namespace scene_gl {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxLights = 16; // point and spot lights nearest the camera
constexpr int kMaxDirectional = 4;
constexpr int kFirstDirectional = kMaxLights;
constexpr int kNoLight = kMaxLights + kMaxDirectional; // the table's last entry: black
constexpr int kLightTableSize = kNoLight + 1;
constexpr int kLightsPerInstance = 3; // lamps, the most a scene shader loops over besides the moon
constexpr int kMaxParticles = 4096;
constexpr int kTextureSize = 256;
constexpr float kOutlineWidth = 0.005f; // of the distance to the camera
// On two cores at 1280x720, filtering the image up to the window alone takes a quarter of a 60 Hz frame;
// the scene gets what is left, with some to spare, at 448x252.
constexpr float kSoftwareRenderScale = 0.35f;

// The coarse round shapes come last: instances move to them per frame, by how large they look.
enum ShapeIndex {
    kBox,
    kPlane,
    kSphere,
    kCylinder,
    kCapsule,
    kCoarseSphere,
    kCoarseCylinder,
    kCoarseCapsule,
    kShapeCount
};
// Shapes from kShapeCount on are models, two each: full detail, then the distant level.
constexpr int firstModelShape(int model) {
    return kShapeCount + 2 * model;
}
constexpr bool isModel(int shape) {
    return shape >= kShapeCount;
}
constexpr int coarseOf(int shape) {
    if (isModel(shape)) return (shape - kShapeCount) % 2 == 0 ? shape + 1 : shape;
    return shape >= kSphere && shape <= kCapsule ? shape + 3 : shape;
}
constexpr bool isCapsule(int shape) {
    return shape == kCapsule || shape == kCoarseCapsule;
}
inline ShapeIndex shapeIndexOf(MeshShape shape) {
    switch (shape) {
    case MeshShape::Plane:
        return kPlane;
    case MeshShape::Sphere:
        return kSphere;
    case MeshShape::Cylinder:
        return kCylinder;
    case MeshShape::Capsule:
        return kCapsule;
    default:
        return kBox;
    }
}
// Below this ratio of bounding radius to distance (about 30 pixels across at 720p), the coarse mesh; at
// the preferred render scale, and in proportion to it at others (a sharper view shows more detail).
constexpr float kCoarseBelow = 0.05f;
// A model's distant level serves sooner: its full level has thousands of triangles, not hundreds.
constexpr float kModelCoarseBelow = 0.12f;

// Buckets: shape x transparent x mirrored (a negative-determinant transform flips the winding).
constexpr int bucketOf(int shape, bool transparent, bool mirrored) {
    return shape * 4 + (transparent ? 2 : 0) + (mirrored ? 1 : 0);
}
constexpr int shapeOfBucket(int bucket) {
    return bucket / 4;
}
constexpr bool bucketTransparent(int bucket) {
    return (bucket & 2) != 0;
}
constexpr bool bucketMirrored(int bucket) {
    return (bucket & 1) != 0;
}

struct Vertex {
    glm::vec3 pos;
    glm::vec3 normal;
    glm::vec2 uv;
    float cap = 0;      // capsule: +1 top cap, -1 bottom cap, moved apart in the vertex shader
    glm::vec4 color{1}; // a model's material, linear; times the instance's colour
    float layer = -1;   // a model's texture layer; -1: the instance's
    float glow = 1;     // how much of the instance's emission it gives off
};

struct Instance {
    glm::mat4 model;
    glm::vec4 color;     // linear rgb, alpha
    glm::vec4 emissive;  // linear rgb, w: texture layer
    glm::vec4 highlight; // linear rgb (zero when not highlighted), w: texture scale
};
static_assert(sizeof(Instance) == 28 * sizeof(float));

// Up to four 5-bit indices into the frame's light table, and how many. The first directional light
// (the moon) is in none of them: every scene program has it.
struct LightList {
    std::uint32_t indices = 0;
    std::uint32_t count = 0;
};

struct Bounds {
    glm::vec3 center;
    float radius;
    std::int32_t id = -1; // in the static set, its place there; -1 for the rest
    bool wall = false;    // a plain static box shaped like a wall: it keeps lamps' light to its side
};

struct InstanceSet {
    std::vector<std::vector<Instance>> buckets;
    std::vector<std::vector<Bounds>> bounds;
    std::vector<int> first; // offset of each bucket in the uploaded buffer

    InstanceSet() { resize(kShapeCount); }
    // Keeps what the buckets hold.
    void resize(int shapes) {
        const auto n = static_cast<std::size_t>(shapes) * 4;
        buckets.resize(n);
        bounds.resize(n);
        first.resize(n);
    }
    int bucketCount() const { return static_cast<int>(buckets.size()); }
    void clear() {
        for (auto& b : buckets)
            b.clear();
        for (auto& b : bounds)
            b.clear();
    }
    int count() const {
        int n = 0;
        for (const auto& b : buckets)
            n += static_cast<int>(b.size());
        return n;
    }
};

// Its indices count from the start of the shared vertex buffer: WebGL2 has no base-vertex draws.
struct MeshRange {
    GLsizei firstIndex = 0;
    GLsizei indexCount = 0;
};

// A model (or some of its parts) as it is drawn: its levels of detail among the shapes.
struct ModelSlot {
    std::shared_ptr<const ModelMesh> mesh; // null: it could not be had
    int shape = -1;                        // its full level; the distant one follows
};

struct ParticleVertex {
    glm::vec3 pos;
    glm::vec2 uv;
    glm::vec4 color;
    float kind; // 0 soft round, 1 drop, 2 bat
};

struct MeshItem {
    const MeshRenderer* renderer;
    glm::mat4 world;
};

struct StandInItem {
    const SkinnedMeshStandIn* standIn;
    glm::mat4 world;
};

struct LightItem {
    const Light* light;
    glm::vec3 position;
    glm::vec3 direction;
    float score;
};

struct StaticKey {
    const MeshRenderer* renderer;
    std::uint64_t serial;
    std::uint64_t hash;
    bool operator==(const StaticKey&) const = default;
};

// Authored colours to linear light, gamma 2 like the display encoding in the shaders; values above one
// are intensities and stay as they are.
inline float toLinear(float c) {
    return c <= 0 ? 0 : (c <= 1 ? c * c : c);
}
inline glm::vec3 toLinear(const Color& c) {
    return {toLinear(c.r), toLinear(c.g), toLinear(c.b)};
}

struct Stream {
    GLuint vbo = 0;
    std::size_t capacity = 0;

    // Binds a fresh store of at least bytes: orphaning it means the driver need not wait for the
    // previous frame's draws.
    void reserve(std::size_t bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (bytes > capacity) capacity = std::max<std::size_t>({bytes, capacity * 2, 4096});
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    void upload(const void* data, std::size_t bytes) {
        reserve(bytes);
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

struct RenderTarget {
    GLuint fbo = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
};

} // namespace scene_gl

// Only the renderer's own files include this header.
using namespace scene_gl;

struct GlSceneRenderer::Impl {
    explicit Impl(Log& l) : log(l) {}

    Log& log;
    bool ready = false;
    bool software = false;
    Stats stats;

    // GL objects
    GLuint meshVao = 0, meshVbo = 0, meshIbo = 0;
    GLuint particleVao = 0, particleIbo = 0;
    GLuint emptyVao = 0;
    GLuint textures = 0;
    Stream instances, lights, outlineInstances, particleVerts;
    RenderTarget scene, post, bloomA, bloomB; // post: the finished image at the scene's size, when scaled
    // By the number of lights looped over (0 to kLightsPerInstance), without and with the spot cone.
    std::array<std::array<GlProgram, 2>, kLightsPerInstance + 1> scenePrograms;
    GlProgram depthProgram, outlineProgram, particleProgram, brightProgram, blurProgram;
    // Without and with the film grain: the composite has it at full scale, the upscale below.
    std::array<GlProgram, 2> compositePrograms, upscalePrograms;
    // Per shape, the triangles of its opaque and of its transparent buckets (the same for a basic shape).
    std::vector<std::array<MeshRange, 2>> meshes;
    std::vector<Vertex> shapeVertices; // the basic shapes, kept to rebuild the buffers with models
    std::vector<std::uint32_t> shapeIndices;
    ModelLibrary* models = nullptr;
    std::map<std::string, int, std::less<>> modelSlotOf; // by id and parts
    std::vector<ModelSlot> modelSlots;
    int modelShapes = 0;        // models that have shapes
    bool modelsUploaded = true; // the buffers and textures hold every model with a shape
    std::uint64_t modelGeneration = 0, staticModelGeneration = 0;
    // Texture layers: the procedural ones' mip chains (kept to rebuild the array) and the models'.
    std::vector<std::vector<std::vector<std::uint8_t>>> textureLevels;
    int textureLayers = 0;
    std::vector<const ModelTexture*> pendingLayers; // images of the mesh buffers being made
    int proceduralLayers = 0;
    std::filesystem::path layerCacheFolder; // empty: layers are made every run
    std::unique_ptr<TextureLayerCache> layerCache;

    struct SceneUniforms {
        GLint viewProj, shape, cameraPos, ambient, fogColor, fogDensity, twoSided, pulse, lightA, lightB,
            lightC, textures, moonDir, moonColor;
    };
    std::array<std::array<SceneUniforms, 2>, kLightsPerInstance + 1> su{};
    std::array<std::array<bool, 2>, kLightsPerInstance + 1> sceneUniformsSet{}; // this frame
    // Programs drawn with before: a software rasteriser compiles a program on its first draw, so one
    // new one a frame; meanwhile a warm one for more lights draws, the extra lights black.
    std::array<std::array<bool, 2>, kLightsPerInstance + 1> warmPrograms{};
    std::array<int, kLightsPerInstance + 1> programFor{}; // this frame, by the number of lamps
    struct DepthUniforms {
        GLint viewProj, shape;
    } du{};
    struct OutlineUniforms {
        GLint viewProj, shape, cameraPos, outline, pulse;
    } ou{};
    struct ParticleUniforms {
        GLint viewProj, cameraPos, fogColor, fogDensity, additive;
    } pu{};
    GLint brightSource = -1, brightTexel = -1, blurSource = -1, blurStep = -1;
    struct CompositeUniforms {
        GLint scene, bloom, brightness, aspect, vignette, grainSeed;
    };
    std::array<CompositeUniforms, 2> cu{};
    struct UpscaleUniforms {
        GLint source, grainSeed;
    };
    std::array<UpscaleUniforms, 2> uu{};

    // Scene data, reused frame to frame.
    const PropLibrary* props = nullptr; // the engine's, as of the last gather
    std::vector<MeshItem> dynamicItems, staticItems;
    std::vector<StandInItem> standIns;
    std::vector<ParticleSimulation::Source> emitterItems;
    std::vector<LightItem> pointLights, directionalLights;
    std::vector<StaticKey> staticKeys, cachedStaticKeys;
    bool staticCacheValid = false;
    InstanceSet staticSet, dynamicSet, outlineSet; // everything active
    InstanceSet visibleSet, visibleOutline;        // what the camera sees, as uploaded
    std::vector<LightList> lightLists;             // for visibleSet
    // Per bucket of visibleSet, where its instances lit by 0, 1, ... lights start (and the end).
    std::vector<std::array<int, kLightsPerInstance + 2>> lightRuns;
    bool frameSpots = false; // a light list takes in a spot light
    std::array<glm::vec4, kLightTableSize> lightA{}, lightB{}, lightC{};
    glm::vec3 moonDir{0, 1, 0}, moonColor{0}; // towards the first directional light; its colour
    int pointCount = 0, dirCount = 0;
    // The static walls, and per lamp whether each static instance is in its sight (0 not yet known,
    // 1 hidden, 2 reached), kept while the lamp stays where it is.
    LightReach reach;
    struct ReachCache {
        const Light* light = nullptr;
        glm::vec3 position{0};
        float range = 0;
        std::vector<std::uint8_t> state;
        bool used = false;
    };
    std::vector<ReachCache> reachCaches;
    int staticInstances = 0;
    ParticleSimulation particles;
    std::vector<ParticleVertex> alphaVerts, additiveVerts;
    std::vector<std::string> warned;

    const Camera* camera = nullptr;
    const SceneObject* cameraObject = nullptr;
    glm::mat4 cameraWorld{1};

    // One frame's sizes and view (gl_scene_passes.cpp).
    struct FrameView {
        int width = 1, height = 1;           // the viewport
        int sceneWidth = 1, sceneHeight = 1; // at the render scale
        bool scaled = false;
        float scale = 1; // the render scale drawn at
        int bloomWidth = 1, bloomHeight = 1;
        float blurReach = 0;
        GLuint callerFbo = 0;
        glm::mat4 viewProj{1};
        glm::vec3 eye{0}, right{1, 0, 0}, up{0, 1, 0};
        glm::vec3 fog{0};
        float pulse = 1;
        int grain = 0;
        GLuint grainSeed = 0;
        std::size_t lit = 0; // which scene programs: 1 with the spot cone
    };

    bool init();
    void release();
    float preferredScale() const { return software ? kSoftwareRenderScale : 1.0f; }
    bool ensureTarget(RenderTarget& t, int w, int h, bool withDepth);
    void draw(Engine& engine, int width, int height, const Options& options);

    // Set-up, each in its own file: the programs, the shape meshes and particle quads, the textures.
    bool buildPrograms();
    void buildMeshes();
    void buildParticleQuads();
    void buildTextures();

    // A frame: what the scene holds, then one function per pass, in this order.
    FrameView frameView(int width, int height, const Options& options, GLint callerFbo) const;
    bool ensureTargets(const FrameView& v);
    void collectInstances(const FrameView& v);
    // Clears the scene target; with walls, draws their depth.
    void depthPass(const FrameView& v, bool walls);
    void uploadLightsAndParticles(Engine& engine, const FrameView& v);
    void opaquePass(const FrameView& v);
    void outlinePass(const FrameView& v);
    void particlePass(const FrameView& v);
    void transparentPass(const FrameView& v);
    void bloomPass(const FrameView& v);
    void compositePass(const FrameView& v, const Options& options);
    void upscalePass(const FrameView& v);

    void gather(Engine& engine);
    void visit(const SceneObject& o, const glm::mat4& parentWorld);
    void selectLights(const glm::vec3& eye);
    void addRenderer(const MeshRenderer& r, const glm::mat4& world, InstanceSet& out, bool outline);
    void addShape(int shape, const glm::mat4& model, const Material& m, const glm::vec3& highlight,
                  InstanceSet& out, bool outline, bool wall = false);
    // Models (gl_scene_models.cpp): the slot of a renderer's model, registered on first sight, or -1.
    int modelSlot(const MeshRenderer& r);
    // Whether a stand-in for the model should hide: the model is there to be drawn.
    bool modelAvailable(const std::string& id) const;
    void addModel(const ModelSlot& slot, const glm::mat4& world, const MeshRenderer& r,
                  const glm::vec3& highlight, InstanceSet& out, bool outline);
    // Before the passes: the buffers and texture layers take in models registered since the last frame.
    void uploadModels();
    void uploadMeshBuffers();
    void uploadTextureLayers();
    // A model's image as a new layer (made by makePendingLayers, uploaded with the next
    // uploadTextureLayers); its index.
    int addTextureLayer(const ModelTexture& texture);
    void makePendingLayers();
    // The walls and ids of a new static set.
    void indexStaticSet();
    // Leaves out what a wall hides from the eye; how many.
    int leaveOutHidden(const glm::vec3& eye, InstanceSet& set) const;
    // Each instance's lights, strongest first, with the lamps that walls hide left out; each bucket
    // sorted by how many (lightRuns). Sets frameSpots.
    void buildLightLists(InstanceSet& set, std::vector<LightList>& out);
    // Whether the lamp at table index i reaches the instance.
    bool lampReaches(int i, ReachCache* cache, const Instance& inst, const Bounds& b);
    void uploadSet(InstanceSet& set, Stream& stream);
    void simulateParticles(Engine& engine, const glm::vec3& right, const glm::vec3& up);
    void bindInstances(GLuint instanceVbo, int firstInstance, GLuint lightVbo);
    void drawMesh(int shape, bool transparent, int count);
    // Without a two-sided uniform (the depth pass), no light lists are bound.
    enum class Shapes { Basic, Models, All };
    // Whole buckets, for the depth pass.
    void drawBuckets(bool transparent, GLint shapeLoc, GLint twoSidedLoc, Shapes which);
    TextureLayerCache& layers();
    void reportLayerCache();
    // Lit: each bucket's runs by their number of lights, each with its program.
    void drawLit(const FrameView& v, bool transparent, Shapes which);
    // Makes the scene program for n lights current, its uniforms set once a frame.
    const SceneUniforms& useSceneProgram(const FrameView& v, int n);
    void setBucketState(int bucket, GLint shapeLoc, GLint twoSidedLoc);
    void chooseScenePrograms(const FrameView& v);
    void warnOnce(std::string_view what, const std::string& name);
    int textureLayer(const std::string& name);
};

} // namespace nn::platform
