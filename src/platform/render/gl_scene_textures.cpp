#include "platform/render/gl_scene_internal.h"

#include "platform/assets/cache_file.h"
#include "platform/assets/model.h"
#include "platform/services/log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace nn::platform {

namespace {

// Hashes a cell and a seed to a repeatable value from 0 to 1, both ends included. The arithmetic
// is unsigned, so overflow wraps and negative coordinates are fine. 24 bits are kept because a
// float holds integers of that size exactly.
float lattice(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffff) / 16777215.0f;
}

// Value noise with periods px x py lattice cells, so it tiles.
float valueNoise(float x, float y, int px, int py, int seed) {
    // floor, not a plain cast, so negative positions round down: -0.25 lies in cell -1 with
    // fraction 0.75.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Easing the fractions makes the slope zero at cell borders; plain linear blending would show
    // the grid as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // The remainder is taken twice because % keeps the sign. With px = 4, ix = -1 gives -1, then
    // 3, and ix = 4 gives 0, so the right edge reads the same values as the left.
    auto at = [&](int ix, int iy) { return lattice(((ix % px) + px) % px, ((iy % py) + py) % py, seed); };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Fractal noise over u, v in [0,1): octaves doubling from px x py cells.
float fbm(float u, float v, int px, int py, int octaves, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // The periods double along with the frequency, so each octave still tiles. The shifted
        // seed keeps the octaves from repeating one pattern at different sizes.
        sum += amp * valueNoise(u * static_cast<float>(px), v * static_cast<float>(py), px, py, seed + o);
        norm += amp;
        amp *= 0.5f;
        px *= 2;
        py *= 2;
    }
    // Dividing by the summed weights keeps the result in 0 to 1: three octaves weigh 0.5 + 0.25 +
    // 0.125 = 0.875. This needs at least one octave.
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

// Four planks side by side across u, with the grain running along v. The plank number picks the
// tone, the ring phase and the place of the end joint, so neighbours look different.
glm::vec3 woodTexel(float u, float v) {
    float plank = std::floor(u * 4);
    float fu = fractf(u * 4);
    int p = static_cast<int>(plank);
    float tone = 0.82f + 0.18f * lattice(p, 0, 7);
    float warp = fbm(u, v, 16, 2, 3, 11) * 3.0f;
    // Five rings per plank, bent by up to three ring widths of noise; the sine is moved into 0 to
    // 1.
    float rings = 0.5f + 0.5f * std::sin((fu * 5.0f + warp + plank * 1.7f) * 2 * kPi);
    float streak = fbm(u, v, 64, 4, 2, 13);
    glm::vec3 dark(0.42f, 0.26f, 0.14f), light(0.68f, 0.47f, 0.28f);
    glm::vec3 c = glm::mix(dark, light, 0.35f + 0.4f * rings * rings + 0.25f * streak) * tone;
    float joint = lattice(p, 1, 7);
    // Zero on a plank's long edge and 1 from 1/160 of its width inwards, which leaves a thin dark
    // line.
    float gap = std::min(std::min(fu, 1 - fu) * 4 * 40, 1.0f);
    // Distance along v to the joint, measured around the wrap: v = 0.95 with a joint at 0.05 gives
    // 0.1, not 0.9, so the joint is whole across the texture's edge.
    float dv = std::abs(fractf(v - joint + 0.5f) - 0.5f);
    gap = std::min(gap, std::clamp(dv * 150.0f, 0.0f, 1.0f));
    return c * (0.35f + 0.65f * gap);
}

glm::vec3 tilesTexel(float u, float v) {
    float tu = u * 4, tv = v * 4;
    int ti = static_cast<int>(std::floor(tu)), tj = static_cast<int>(std::floor(tv));
    float fu = fractf(tu), fv = fractf(tv);
    // Distance to the nearest side in tile widths. Up to 0.015 the texel is all grout, from 0.035
    // all tile, with a soft blend between.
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
    // Motif columns are a quarter of the texture wide, and every second one is shifted up by half
    // a cell.
    float mu = fractf(u * 4) - 0.5f, mv = fractf(v * 4 + (fractf(u * 2) < 0.5f ? 0 : 0.5f)) - 0.5f;
    float diamond = std::abs(mu) * 1.6f + std::abs(mv);
    // The two steps multiply into a diamond outline: no darkening below 0.05 or above 0.2, full
    // strength from 0.09 to 0.16, where the factor is 0.82.
    float motif = 1 - 0.18f * (1 - smoothstepf(0.16f, 0.2f, diamond)) * smoothstepf(0.05f, 0.09f, diamond);
    float stain = 0.78f + 0.22f * smoothstepf(0.25f, 0.7f, fbm(u, v, 4, 4, 5, 31));
    float streaks = 0.95f + 0.05f * fbm(u, v, 32, 2, 2, 37);
    return glm::vec3(0.82f, 0.76f, 0.64f) * stripe * motif * stain * streaks;
}

glm::vec3 carpetTexel(float u, float v) {
    float fibre = 0.86f + 0.14f * fbm(u, v, 128, 128, 2, 41);
    float du = std::abs(fractf(u * 4) - 0.5f), dv = std::abs(fractf(v * 4) - 0.5f);
    // Adding the two distances from the cell's centre makes lines of equal value diamond shaped; a
    // narrow band of them is darkened as the pattern.
    float diamond = du + dv;
    float pattern = (diamond > 0.3f && diamond < 0.38f) ? 0.72f : 1.0f;
    float wear = 0.88f + 0.12f * fbm(u, v, 4, 4, 3, 43);
    return glm::vec3(0.85f, 0.8f, 0.76f) * fibre * pattern * wear;
}

glm::vec3 checkerTexel(float u, float v) {
    // The parity of column plus row picks the shade: u = 0.2, v = 0.3 is column 1, row 2, sum 3,
    // so dark.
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
// The position in this table is the layer index, used by both buildTextures and textureLayer. The
// plain entry has to stay first, because unknown names fall back to index 0.
constexpr TextureDef kTextures[] = {
    {"", plainTexel},        {"wood", woodTexel},       {"tiles", tilesTexel}, {"wallpaper", wallpaperTexel},
    {"carpet", carpetTexel}, {"checker", checkerTexel}, {"noise", noiseTexel}};
constexpr int kTextureCount = static_cast<int>(std::size(kTextures));

// Part of every kept layer's key: bump it with any change to how a layer is made from its texels (the
// mip chain, the sampling of images, the conversions to and from linear light), or old files would
// still be used. A change to a texel function shows in the procedural layers' fingerprints by itself.
constexpr int kLayerRecipe = 1;

float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Authored 8-bit values in linear light: a model's images hold millions of texels, each worth a pow()
// at start-up without the table.
const std::array<float, 256>& srgbByteToLinear() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = srgbToLinear(static_cast<float>(i) / 255.0f);
        return t;
    }();
    return table;
}

// Every mip level of a layer from its texels in linear light. The texels hold the square root of linear
// light, which the scene shader squares: about as kind to the darks as sRGB in 8 bits, without the sRGB
// decode a software rasteriser does per texel. Mip levels are averaged in linear light.
std::vector<std::vector<std::uint8_t>> mipChain(std::vector<glm::vec3> linear) {
    std::vector<std::vector<std::uint8_t>> levels;
    std::vector<glm::vec3> half;
    // Sizes halve down to 1, for example 8, 4, 2, 1. The input has to hold kTextureSize squared
    // texels, and a power of two lets the 2x2 blocks cover each level completely.
    for (int size = kTextureSize;; size /= 2) {
        std::vector<std::uint8_t>& texels = levels.emplace_back(linear.size() * 4);
        std::size_t i = 0;
        for (const glm::vec3& c : linear) {
            // Linear 0.25 has the root 0.5, which is 127.5 in bytes and is stored as 128.
            for (int k = 0; k < 3; ++k)
                texels[i++] =
                    static_cast<std::uint8_t>(std::sqrt(std::clamp(c[k], 0.0f, 1.0f)) * 255.0f + 0.5f);
            texels[i++] = 255;
        }
        if (size == 1) break;
        const auto h = static_cast<std::size_t>(size / 2), sz = static_cast<std::size_t>(size);
        half.resize(h * h);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < h; ++x)
                half[y * h + x] =
                    0.25f * (linear[2 * y * sz + 2 * x] + linear[2 * y * sz + 2 * x + 1] +
                             linear[(2 * y + 1) * sz + 2 * x] + linear[(2 * y + 1) * sz + 2 * x + 1]);
        // The averaged level becomes the source of the next pass, and the larger buffer is reused
        // as scratch space. That is why linear is taken by value.
        std::swap(linear, half);
    }
    return levels;
}

std::vector<std::vector<std::uint8_t>> proceduralLayer(TextureFn fn) {
    const auto full = static_cast<std::size_t>(kTextureSize) * kTextureSize;
    std::vector<glm::vec3> linear(full);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            // The half texel offset samples at texel centres, so u and v stay strictly between 0
            // and 1.
            glm::vec3 texel = fn((static_cast<float>(x) + 0.5f) / kTextureSize,
                                 (static_cast<float>(y) + 0.5f) / kTextureSize);
            glm::vec3& out = linear[static_cast<std::size_t>(y) * kTextureSize + static_cast<std::size_t>(x)];
            for (int k = 0; k < 3; ++k)
                out[k] = srgbToLinear(std::clamp(texel[k], 0.0f, 1.0f));
        }
    }
    return mipChain(std::move(linear));
}

// Runs job(0) .. job(count - 1), on as many threads as this process may use cores (a few at most).
void onEveryCore(int count, const std::function<void(int)>& job) {
    int cores = 1;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    const int threads = std::clamp(std::min(cores, count), 1, 4);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++)
            job(i);
    };
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads (a browser build without them): this one does the rest.
    }
    work();
    for (std::thread& h : helpers)
        h.join();
}

std::vector<std::size_t> layerLevelBytes() {
    std::vector<std::size_t> bytes;
    for (int size = kTextureSize; size >= 1; size /= 2)
        bytes.push_back(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    return bytes;
}

// The texels of a procedural texture at a few places: a changed texel function changes its layer's key.
std::uint64_t fingerprint(TextureFn fn) {
    std::vector<glm::vec3> probes;
    for (int i = 0; i < 64; ++i)
        probes.push_back(
            fn((static_cast<float>(i % 8) + 0.37f) / 8, (static_cast<float>(i / 8) + 0.61f) / 8));
    return hashBytes(probes.data(), probes.size() * sizeof(glm::vec3));
}

std::string layerKey(const std::string& slot, std::uint64_t inputs) {
    char tail[96];
    std::snprintf(tail, sizeof tail, " recipe %d size %d inputs %016" PRIx64, kLayerRecipe, kTextureSize,
                  inputs);
    return slot + tail;
}

} // namespace

// A model's image (RGBA8 as authored, rows from the bottom) as a layer, sampled to the layer's size.
std::vector<std::vector<std::uint8_t>> modelTextureLayer(const ModelTexture& t) {
    const auto full = static_cast<std::size_t>(kTextureSize) * kTextureSize;
    std::vector<glm::vec3> linear(full);
    const std::array<float, 256>& toLinear = srgbByteToLinear();
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            const int sx = x * t.width / kTextureSize, sy = y * t.height / kTextureSize;
            const std::size_t at = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(t.width) +
                                    static_cast<std::size_t>(sx)) *
                                   4;
            glm::vec3& out = linear[static_cast<std::size_t>(y) * kTextureSize + static_cast<std::size_t>(x)];
            for (int k = 0; k < 3; ++k)
                out[k] = toLinear[t.rgba[at + static_cast<std::size_t>(k)]];
        }
    return mipChain(std::move(linear));
}

void GlSceneRenderer::Impl::uploadTextureLayers() {
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures);
    const auto layers = static_cast<GLsizei>(textureLevels.size());
    // The first layer's level count stands for all, which holds because every chain comes from
    // mipChain.
    const auto levels = static_cast<GLint>(textureLevels.empty() ? 1 : textureLevels[0].size());
    // This allocates new storage and drops the old contents, so adding one layer means sending all
    // of them again below.
    for (GLint level = 0; level < levels; ++level)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, kTextureSize >> level, kTextureSize >> level,
                     layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Without this limit the sampler would expect levels the array may not have, and the texture
    // could be incomplete.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    for (GLsizei layer = 0; layer < layers; ++layer)
        for (GLint level = 0; level < levels; ++level)
            glTexSubImage3D(
                GL_TEXTURE_2D_ARRAY, level, 0, 0, layer, kTextureSize >> level, kTextureSize >> level, 1,
                GL_RGBA, GL_UNSIGNED_BYTE,
                textureLevels[static_cast<std::size_t>(layer)][static_cast<std::size_t>(level)].data());
    textureLayers = layers;
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

int GlSceneRenderer::Impl::addTextureLayer(const ModelTexture& texture) {
    pendingLayers.push_back(&texture);
    return static_cast<int>(textureLevels.size() + pendingLayers.size()) - 1;
}

void GlSceneRenderer::Impl::makePendingLayers() {
    const std::size_t first = textureLevels.size();
    textureLevels.resize(first + pendingLayers.size());
    TextureLayerCache& cache = layers();
    onEveryCore(static_cast<int>(pendingLayers.size()), [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        const ModelTexture& image = *pendingLayers[at];
        // An image is known by its texels: the same picture in two models is one file.
        const std::string slot = "image " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                 " " + std::to_string(hashBytes(image.rgba.data(), image.rgba.size()));
        textureLevels[first + at] =
            cache.get(slot, layerKey(slot, 0), [&] { return modelTextureLayer(image); });
    });
    pendingLayers.clear();
    reportLayerCache();
}

TextureLayerCache& GlSceneRenderer::Impl::layers() {
    if (!layerCache) layerCache = std::make_unique<TextureLayerCache>(layerCacheFolder, layerLevelBytes());
    return *layerCache;
}

// Said from this thread once the layers are made: the log is not for the helpers.
void GlSceneRenderer::Impl::reportLayerCache() {
    for (const std::string& problem : layers().takeProblems())
        log.warning("texture layers: " + problem + " (made again)");
}

void GlSceneRenderer::Impl::buildTextures() {
    glGenTextures(1, &textures);
    textureLevels.assign(static_cast<std::size_t>(kTextureCount), {});
    // Some tens of milliseconds of noise on one core before the first frame: spread over the cores.
    TextureLayerCache& cache = layers();
    onEveryCore(kTextureCount, [&](int i) {
        const TextureDef& def = kTextures[i];
        const std::string slot = "procedural " + std::string(def.name.empty() ? "plain" : def.name);
        textureLevels[static_cast<std::size_t>(i)] =
            cache.get(slot, layerKey(slot, fingerprint(def.fn)), [&] { return proceduralLayer(def.fn); });
    });
    reportLayerCache();
    proceduralLayers = kTextureCount;
    uploadTextureLayers();
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures);
    // Blending two mip levels doubles the texture work, which a software rasteriser feels.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                    software ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

// Finds built-in patterns only; a model's layer is known by the index from addTextureLayer. An
// unknown name is reported and drawn with the plain white layer.
int GlSceneRenderer::Impl::textureLayer(const std::string& name) {
    for (int i = 0; i < kTextureCount; ++i)
        if (kTextures[i].name == name) return i;
    warnOnce("texture", name);
    return 0;
}

} // namespace nn::platform
