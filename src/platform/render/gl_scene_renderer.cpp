/*
 * Turns a scene graph into the instance buffers and light lists that the GL draw calls work from,
 * and sets up and frees the GL objects behind them. Each frame gather() walks the objects into
 * lists, selectLights() fills the light arrays, and collectInstances() then builds, culls, sorts
 * and uploads the instances, so the first two must have run before it. Static shapes are kept
 * between frames in staticSet and rebuilt when their keys change, while moving ones are made
 * afresh. Instances and their bounds sit in parallel bucket arrays, and every step has to keep the
 * two in the same order.
 */
#include "platform/render/gl_scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/engine.h"
#include "platform/core/prop_library.h"
#include "platform/core/scene_object.h"
#include "platform/render/gl_scene_internal.h"
#include "platform/services/log.h"

namespace nn::platform {

namespace {

// Folds the bytes into the running hash h, xor first and then multiply, so a call's result can be
// passed on as the next call's h. Order matters, and empty input gives h back unchanged.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Detects edits to a static renderer by content. What addRenderer() reads for a static shape has
// to be hashed here, or an edit would leave the old instances in staticSet. The highlight fields
// can stay out because visit() sends highlighted renderers to the dynamic list.
std::uint64_t hashRenderer(const MeshRenderer& r) {
    std::uint64_t h = 1469598103934665603ull;
    h = fnv(h, &r.shape, sizeof r.shape);
    h = fnv(h, r.prop.data(), r.prop.size());
    h = fnv(h, r.model.data(), r.model.size());
    // The extra byte is the string's terminating zero. It marks where a part ends, so the parts
    // "ab", "c" and "a", "bc" feed different bytes to the hash.
    for (const std::string& part : r.modelParts)
        h = fnv(h, part.data(), part.size() + 1);
    h = fnv(h, r.fallbackFor.data(), r.fallbackFor.size());
    h = fnv(h, &r.modelOnly, sizeof r.modelOnly);
    for (const Material& m : r.materials) {
        h = fnv(h, &m.color, sizeof m.color);
        h = fnv(h, &m.emissive, sizeof m.emissive);
        h = fnv(h, m.texture.data(), m.texture.size());
        h = fnv(h, &m.textureScale, sizeof m.textureScale);
    }
    return h;
}

// Read from the right: scale first, then rotate, then move, so scaling follows the object's own
// axes and does not stretch its position.
glm::mat4 localMatrix(const SceneObject& o) {
    return glm::translate(glm::mat4(1), o.localPosition()) * glm::mat4_cast(o.localRotation()) *
           glm::scale(glm::mat4(1), o.localScale());
}

// Meshes, generated once into one vertex and index buffer.

// The six planes of a view-projection, pointing in and normalised.
struct Frustum {
    std::array<glm::vec4, 6> planes;
    // Sphere test against each plane. A centre 2 units outside a plane is rejected with radius 1
    // but kept with radius 3. Near the frustum's corners a sphere can pass all six tests and still
    // be out of view, which costs a draw but loses nothing.
    bool sees(const Bounds& b) const {
        for (const glm::vec4& p : planes)
            if (glm::dot(glm::vec3(p), b.center) + p.w < -b.radius) return false;
        return true;
    }
};

Frustum frustumOf(const glm::mat4& m) {
    // glm matrices are indexed by column, so the transpose makes rows[i] the i-th row. A
    // clip-space limit such as -w <= x then reads as row 3 plus row 0 being non-negative.
    const glm::mat4 rows = glm::transpose(m);
    Frustum f{{rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1], rows[3] - rows[1], rows[3] + rows[2],
               rows[3] - rows[2]}};
    // Dividing by the normal's length makes the plane equation give a distance in world units,
    // which sees() needs to compare it with a radius. The floor avoids dividing by zero for a
    // degenerate matrix.
    for (glm::vec4& p : f.planes)
        p /= std::max(glm::length(glm::vec3(p)), 1e-12f);
    return f;
}

// Appends the instances the frustum sees, small round ones as their coarse mesh; returns how many it
// left out. coarser scales the size below which the coarse mesh serves.
int cullInto(const InstanceSet& from, const Frustum& frustum, const glm::vec3& eye, float coarser,
             InstanceSet& to) {
    int culled = 0;
    // Each shape has four buckets, transparent or not times mirrored or not, hence the division to
    // get back to a shape count. The target is only grown and never emptied here, which lets
    // several sets be gathered into one.
    if (to.bucketCount() < from.bucketCount()) to.resize(from.bucketCount() / 4);
    for (int b = 0; b < from.bucketCount(); ++b) {
        const auto sb = static_cast<std::size_t>(b);
        const int coarse = coarseOf(shapeOfBucket(b));
        // The coarse mesh changes the shape only. Transparency and mirroring carry over, so the
        // instance still lands among buckets of its own kind.
        const auto cb = static_cast<std::size_t>(bucketOf(coarse, bucketTransparent(b), bucketMirrored(b)));
        for (std::size_t i = 0; i < from.buckets[sb].size(); ++i) {
            const Bounds& bounds = from.bounds[sb][i];
            if (!frustum.sees(bounds)) {
                ++culled;
                continue;
            }
            const float below = (isModel(shapeOfBucket(b)) ? kModelCoarseBelow : kCoarseBelow) * coarser;
            // Compares radius over distance with a limit, without dividing, so an eye exactly at
            // the centre is no problem. Halving coarser doubles the distance at which the coarse
            // mesh takes over.
            const bool small = bounds.radius < below * glm::distance(eye, bounds.center);
            const std::size_t target = small ? cb : sb;
            to.buckets[target].push_back(from.buckets[sb][i]);
            to.bounds[target].push_back(bounds);
        }
    }
    return culled;
}

} // namespace

GlSceneRenderer::GlSceneRenderer(Log& log) : impl_(std::make_unique<Impl>(log)) {}
// release() makes GL calls if anything was built, so the context must still be current at this
// point.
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
    return impl_->preferredScale();
}
void GlSceneRenderer::draw(Engine& engine, int width, int height, const Options& options) {
    impl_->draw(engine, width, height, options);
}
// The cache object held so far is dropped together with the old folder, so it cannot go on serving
// the new one.
void GlSceneRenderer::setLayerCache(const std::filesystem::path& folder) {
    impl_->layerCacheFolder = folder;
    impl_->layerCache.reset();
}
// Only the pointer is kept and release() does not delete it, so the library must outlive its use
// here.
void GlSceneRenderer::setModels(ModelLibrary* models) {
    impl_->models = models;
}

// Can be called again: it starts by releasing what an earlier call built. Each failure after that
// releases again, so ready is true only when every step has succeeded.
bool GlSceneRenderer::Impl::init() {
    release();
    if (std::string why; !gl::contextUsable(&why)) {
        log.error("scene renderer: " + why);
        return false;
    }
    const std::string name = gl::rendererName();
    // These are the names of well-known CPU rasterisers. The search is case sensitive and accepts
    // the name anywhere in the renderer string.
    software = name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos ||
               name.find("swrast") != name.npos || name.find("SwiftShader") != name.npos;
    if (!buildPrograms()) {
        release();
        return false;
    }
    buildMeshes();
    for (Stream* st : {&instances, &lights, &outlineInstances, &particleVerts})
        glGenBuffers(1, &st->vbo);
    buildParticleQuads();
    glGenVertexArrays(1, &emptyVao);
    glBindVertexArray(0);
    buildTextures();

    // GL keeps an error flag until it is read, so one check here covers the setup calls above
    // without testing each of them.
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        log.error("scene renderer: OpenGL error " + std::to_string(err) + " while setting up");
        release();
        return false;
    }
    ready = true;
    return true;
}

// Returns at once if nothing was built, which makes it harmless to call twice or before init().
// Every handle is zeroed after deletion, since the tests here and in ensureTarget() take a
// non-zero handle for a live object.
void GlSceneRenderer::Impl::release() {
    if (!scenePrograms[0][0] && !meshVao && !textures) return;
    for (auto& byLights : scenePrograms)
        for (GlProgram& p : byLights)
            p.release();
    for (GlProgram* p :
         {&depthProgram, &outlineProgram, &particleProgram, &brightProgram, &blurProgram,
          &compositePrograms[0], &compositePrograms[1], &upscalePrograms[0], &upscalePrograms[1]})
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
    // The stored static instances carry texture layer numbers, so they have to be made again along
    // with the textures.
    staticCacheValid = false;
    warmPrograms = {};
    ready = false;
}

// Makes the target fit the size asked for, doing nothing when it already does. The depth buffer is
// generated only together with the framebuffer, so a given target must be asked for with the same
// withDepth each time. After a rebuild t.fbo is left bound, while the early return binds nothing,
// so callers cannot count on either.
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
    // The texture has a single level, and GL's default minifying filter expects mipmaps; without
    // this line sampling it would not work.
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

// The name alone is the key, whatever the kind in what. The list is not cleared by release(), so a
// warning is not repeated after a new init() either.
void GlSceneRenderer::Impl::warnOnce(std::string_view what, const std::string& name) {
    for (const std::string& w : warned)
        if (w == name) return;
    warned.push_back(name);
    log.warning("scene renderer: no " + std::string(what) + " '" + name + "', drawing a plain one");
}

// Depth first, parents before children. An inactive object ends the walk for its whole subtree,
// while a disabled component is skipped alone. The lists take raw pointers to components, so they
// hold only as long as the scene is left unchanged.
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
            // A light shines along its object's z axis, the third column of the world matrix.
            // Scale is divided out, and an axis scaled to nothing falls back to +z instead of
            // producing NaN.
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
            // The comparison is strict, so among cameras of equal priority the first one visited
            // wins.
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

// Starts every list from empty, as visit() only appends. With no enabled camera in the scene,
// camera and cameraObject stay null.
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

// Packs the lights into three parallel arrays: position with falloff, colour with cone edge,
// direction with cone softness. The lamps come first, the extra directional lights start at
// kFirstDirectional, and kNoLight is a black entry.
void GlSceneRenderer::Impl::selectLights(const glm::vec3& eye) {
    // Point and spot lights whose reach comes nearest the camera.
    for (LightItem& l : pointLights)
        l.score = std::max(0.0f, glm::distance(eye, l.position) - l.light->range);
    // A lower score is better, and it is zero while the eye is within range. At distance 12 a lamp
    // of range 10 scores 2 and one of range 5 scores 7, so the first is preferred. Only the first
    // pointCount entries end up sorted, and the rest of the code reads no further.
    auto byScore = [](const LightItem& a, const LightItem& b) { return a.score < b.score; };
    pointCount = std::min<int>(kMaxLights, static_cast<int>(pointLights.size()));
    std::partial_sort(pointLights.begin(), pointLights.begin() + pointCount, pointLights.end(), byScore);
    for (int i = 0; i < pointCount; ++i) {
        const LightItem& item = pointLights[static_cast<std::size_t>(i)];
        const Light& l = *item.light;
        float range = std::max(l.range, 1e-3f);
        // The fourth component is the inverse square of the range, from which buildLightLists()
        // gets the range back: 5 is stored as 0.04, and 1 / sqrt(0.04) is 5. The floor on range
        // keeps this finite.
        lightA[i] = glm::vec4(item.position, 1.0f / (range * range));
        bool spot = l.kind == LightKind::Spot;
        // spotAngle is the full cone. For 60 degrees the outer edge is at 30 with cosine 0.866 and
        // the inner at 24 with 0.914, so the softness factor below is about 21.
        float half = glm::radians(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f);
        float cosOuter = std::cos(half), cosInner = std::cos(half * 0.8f);
        // No cosine goes below -1, so -2 marks a light without a cone. buildLightLists() tests
        // against -1.5 to tell the two apart.
        lightB[i] = glm::vec4(toLinear(l.color) * l.intensity, spot ? cosOuter : -2.0f);
        lightC[i] = glm::vec4(item.direction, 1.0f / std::max(cosInner - cosOuter, 1e-4f));
    }
    // The first directional light is every program's own; the others are point lights far away, with
    // no falloff, in every list.
    moonColor = glm::vec3(0);
    moonDir = glm::vec3(0, 1, 0);
    if (!directionalLights.empty()) {
        // Directions point the way the light travels; moonDir points back towards the light.
        moonDir = -directionalLights.front().direction;
        moonColor =
            toLinear(directionalLights.front().light->color) * directionalLights.front().light->intensity;
    }
    // The first directional light is not counted: three give 2, and none gives -1, which is
    // clamped to 0.
    dirCount = std::clamp(static_cast<int>(directionalLights.size()) - 1, 0, kMaxDirectional);
    for (int i = 0; i < dirCount; ++i) {
        const LightItem& item = directionalLights[static_cast<std::size_t>(i) + 1];
        // Placed relative to the eye, so the light stays equally far off wherever the camera goes.
        // The zero in w means no falloff.
        lightA[kFirstDirectional + i] = glm::vec4(eye - item.direction * 1e4f, 0);
        lightB[kFirstDirectional + i] = glm::vec4(toLinear(item.light->color) * item.light->intensity, -2.0f);
        lightC[kFirstDirectional + i] = glm::vec4(0);
    }
    lightA[kNoLight] = glm::vec4(0);
    lightB[kNoLight] = glm::vec4(0, 0, 0, -2.0f);
    lightC[kNoLight] = glm::vec4(0);
}

void GlSceneRenderer::Impl::addShape(int shape, const glm::mat4& model, const Material& m,
                                     const glm::vec3& highlight, InstanceSet& out, bool outline, bool wall) {
    glm::vec3 a(model[0]), b(model[1]), c(model[2]);
    // A negative triple product means the transform mirrors the shape, which turns its triangles'
    // winding around. Such instances get buckets of their own.
    float det = glm::dot(a, glm::cross(b, c));
    bool transparent = m.color.a < 0.999f;
    int bucket = bucketOf(shape, transparent, det < 0);
    Instance inst{model, glm::vec4(toLinear(m.color), std::clamp(m.color.a, 0.0f, 1.0f)),
                  glm::vec4(toLinear(m.emissive), static_cast<float>(textureLayer(m.texture))),
                  glm::vec4(highlight, m.textureScale)};
    // Half the diagonal of the transformed unit box, so the mesh is expected to fit a unit box
    // around its origin. Scales of 2, 3 and 6 give 0.5 * sqrt(49) = 3.5.
    Bounds bounds{glm::vec3(model[3]), 0.5f * std::sqrt(glm::dot(a, a) + glm::dot(b, b) + glm::dot(c, c))};
    bounds.wall = wall;
    out.buckets[static_cast<std::size_t>(bucket)].push_back(inst);
    out.bounds[static_cast<std::size_t>(bucket)].push_back(bounds);
    if (outline && shape != kPlane) {
        // Outlines go into the opaque buckets even when the shape itself is transparent.
        int ob = bucketOf(shape, false, det < 0);
        outlineSet.buckets[static_cast<std::size_t>(ob)].push_back(inst);
        outlineSet.bounds[static_cast<std::size_t>(ob)].push_back(bounds);
    }
}

// Picks one way to draw the renderer, in order: its model, nothing if it is modelOnly, nothing if
// the model it stands in for is available, then its plain shape or prop. A model that has no slot
// falls through to the shape unless modelOnly forbids it.
void GlSceneRenderer::Impl::addRenderer(const MeshRenderer& r, const glm::mat4& world, InstanceSet& out,
                                        bool outline) {
    static const Material kDefault{};
    auto material = [&](int slot) -> const Material& {
        if (r.materials.empty()) return kDefault;
        // A slot past the end takes the first material, so a renderer with one material can colour
        // a prop with many pieces.
        return slot < static_cast<int>(r.materials.size()) ? r.materials[static_cast<std::size_t>(slot)]
                                                           : r.materials[0];
    };
    glm::vec3 highlight = r.highlighted ? toLinear(r.highlightColor) : glm::vec3(0);
    bool withOutline = outline && r.highlighted;
    if (!r.model.empty()) {
        int slot = modelSlot(r);
        if (slot >= 0) {
            addModel(modelSlots[static_cast<std::size_t>(slot)], world, r, highlight, out, withOutline);
            return;
        }
        if (r.modelOnly) return;
    }
    if (!r.fallbackFor.empty() && modelAvailable(r.fallbackFor)) return;
    switch (r.shape) {
    case MeshShape::Box:
        addShape(kBox, world, material(0), highlight, out, withOutline, LightReach::isWall(r, world));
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
    if (const std::vector<PropPiece>* pieces = props ? props->find(r.prop) : nullptr) {
        for (const PropPiece& p : *pieces)
            addShape(shapeIndexOf(p.shape), world * p.local, material(p.material), highlight, out,
                     withOutline);
        return;
    }
    warnOnce("prop", r.prop);
    addShape(kBox, world, material(0), highlight, out, withOutline);
}

// Numbers the static instances from 0 in bucket order and registers the walls among them. Reach
// caches are indexed by these numbers, so they are thrown away whenever the numbering is redone.
void GlSceneRenderer::Impl::indexStaticSet() {
    reach.clear();
    reachCaches.clear();
    std::int32_t id = 0;
    for (int b = 0; b < staticSet.bucketCount(); ++b) {
        const auto sb = static_cast<std::size_t>(b);
        for (std::size_t i = 0; i < staticSet.bounds[sb].size(); ++i) {
            Bounds& bounds = staticSet.bounds[sb][i];
            bounds.id = id++;
            if (bounds.wall) reach.addWall(staticSet.buckets[sb][i].model);
        }
    }
    staticInstances = id;
}

// Without a cache there are no walls, and everything in range counts as lit. For static instances
// the answer is remembered by id: 0 is not yet tested, 1 is blocked, 2 is reached.
bool GlSceneRenderer::Impl::lampReaches(int i, ReachCache* cache, const Instance& inst, const Bounds& b) {
    if (!cache) return true;
    // What moves is looked at again each frame.
    if (b.id < 0 || b.id >= staticInstances)
        return reach.reaches(glm::vec3(lightA[i]), cache->range, inst.model);
    std::uint8_t& known = cache->state[static_cast<std::size_t>(b.id)];
    if (known == 0) known = reach.reaches(glm::vec3(lightA[i]), cache->range, inst.model) ? 2 : 1;
    return known == 2;
}

// Gives each instance its lights, then reorders every bucket by light count. out follows the
// bucket order without gaps, so entry i belongs to instance i of the buffer uploadSet() writes.
// The set must therefore not be reordered or thinned out between the two calls.
void GlSceneRenderer::Impl::buildLightLists(InstanceSet& set, std::vector<LightList>& out) {
    // Each lamp's memory of what it reaches, kept while it stays where it is.
    for (ReachCache& c : reachCaches)
        c.used = false;
    std::array<ReachCache*, kMaxLights> caches{};
    for (int i = 0; i < pointCount; ++i) {
        const LightItem& item = pointLights[static_cast<std::size_t>(i)];
        const float range = 1.0f / std::sqrt(lightA[i].w);
        auto it = std::find_if(reachCaches.begin(), reachCaches.end(),
                               [&](const ReachCache& c) { return c.light == item.light; });
        if (it == reachCaches.end()) it = reachCaches.insert(reachCaches.end(), ReachCache{});
        it->light = item.light;
        // The tolerance absorbs rounding, since the range comes back through a square root. The
        // stored position changes only on a reset, so slow drift adds up until it crosses the
        // limit.
        if (it->state.size() != static_cast<std::size_t>(staticInstances) ||
            glm::distance(it->position, item.position) > 1e-3f || std::abs(it->range - range) > 1e-3f) {
            it->position = item.position;
            it->range = range;
            it->state.assign(static_cast<std::size_t>(staticInstances), 0);
        }
        it->used = true;
    }
    // Pointers only once the list stops changing.
    std::erase_if(reachCaches, [](const ReachCache& c) { return !c.used; });
    for (int i = 0; i < pointCount && reach.walls(); ++i) {
        const Light* light = pointLights[static_cast<std::size_t>(i)].light;
        for (ReachCache& c : reachCaches)
            if (c.light == light) caches[static_cast<std::size_t>(i)] = &c;
    }

    out.clear();
    frameSpots = false;
    lightRuns.resize(static_cast<std::size_t>(set.bucketCount()));
    std::vector<LightList> lists;
    std::vector<Instance> sortedInstances;
    std::vector<Bounds> sortedBounds;
    for (int bucket = 0; bucket < set.bucketCount(); ++bucket) {
        const auto sb = static_cast<std::size_t>(bucket);
        auto& bucketInstances = set.buckets[sb];
        auto& bounds = set.bounds[sb];
        lists.clear();
        std::array<int, kLightsPerInstance + 2> runs{};
        for (std::size_t k = 0; k < bounds.size(); ++k) {
            const Bounds& b = bounds[k];
            // Directional lights past the first, and the lamps whose reach touches the bounds and that
            // no wall hides; past four, the strongest at the centre win.
            std::array<std::pair<float, int>, kMaxLights + kMaxDirectional> found;
            int n = 0;
            for (int i = 0; i < dirCount; ++i) {
                const glm::vec4& c = lightB[kFirstDirectional + i];
                // Strength is stored negated so that ascending order puts the strongest first.
                found[static_cast<std::size_t>(n++)] = {-(c.r + c.g + c.b), kFirstDirectional + i};
            }
            for (int i = 0; i < pointCount; ++i) {
                glm::vec3 d = glm::vec3(lightA[i]) - b.center;
                float reachOf = b.radius + 1.0f / std::sqrt(lightA[i].w);
                float d2 = glm::dot(d, d);
                if (d2 >= reachOf * reachOf) continue;
                if (!lampReaches(i, caches[static_cast<std::size_t>(i)], bucketInstances[k], b)) continue;
                const glm::vec4& c = lightB[i];
                found[static_cast<std::size_t>(n++)] = {-(c.r + c.g + c.b) / (1.0f + d2), i};
            }
            if (n > kLightsPerInstance) {
                std::partial_sort(found.begin(), found.begin() + kLightsPerInstance, found.begin() + n);
                n = kLightsPerInstance;
            }
            LightList list;
            list.count = static_cast<std::uint32_t>(n);
            for (int j = 0; j < n; ++j) {
                const int light = found[static_cast<std::size_t>(j)].second;
                // Five bits per light, so a light index must stay below 32. Lights 3 and 17 pack
                // into 3 + 17 * 32 = 547.
                list.indices |= static_cast<std::uint32_t>(light) << (5 * j);
                frameSpots = frameSpots || lightB[static_cast<std::size_t>(light)].w > -1.5f;
            }
            lists.push_back(list);
            // Counted one place further on, so that the running sum below turns runs[c] into the
            // start of the run with c lights and runs[c + 1] into its end. Light counts of 2, 0,
            // 2, 1 give starts 0, 1, 2 and an end of 4 for the two-light run.
            ++runs[static_cast<std::size_t>(n) + 1];
        }
        // Sorted by the number of lights, each run is one draw with its own program.
        for (std::size_t c = 1; c < runs.size(); ++c)
            runs[c] += runs[c - 1];
        lightRuns[sb] = runs;
        sortedInstances.resize(bucketInstances.size());
        sortedBounds.resize(bounds.size());
        const std::size_t base = out.size();
        out.resize(base + lists.size());
        // The copy is used up as write positions, while lightRuns keeps the untouched starts.
        // Instances with equal counts keep their order.
        std::array<int, kLightsPerInstance + 2> next = runs;
        for (std::size_t k = 0; k < lists.size(); ++k) {
            const auto to = static_cast<std::size_t>(next[lists[k].count]++);
            sortedInstances[to] = bucketInstances[k];
            sortedBounds[to] = bounds[k];
            out[base + to] = lists[k];
        }
        std::swap(bucketInstances, sortedInstances);
        std::swap(bounds, sortedBounds);
    }
}

// Writes the buckets back to back and notes where each begins: sizes 3, 0, 2 give 0, 3, 3. The
// data goes to whatever is bound to GL_ARRAY_BUFFER, so reserve() has to leave this stream's
// buffer bound.
void GlSceneRenderer::Impl::uploadSet(InstanceSet& set, Stream& stream) {
    stream.reserve(static_cast<std::size_t>(set.count()) * sizeof(Instance));
    int first = 0;
    for (int b = 0; b < set.bucketCount(); ++b) {
        const auto& v = set.buckets[static_cast<std::size_t>(b)];
        set.first[static_cast<std::size_t>(b)] = first;
        if (!v.empty())
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(Instance)),
                            static_cast<GLsizeiptr>(v.size() * sizeof(Instance)), v.data());
        first += static_cast<int>(v.size());
    }
}

// Closes the gaps in place, moving instances and bounds together so both arrays stay parallel and
// in order. Returns how many instances were dropped.
int GlSceneRenderer::Impl::leaveOutHidden(const glm::vec3& eye, InstanceSet& set) const {
    if (!reach.walls()) return 0;
    int hidden = 0;
    for (int b = 0; b < set.bucketCount(); ++b) {
        auto& bucket = set.buckets[static_cast<std::size_t>(b)];
        auto& bounds = set.bounds[static_cast<std::size_t>(b)];
        std::size_t kept = 0;
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            if (reach.hides(eye, bucket[i].model)) {
                ++hidden;
                continue;
            }
            bucket[kept] = bucket[i];
            bounds[kept] = bounds[i];
            ++kept;
        }
        bucket.resize(kept);
        bounds.resize(kept);
    }
    return hidden;
}

void GlSceneRenderer::Impl::collectInstances(const FrameView& v) {
    // The world matrix is not put into the key, because isStatic stands for an object that does
    // not move.
    staticKeys.clear();
    for (const MeshItem& item : staticItems)
        staticKeys.push_back({item.renderer, item.renderer->serial(), hashRenderer(*item.renderer)});
    // Has to come before the shapes are added, as addShape() appends to this set while filling
    // another.
    outlineSet.clear();
    // A model that turns out missing brings back its stand-in: the static set is made again.
    if (!staticCacheValid || staticKeys != cachedStaticKeys || staticModelGeneration != modelGeneration) {
        staticSet.clear();
        for (const MeshItem& item : staticItems)
            addRenderer(*item.renderer, item.world, staticSet, false);
        std::swap(cachedStaticKeys, staticKeys);
        staticCacheValid = true;
        staticModelGeneration = modelGeneration;
        indexStaticSet();
    }
    dynamicSet.clear();
    for (const MeshItem& item : dynamicItems)
        addRenderer(*item.renderer, item.world, dynamicSet, true);
    static const Material kNoMaterial{};
    for (const StandInItem& s : standIns) {
        Material m = kNoMaterial;
        m.color = s.standIn->color;
        // All measures below are fractions of the height, so the figure scales as a whole. The
        // floor keeps a zero height from collapsing the matrices.
        float h = std::max(s.standIn->height, 0.01f);
        addShape(kCapsule, s.world * placeInUnitBox({0, 0.36f * h, 0}, {0.3f * h, 0.72f * h, 0.3f * h}), m,
                 glm::vec3(0), dynamicSet, false);
        addShape(kSphere, s.world * placeInUnitBox({0, 0.86f * h, 0}, {0.26f * h, 0.26f * h, 0.26f * h}), m,
                 glm::vec3(0), dynamicSet, false);
    }
    // Only what the camera can see goes to GL: off-screen shapes would still cost vertex work and setup.
    const Frustum frustum = frustumOf(v.viewProj);
    visibleSet.clear();
    visibleOutline.clear();
    // The levels were chosen for the preferred scale; a sharper view shows detail from further away.
    const float coarser = preferredScale() / v.scale;
    int culled = cullInto(staticSet, frustum, v.eye, coarser, visibleSet);
    culled += cullInto(dynamicSet, frustum, v.eye, coarser, visibleSet);
    cullInto(outlineSet, frustum, v.eye, coarser, visibleOutline);
    // Hidden instances must go before the light lists are built, since those need one entry per
    // instance that is uploaded. Outlines are not tested against walls and do not count in culled.
    culled += leaveOutHidden(v.eye, visibleSet);
    buildLightLists(visibleSet, lightLists);
    for (const LightList& l : lightLists)
        stats.lightSlots += static_cast<int>(l.count);
    uploadSet(visibleSet, instances);
    uploadSet(visibleOutline, outlineInstances);
    stats.instances = visibleSet.count();
    stats.culled = culled;
}

} // namespace nn::platform
