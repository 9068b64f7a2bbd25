#pragma once

// An imported model: one vertex and index buffer with its materials baked into the vertices, ready to
// be drawn as one piece per level of detail.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace nn::platform {

struct ModelVertex {
    glm::vec3 position; // metres
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec4 color; // the material's diffuse colour and opacity, as authored (not linear)
    float texture;   // index into ModelMesh::textures, or -1
    float glow;      // 1 where the material shines by itself (a bulb, a screen), else 0
};
static_assert(sizeof(ModelVertex) == 14 * sizeof(float));

// RGBA8, rows from the bottom (as texture coordinates count), as authored.
struct ModelTexture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct IndexRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

enum ModelDetail { kFullDetail = 0, kLowDetail = 1 };

struct ModelMesh {
    std::string id;
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Per level of detail: the opaque triangles and those seen through (opacity below one).
    std::array<IndexRange, 2> opaque;
    std::array<IndexRange, 2> transparent;
    std::vector<ModelTexture> textures;
    // Metres. The whole model has the catalog's size, standing on y = 0, centred on x and z; these are the
    // bounds of what the mesh holds (some parts of it may have been left out).
    glm::vec3 boundsMin{0};
    glm::vec3 boundsMax{0};
    int sourceTriangles = 0; // before simplification

    glm::vec3 size() const { return boundsMax - boundsMin; }
    int triangles(ModelDetail detail) const {
        return static_cast<int>((opaque[detail].count + transparent[detail].count) / 3);
    }
};

} // namespace nn::platform
