#include "platform/render/gl_scene_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/engine.h"
#include "platform/core/particles.h"
#include "platform/core/prop_library.h"
#include "platform/core/render_components.h"
#include "platform/core/scene_object.h"
#include "platform/core/world_components.h"
#include "platform/render/gl_program.h"
#include "platform/services/log.h"

namespace nn::platform {
namespace {

constexpr int kMaxLights = 16; // point and spot lights nearest the camera
constexpr int kMaxDirectional = 4;
constexpr int kFirstDirectional = kMaxLights;
constexpr int kNoLight = kMaxLights + kMaxDirectional; // the table's last entry: black
constexpr int kLightTableSize = kNoLight + 1;
constexpr int kLightsPerInstance = 4; // as the scene shaders loop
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
constexpr int coarseOf(int shape) {
    return shape >= kSphere && shape <= kCapsule ? shape + 3 : shape;
}
constexpr bool isCapsule(int shape) {
    return shape == kCapsule || shape == kCoarseCapsule;
}
ShapeIndex shapeIndexOf(MeshShape shape) {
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
// Below this ratio of bounding radius to distance (about 30 pixels across at 720p), the coarse mesh.
constexpr float kCoarseBelow = 0.05f;

// Buckets: shape x transparent x mirrored (a negative-determinant transform flips the winding).
constexpr int kBucketCount = kShapeCount * 4;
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
    float cap; // capsule: +1 top cap, -1 bottom cap, moved apart in the vertex shader
};

struct Instance {
    glm::mat4 model;
    glm::vec4 color;     // linear rgb, alpha
    glm::vec4 emissive;  // linear rgb, w: texture layer
    glm::vec4 highlight; // linear rgb (zero when not highlighted), w: texture scale
};
static_assert(sizeof(Instance) == 28 * sizeof(float));

// Up to four 5-bit indices into the frame's light table, and how many.
struct LightList {
    std::uint32_t indices = 0;
    std::uint32_t count = 0;
};

struct Bounds {
    glm::vec3 center;
    float radius;
};

struct InstanceSet {
    std::array<std::vector<Instance>, kBucketCount> buckets;
    std::array<std::vector<Bounds>, kBucketCount> bounds;
    std::array<int, kBucketCount> first{}; // offset of each bucket in the uploaded buffer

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

struct MeshRange {
    GLint baseVertex = 0;
    GLsizei firstIndex = 0;
    GLsizei indexCount = 0;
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
float toLinear(float c) {
    return c <= 0 ? 0 : (c <= 1 ? c * c : c);
}
glm::vec3 toLinear(const Color& c) {
    return {toLinear(c.r), toLinear(c.g), toLinear(c.b)};
}

std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::uint64_t hashRenderer(const MeshRenderer& r) {
    std::uint64_t h = 1469598103934665603ull;
    h = fnv(h, &r.shape, sizeof r.shape);
    h = fnv(h, r.prop.data(), r.prop.size());
    for (const Material& m : r.materials) {
        h = fnv(h, &m.color, sizeof m.color);
        h = fnv(h, &m.emissive, sizeof m.emissive);
        h = fnv(h, m.texture.data(), m.texture.size());
        h = fnv(h, &m.textureScale, sizeof m.textureScale);
    }
    return h;
}

glm::mat4 localMatrix(const SceneObject& o) {
    return glm::translate(glm::mat4(1), o.localPosition()) * glm::mat4_cast(o.localRotation()) *
           glm::scale(glm::mat4(1), o.localScale());
}

// Meshes, generated once into one vertex and index buffer.

class MeshBuilder {
public:
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    MeshRange begin() const {
        return {static_cast<GLint>(vertices.size()), static_cast<GLsizei>(indices.size()), 0};
    }
    void end(MeshRange& range) const {
        range.indexCount = static_cast<GLsizei>(indices.size()) - range.firstIndex;
    }
    std::uint32_t add(glm::vec3 p, glm::vec3 n, glm::vec2 uv, float cap = 0) {
        vertices.push_back({p, n, uv, cap});
        return static_cast<std::uint32_t>(vertices.size()) - 1 - base_;
    }
    void setBase() { base_ = static_cast<std::uint32_t>(vertices.size()); }
    // Counter-clockwise seen from outside, whatever order the generator used: the outward direction is
    // the vertices' normals, and capsule caps are checked where the vertex shader will put them.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        auto at = [&](std::uint32_t i) {
            const Vertex& v = vertices[base_ + i];
            return v.pos + glm::vec3(0, v.cap * 0.5f, 0);
        };
        glm::vec3 n = vertices[base_ + a].normal + vertices[base_ + b].normal + vertices[base_ + c].normal;
        glm::vec3 face = glm::cross(at(b) - at(a), at(c) - at(a));
        if (glm::dot(face, n) < 0) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }

private:
    std::uint32_t base_ = 0;
};

void buildBox(MeshBuilder& m) {
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            glm::vec3 n = axes[axis] * sign;
            glm::vec3 u = axes[(axis + 1) % 3];
            glm::vec3 v = axes[(axis + 2) % 3];
            std::uint32_t i0 = m.add(0.5f * (n - u - v), n, {0, 0});
            std::uint32_t i1 = m.add(0.5f * (n + u - v), n, {1, 0});
            std::uint32_t i2 = m.add(0.5f * (n + u + v), n, {1, 1});
            std::uint32_t i3 = m.add(0.5f * (n - u + v), n, {0, 1});
            m.quad(i0, i1, i2, i3);
        }
    }
}

void buildPlane(MeshBuilder& m) {
    glm::vec3 n(0, 1, 0);
    std::uint32_t i0 = m.add({-0.5f, 0, -0.5f}, n, {0, 0});
    std::uint32_t i1 = m.add({0.5f, 0, -0.5f}, n, {1, 0});
    std::uint32_t i2 = m.add({0.5f, 0, 0.5f}, n, {1, 1});
    std::uint32_t i3 = m.add({-0.5f, 0, 0.5f}, n, {0, 1});
    m.quad(i0, i1, i2, i3);
}

constexpr float kPi = 3.14159265358979f;

// Round shapes come in two levels of detail; the coarse one is drawn where the shape looks small.
struct Detail {
    int slices;
    int stacks;
};
constexpr Detail kFine{20, 14};
constexpr Detail kCoarse{10, 6};

// A ring of the unit-diameter sphere at polar angle phi; returns the first vertex index.
std::uint32_t sphereRing(MeshBuilder& m, Detail d, float phi, float cap) {
    std::uint32_t first = 0;
    for (int j = 0; j <= d.slices; ++j) {
        float theta = 2 * kPi * static_cast<float>(j) / static_cast<float>(d.slices);
        glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
        std::uint32_t i =
            m.add(0.5f * n, n, {static_cast<float>(j) / static_cast<float>(d.slices), 1 - phi / kPi}, cap);
        if (j == 0) first = i;
    }
    return first;
}

void connectRings(MeshBuilder& m, Detail d, std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(d.slices); ++j)
        m.quad(a + j, a + j + 1, b + j + 1, b + j);
}

float stackAngle(Detail d, int i) {
    return kPi * static_cast<float>(i) / static_cast<float>(d.stacks);
}

void buildSphere(MeshBuilder& m, Detail d) {
    std::uint32_t prev = sphereRing(m, d, 0, 0);
    for (int i = 1; i <= d.stacks; ++i) {
        std::uint32_t ring = sphereRing(m, d, stackAngle(d, i), 0);
        connectRings(m, d, prev, ring);
        prev = ring;
    }
}

void buildCapsule(MeshBuilder& m, Detail d) {
    std::uint32_t prev = sphereRing(m, d, 0, 1);
    for (int i = 1; i <= d.stacks / 2; ++i) {
        std::uint32_t ring = sphereRing(m, d, stackAngle(d, i), 1);
        connectRings(m, d, prev, ring);
        prev = ring;
    }
    for (int i = d.stacks / 2; i <= d.stacks; ++i) {
        std::uint32_t ring = sphereRing(m, d, stackAngle(d, i), -1);
        connectRings(m, d, prev, ring);
        prev = ring;
    }
}

void buildCylinder(MeshBuilder& m, Detail d) {
    const auto slices = static_cast<float>(d.slices);
    std::uint32_t rings[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        float y = side == 0 ? 0.5f : -0.5f;
        for (int j = 0; j <= d.slices; ++j) {
            float theta = 2 * kPi * static_cast<float>(j) / slices;
            glm::vec3 n(std::cos(theta), 0, std::sin(theta));
            std::uint32_t i =
                m.add(glm::vec3(0.5f * n.x, y, 0.5f * n.z), n, {static_cast<float>(j) / slices, y + 0.5f});
            if (j == 0) rings[side] = i;
        }
    }
    connectRings(m, d, rings[0], rings[1]);
    for (float y : {0.5f, -0.5f}) {
        glm::vec3 n(0, y > 0 ? 1 : -1, 0);
        std::uint32_t centre = m.add({0, y, 0}, n, {0.5f, 0.5f});
        for (int j = 0; j <= d.slices; ++j) {
            float theta = 2 * kPi * static_cast<float>(j) / slices;
            float c = std::cos(theta), s = std::sin(theta);
            m.add({0.5f * c, y, 0.5f * s}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
        }
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(d.slices); ++j)
            m.triangle(centre, centre + 1 + j, centre + 2 + j);
    }
}

// Procedural textures: tileable, made once at init.

float lattice(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffff) / 16777215.0f;
}

// Value noise with periods px x py lattice cells, so it tiles.
float valueNoise(float x, float y, int px, int py, int seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int ix, int iy) { return lattice(((ix % px) + px) % px, ((iy % py) + py) % py, seed); };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Fractal noise over u, v in [0,1): octaves doubling from px x py cells.
float fbm(float u, float v, int px, int py, int octaves, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(u * static_cast<float>(px), v * static_cast<float>(py), px, py, seed + o);
        norm += amp;
        amp *= 0.5f;
        px *= 2;
        py *= 2;
    }
    return sum / norm;
}

float fractf(float x) {
    return x - std::floor(x);
}
float smoothstepf(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

using TextureFn = glm::vec3 (*)(float u, float v);

glm::vec3 plainTexel(float, float) {
    return glm::vec3(1);
}

glm::vec3 woodTexel(float u, float v) {
    float plank = std::floor(u * 4);
    float fu = fractf(u * 4);
    int p = static_cast<int>(plank);
    float tone = 0.82f + 0.18f * lattice(p, 0, 7);
    float warp = fbm(u, v, 16, 2, 3, 11) * 3.0f;
    float rings = 0.5f + 0.5f * std::sin((fu * 5.0f + warp + plank * 1.7f) * 2 * kPi);
    float streak = fbm(u, v, 64, 4, 2, 13);
    glm::vec3 dark(0.42f, 0.26f, 0.14f), light(0.68f, 0.47f, 0.28f);
    glm::vec3 c = glm::mix(dark, light, 0.35f + 0.4f * rings * rings + 0.25f * streak) * tone;
    float joint = lattice(p, 1, 7);
    float gap = std::min(std::min(fu, 1 - fu) * 4 * 40, 1.0f);
    float dv = std::abs(fractf(v - joint + 0.5f) - 0.5f);
    gap = std::min(gap, std::clamp(dv * 150.0f, 0.0f, 1.0f));
    return c * (0.35f + 0.65f * gap);
}

glm::vec3 tilesTexel(float u, float v) {
    float tu = u * 4, tv = v * 4;
    int ti = static_cast<int>(std::floor(tu)), tj = static_cast<int>(std::floor(tv));
    float fu = fractf(tu), fv = fractf(tv);
    float edge = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
    float grout = smoothstepf(0.015f, 0.035f, edge);
    float tone = 0.92f + 0.08f * lattice(ti, tj, 21);
    float dirt = 0.85f + 0.15f * fbm(u, v, 8, 8, 4, 23);
    glm::vec3 tile = glm::vec3(0.9f, 0.91f, 0.88f) * tone;
    glm::vec3 groutColour(0.5f, 0.49f, 0.45f);
    return glm::mix(groutColour, tile, grout) * dirt;
}

glm::vec3 wallpaperTexel(float u, float v) {
    float stripe = fractf(u * 8) < 0.5f ? 0.93f : 1.0f;
    float mu = fractf(u * 4) - 0.5f, mv = fractf(v * 4 + (fractf(u * 2) < 0.5f ? 0 : 0.5f)) - 0.5f;
    float diamond = std::abs(mu) * 1.6f + std::abs(mv);
    float motif = 1 - 0.18f * (1 - smoothstepf(0.16f, 0.2f, diamond)) * smoothstepf(0.05f, 0.09f, diamond);
    float stain = 0.78f + 0.22f * smoothstepf(0.25f, 0.7f, fbm(u, v, 4, 4, 5, 31));
    float streaks = 0.95f + 0.05f * fbm(u, v, 32, 2, 2, 37);
    return glm::vec3(0.82f, 0.76f, 0.64f) * stripe * motif * stain * streaks;
}

glm::vec3 carpetTexel(float u, float v) {
    float fibre = 0.86f + 0.14f * fbm(u, v, 128, 128, 2, 41);
    float du = std::abs(fractf(u * 4) - 0.5f), dv = std::abs(fractf(v * 4) - 0.5f);
    float diamond = du + dv;
    float pattern = (diamond > 0.3f && diamond < 0.38f) ? 0.72f : 1.0f;
    float wear = 0.88f + 0.12f * fbm(u, v, 4, 4, 3, 43);
    return glm::vec3(0.85f, 0.8f, 0.76f) * fibre * pattern * wear;
}

glm::vec3 checkerTexel(float u, float v) {
    int cell = static_cast<int>(std::floor(u * 8)) + static_cast<int>(std::floor(v * 8));
    return glm::vec3((cell & 1) ? 0.22f : 0.9f);
}

glm::vec3 noiseTexel(float u, float v) {
    return glm::vec3(0.45f + 0.55f * fbm(u, v, 8, 8, 5, 51));
}

struct TextureDef {
    std::string_view name;
    TextureFn fn;
};
constexpr TextureDef kTextures[] = {
    {"", plainTexel},        {"wood", woodTexel},       {"tiles", tilesTexel}, {"wallpaper", wallpaperTexel},
    {"carpet", carpetTexel}, {"checker", checkerTexel}, {"noise", noiseTexel}};
constexpr int kTextureCount = static_cast<int>(std::size(kTextures));

float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Into the bound texture array, every mip level. The texels hold the square root of linear light, which
// the scene shader squares: about as kind to the darks as sRGB in 8 bits, without the sRGB decode a
// software rasteriser does per texel. Mip levels are averaged in linear light.
void uploadTextures() {
    int levels = 1;
    while ((kTextureSize >> levels) > 0)
        ++levels;
    for (int level = 0; level < levels; ++level)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, kTextureSize >> level, kTextureSize >> level,
                     kTextureCount, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    const auto full = static_cast<std::size_t>(kTextureSize) * kTextureSize;
    std::vector<glm::vec3> linear, half;
    std::vector<std::uint8_t> texels(full * 4);
    for (int layer = 0; layer < kTextureCount; ++layer) {
        linear.resize(full);
        for (int y = 0; y < kTextureSize; ++y) {
            for (int x = 0; x < kTextureSize; ++x) {
                glm::vec3 texel = kTextures[layer].fn((static_cast<float>(x) + 0.5f) / kTextureSize,
                                                      (static_cast<float>(y) + 0.5f) / kTextureSize);
                glm::vec3& out =
                    linear[static_cast<std::size_t>(y) * kTextureSize + static_cast<std::size_t>(x)];
                for (int k = 0; k < 3; ++k)
                    out[k] = srgbToLinear(std::clamp(texel[k], 0.0f, 1.0f));
            }
        }
        for (int level = 0, size = kTextureSize;; ++level, size /= 2) {
            std::size_t i = 0;
            for (const glm::vec3& c : linear) {
                for (int k = 0; k < 3; ++k)
                    texels[i++] = static_cast<std::uint8_t>(std::sqrt(c[k]) * 255.0f + 0.5f);
                texels[i++] = 255;
            }
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, layer, size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            texels.data());
            if (size == 1) break;
            const auto h = static_cast<std::size_t>(size / 2), s = static_cast<std::size_t>(size);
            half.resize(h * h);
            for (std::size_t y = 0; y < h; ++y)
                for (std::size_t x = 0; x < h; ++x)
                    half[y * h + x] =
                        0.25f * (linear[2 * y * s + 2 * x] + linear[2 * y * s + 2 * x + 1] +
                                 linear[(2 * y + 1) * s + 2 * x] + linear[(2 * y + 1) * s + 2 * x + 1]);
            std::swap(linear, half);
        }
    }
}

// Shaders.

constexpr const char* kInstanceInputs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aCap;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iEmissive;
layout(location = 10) in vec4 iHighlight;
uniform mat4 uViewProj;
uniform int uShape; // 0: box-mapped uv, 1: mesh uv, 2: capsule

// The capsule keeps round caps: the unit sphere's halves move apart along y so that, after the model
// scale, the caps have the radius of the body.
void shapeVertex(mat4 model, out vec3 p, out vec3 n) {
    p = aPos;
    n = aNormal;
    if (uShape == 2) {
        vec3 s = vec3(length(model[0].xyz), length(model[1].xyz), length(model[2].xyz));
        float k = s.y > 0.0 ? clamp(max(s.x, s.z) / s.y, 1e-3, 1.0) : 1.0;
        p.y = aPos.y * k + aCap * 0.5 * (1.0 - k);
        n.y = aNormal.y / k;
    }
}
)";

// Each instance carries up to four lights, picked on the CPU, and the fragment shader runs one fixed,
// unrolled loop over four (on a software rasteriser a loop of varying length, or an empty uniform loop,
// costs about as much as the lights themselves); missing ones point at the table's black entry.
constexpr const char* kSceneVertex = R"(
layout(location = 11) in uvec2 iLights; // x: four 5-bit indices into the light table, y: how many
invariant gl_Position;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColor;
flat out vec3 vEmissive;
flat out float vLayer;
flat out vec3 vHighlight;
flat out uvec4 vLights;
void main() {
    for (uint k = 0u; k < 4u; ++k)
        vLights[k] = k < iLights.y ? (iLights.x >> (5u * k)) & 31u : NO_LIGHT;
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 p, n;
    shapeVertex(model, p, n);
    vec4 world = model * vec4(p, 1.0);
    vec3 a = model[0].xyz, b = model[1].xyz, c = model[2].xyz;
    // Cofactor matrix: the inverse transpose up to the determinant, whose sign keeps mirrored normals out.
    mat3 cof = mat3(cross(b, c), cross(c, a), cross(a, b));
    float det = dot(a, cross(b, c));
    vNormal = cof * n * (det < 0.0 ? -1.0 : 1.0);
    vWorld = world.xyz;
    float scale = iHighlight.w;
    if (uShape == 0) {
        vec3 m = p * vec3(length(a), length(b), length(c)) * scale;
        vec3 an = abs(aNormal);
        vUv = an.x > 0.5 ? vec2(-m.z * sign(aNormal.x), m.y)
                         : (an.y > 0.5 ? vec2(m.x, -m.z * sign(aNormal.y)) : vec2(m.x * sign(aNormal.z), m.y));
    } else {
        vUv = aUv * scale;
    }
    vColor = iColor;
    vEmissive = iEmissive.rgb;
    vLayer = iEmissive.w;
    vHighlight = iHighlight.rgb;
    gl_Position = uViewProj * (model * vec4(p, 1.0));
}
)";

// Shared by the lit passes: the tone curve and the display encoding, applied before the 8-bit target.
constexpr const char* kDisplayFunctions = R"(
// Linear in the darks where this game lives, a soft shoulder above.
vec3 toDisplay(vec3 c) {
    const float a = 0.6;
    vec3 over = max(c - a, 0.0);
    c = min(c, vec3(a)) + over * (1.0 - a) / (over + (1.0 - a));
    return sqrt(c);
}
)";

constexpr const char* kSceneFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;
flat in vec3 vEmissive;
flat in float vLayer;
flat in vec3 vHighlight;
flat in uvec4 vLights;
uniform sampler2DArray uTextures;
uniform vec4 uLightA[LIGHT_TABLE_SIZE]; // xyz: position, w: 1 / range^2 (0: directional, placed far away)
uniform vec4 uLightB[LIGHT_TABLE_SIZE]; // rgb: linear colour * intensity, w: cos of a spot's outer angle, else -2
uniform vec4 uLightC[LIGHT_TABLE_SIZE]; // xyz: where a spot faces, w: 1 / (cos inner - cos outer); SPOTS only
uniform vec3 uCameraPos;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform int uTwoSided;
uniform float uPulse;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 toEye = uCameraPos - vWorld;
    float dist = length(toEye);
    vec3 v = toEye / max(dist, 1e-4);
    if (uTwoSided == 1 && dot(n, v) < 0.0) n = -n;
    vec3 texel = texture(uTextures, vec3(vUv, vLayer)).rgb;
    vec3 albedo = vColor.rgb * texel * texel;
    vec3 diffuse = uAmbient * (0.75 + 0.25 * n.y);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        uint li = vLights[i];
        vec4 la = uLightA[li], lb = uLightB[li];
        // The direction stays unnormalised: one square root serves the falloff, the cosine and the
        // half vector, with fewer operations than normalising twice.
        vec3 toLight = la.xyz - vWorld;
        float d2 = max(dot(toLight, toLight), 1e-6);
        float len = sqrt(d2);
        float x = d2 * la.w;
        float window = clamp(1.0 - x * x, 0.0, 1.0);
        float att = window * window / ((1.0 + 25.0 * x) * len);
#ifdef SPOTS
        if (lb.w > -1.5) att *= clamp((dot(-toLight, uLightC[li].xyz) / len - lb.w) * uLightC[li].w, 0.0, 1.0);
#endif
        vec3 lc = lb.rgb * (att * max(dot(n, toLight), 0.0));
        diffuse += lc;
        // Blinn-Phong to the 32nd power: the squared cosine to the 16th, by squaring (pow() is costly
        // on a software rasteriser); h is the half vector times len.
        vec3 h = toLight + v * len;
        float nh = max(dot(n, h), 0.0);
        float s = nh * nh / max(dot(h, h), 1e-12);
        s *= s;
        s *= s;
        s *= s;
        s *= s;
        specular += lc * s;
    }
    vec3 colour = albedo * diffuse + specular * 0.15 + vEmissive;
    colour = mix(uFogColor, colour, exp(-uFogDensity * dist));
    // After the fog, so an interactable reads even across a dark room.
    float rim = 1.0 - max(dot(n, v), 0.0);
    colour += vHighlight * (0.3 + 1.6 * rim * rim) * uPulse;
    oColor = vec4(toDisplay(colour), vColor.a);
}
)";

constexpr const char* kDepthVertex = R"(
invariant gl_Position;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 p, n;
    shapeVertex(model, p, n);
    gl_Position = uViewProj * (model * vec4(p, 1.0));
}
)";

constexpr const char* kDepthFragment = R"(
void main() {}
)";

constexpr const char* kOutlineVertex = R"(
uniform vec3 uCameraPos;
uniform float uOutline;
uniform float uPulse;
flat out vec3 vColour;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 p, n;
    shapeVertex(model, p, n);
    vec3 world = (model * vec4(p, 1.0)).xyz;
    // Out from the centre in the object's unscaled frame: every face moves out, and shared corners stay shared.
    mat3 rot = mat3(normalize(model[0].xyz), normalize(model[1].xyz), normalize(model[2].xyz));
    vec3 dir = length(p) > 1e-5 ? normalize(rot * normalize(p)) : vec3(0.0, 1.0, 0.0);
    world += dir * uOutline * distance(uCameraPos, world);
    vColour = iHighlight.rgb * (1.4 + 0.6 * uPulse);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

constexpr const char* kOutlineFragment = R"(
flat in vec3 vColour;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(toDisplay(vColour), 1.0); }
)";

constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aKind;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec2 vUv;
out vec4 vColor;
out float vDist;
flat out float vKind;
void main() {
    vUv = aUv * 2.0 - 1.0;
    vColor = aColor;
    vKind = aKind;
    vDist = distance(uCameraPos, aPos);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kParticleFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vDist;
flat in float vKind;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform int uAdditive;
layout(location = 0) out vec4 oColor;
float coverage() {
    vec2 p = vUv;
    if (vKind < 0.5) {
        float r2 = min(dot(p, p), 1.0);
        return (1.0 - r2) * (1.0 - r2);
    }
    if (vKind < 1.5) return 1.0 - smoothstep(0.55, 0.9, length(vec2(p.x * 1.8, p.y + 0.25 * p.y * p.y)));
    float ax = abs(p.x);
    float body = step(length(vec2(p.x * 4.0, p.y * 1.8)), 1.0);
    float top = 0.3 - 0.25 * ax;
    float bottom = -0.1 - 0.3 * ax + 0.22 * abs(sin(ax * 9.4));
    float wing = step(ax, 1.0) * step(bottom, p.y) * step(p.y, top);
    float ears = step(ax, 0.14) * step(0.05, ax) * step(0.3, p.y) * step(p.y, 0.5);
    return max(max(body, wing), ears);
}
void main() {
    float a = coverage() * vColor.a;
    if (a < 0.004) discard;
    float fog = exp(-uFogDensity * vDist);
    vec3 c = uAdditive == 1 ? vColor.rgb * fog : mix(uFogColor, vColor.rgb, fog);
    oColor = vec4(toDisplay(c), a);
}
)";

constexpr const char* kFullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kBrightFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uTexel; // tap offset
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(float(i & 1) * 2.0 - 1.0, float(i >> 1) * 2.0 - 1.0) * uTexel;
        c += texture(uSource, vUv + o).rgb;
    }
    c *= 0.25;
    // On display values: what comes near white glows.
    float lum = max(max(c.r, c.g), c.b);
    float weight = smoothstep(0.6, 0.95, lum);
    oColor = vec4(c * weight, 1.0);
}
)";

constexpr const char* kBlurFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uStep;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texture(uSource, vUv).rgb * 0.227;
    c += (texture(uSource, vUv + uStep * 1.385).rgb + texture(uSource, vUv - uStep * 1.385).rgb) * 0.316;
    c += (texture(uSource, vUv + uStep * 3.231).rgb + texture(uSource, vUv - uStep * 3.231).rgb) * 0.070;
    oColor = vec4(c, 1.0);
}
)";

// By the pixel of the framebuffer drawn to, so the grain stays as fine at any render scale.
constexpr const char* kGrainFunction = R"(
uniform int uGrain;
uniform uint uGrainSeed;
float grain() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    uint h = p.x * 1973u + p.y * 9277u + uGrainSeed * 26699u;
    h = (h ^ (h >> 15)) * 2246822519u;
    h = (h ^ (h >> 13)) * 3266489917u;
    h ^= h >> 16;
    return float(h & 65535u) / 65535.0 - 0.5;
}
)";

// Drawn at the scene's size: into the caller's framebuffer, or when the scene is scaled, into a target
// that the upscale pass filters up and adds the grain to. A software rasteriser pays dearly for every
// pixel drawn at the viewport's size, so all it can of the finishing is done before.
constexpr const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform float uBrightness; // k of the curve below
uniform float uAspect;
uniform int uVignette;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0).rgb;
    c = min(c + texture(uBloom, vUv).rgb * 0.7, 1.0);
    // Gamma-like: keeps black and white, lifts (k > 0) or sinks (k < 0) everything between.
    c = c * (1.0 + uBrightness) / (1.0 + uBrightness * c);
    if (uVignette == 1) {
        vec2 d = (vUv - 0.5) * vec2(uAspect, 1.0);
        float r = dot(d, d) / (0.25 * (uAspect * uAspect + 1.0));
        c *= 1.0 - 0.6 * smoothstep(0.12, 1.0, r);
    }
    if (uGrain == 1) c += grain() * 0.05;
    oColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

constexpr const char* kUpscaleFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texture(uSource, vUv).rgb;
    if (uGrain == 1) c += grain() * 0.05;
    oColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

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

// The six planes of a view-projection, pointing in and normalised.
struct Frustum {
    std::array<glm::vec4, 6> planes;
    bool sees(const Bounds& b) const {
        for (const glm::vec4& p : planes)
            if (glm::dot(glm::vec3(p), b.center) + p.w < -b.radius) return false;
        return true;
    }
};

Frustum frustumOf(const glm::mat4& m) {
    const glm::mat4 rows = glm::transpose(m);
    Frustum f{{rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1], rows[3] - rows[1], rows[3] + rows[2],
               rows[3] - rows[2]}};
    for (glm::vec4& p : f.planes)
        p /= std::max(glm::length(glm::vec3(p)), 1e-12f);
    return f;
}

// Appends the instances the frustum sees, small round ones as their coarse mesh; returns how many it
// left out.
int cullInto(const InstanceSet& from, const Frustum& frustum, const glm::vec3& eye, InstanceSet& to) {
    int culled = 0;
    for (int b = 0; b < kBucketCount; ++b) {
        const auto sb = static_cast<std::size_t>(b);
        const int coarse = coarseOf(shapeOfBucket(b));
        const auto cb = static_cast<std::size_t>(bucketOf(coarse, bucketTransparent(b), bucketMirrored(b)));
        for (std::size_t i = 0; i < from.buckets[sb].size(); ++i) {
            const Bounds& bounds = from.bounds[sb][i];
            if (!frustum.sees(bounds)) {
                ++culled;
                continue;
            }
            const bool small = bounds.radius < kCoarseBelow * glm::distance(eye, bounds.center);
            const std::size_t target = small ? cb : sb;
            to.buckets[target].push_back(from.buckets[sb][i]);
            to.bounds[target].push_back(bounds);
        }
    }
    return culled;
}

struct RenderTarget {
    GLuint fbo = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
};

} // namespace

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
    std::array<GlProgram, 2> scenePrograms;   // without and with the spot cone
    GlProgram depthProgram, outlineProgram, particleProgram, brightProgram, blurProgram, compositeProgram,
        upscaleProgram;
    std::array<MeshRange, kShapeCount> meshes{};

    struct SceneUniforms {
        GLint viewProj, shape, cameraPos, ambient, fogColor, fogDensity, twoSided, pulse, lightA, lightB,
            lightC, textures;
    };
    std::array<SceneUniforms, 2> su{};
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
        GLint scene, bloom, brightness, aspect, vignette, grain, grainSeed;
    } cu{};
    struct UpscaleUniforms {
        GLint source, grain, grainSeed;
    } uu{};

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
    std::array<glm::vec4, kLightTableSize> lightA{}, lightB{}, lightC{};
    int pointCount = 0, dirCount = 0;
    ParticleSimulation particles;
    std::vector<ParticleVertex> alphaVerts, additiveVerts;
    std::vector<std::string> warned;

    const Camera* camera = nullptr;
    const SceneObject* cameraObject = nullptr;
    glm::mat4 cameraWorld{1};

    bool init();
    void release();
    bool ensureTarget(RenderTarget& t, int w, int h, bool withDepth);
    void draw(Engine& engine, int width, int height, const Options& options);

    void gather(Engine& engine);
    void visit(const SceneObject& o, const glm::mat4& parentWorld);
    void selectLights(const glm::vec3& eye);
    void addRenderer(const MeshRenderer& r, const glm::mat4& world, InstanceSet& out, bool outline);
    void addShape(ShapeIndex shape, const glm::mat4& model, const Material& m, const glm::vec3& highlight,
                  InstanceSet& out, bool outline);
    // True when a list takes in a spot light.
    bool buildLightLists(InstanceSet& set, std::vector<LightList>& out) const;
    void uploadSet(InstanceSet& set, Stream& stream);
    void simulateParticles(Engine& engine, const glm::vec3& right, const glm::vec3& up);
    void bindInstances(GLuint instanceVbo, int firstInstance, GLuint lightVbo);
    void drawMesh(int shape, int count);
    // Without a two-sided uniform (the depth pass), no light lists are bound.
    void drawBuckets(bool transparent, GLint shapeLoc, GLint twoSidedLoc);
    void warnOnce(std::string_view what, const std::string& name);
    int textureLayer(const std::string& name);
};

GlSceneRenderer::GlSceneRenderer(Log& log) : impl_(std::make_unique<Impl>(log)) {}
GlSceneRenderer::~GlSceneRenderer() {
    impl_->release();
}
bool GlSceneRenderer::init() {
    return impl_->init();
}
const GlSceneRenderer::Stats& GlSceneRenderer::stats() const {
    return impl_->stats;
}
bool GlSceneRenderer::softwareRasterizer() const {
    return impl_->software;
}
float GlSceneRenderer::preferredRenderScale() const {
    return impl_->software ? kSoftwareRenderScale : 1.0f;
}
void GlSceneRenderer::draw(Engine& engine, int width, int height, const Options& options) {
    impl_->draw(engine, width, height, options);
}

bool GlSceneRenderer::Impl::init() {
    release();
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        log.error("scene renderer: needs OpenGL 3.3, the context has " + std::to_string(epoxy_gl_version()));
        return false;
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string_view name = renderer ? renderer : "";
    software = name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos ||
               name.find("swrast") != name.npos;
    using Parts = std::initializer_list<const char*>;
    auto build = [&](GlProgram& p, Parts vs, Parts fs, std::string_view what) {
        return p.build(log, "scene renderer", what, vs, fs);
    };
    const std::string lightTable = "#define LIGHT_TABLE_SIZE " + std::to_string(kLightTableSize) +
                                   "\n#define NO_LIGHT " + std::to_string(kNoLight) + "u\n";
    if (!build(scenePrograms[0], {lightTable.c_str(), kInstanceInputs, kSceneVertex},
               {lightTable.c_str(), kDisplayFunctions, kSceneFragment}, "scene") ||
        !build(scenePrograms[1], {lightTable.c_str(), kInstanceInputs, kSceneVertex},
               {lightTable.c_str(), "#define SPOTS\n", kDisplayFunctions, kSceneFragment}, "scene") ||
        !build(depthProgram, {kInstanceInputs, kDepthVertex}, {kDepthFragment}, "depth") ||
        !build(outlineProgram, {kInstanceInputs, kOutlineVertex}, {kDisplayFunctions, kOutlineFragment},
               "outline") ||
        !build(particleProgram, {kParticleVertex}, {kDisplayFunctions, kParticleFragment}, "particle") ||
        !build(brightProgram, {kFullscreenVertex}, {kBrightFragment}, "bloom") ||
        !build(blurProgram, {kFullscreenVertex}, {kBlurFragment}, "blur") ||
        !build(compositeProgram, {kFullscreenVertex}, {kGrainFunction, kCompositeFragment}, "composite") ||
        !build(upscaleProgram, {kFullscreenVertex}, {kGrainFunction, kUpscaleFragment}, "upscale")) {
        release();
        return false;
    }
    for (std::size_t i = 0; i < scenePrograms.size(); ++i) {
        const GlProgram& s = scenePrograms[i];
        su[i] = {s.loc("uViewProj"), s.loc("uShape"),      s.loc("uCameraPos"), s.loc("uAmbient"),
                 s.loc("uFogColor"), s.loc("uFogDensity"), s.loc("uTwoSided"),  s.loc("uPulse"),
                 s.loc("uLightA"),   s.loc("uLightB"),     s.loc("uLightC"),    s.loc("uTextures")};
    }
    du = {depthProgram.loc("uViewProj"), depthProgram.loc("uShape")};
    const GlProgram& o = outlineProgram;
    ou = {o.loc("uViewProj"), o.loc("uShape"), o.loc("uCameraPos"), o.loc("uOutline"), o.loc("uPulse")};
    const GlProgram& p = particleProgram;
    pu = {p.loc("uViewProj"), p.loc("uCameraPos"), p.loc("uFogColor"), p.loc("uFogDensity"),
          p.loc("uAdditive")};
    brightSource = brightProgram.loc("uSource");
    brightTexel = brightProgram.loc("uTexel");
    blurSource = blurProgram.loc("uSource");
    blurStep = blurProgram.loc("uStep");
    const GlProgram& c = compositeProgram;
    cu = {c.loc("uScene"),    c.loc("uBloom"), c.loc("uBrightness"), c.loc("uAspect"),
          c.loc("uVignette"), c.loc("uGrain"), c.loc("uGrainSeed")};
    uu = {upscaleProgram.loc("uSource"), upscaleProgram.loc("uGrain"), upscaleProgram.loc("uGrainSeed")};

    MeshBuilder mb;
    auto shape = [&](ShapeIndex i, void (*fn)(MeshBuilder&)) {
        mb.setBase();
        meshes[i] = mb.begin();
        fn(mb);
        mb.end(meshes[i]);
    };
    shape(kBox, buildBox);
    shape(kPlane, buildPlane);
    shape(kSphere, [](MeshBuilder& b) { buildSphere(b, kFine); });
    shape(kCylinder, [](MeshBuilder& b) { buildCylinder(b, kFine); });
    shape(kCapsule, [](MeshBuilder& b) { buildCapsule(b, kFine); });
    shape(kCoarseSphere, [](MeshBuilder& b) { buildSphere(b, kCoarse); });
    shape(kCoarseCylinder, [](MeshBuilder& b) { buildCylinder(b, kCoarse); });
    shape(kCoarseCapsule, [](MeshBuilder& b) { buildCapsule(b, kCoarse); });

    glGenVertexArrays(1, &meshVao);
    glBindVertexArray(meshVao);
    glGenBuffers(1, &meshVbo);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mb.vertices.size() * sizeof(Vertex)),
                 mb.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &meshIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mb.indices.size() * sizeof(std::uint32_t)),
                 mb.indices.data(), GL_STATIC_DRAW);
    auto vattr = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offset));
    };
    vattr(0, 3, offsetof(Vertex, pos));
    vattr(1, 3, offsetof(Vertex, normal));
    vattr(2, 2, offsetof(Vertex, uv));
    vattr(3, 1, offsetof(Vertex, cap));
    for (GLuint i = 4; i <= 11; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }

    for (Stream* st : {&instances, &lights, &outlineInstances, &particleVerts})
        glGenBuffers(1, &st->vbo);

    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVerts.vbo);
    auto pattr = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                              reinterpret_cast<void*>(offset));
    };
    pattr(0, 3, offsetof(ParticleVertex, pos));
    pattr(1, 2, offsetof(ParticleVertex, uv));
    pattr(2, 4, offsetof(ParticleVertex, color));
    pattr(3, 1, offsetof(ParticleVertex, kind));
    std::vector<std::uint32_t> quadIndices;
    quadIndices.reserve(kMaxParticles * 6);
    for (std::uint32_t q = 0; q < kMaxParticles; ++q)
        quadIndices.insert(quadIndices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3});
    glGenBuffers(1, &particleIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIndices.size() * sizeof(std::uint32_t)),
                 quadIndices.data(), GL_STATIC_DRAW);
    glGenVertexArrays(1, &emptyVao);
    glBindVertexArray(0);

    glGenTextures(1, &textures);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures);
    uploadTextures();
    // Blending two mip levels doubles the texture work, which a software rasteriser feels.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                    software ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        log.error("scene renderer: OpenGL error " + std::to_string(err) + " while setting up");
        release();
        return false;
    }
    ready = true;
    return true;
}

void GlSceneRenderer::Impl::release() {
    if (!scenePrograms[0] && !meshVao && !textures) return;
    for (GlProgram* p : {&scenePrograms[0], &scenePrograms[1], &depthProgram, &outlineProgram,
                         &particleProgram, &brightProgram, &blurProgram, &compositeProgram, &upscaleProgram})
        p->release();
    for (GLuint* vao : {&meshVao, &particleVao, &emptyVao}) {
        if (*vao) glDeleteVertexArrays(1, vao);
        *vao = 0;
    }
    for (GLuint* b : {&meshVbo, &meshIbo, &particleIbo}) {
        if (*b) glDeleteBuffers(1, b);
        *b = 0;
    }
    for (Stream* st : {&instances, &lights, &outlineInstances, &particleVerts}) {
        if (st->vbo) glDeleteBuffers(1, &st->vbo);
        *st = {};
    }
    for (RenderTarget* t : {&scene, &post, &bloomA, &bloomB}) {
        if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
        if (t->colour) glDeleteTextures(1, &t->colour);
        if (t->depth) glDeleteRenderbuffers(1, &t->depth);
        *t = {};
    }
    if (textures) glDeleteTextures(1, &textures);
    textures = 0;
    staticCacheValid = false;
    ready = false;
}

bool GlSceneRenderer::Impl::ensureTarget(RenderTarget& t, int w, int h, bool withDepth) {
    if (t.fbo && t.width == w && t.height == h) return true;
    if (!t.fbo) {
        glGenFramebuffers(1, &t.fbo);
        glGenTextures(1, &t.colour);
        if (withDepth) glGenRenderbuffers(1, &t.depth);
    }
    t.width = w;
    t.height = h;
    glBindTexture(GL_TEXTURE_2D, t.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    if (withDepth) {
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log.error("scene renderer: the offscreen target is incomplete");
        return false;
    }
    return true;
}

void GlSceneRenderer::Impl::warnOnce(std::string_view what, const std::string& name) {
    for (const std::string& w : warned)
        if (w == name) return;
    warned.push_back(name);
    log.warning("scene renderer: no " + std::string(what) + " '" + name + "', drawing a plain one");
}

int GlSceneRenderer::Impl::textureLayer(const std::string& name) {
    for (int i = 0; i < kTextureCount; ++i)
        if (kTextures[i].name == name) return i;
    warnOnce("texture", name);
    return 0;
}

void GlSceneRenderer::Impl::visit(const SceneObject& o, const glm::mat4& parentWorld) {
    if (!o.activeInHierarchy()) return;
    const glm::mat4 world = parentWorld * localMatrix(o);
    for (const auto& c : o.components()) {
        if (!c->enabled()) continue;
        const Component* comp = c.get();
        if (const auto* mr = dynamic_cast<const MeshRenderer*>(comp)) {
            (mr->isStatic && !mr->highlighted ? staticItems : dynamicItems).push_back({mr, world});
        } else if (const auto* light = dynamic_cast<const Light*>(comp)) {
            if (light->intensity <= 0) continue;
            glm::vec3 dir(world[2]);
            float len = glm::length(dir);
            dir = len > 1e-6f ? dir / len : glm::vec3(0, 0, 1);
            (light->kind == LightKind::Directional ? directionalLights : pointLights)
                .push_back({light, glm::vec3(world[3]), dir, 0});
        } else if (const auto* ps = dynamic_cast<const ParticleSystem*>(comp)) {
            emitterItems.push_back({ps, glm::vec3(world[3])});
        } else if (const auto* sk = dynamic_cast<const SkinnedMeshStandIn*>(comp)) {
            standIns.push_back({sk, world});
        } else if (const auto* cam = dynamic_cast<const Camera*>(comp)) {
            if (!camera || cam->priority > camera->priority) {
                camera = cam;
                cameraObject = &o;
                cameraWorld = world;
            }
        }
    }
    for (const SceneObject* child : o.children())
        visit(*child, world);
}

void GlSceneRenderer::Impl::gather(Engine& engine) {
    dynamicItems.clear();
    staticItems.clear();
    standIns.clear();
    emitterItems.clear();
    pointLights.clear();
    directionalLights.clear();
    camera = nullptr;
    cameraObject = nullptr;
    props = &engine.props();
    for (const SceneObject* root : engine.roots())
        visit(*root, glm::mat4(1));
}

void GlSceneRenderer::Impl::selectLights(const glm::vec3& eye) {
    // Point and spot lights whose reach comes nearest the camera.
    for (LightItem& l : pointLights)
        l.score = std::max(0.0f, glm::distance(eye, l.position) - l.light->range);
    auto byScore = [](const LightItem& a, const LightItem& b) { return a.score < b.score; };
    pointCount = std::min<int>(kMaxLights, static_cast<int>(pointLights.size()));
    std::partial_sort(pointLights.begin(), pointLights.begin() + pointCount, pointLights.end(), byScore);
    for (int i = 0; i < pointCount; ++i) {
        const LightItem& item = pointLights[static_cast<std::size_t>(i)];
        const Light& l = *item.light;
        float range = std::max(l.range, 1e-3f);
        lightA[i] = glm::vec4(item.position, 1.0f / (range * range));
        bool spot = l.kind == LightKind::Spot;
        float half = glm::radians(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f);
        float cosOuter = std::cos(half), cosInner = std::cos(half * 0.8f);
        lightB[i] = glm::vec4(toLinear(l.color) * l.intensity, spot ? cosOuter : -2.0f);
        lightC[i] = glm::vec4(item.direction, 1.0f / std::max(cosInner - cosOuter, 1e-4f));
    }
    // A directional light is a point light far away, with no falloff.
    dirCount = std::min<int>(kMaxDirectional, static_cast<int>(directionalLights.size()));
    for (int i = 0; i < dirCount; ++i) {
        const LightItem& item = directionalLights[static_cast<std::size_t>(i)];
        lightA[kFirstDirectional + i] = glm::vec4(eye - item.direction * 1e4f, 0);
        lightB[kFirstDirectional + i] = glm::vec4(toLinear(item.light->color) * item.light->intensity, -2.0f);
        lightC[kFirstDirectional + i] = glm::vec4(0);
    }
    lightA[kNoLight] = glm::vec4(0);
    lightB[kNoLight] = glm::vec4(0, 0, 0, -2.0f);
    lightC[kNoLight] = glm::vec4(0);
}

void GlSceneRenderer::Impl::addShape(ShapeIndex shape, const glm::mat4& model, const Material& m,
                                     const glm::vec3& highlight, InstanceSet& out, bool outline) {
    glm::vec3 a(model[0]), b(model[1]), c(model[2]);
    float det = glm::dot(a, glm::cross(b, c));
    bool transparent = m.color.a < 0.999f;
    int bucket = bucketOf(shape, transparent, det < 0);
    Instance inst{model, glm::vec4(toLinear(m.color), std::clamp(m.color.a, 0.0f, 1.0f)),
                  glm::vec4(toLinear(m.emissive), static_cast<float>(textureLayer(m.texture))),
                  glm::vec4(highlight, m.textureScale)};
    Bounds bounds{glm::vec3(model[3]), 0.5f * std::sqrt(glm::dot(a, a) + glm::dot(b, b) + glm::dot(c, c))};
    out.buckets[static_cast<std::size_t>(bucket)].push_back(inst);
    out.bounds[static_cast<std::size_t>(bucket)].push_back(bounds);
    if (outline && shape != kPlane) {
        int ob = bucketOf(shape, false, det < 0);
        outlineSet.buckets[static_cast<std::size_t>(ob)].push_back(inst);
        outlineSet.bounds[static_cast<std::size_t>(ob)].push_back(bounds);
    }
}

void GlSceneRenderer::Impl::addRenderer(const MeshRenderer& r, const glm::mat4& world, InstanceSet& out,
                                        bool outline) {
    static const Material kDefault{};
    auto material = [&](int slot) -> const Material& {
        if (r.materials.empty()) return kDefault;
        return slot < static_cast<int>(r.materials.size()) ? r.materials[static_cast<std::size_t>(slot)]
                                                           : r.materials[0];
    };
    glm::vec3 highlight = r.highlighted ? toLinear(r.highlightColor) : glm::vec3(0);
    bool withOutline = outline && r.highlighted;
    switch (r.shape) {
    case MeshShape::Box:
        addShape(kBox, world, material(0), highlight, out, withOutline);
        return;
    case MeshShape::Plane:
        addShape(kPlane, world, material(0), highlight, out, withOutline);
        return;
    case MeshShape::Sphere:
        addShape(kSphere, world, material(0), highlight, out, withOutline);
        return;
    case MeshShape::Cylinder:
        addShape(kCylinder, world, material(0), highlight, out, withOutline);
        return;
    case MeshShape::Capsule:
        addShape(kCapsule, world, material(0), highlight, out, withOutline);
        return;
    case MeshShape::Prop:
        break;
    }
    if (const PropDefinition* def = props ? props->find(r.prop) : nullptr) {
        for (const PropPiece& p : def->pieces)
            addShape(shapeIndexOf(p.shape), world * p.local, material(p.material), highlight, out,
                     withOutline);
        return;
    }
    warnOnce("prop", r.prop);
    addShape(kBox, world, material(0), highlight, out, withOutline);
}

bool GlSceneRenderer::Impl::buildLightLists(InstanceSet& set, std::vector<LightList>& out) const {
    out.clear();
    bool spots = false;
    for (const auto& bucket : set.bounds) {
        for (const Bounds& b : bucket) {
            // Directional lights, and the lights whose reach touches the bounds; past four, the strongest
            // at the centre win.
            std::array<std::pair<float, int>, kMaxLights + kMaxDirectional> found;
            int n = 0;
            for (int i = 0; i < dirCount; ++i) {
                const glm::vec4& c = lightB[kFirstDirectional + i];
                found[static_cast<std::size_t>(n++)] = {-(c.r + c.g + c.b), kFirstDirectional + i};
            }
            for (int i = 0; i < pointCount; ++i) {
                glm::vec3 d = glm::vec3(lightA[i]) - b.center;
                float reach = b.radius + 1.0f / std::sqrt(lightA[i].w);
                float d2 = glm::dot(d, d);
                if (d2 >= reach * reach) continue;
                const glm::vec4& c = lightB[i];
                found[static_cast<std::size_t>(n++)] = {-(c.r + c.g + c.b) / (1.0f + d2), i};
            }
            if (n > kLightsPerInstance) {
                std::partial_sort(found.begin(), found.begin() + kLightsPerInstance, found.begin() + n);
                n = kLightsPerInstance;
            }
            LightList list;
            list.count = static_cast<std::uint32_t>(n);
            for (int k = 0; k < n; ++k) {
                const int light = found[static_cast<std::size_t>(k)].second;
                list.indices |= static_cast<std::uint32_t>(light) << (5 * k);
                spots = spots || lightB[static_cast<std::size_t>(light)].w > -1.5f;
            }
            out.push_back(list);
        }
    }
    return spots;
}

void GlSceneRenderer::Impl::uploadSet(InstanceSet& set, Stream& stream) {
    stream.reserve(static_cast<std::size_t>(set.count()) * sizeof(Instance));
    int first = 0;
    for (int b = 0; b < kBucketCount; ++b) {
        const auto& v = set.buckets[static_cast<std::size_t>(b)];
        set.first[static_cast<std::size_t>(b)] = first;
        if (!v.empty())
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(Instance)),
                            static_cast<GLsizeiptr>(v.size() * sizeof(Instance)), v.data());
        first += static_cast<int>(v.size());
    }
}

void GlSceneRenderer::Impl::bindInstances(GLuint instanceVbo, int firstInstance, GLuint lightVbo) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    auto at = [&](std::size_t offset) {
        return reinterpret_cast<void*>(static_cast<std::size_t>(firstInstance) * sizeof(Instance) + offset);
    };
    for (GLuint col = 0; col < 4; ++col)
        glVertexAttribPointer(4 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(col * sizeof(glm::vec4)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, emissive)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, highlight)));
    if (lightVbo) {
        glEnableVertexAttribArray(11);
        glBindBuffer(GL_ARRAY_BUFFER, lightVbo);
        glVertexAttribIPointer(
            11, 2, GL_UNSIGNED_INT, sizeof(LightList),
            reinterpret_cast<void*>(static_cast<std::size_t>(firstInstance) * sizeof(LightList)));
    } else {
        glDisableVertexAttribArray(11);
    }
}

void GlSceneRenderer::Impl::drawMesh(int shape, int count) {
    const MeshRange& m = meshes[static_cast<std::size_t>(shape)];
    glDrawElementsInstancedBaseVertex(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT,
                                      reinterpret_cast<void*>(static_cast<std::size_t>(m.firstIndex) * 4),
                                      count, m.baseVertex);
    ++stats.drawCalls;
}

void GlSceneRenderer::Impl::drawBuckets(bool transparent, GLint shapeLoc, GLint twoSidedLoc) {
    for (int b = 0; b < kBucketCount; ++b) {
        if (bucketTransparent(b) != transparent) continue;
        int shape = shapeOfBucket(b);
        bool plane = shape == kPlane;
        if (plane) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            // The view flips z, so outward faces wind clockwise on screen unless the model mirrors too.
            glFrontFace(bucketMirrored(b) ? GL_CCW : GL_CW);
        }
        if (visibleSet.buckets[static_cast<std::size_t>(b)].empty()) continue;
        if (twoSidedLoc >= 0) glUniform1i(twoSidedLoc, plane ? 1 : 0);
        glUniform1i(shapeLoc, isCapsule(shape) ? 2 : (shape == kBox || plane ? 0 : 1));
        const bool lit = twoSidedLoc >= 0;
        auto sb = static_cast<std::size_t>(b);
        if (!visibleSet.buckets[sb].empty()) {
            bindInstances(instances.vbo, visibleSet.first[sb], lit ? lights.vbo : 0);
            drawMesh(shape, static_cast<int>(visibleSet.buckets[sb].size()));
        }
    }
}

void GlSceneRenderer::Impl::simulateParticles(Engine& engine, const glm::vec3& right, const glm::vec3& up) {
    alphaVerts.clear();
    additiveVerts.clear();
    particles.advance(engine.time().time, engine.particleEffects(), emitterItems);
    int total = 0;
    for (const ParticleSimulation::Emitter* e : particles.emitting()) {
        const ParticleEffect& fx = *e->effect;
        const auto kind = static_cast<float>(fx.look);
        std::vector<ParticleVertex>& out = fx.additive ? additiveVerts : alphaVerts;
        for (const Particle& p : e->particles) {
            if (total >= kMaxParticles) break;
            const ParticleAppearance a = appearance(fx, p);
            glm::vec3 r = right * a.halfWidth, u = up * a.halfHeight;
            out.push_back({p.pos - r - u, {0, 0}, a.colour, kind});
            out.push_back({p.pos + r - u, {1, 0}, a.colour, kind});
            out.push_back({p.pos + r + u, {1, 1}, a.colour, kind});
            out.push_back({p.pos - r + u, {0, 1}, a.colour, kind});
            ++total;
        }
    }
    stats.particles = total;
}

void GlSceneRenderer::Impl::draw(Engine& engine, int width, int height, const Options& options) {
    stats = {};
    GLint callerFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &callerFbo);
    const bool srgbWrites = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    width = std::max(width, 1);
    height = std::max(height, 1);

    auto finish = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(callerFbo));
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glUseProgram(0);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
        if (srgbWrites) glEnable(GL_FRAMEBUFFER_SRGB);
    };
    auto clearBlack = [&] {
        finish();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };

    gather(engine);
    if (!ready || !camera) {
        clearBlack();
        return;
    }
    const float scale = std::clamp(options.renderScale, 0.25f, 1.0f);
    const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    const bool scaled = sw != width || sh != height;
    // Bloom at a quarter of the scene, but no coarser than an eighth of the viewport, where the glow of
    // small lights would fade; its blur reaches as far across the viewport at any size.
    const int bw = std::max({1, sw / 4, width / 8}), bh = std::max({1, sh / 4, height / 8});
    const float blurReach = 4.0f * static_cast<float>(bw) / static_cast<float>(width);
    if (!ensureTarget(scene, sw, sh, true) || (scaled && !ensureTarget(post, sw, sh, false)) ||
        !ensureTarget(bloomA, bw, bh, false) || !ensureTarget(bloomB, bw, bh, false)) {
        clearBlack();
        return;
    }

    // The camera: its rotation only, looking along +Z; the z flip turns that into GL's -Z view.
    glm::mat4 camRot = glm::mat4_cast(cameraObject->rotation());
    glm::vec3 eye(cameraWorld[3]);
    glm::mat4 view =
        glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(glm::translate(glm::mat4(1), eye) * camRot);
    float nearPlane = std::max(camera->nearPlane, 1e-4f);
    float farPlane = std::max(camera->farPlane, nearPlane * 2);
    glm::mat4 proj =
        glm::perspective(glm::radians(std::clamp(camera->fieldOfView, 1.0f, 179.0f)),
                         static_cast<float>(width) / static_cast<float>(height), nearPlane, farPlane);
    glm::mat4 viewProj = proj * view;
    glm::vec3 camRight(camRot[0]), camUp(camRot[1]);

    selectLights(eye);
    stats.lights = pointCount + dirCount;

    staticKeys.clear();
    for (const MeshItem& item : staticItems)
        staticKeys.push_back({item.renderer, item.renderer->serial(), hashRenderer(*item.renderer)});
    outlineSet.clear();
    if (!staticCacheValid || staticKeys != cachedStaticKeys) {
        staticSet.clear();
        for (const MeshItem& item : staticItems)
            addRenderer(*item.renderer, item.world, staticSet, false);
        std::swap(cachedStaticKeys, staticKeys);
        staticCacheValid = true;
    }
    dynamicSet.clear();
    for (const MeshItem& item : dynamicItems)
        addRenderer(*item.renderer, item.world, dynamicSet, true);
    static const Material kNoMaterial{};
    for (const StandInItem& s : standIns) {
        Material m = kNoMaterial;
        m.color = s.standIn->color;
        float h = std::max(s.standIn->height, 0.01f);
        addShape(kCapsule, s.world * placeInUnitBox({0, 0.36f * h, 0}, {0.3f * h, 0.72f * h, 0.3f * h}), m,
                 glm::vec3(0), dynamicSet, false);
        addShape(kSphere, s.world * placeInUnitBox({0, 0.86f * h, 0}, {0.26f * h, 0.26f * h, 0.26f * h}), m,
                 glm::vec3(0), dynamicSet, false);
    }
    // Only what the camera can see goes to GL: off-screen shapes would still cost vertex work and setup.
    const Frustum frustum = frustumOf(viewProj);
    visibleSet.clear();
    visibleOutline.clear();
    int culled = cullInto(staticSet, frustum, eye, visibleSet);
    culled += cullInto(dynamicSet, frustum, eye, visibleSet);
    cullInto(outlineSet, frustum, eye, visibleOutline);
    uploadSet(visibleSet, instances);
    uploadSet(visibleOutline, outlineInstances);
    stats.instances = visibleSet.count();
    stats.culled = culled;

    const glm::vec3 fog = toLinear(camera->fogColor);
    const float pulse = 0.8f + 0.2f * std::sin(options.time * 5.0f);

    glBindFramebuffer(GL_FRAMEBUFFER, scene.fbo);
    glViewport(0, 0, sw, sh);
    glClearColor(fog.r, fog.g, fog.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glBindVertexArray(meshVao);
    // Depth first: the costly lighting then runs about once per pixel, not once per layer of walls.
    glUseProgram(depthProgram.id());
    glUniformMatrix4fv(du.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawBuckets(false, du.shape, -1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Sent off now, a software rasteriser draws it while the lights and particles are worked out and
    // the lit pass is set up.
    glFlush();

    const bool spotLights = buildLightLists(visibleSet, lightLists);
    lights.upload(lightLists.data(), lightLists.size() * sizeof(LightList));
    simulateParticles(engine, camRight, camUp);
    std::size_t alphaBytes = alphaVerts.size() * sizeof(ParticleVertex);
    std::size_t addBytes = additiveVerts.size() * sizeof(ParticleVertex);
    if (alphaBytes + addBytes) {
        particleVerts.reserve(alphaBytes + addBytes);
        if (alphaBytes)
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(alphaBytes), alphaVerts.data());
        if (addBytes)
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(alphaBytes),
                            static_cast<GLsizeiptr>(addBytes), additiveVerts.data());
    }

    // The cone test costs about as much as a light's falloff on a software rasteriser, which runs both
    // sides of a branch: a frame without spot lights does without it.
    const auto lit = static_cast<std::size_t>(spotLights ? 1 : 0);
    const SceneUniforms& u = su[lit];
    glUseProgram(scenePrograms[lit].id());
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(u.cameraPos, 1, glm::value_ptr(eye));
    glm::vec3 ambient = toLinear(camera->ambient);
    glUniform3fv(u.ambient, 1, glm::value_ptr(ambient));
    glUniform3fv(u.fogColor, 1, glm::value_ptr(fog));
    glUniform1f(u.fogDensity, std::max(camera->fogDensity, 0.0f));
    glUniform1f(u.pulse, pulse);
    glUniform4fv(u.lightA, kLightTableSize, glm::value_ptr(lightA[0]));
    glUniform4fv(u.lightB, kLightTableSize, glm::value_ptr(lightB[0]));
    if (spotLights) glUniform4fv(u.lightC, kLightTableSize, glm::value_ptr(lightC[0]));
    glUniform1i(u.textures, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures);
    glDepthMask(GL_FALSE);
    drawBuckets(false, u.shape, u.twoSided);
    glDepthMask(GL_TRUE);

    if (visibleOutline.count()) {
        // The inflated back faces show only around the silhouette.
        glUseProgram(outlineProgram.id());
        glUniformMatrix4fv(ou.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(ou.cameraPos, 1, glm::value_ptr(eye));
        glUniform1f(ou.outline, kOutlineWidth);
        glUniform1f(ou.pulse, pulse);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glDepthMask(GL_FALSE);
        for (int b = 0; b < kBucketCount; ++b) {
            auto sb = static_cast<std::size_t>(b);
            if (visibleOutline.buckets[sb].empty()) continue;
            int shape = shapeOfBucket(b);
            glFrontFace(bucketMirrored(b) ? GL_CCW : GL_CW);
            glUniform1i(ou.shape, isCapsule(shape) ? 2 : 0);
            bindInstances(outlineInstances.vbo, visibleOutline.first[sb], 0);
            drawMesh(shape, static_cast<int>(visibleOutline.buckets[sb].size()));
        }
        glCullFace(GL_BACK);
        glDepthMask(GL_TRUE);
    }

    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    if (!alphaVerts.empty() || !additiveVerts.empty()) {
        glDisable(GL_CULL_FACE);
        glUseProgram(particleProgram.id());
        glUniformMatrix4fv(pu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(pu.cameraPos, 1, glm::value_ptr(eye));
        glUniform3fv(pu.fogColor, 1, glm::value_ptr(fog));
        glUniform1f(pu.fogDensity, std::max(camera->fogDensity, 0.0f));
        glBindVertexArray(particleVao);
        auto drawQuads = [&](std::size_t firstVertex, std::size_t vertices, bool additive) {
            if (!vertices) return;
            glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            glUniform1i(pu.additive, additive ? 1 : 0);
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_INT,
                                     nullptr, static_cast<GLint>(firstVertex));
            ++stats.drawCalls;
        };
        drawQuads(0, alphaVerts.size(), false);
        drawQuads(alphaVerts.size(), additiveVerts.size(), true);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(scenePrograms[lit].id());
    glBindVertexArray(meshVao);
    drawBuckets(true, u.shape, u.twoSided);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // Bloom: bright parts, blurred across then down.
    glBindVertexArray(emptyVao);
    glViewport(0, 0, bw, bh);
    glBindFramebuffer(GL_FRAMEBUFFER, bloomA.fbo);
    glUseProgram(brightProgram.id());
    glUniform1i(brightSource, 0);
    // Four taps a quarter of a bloom texel out: bilinear, they average the 4x4 pixels under it.
    glUniform2f(brightTexel, 0.25f / static_cast<float>(bw), 0.25f / static_cast<float>(bh));
    glBindTexture(GL_TEXTURE_2D, scene.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(blurProgram.id());
    glUniform1i(blurSource, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, bloomB.fbo);
    glUniform2f(blurStep, blurReach / static_cast<float>(bw), 0);
    glBindTexture(GL_TEXTURE_2D, bloomA.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, bloomA.fbo);
    glUniform2f(blurStep, 0, blurReach / static_cast<float>(bh));
    glBindTexture(GL_TEXTURE_2D, bloomB.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.drawCalls += 3;

    glBindFramebuffer(GL_FRAMEBUFFER, scaled ? post.fbo : static_cast<GLuint>(callerFbo));
    glViewport(0, 0, sw, sh);
    const CompositeUniforms& c = cu;
    glUseProgram(compositeProgram.id());
    glUniform1i(c.scene, 0);
    glUniform1i(c.bloom, 1);
    // Brightness b bends the curve c(1 + k) / (1 + kc) with k = b^2 - 1: about c^(1/b) over 0.3..2.
    const float brightness = std::clamp(options.brightness, 0.3f, 2.0f);
    glUniform1f(c.brightness, brightness * brightness - 1);
    glUniform1f(c.aspect, static_cast<float>(width) / static_cast<float>(height));
    glUniform1i(c.vignette, options.vignette ? 1 : 0);
    const int grain = options.filmGrain ? 1 : 0;
    const auto grainSeed = static_cast<GLuint>(options.time * 24.0f);
    glUniform1i(c.grain, scaled ? 0 : grain);
    glUniform1ui(c.grainSeed, grainSeed);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bloomA.colour);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    if (scaled) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(callerFbo));
        glViewport(0, 0, width, height);
        glUseProgram(upscaleProgram.id());
        glUniform1i(uu.source, 0);
        glUniform1i(uu.grain, grain);
        glUniform1ui(uu.grainSeed, grainSeed);
        glBindTexture(GL_TEXTURE_2D, post.colour);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    finish();
}

} // namespace nn::platform
