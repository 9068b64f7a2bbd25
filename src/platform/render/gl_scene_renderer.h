#pragma once

// Draws the scene model (MeshRenderer, SkinnedMeshStandIn, Light, ParticleSystem, Camera) with OpenGL 3.3
// core: a depth pass, then forward shading (up to four lights per shape, tone-mapped as it is drawn) into
// an offscreen target, then a full-screen pass with bloom, brightness, vignette and film grain into the
// framebuffer that was bound when draw() was called (at a render scale below one, that pass runs at the
// scene's size and a last one filters the image up).
//
// Conventions the scene files follow:
//   - a camera, spot light or directional light looks along its object's local +Z, +Y up, +X to the
//     right of the screen;
//   - a box is the unit cube, a sphere has unit diameter, a cylinder or capsule has unit diameter and a
//     height of one (the capsule keeps round caps under any scale), a plane is 1x1 on XZ facing +Y
//     (seen from both sides); all centred on the object and sized by its world scale;
//   - a prop (from the engine's prop library) fits the unit box centred on the object and faces local +Z;
//     its pieces take materials[0], [1] or [2] (a missing one falls back to [0]). An unknown prop is
//     drawn as a box (and logged once);
//   - a model (a furniture catalog id, from the model library) fits the unit box the same way, the box of
//     the parts drawn filling it, in the model's own colours and images.
//     Instances of one model share its mesh and draw together; where it looks small its simplified
//     level is drawn. A renderer whose model cannot be had draws its shape (nothing with modelOnly);
//     one with fallbackFor draws only while that model cannot be had;
//   - textures by name: wood, tiles, wallpaper, carpet, checker, noise; textureScale repeats per metre
//     on boxes and planes, per shape on round ones; an unknown name is plain (and logged once);
//   - a SkinnedMeshStandIn stands on its object's position, height metres tall;
//   - each shape is lit by at most four lights: the strongest of the directional lights and of the
//     sixteen point or spot lights that reach nearest the camera;
//   - isStatic renderers are cached with their transforms: moving one has no effect until the set of
//     static renderers or one of their materials changes.
//
// GL state after draw(): the caller's framebuffer bound, viewport 0,0,width,height, depth test,
// blending and culling off, depth writes on, program and vertex array 0.

#include <filesystem>
#include <memory>

namespace nn::platform {

class Engine;
class Log;
class ModelLibrary;

class GlSceneRenderer {
public:
    explicit GlSceneRenderer(Log& log);
    // Frees the GL objects; the context init() ran in must still be current.
    ~GlSceneRenderer();
    GlSceneRenderer(const GlSceneRenderer&) = delete;
    GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;

    // Once an OpenGL 3.3 core context is current; false with a log line on failure.
    bool init();
    // Where texture layers are kept between runs, before init() (they are made again when missing or
    // damaged); without one, every run makes them.
    void setLayerCache(const std::filesystem::path& folder);
    // Where renderers' models come from (it must outlive the renderer); without one, none are drawn.
    void setModels(ModelLibrary* models);

    struct Options {
        float brightness = 1; // 0.3..2, a gamma-like curve
        bool filmGrain = true;
        bool vignette = true;
        float time = 0; // seconds; animates the grain and the highlight pulse
        // 0.25..1: the scene is drawn at this fraction of the viewport and filtered up by the final
        // pass; preferredRenderScale() suits the machine.
        float renderScale = 1;
        float playerFieldOfView = 60; // what a camera marked playerView is drawn with
        // Passes left out, to measure what each costs (a benchmark's switch; the game draws them all).
        unsigned skipPasses = 0; // Pass bits
    };
    enum Pass : unsigned {
        kDepthPass = 1,    // the walls' depth first
        kOpaquePass = 2,   // the lit shapes
        kOutlinePass = 4,  // the highlight outlines
        kParticlePass = 8, // particles and transparent shapes
        kBloomPass = 16,   // the glow's bright parts and blur
        kFinishPass = 32,  // the bloom, brightness, vignette and grain into the viewport
    };
    // Draws the active camera's view into the current framebuffer (viewport width x height). Without a
    // camera, or before a successful init(), clears it to black.
    void draw(Engine& engine, int width, int height, const Options& options);

    struct Stats {
        int drawCalls = 0;  // every draw call of the frame, the full-screen passes included
        int instances = 0;  // shape instances drawn (a prop counts its pieces)
        int culled = 0;     // instances left out as outside the view or behind a wall
        int lights = 0;     // lights used this frame
        int lightSlots = 0; // lights summed over the instances drawn: what the lit pass loops over
        int particles = 0;  // live particles drawn
    };
    const Stats& stats() const;
    // After init(): whether the context draws on the CPU (Mesa llvmpipe, softpipe).
    bool softwareRasterizer() const;
    // After init(): 1 on a GPU; on a software rasteriser, small enough for 60 frames a second at
    // 1280x720 on two cores.
    float preferredRenderScale() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace nn::platform
