#pragma once

// Imports one catalog model from its archive: the OBJ with its MTL materials and images, turned to the
// catalog's axes and from its right-handed space into the engine's left-handed one (x turned round,
// triangles still counter-clockwise seen from outside), scaled to its width, height and depth,
// standing on y = 0; then optimised for drawing
// (vertex cache, overdraw, vertex fetch) with a simplified level of detail for distance.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/furniture_catalog.h"
#include "platform/assets/model.h"

namespace nn::platform {

class ZipArchive;

struct ImportSettings {
    int textureSize = 256; // every image is resampled to this square size
    // Full detail keeps at most this many triangles per metre of the model's diagonal, within
    // [minTriangles, maxTriangles]: a bar of soap needs fewer than a bath.
    int trianglesPerMetre = 1500;
    int minTriangles = 300;
    int maxTriangles = 3000;
    float lowDetailRatio = 0.25f; // the distant level keeps about this share of the triangles
    float lowDetailError = 0.03f; // and may move the surface by this share of the model's size
    // What one model may take before it is imported: its files unpacked (the OBJ, its materials and
    // images) and its images' pixels, and the vertices and faces its OBJ lists. Beyond them it is refused.
    std::uint64_t largestModelBytes = 64ull << 20;
    std::size_t mostVertices = 1000000;
    std::size_t mostFaces = 1000000;
    int largestImageSide = 8192;

    // Everything that changes the result, for cache keys.
    std::string key() const;
};

// Nothing, with the reason in error, when the OBJ, its materials or one of its images cannot be read, or
// when the model goes past the settings' budget, or a vertex of it is not a finite number.
// parts, when given, names the model's parts (its OBJ objects and groups) to keep, or with a leading
// '!' to leave out; a name matches every part whose name begins with it. The parts keep their size and
// place in the whole model; the mesh's bounds are those of the parts kept.
std::shared_ptr<ModelMesh> importModel(const ZipArchive& archive, const CatalogEntry& entry,
                                       const ImportSettings& settings, std::string* error,
                                       const std::vector<std::string>& parts = {});

} // namespace nn::platform
