/*
 * Generates the basic shapes as indexed triangles about one unit in size and sets up the vertex
 * arrays for meshes and particles. One builder collects the shapes one after another, so they
 * share a vertex buffer and an index buffer and differ only in their index ranges. buildMeshes
 * keeps the result in shapeVertices and shapeIndices, because uploadMeshBuffers starts from those
 * copies each time it refills the buffers. Both setup methods need a current GL context, and
 * buildParticleQuads reads particleVerts.vbo, so that buffer has to be created first.
 */
#include "platform/render/gl_scene_internal.h"

#include <cmath>

namespace nn::platform {

namespace {

// Generators work with vertex numbers that start at 0 for their own shape, while the stored
// indices are absolute, with base_ added. setBase must therefore run before a shape's first
// vertex.
class MeshBuilder {
public:
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    MeshRange begin() const { return {static_cast<GLsizei>(indices.size()), 0}; }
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
        // A cap of 1 or -1 moves the vertex half a unit up or down. Without this, the two middle
        // rings of a capsule would coincide and the triangles between them would have no area to
        // test.
        auto at = [&](std::uint32_t i) {
            const Vertex& v = vertices[base_ + i];
            return v.pos + glm::vec3(0, v.cap * 0.5f, 0);
        };
        glm::vec3 n = vertices[base_ + a].normal + vertices[base_ + b].normal + vertices[base_ + c].normal;
        glm::vec3 face = glm::cross(at(b) - at(a), at(c) - at(a));
        // A face pointing against the summed normals is turned round by swapping two corners.
        // Triangles with no area, as at a sphere's poles, give 0 and stay as they are.
        if (glm::dot(face, n) < 0) std::swap(b, c);
        indices.insert(indices.end(), {base_ + a, base_ + b, base_ + c});
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }

private:
    std::uint32_t base_ = 0;
};

// Each face has its own four corners, 24 in all, so that normals stay flat and every face spans
// the whole texture. u and v don't change with the sign, so one face of each pair comes out wound
// the wrong way and relies on triangle() to turn it.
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
    // The loop includes d.slices, so the first position is repeated at the end with texture
    // coordinate 1 instead of 0. With 20 slices a ring has 21 vertices, and the texture doesn't
    // run backwards across the seam.
    for (int j = 0; j <= d.slices; ++j) {
        float theta = 2 * kPi * static_cast<float>(j) / static_cast<float>(d.slices);
        glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
        std::uint32_t i =
            m.add(0.5f * n, n, {static_cast<float>(j) / static_cast<float>(d.slices), 1 - phi / kPi}, cap);
        if (j == 0) first = i;
    }
    return first;
}

// Both rings need d.slices + 1 vertices in a row, since j + 1 reaches the repeated seam vertex.
void connectRings(MeshBuilder& m, Detail d, std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(d.slices); ++j)
        m.quad(a + j, a + j + 1, b + j + 1, b + j);
}

float stackAngle(Detail d, int i) {
    return kPi * static_cast<float>(i) / static_cast<float>(d.stacks);
}

// The fine sphere has 15 rings of 21 vertices, 315 in all, and 14 bands of 20 quads, which make
// 1680 indices.
void buildSphere(MeshBuilder& m, Detail d) {
    std::uint32_t prev = sphereRing(m, d, 0, 0);
    for (int i = 1; i <= d.stacks; ++i) {
        std::uint32_t ring = sphereRing(m, d, stackAngle(d, i), 0);
        connectRings(m, d, prev, ring);
        prev = ring;
    }
}

// Two half spheres whose vertices carry cap 1 above and -1 below. The stored positions are still
// those of a sphere; the straight side appears only once the caps are moved apart.
void buildCapsule(MeshBuilder& m, Detail d) {
    std::uint32_t prev = sphereRing(m, d, 0, 1);
    for (int i = 1; i <= d.stacks / 2; ++i) {
        std::uint32_t ring = sphereRing(m, d, stackAngle(d, i), 1);
        connectRings(m, d, prev, ring);
        prev = ring;
    }
    // The middle ring is made a second time with cap -1, and joining it to the one with cap 1
    // forms the side. d.stacks must be even for that ring to lie on the equator: with 14 stacks,
    // ring 7 is at half of pi.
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
    // The ends get their own vertices because their normals point along y, while those of the side
    // point outwards.
    for (float y : {0.5f, -0.5f}) {
        glm::vec3 n(0, y > 0 ? 1 : -1, 0);
        // The rim must follow the centre directly, as the triangles below find it at centre + 1
        // onwards.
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

void floatAttribute(GLuint index, GLint size, std::size_t stride, std::size_t offset) {
    // The pointer call records the buffer bound to GL_ARRAY_BUFFER and stores it in the bound
    // vertex array, so both must be bound beforehand.
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(offset));
}

} // namespace

void GlSceneRenderer::Impl::buildMeshes() {
    MeshBuilder mb;
    // Models keep their shapes across a new context; their ranges come back with uploadModels().
    meshes.assign(static_cast<std::size_t>(firstModelShape(modelShapes)), {});
    modelsUploaded = modelShapes == 0;
    // Runs one generator and records the indices it added. The same range serves for opaque and
    // transparent drawing, as a basic shape has no separate parts for them.
    auto shape = [&](ShapeIndex i, void (*fn)(MeshBuilder&)) {
        mb.setBase();
        MeshRange range = mb.begin();
        fn(mb);
        mb.end(range);
        meshes[i] = {range, range};
    };
    shape(kBox, buildBox);
    shape(kPlane, buildPlane);
    shape(kSphere, [](MeshBuilder& b) { buildSphere(b, kFine); });
    shape(kCylinder, [](MeshBuilder& b) { buildCylinder(b, kFine); });
    shape(kCapsule, [](MeshBuilder& b) { buildCapsule(b, kFine); });
    shape(kCoarseSphere, [](MeshBuilder& b) { buildSphere(b, kCoarse); });
    shape(kCoarseCylinder, [](MeshBuilder& b) { buildCylinder(b, kCoarse); });
    shape(kCoarseCapsule, [](MeshBuilder& b) { buildCapsule(b, kCoarse); });
    // This must come before uploadMeshBuffers, which copies these two to the front of the buffers;
    // the ranges recorded above hold only because nothing precedes them.
    shapeVertices = std::move(mb.vertices);
    shapeIndices = std::move(mb.indices);

    glGenVertexArrays(1, &meshVao);
    glBindVertexArray(meshVao);
    glGenBuffers(1, &meshVbo);
    glGenBuffers(1, &meshIbo);
    uploadMeshBuffers();
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
    floatAttribute(0, 3, sizeof(Vertex), offsetof(Vertex, pos));
    floatAttribute(1, 3, sizeof(Vertex), offsetof(Vertex, normal));
    floatAttribute(2, 2, sizeof(Vertex), offsetof(Vertex, uv));
    floatAttribute(3, 1, sizeof(Vertex), offsetof(Vertex, cap));
    floatAttribute(12, 4, sizeof(Vertex), offsetof(Vertex, color));
    floatAttribute(13, 2, sizeof(Vertex), offsetof(Vertex, layer));
    // Locations 4 to 11 advance once per instance. Their pointers are left to bindInstances, which
    // sets them for each draw and switches 11 off when there are no light lists.
    for (GLuint i = 4; i <= 11; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
}

void GlSceneRenderer::Impl::buildParticleQuads() {
    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVerts.vbo);
    floatAttribute(0, 3, sizeof(ParticleVertex), offsetof(ParticleVertex, pos));
    floatAttribute(1, 2, sizeof(ParticleVertex), offsetof(ParticleVertex, uv));
    floatAttribute(2, 4, sizeof(ParticleVertex), offsetof(ParticleVertex, color));
    floatAttribute(3, 1, sizeof(ParticleVertex), offsetof(ParticleVertex, kind));
    std::vector<std::uint32_t> quadIndices;
    quadIndices.reserve(kMaxParticles * 6);
    // Four vertices and six indices per quad: quad 1 uses 4, 5, 6 and 4, 6, 7. The indices never
    // change, and simulateParticles stops at kMaxParticles, so this one buffer covers every frame.
    for (std::uint32_t q = 0; q < kMaxParticles; ++q)
        quadIndices.insert(quadIndices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3});
    glGenBuffers(1, &particleIbo);
    // The index buffer binding belongs to the vertex array, so particleVao must still be bound
    // here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIndices.size() * sizeof(std::uint32_t)),
                 quadIndices.data(), GL_STATIC_DRAW);
}

} // namespace nn::platform
