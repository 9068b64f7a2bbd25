/*
 * Gives loaded models a place among the shapes the renderer can draw, queues their instances and
 * puts their geometry in the shared mesh buffers. modelSlot finds or creates the slot for a model
 * and its parts; a new one enlarges the instance sets and the mesh table and clears
 * modelsUploaded. addModel then files instances under the slot's shape number. Before the passes
 * of a frame, uploadModels sees the cleared flag and rebuilds the buffers and texture layers for
 * all slots together.
 */
#include "platform/render/gl_scene_internal.h"

#include <algorithm>

#include "platform/assets/model.h"
#include "platform/assets/model_library.h"

namespace nn::platform {

namespace {

// The parts are joined in their given order, so the same parts listed differently make a different
// key and a slot of their own.
std::string slotKey(const MeshRenderer& r) {
    std::string key = r.model;
    for (const std::string& p : r.modelParts)
        key += "\n" + p;
    return key;
}

} // namespace

// Returns the slot's index, or -1 if there is no mesh. Failures are stored as well, as slots
// without a mesh, so later calls with the same key don't ask the library again.
int GlSceneRenderer::Impl::modelSlot(const MeshRenderer& r) {
    std::string key = slotKey(r);
    auto it = modelSlotOf.find(key);
    if (it != modelSlotOf.end())
        return modelSlots[static_cast<std::size_t>(it->second)].mesh ? it->second : -1;
    ModelSlot slot;
    if (models) slot.mesh = models->get(r.model, r.modelParts);
    if (slot.mesh) {
        // Only a model with a mesh takes up shape numbers: slot.shape for full detail and the next
        // one for the second level.
        slot.shape = firstModelShape(modelShapes++);
        const int shapes = firstModelShape(modelShapes);
        // The sets must all cover the same shapes, because a bucket number from bucketOf is used
        // as an index into each of them.
        for (InstanceSet* set : {&staticSet, &dynamicSet, &outlineSet, &visibleSet, &visibleOutline})
            set->resize(shapes);
        meshes.resize(static_cast<std::size_t>(shapes));
        modelsUploaded = false;
    }
    // Whatever the outcome, stand-ins may have to change.
    ++modelGeneration;
    int index = static_cast<int>(modelSlots.size());
    modelSlots.push_back(std::move(slot));
    modelSlotOf.emplace(std::move(key), index);
    // slot has been moved from by now, so the mesh is checked in the stored copy.
    return modelSlots.back().mesh ? index : -1;
}

bool GlSceneRenderer::Impl::modelAvailable(const std::string& id) const {
    return models && models->usable(id);
}

// The slot must have a mesh. An outlined model is also added to outlineSet, whichever set out is.
void GlSceneRenderer::Impl::addModel(const ModelSlot& slot, const glm::mat4& world, const MeshRenderer& r,
                                     const glm::vec3& highlight, InstanceSet& out, bool outline) {
    // The model's own colours and images; the first material gives its glow.
    Material m;
    m.color = {1, 1, 1, 1};
    m.emissive = r.materials.empty() ? Color{0, 0, 0, 1} : r.materials.front().emissive;
    m.texture.clear();
    m.textureScale = 1;
    const ModelMesh& mesh = *slot.mesh;
    glm::vec3 a(world[0]), b(world[1]), c(world[2]);
    // A negative triple product means the matrix mirrors, as a scale of (-1, 1, 1) does. Such
    // instances need buckets of their own because the front face is set per bucket.
    const bool mirrored = glm::dot(a, glm::cross(b, c)) < 0;
    Instance inst{world, glm::vec4(1), glm::vec4(toLinear(m.emissive), 0), glm::vec4(highlight, 1)};
    // Half the diagonal of the transformed unit box, for perpendicular axes: a scale of (2, 2, 1)
    // gives 0.5 * sqrt(9) = 1.5. The centre is the translation because uploadMeshBuffers centres
    // each mesh.
    Bounds bounds{glm::vec3(world[3]), 0.5f * std::sqrt(glm::dot(a, a) + glm::dot(b, b) + glm::dot(c, c))};
    // A model with both kinds of surface is queued twice, once in each bucket; an empty range is
    // left out.
    for (bool transparent : {false, true}) {
        const IndexRange& range = transparent ? mesh.transparent[kFullDetail] : mesh.opaque[kFullDetail];
        if (range.count == 0) continue;
        auto bucket = static_cast<std::size_t>(bucketOf(slot.shape, transparent, mirrored));
        out.buckets[bucket].push_back(inst);
        out.bounds[bucket].push_back(bounds);
    }
    if (outline) {
        // Outlines use the second level of detail and its opaque range.
        auto bucket = static_cast<std::size_t>(bucketOf(slot.shape + 1, false, mirrored));
        outlineSet.buckets[bucket].push_back(inst);
        outlineSet.bounds[bucket].push_back(bounds);
    }
}

void GlSceneRenderer::Impl::uploadMeshBuffers() {
    // The basic shapes go first, so their ranges stay valid however many models follow.
    std::vector<Vertex> vertices = shapeVertices;
    std::vector<std::uint32_t> indices = shapeIndices;
    for (const ModelSlot& slot : modelSlots) {
        if (!slot.mesh) continue;
        const ModelMesh& m = *slot.mesh;
        // Into the unit box: the mesh's bounds, centred, one unit each way.
        const glm::vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
        glm::vec3 size = m.size();
        // A flat mesh has no extent along one axis; dividing by 1 instead of 0 leaves it flat.
        for (int k = 0; k < 3; ++k)
            if (size[k] < 1e-6f) size[k] = 1;
        // Layers of its images, made once for the slot.
        std::vector<int> layers;
        for (const ModelTexture& t : m.textures)
            layers.push_back(addTextureLayer(t));
        const auto base = static_cast<std::uint32_t>(vertices.size());
        for (const ModelVertex& mv : m.vertices) {
            Vertex v;
            v.pos = (mv.position - centre) / size;
            // Positions are divided by the size, so normals are multiplied by it to stay
            // perpendicular to the surface, then brought back to unit length.
            glm::vec3 n = mv.normal * size;
            float len = glm::length(n);
            v.normal = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
            v.uv = mv.uv;
            v.color = glm::vec4(toLinear(Color{mv.color.r, mv.color.g, mv.color.b, 1}), mv.color.a);
            // A texture number outside the model's own list falls back to layer 0.
            const int t = static_cast<int>(mv.texture);
            v.layer = t >= 0 && t < static_cast<int>(layers.size())
                          ? static_cast<float>(layers[static_cast<std::size_t>(t)])
                          : 0.0f;
            v.glow = mv.glow;
            vertices.push_back(v);
        }
        // The model's ranges count from its own first index, so they are shifted by this. After
        // the basic shapes' 4662 indices, a first model's range starting at 300 begins at 4962.
        const auto first = static_cast<GLsizei>(indices.size());
        for (std::uint32_t i : m.indices)
            indices.push_back(base + i);
        for (int detail = 0; detail < 2; ++detail) {
            auto& ranges = meshes[static_cast<std::size_t>(slot.shape + detail)];
            ranges[0] = {first + static_cast<GLsizei>(m.opaque[static_cast<std::size_t>(detail)].first),
                         static_cast<GLsizei>(m.opaque[static_cast<std::size_t>(detail)].count)};
            ranges[1] = {first + static_cast<GLsizei>(m.transparent[static_cast<std::size_t>(detail)].first),
                         static_cast<GLsizei>(m.transparent[static_cast<std::size_t>(detail)].count)};
        }
    }
    // The vertex array comes first because it stores the index buffer binding. Refilling the
    // buffers keeps their names, so the attribute pointers set in buildMeshes still apply.
    glBindVertexArray(meshVao);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
}

void GlSceneRenderer::Impl::uploadModels() {
    if (modelsUploaded) return;
    // Every model's layers are made again with its vertices: keep only the procedural ones first.
    textureLevels.resize(static_cast<std::size_t>(proceduralLayers));
    // This appends the models' layers again, so it has to follow the cut above, or each rebuild
    // would add another set; the layers are uploaded only after that.
    uploadMeshBuffers();
    makePendingLayers();
    uploadTextureLayers();
    modelsUploaded = true;
}

} // namespace nn::platform
