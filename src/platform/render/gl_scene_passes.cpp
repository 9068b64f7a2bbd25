#include "platform/render/gl_scene_internal.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/engine.h"

namespace nn::platform {

// Points the per-instance attributes at one bucket's first instance, so a draw can count its
// instances from zero. Light lists are addressed with the same firstInstance and must therefore
// lie in the same order as the instances.
void GlSceneRenderer::Impl::bindInstances(GLuint instanceVbo, int firstInstance, GLuint lightVbo) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    auto at = [&](std::size_t offset) {
        return reinterpret_cast<void*>(static_cast<std::size_t>(firstInstance) * sizeof(Instance) + offset);
    };
    // A matrix attribute takes one location per column, here 4 to 7.
    for (GLuint col = 0; col < 4; ++col)
        glVertexAttribPointer(4 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(col * sizeof(glm::vec4)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, emissive)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, highlight)));
    if (lightVbo) {
        glEnableVertexAttribArray(11);
        glBindBuffer(GL_ARRAY_BUFFER, lightVbo);
        // The integer form of the call: the plain one would convert the values to floats.
        glVertexAttribIPointer(
            11, 2, GL_UNSIGNED_INT, sizeof(LightList),
            reinterpret_cast<void*>(static_cast<std::size_t>(firstInstance) * sizeof(LightList)));
    } else {
        // Without light lists the array is switched off, so that a draw does not read through a
        // pointer left by an earlier bucket.
        glDisableVertexAttribArray(11);
    }
}

void GlSceneRenderer::Impl::drawMesh(int shape, bool transparent, int count) {
    const MeshRange& m = meshes[static_cast<std::size_t>(shape)][transparent ? 1 : 0];
    if (m.indexCount == 0) return;
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<std::size_t>(m.firstIndex) * 4), count);
    ++stats.drawCalls;
}

void GlSceneRenderer::Impl::setBucketState(int b, GLint shapeLoc, GLint twoSidedLoc) {
    const int shape = shapeOfBucket(b);
    const bool plane = shape == kPlane;
    if (plane) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // The view flips z, so outward faces wind clockwise on screen unless the model mirrors too.
        glFrontFace(bucketMirrored(b) ? GL_CCW : GL_CW);
    }
    if (twoSidedLoc >= 0) glUniform1i(twoSidedLoc, plane ? 1 : 0);
    glUniform1i(shapeLoc, isCapsule(shape) ? 2 : (shape == kBox || shape == kPlane ? 0 : 1));
}

void GlSceneRenderer::Impl::drawBuckets(bool transparent, GLint shapeLoc, GLint twoSidedLoc, Shapes which) {
    const int from = which == Shapes::Models ? bucketOf(kShapeCount, false, false) : 0;
    const int to = which == Shapes::Basic ? bucketOf(kShapeCount, false, false) : visibleSet.bucketCount();
    for (int b = from; b < to; ++b) {
        const auto sb = static_cast<std::size_t>(b);
        if (bucketTransparent(b) != transparent || visibleSet.buckets[sb].empty()) continue;
        setBucketState(b, shapeLoc, twoSidedLoc);
        bindInstances(instances.vbo, visibleSet.first[sb], 0);
        drawMesh(shapeOfBucket(b), transparent, static_cast<int>(visibleSet.buckets[sb].size()));
    }
}

const GlSceneRenderer::Impl::SceneUniforms& GlSceneRenderer::Impl::useSceneProgram(const FrameView& v,
                                                                                   int n) {
    const auto ln = static_cast<std::size_t>(n);
    const SceneUniforms& u = su[ln][v.lit];
    glUseProgram(scenePrograms[ln][v.lit].id());
    if (sceneUniformsSet[ln][v.lit]) return u;
    sceneUniformsSet[ln][v.lit] = true;
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(u.cameraPos, 1, glm::value_ptr(v.eye));
    glm::vec3 ambient = toLinear(camera->ambient);
    glUniform3fv(u.ambient, 1, glm::value_ptr(ambient));
    glUniform3fv(u.moonDir, 1, glm::value_ptr(moonDir));
    glUniform3fv(u.moonColor, 1, glm::value_ptr(moonColor));
    glUniform3fv(u.fogColor, 1, glm::value_ptr(v.fog));
    glUniform1f(u.fogDensity, std::max(camera->fogDensity, 0.0f));
    glUniform1f(u.pulse, v.pulse);
    if (n > 0) {
        glUniform4fv(u.lightA, kLightTableSize, glm::value_ptr(lightA[0]));
        glUniform4fv(u.lightB, kLightTableSize, glm::value_ptr(lightB[0]));
        if (v.lit) glUniform4fv(u.lightC, kLightTableSize, glm::value_ptr(lightC[0]));
    }
    glUniform1i(u.textures, 0);
    return u;
}

void GlSceneRenderer::Impl::chooseScenePrograms(const FrameView& v) {
    std::array<bool, kLightsPerInstance + 1> needed{};
    for (const auto& runs : lightRuns)
        for (std::size_t n = 0; n < needed.size(); ++n)
            needed[n] = needed[n] || runs[n + 1] > runs[n];
    auto& warm = warmPrograms;
    bool warmedOne = false;
    int larger = -1; // the warm program for the most lights seen so far
    for (int n = kLightsPerInstance; n >= 0; --n) {
        const auto sn = static_cast<std::size_t>(n);
        if (!warm[sn][v.lit] && needed[sn] && (!warmedOne || larger < 0)) {
            warm[sn][v.lit] = true;
            warmedOne = true;
        }
        if (warm[sn][v.lit]) larger = n;
        programFor[sn] = larger >= 0 ? larger : n;
    }
}

void GlSceneRenderer::Impl::drawLit(const FrameView& v, bool transparent, Shapes which) {
    const int from = which == Shapes::Models ? bucketOf(kShapeCount, false, false) : 0;
    const int to = which == Shapes::Basic ? bucketOf(kShapeCount, false, false) : visibleSet.bucketCount();
    // The instances of a bucket that program p draws: those with lo..hi lamps, one run in the buffer.
    auto draw = [&](int b, int p) {
        int lo = 0;
        while (lo <= kLightsPerInstance && programFor[static_cast<std::size_t>(lo)] != p)
            ++lo;
        int hi = lo;
        while (hi + 1 <= kLightsPerInstance && programFor[static_cast<std::size_t>(hi) + 1] == p)
            ++hi;
        if (lo > kLightsPerInstance || bucketTransparent(b) != transparent) return;
        const auto sb = static_cast<std::size_t>(b);
        const auto& runs = lightRuns[sb];
        const int first = runs[static_cast<std::size_t>(lo)];
        const int count = runs[static_cast<std::size_t>(hi) + 1] - first;
        if (count <= 0) return;
        const SceneUniforms& u = useSceneProgram(v, p);
        setBucketState(b, u.shape, u.twoSided);
        bindInstances(instances.vbo, visibleSet.first[sb] + first, lights.vbo);
        drawMesh(shapeOfBucket(b), transparent, count);
    };
    if (transparent) {
        // Blended, they keep the order of their buckets.
        for (int b = from; b < to; ++b)
            for (int p = 0; p <= kLightsPerInstance; ++p)
                draw(b, p);
        return;
    }
    // Opaque, program by program: a switch costs more than a draw.
    for (int p = 0; p <= kLightsPerInstance; ++p)
        for (int b = from; b < to; ++b)
            draw(b, p);
}

// Brings the particles up to the engine's time and writes four corners for each, spread along the
// camera's right and up so that they face the viewer. Blended and additive ones go to separate
// lists because they need different blend functions.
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
            // The limit holds for both lists together, since the index buffer has just that many
            // quads. Once it is reached, each remaining emitter stops at its first particle.
            if (total >= kMaxParticles) break;
            const ParticleAppearance a = appearance(fx, p);
            glm::vec3 r = right * a.halfWidth, u = up * a.halfHeight;
            // Corners go round the quad, matching the 0, 1, 2, 0, 2, 3 pattern of
            // buildParticleQuads.
            out.push_back({p.pos - r - u, {0, 0}, a.colour, kind});
            out.push_back({p.pos + r - u, {1, 0}, a.colour, kind});
            out.push_back({p.pos + r + u, {1, 1}, a.colour, kind});
            out.push_back({p.pos - r + u, {0, 1}, a.colour, kind});
            ++total;
        }
    }
    stats.particles = total;
}

GlSceneRenderer::Impl::FrameView
GlSceneRenderer::Impl::frameView(int width, int height, const Options& options, GLint callerFbo) const {
    FrameView v;
    v.width = width;
    v.height = height;
    v.callerFbo = static_cast<GLuint>(callerFbo);
    const float scale = std::clamp(options.renderScale, 0.25f, 1.0f);
    v.scale = scale;
    v.sceneWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    v.sceneHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    v.scaled = v.sceneWidth != width || v.sceneHeight != height;
    // Bloom at a quarter of the scene, but no coarser than an eighth of the viewport, where the glow of
    // small lights would fade; its blur reaches as far across the viewport at any size.
    v.bloomWidth = std::max({1, v.sceneWidth / 4, width / 8});
    v.bloomHeight = std::max({1, v.sceneHeight / 4, height / 8});
    v.blurReach = 4.0f * static_cast<float>(v.bloomWidth) / static_cast<float>(width);

    // The camera: its rotation only, looking along +Z; the z flip turns that into GL's -Z view.
    glm::mat4 camRot = glm::mat4_cast(cameraObject->rotation());
    v.eye = glm::vec3(cameraWorld[3]);
    glm::mat4 view =
        glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(glm::translate(glm::mat4(1), v.eye) * camRot);
    float nearPlane = std::max(camera->nearPlane, 1e-4f);
    float farPlane = std::max(camera->farPlane, nearPlane * 2);
    float fov = camera->fieldOfView;
    if (camera->playerView) fov *= std::clamp(options.playerFieldOfView, 20.0f, 120.0f) / 60.0f;
    glm::mat4 proj =
        glm::perspective(glm::radians(std::clamp(fov, 1.0f, 179.0f)),
                         static_cast<float>(width) / static_cast<float>(height), nearPlane, farPlane);
    v.viewProj = proj * view;
    v.right = glm::vec3(camRot[0]);
    v.up = glm::vec3(camRot[1]);
    v.fog = toLinear(camera->fogColor);
    v.pulse = 0.8f + 0.2f * std::sin(options.time * 5.0f);
    v.grain = options.filmGrain ? 1 : 0;
    v.grainSeed = static_cast<GLuint>(options.time * 24.0f);
    return v;
}

// The post target is needed only when the image is scaled up afterwards. The first failure ends
// the chain, and draw() then clears to black.
bool GlSceneRenderer::Impl::ensureTargets(const FrameView& v) {
    return ensureTarget(scene, v.sceneWidth, v.sceneHeight, true) &&
           (!v.scaled || ensureTarget(post, v.sceneWidth, v.sceneHeight, false)) &&
           ensureTarget(bloomA, v.bloomWidth, v.bloomHeight, false) &&
           ensureTarget(bloomB, v.bloomWidth, v.bloomHeight, false);
}

void GlSceneRenderer::Impl::depthPass(const FrameView& v, bool walls) {
    glBindFramebuffer(GL_FRAMEBUFFER, scene.fbo);
    glViewport(0, 0, v.sceneWidth, v.sceneHeight);
    glClearColor(v.fog.r, v.fog.g, v.fog.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glBindVertexArray(meshVao);
    // Depth first: the costly lighting then runs about once per pixel, not once per layer of walls.
    glUseProgram(depthProgram.id());
    glUniformMatrix4fv(du.viewProj, 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Models stay out of it: one draw call each costs more on a software rasteriser than the overdraw
    // they save, and they are drawn after the walls, which hide most of what lies behind them.
    if (walls) drawBuckets(false, du.shape, -1, Shapes::Basic);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Sent off now, a software rasteriser draws it while the lights and particles are worked out and
    // the lit pass is set up.
    glFlush();
}

void GlSceneRenderer::Impl::uploadLightsAndParticles(Engine& engine, const FrameView& v) {
    lights.upload(lightLists.data(), lightLists.size() * sizeof(LightList));
    simulateParticles(engine, v.right, v.up);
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
}

void GlSceneRenderer::Impl::opaquePass(const FrameView& v) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures);
    // The models first, with depth writes, as the depth pass left them out: the walls and floors behind
    // them then go unlit where they hide them.
    glDepthMask(GL_TRUE);
    drawLit(v, false, Shapes::Models);
    glDepthMask(GL_FALSE);
    drawLit(v, false, Shapes::Basic);
    glDepthMask(GL_TRUE);
}

// Draws the outlined instances from their own set and instance buffer, with the pulse that the
// scene shader gets too. Depth testing stays on, so nearer surfaces hide the outline.
void GlSceneRenderer::Impl::outlinePass(const FrameView& v) {
    if (!visibleOutline.count()) return;
    // The inflated back faces show only around the silhouette.
    glUseProgram(outlineProgram.id());
    glUniformMatrix4fv(ou.viewProj, 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(ou.cameraPos, 1, glm::value_ptr(v.eye));
    glUniform1f(ou.outline, kOutlineWidth);
    glUniform1f(ou.pulse, v.pulse);
    glEnable(GL_CULL_FACE);
    // Culling the front leaves the inflated back faces; the mirrored flag keeps front and back
    // right for flipped instances.
    glCullFace(GL_FRONT);
    glDepthMask(GL_FALSE);
    for (int b = 0; b < visibleOutline.bucketCount(); ++b) {
        auto sb = static_cast<std::size_t>(b);
        if (visibleOutline.buckets[sb].empty()) continue;
        int shape = shapeOfBucket(b);
        glFrontFace(bucketMirrored(b) ? GL_CCW : GL_CW);
        glUniform1i(ou.shape, isCapsule(shape) ? 2 : 0);
        bindInstances(outlineInstances.vbo, visibleOutline.first[sb], 0);
        drawMesh(shape, false, static_cast<int>(visibleOutline.buckets[sb].size()));
    }
    // Later draws count on back-face culling and depth writes, so both are put back.
    glCullFace(GL_BACK);
    glDepthMask(GL_TRUE);
}

void GlSceneRenderer::Impl::particlePass(const FrameView& v) {
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    if (alphaVerts.empty() && additiveVerts.empty()) return;
    glDisable(GL_CULL_FACE);
    glUseProgram(particleProgram.id());
    glUniformMatrix4fv(pu.viewProj, 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(pu.cameraPos, 1, glm::value_ptr(v.eye));
    glUniform3fv(pu.fogColor, 1, glm::value_ptr(v.fog));
    glUniform1f(pu.fogDensity, std::max(camera->fogDensity, 0.0f));
    glBindVertexArray(particleVao);
    auto drawQuads = [&](std::size_t firstVertex, std::size_t vertices, bool additive) {
        if (!vertices) return;
        glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glUniform1i(pu.additive, additive ? 1 : 0);
        // The quads' indices run on through the whole buffer (at most kMaxParticles of them), so the
        // additive ones start at their own first quad's indices.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(firstVertex / 4 * 6 * sizeof(std::uint32_t)));
        ++stats.drawCalls;
    };
    drawQuads(0, alphaVerts.size(), false);
    drawQuads(alphaVerts.size(), additiveVerts.size(), true);
}

// After the particles, with their blending on and depth writes off.
void GlSceneRenderer::Impl::transparentPass(const FrameView& v) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(meshVao);
    drawLit(v, true, Shapes::All);
}

// Bright parts, blurred across then down.
void GlSceneRenderer::Impl::bloomPass(const FrameView& v) {
    const int bw = v.bloomWidth, bh = v.bloomHeight;
    // The full-screen passes draw three vertices without any vertex data, but a vertex array still
    // has to be bound.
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
    // A texture must not be read while it is drawn into, so the blur goes from bloomA to bloomB
    // and back. The result ends in bloomA, where compositePass looks for it.
    glBindFramebuffer(GL_FRAMEBUFFER, bloomB.fbo);
    glUniform2f(blurStep, v.blurReach / static_cast<float>(bw), 0);
    glBindTexture(GL_TEXTURE_2D, bloomA.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, bloomA.fbo);
    glUniform2f(blurStep, 0, v.blurReach / static_cast<float>(bh));
    glBindTexture(GL_TEXTURE_2D, bloomB.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.drawCalls += 3;
}

// The scene with its bloom, brightness, vignette and (at full scale) grain, into the caller's framebuffer
// or, when scaled, the post target.
void GlSceneRenderer::Impl::compositePass(const FrameView& v, const Options& options) {
    glBindFramebuffer(GL_FRAMEBUFFER, v.scaled ? post.fbo : v.callerFbo);
    glViewport(0, 0, v.sceneWidth, v.sceneHeight);
    // When the image is still to be scaled up, the grain waits for upscalePass; added here it
    // would be stretched along with the picture.
    const std::size_t grained = !v.scaled && v.grain ? 1 : 0;
    const CompositeUniforms& c = cu[grained];
    glUseProgram(compositePrograms[grained].id());
    glUniform1i(c.scene, 0);
    glUniform1i(c.bloom, 1);
    // Brightness b bends the curve c(1 + k) / (1 + kc) with k = b^2 - 1: about c^(1/b) over 0.3..2.
    const float brightness = std::clamp(options.brightness, 0.3f, 2.0f);
    // Brightness 1 gives k = 0 and leaves colours alone; 2 gives k = 3, which lifts 0.5 to 2 / 2.5
    // = 0.8 and keeps 1 at 1.
    glUniform1f(c.brightness, brightness * brightness - 1);
    glUniform1f(c.aspect, static_cast<float>(v.width) / static_cast<float>(v.height));
    glUniform1i(c.vignette, options.vignette ? 1 : 0);
    if (grained) glUniform1ui(c.grainSeed, v.grainSeed);
    // Unit 0 comes last so that it stays active: upscalePass binds its source without choosing a
    // unit.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bloomA.colour);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}

// At a render scale below one: the finished image filtered up to the viewport, with the grain.
void GlSceneRenderer::Impl::upscalePass(const FrameView& v) {
    // At full scale compositePass has already written to the caller's framebuffer.
    if (!v.scaled) return;
    glBindFramebuffer(GL_FRAMEBUFFER, v.callerFbo);
    glViewport(0, 0, v.width, v.height);
    const std::size_t grained = v.grain ? 1 : 0;
    glUseProgram(upscalePrograms[grained].id());
    glUniform1i(uu[grained].source, 0);
    if (grained) glUniform1ui(uu[grained].grainSeed, v.grainSeed);
    glBindTexture(GL_TEXTURE_2D, post.colour);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}

void GlSceneRenderer::Impl::draw(Engine& engine, int width, int height, const Options& options) {
    stats = {};
    GLint callerFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &callerFbo);
    const gl::SrgbWritesOff linearWrites;
    glDisable(GL_SCISSOR_TEST);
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
    FrameView v = frameView(width, height, options, callerFbo);
    if (!ensureTargets(v)) {
        clearBlack();
        return;
    }
    selectLights(v.eye);
    stats.lights = pointCount + dirCount + (glm::dot(moonColor, moonColor) > 0 ? 1 : 0);
    collectInstances(v);
    uploadModels();

    const unsigned skip = options.skipPasses;
    depthPass(v, (skip & kDepthPass) == 0);
    // The cone test costs about as much as a light's falloff on a software rasteriser, which runs both
    // sides of a branch: a frame without spot lights does without it.
    v.lit = frameSpots ? 1 : 0;
    sceneUniformsSet = {};
    chooseScenePrograms(v);
    uploadLightsAndParticles(engine, v);
    if (!(skip & kOpaquePass)) opaquePass(v);
    if (!(skip & kOutlinePass)) outlinePass(v);
    if (!(skip & kParticlePass)) {
        particlePass(v);
        transparentPass(v);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (!(skip & kBloomPass)) bloomPass(v);
    if (!(skip & kFinishPass)) {
        compositePass(v, options);
        upscalePass(v);
    }

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    finish();
}

} // namespace nn::platform
