// Draws small scenes offscreen (SDL's offscreen driver, Mesa) and reads the pixels back. Skipped where
// no OpenGL 3.3 core context can be made. Under AddressSanitizer run with ASAN_OPTIONS=detect_leaks=0:
// Mesa keeps a few allocations until exit. NN_RENDER_TEST_PNG=<folder> keeps what the fixture drew.

#include "platform/render/gl_scene_renderer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/assets/model_library.h"
#include "platform/core/prop_library.h"
#include "platform/core/render_components.h"
#include "platform/core/world_components.h"
#include "platform/render/gl_screenshot.h"
#include "support/engine_world.h"
#include "support/furniture_archive.h"
#include "support/temp_dir.h"

#include <stb/stb_image.h>

namespace nn::platform {
namespace {

// Checks the renderer by its pixels and its counters: a scene written as JSON is loaded into an
// engine world, drawn, read back as RGBA bytes and measured in small squares around known points.
// project() turns a world point into the pixel such a square is centred on, and Image does the
// measuring. The GlSceneRendererTest fixture makes one hidden window and GL context for the suite,
// and a world and renderer for each test. Tests that walk a table of cases build a fresh world and
// renderer per case in that same context. The context must be current before init() and must
// outlive the renderers.
constexpr int kWidth = 320;
// At 320 by 180 the view is 16:9, so with a 60 degree vertical view it reaches about 1.03 units to
// each side per unit of depth (0.577 * 16 / 9). Scene positions below are picked to fall inside or
// outside that.
constexpr int kHeight = 180;

// The camera stands at (0, 1, 0) looking along +Z with a 60 degree vertical view: a point projects
// like a pinhole, +X to the right.
struct Pixel {
    // Counted from the top left corner with y downwards, the same order as the rows in
    // Image::rgba.
    int x, y;
};
// Takes world coordinates as they are, without subtracting a camera x or z, so a camera elsewhere
// must be allowed for by the caller. z must be positive.
Pixel project(float x, float y, float z) {
    // Distance in pixels at which half the image height spans 30 degrees: 90 / 0.577 is about
    // 155.9. A point one unit aside at depth 1 therefore lands 155.9 pixels from the centre.
    const float focal = (kHeight / 2.0f) / std::tan(glm::radians(30.0f));
    // The y term subtracts the camera's height of 1 and flips the sign, since world y grows
    // upwards and pixel rows grow downwards. For (-1.75, 0.5, 4.5) this gives x = 160 - 60.6 = 99
    // and y = 90 + 17.3 = 107.
    return {static_cast<int>(std::lround(kWidth / 2.0f + x / z * focal)),
            static_cast<int>(std::lround(kHeight / 2.0f - (y - 1.0f) / z * focal))};
}

// Lamp over the left box; the right box and the wall behind are out of its range. The screen box glows
// in the dark by itself.
const char* kRoom = R"({
  "name": "Room",
  "objects": [
    {"name": "Eye", "position": [0, 1, 0],
     "components": [{"class": "Camera", "fieldOfView": 60, "fogDensity": 0.02}]},
    {"name": "Floor", "position": [0, 0, 6], "scale": [12, 1, 12],
     "components": [{"class": "MeshRenderer", "shape": "plane", "materials": [{"color": [0.5, 0.5, 0.5]}]}]},
    {"name": "Wall", "position": [0, 2, 10], "scale": [12, 4, 0.2],
     "components": [{"class": "MeshRenderer", "materials": [{"color": [0.6, 0.6, 0.6]}]}]},
    {"name": "LitBox", "position": [-1.75, 0.5, 5],
     "components": [{"class": "MeshRenderer", "materials": [{"color": [0.8, 0.8, 0.8]}]}]},
    {"name": "DarkBox", "position": [1.75, 0.5, 5],
     "components": [{"class": "MeshRenderer", "materials": [{"color": [0.8, 0.8, 0.8]}],
                     "highlightColor": [1, 0, 0]}]},
    {"name": "Screen", "position": [0, 1.8, 8], "scale": [1, 0.6, 0.1],
     "components": [{"class": "MeshRenderer",
                     "materials": [{"color": [0.1, 0.1, 0.1], "emissive": [0.9, 0.9, 1.0]}]}]},
    {"name": "Lamp", "position": [-1.75, 1.8, 4],
     "components": [{"class": "Light", "kind": "point", "range": 2.5, "intensity": 3,
                     "color": [1, 0.9, 0.8]}]}
  ]
})";

// One frame as it was read back, kWidth by kHeight pixels of four bytes each. The measuring
// methods take the size from those constants and do not check the buffer, so rgba has to be filled
// first.
struct Image {
    std::vector<std::uint8_t> rgba;

    // Mean of a channel (0 red .. 2 blue, 3 for the mean of all three) over the square of half-size r.
    double mean(Pixel c, int r, int channel = 3) const {
        // Both loops are clipped to the image, so a square hanging over an edge averages the part
        // that is inside. A square wholly outside leaves n at 0 and gives 0.
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, c.y - r); y <= std::min(kHeight - 1, c.y + r); ++y) {
            for (int x = std::max(0, c.x - r); x <= std::min(kWidth - 1, c.x + r); ++x) {
                // Rows are packed without padding. Pixel (99, 107) starts at byte (107 * 320 + 99)
                // * 4 = 137356; the cast makes the multiplication run in size_t.
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                // Alpha is left out of the brightness: channel 3 means the average of red, green
                // and blue, not the fourth byte.
                sum += channel == 3 ? (p[0] + p[1] + p[2]) / 3.0 : p[channel];
                ++n;
            }
        }
        return n ? sum / n : 0;
    }
    // A half-size of 320 around the centre reaches past every edge, and the clipping in the other
    // overload cuts it down to exactly the whole frame.
    double mean() const { return mean({kWidth / 2, kHeight / 2}, kWidth); }
    // Mean squared distance of the pixel brightness from the square's own mean: near 0 on a flat
    // surface, large on a patterned one. Unlike mean(), the loops are not clipped, so the square
    // must lie wholly inside the image.
    double variance(Pixel c, int r) const {
        double m = mean(c, r), sum = 0;
        int n = 0;
        for (int y = c.y - r; y <= c.y + r; ++y) {
            for (int x = c.x - r; x <= c.x + r; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                double d = (p[0] + p[1] + p[2]) / 3.0 - m;
                sum += d * d;
                ++n;
            }
        }
        return sum / n;
    }
    // Brightest colour byte anywhere in the frame. Alpha is skipped, as an opaque black image
    // would otherwise report a high value; 0 therefore means truly black.
    int maxValue() const {
        int best = 0;
        for (std::size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3) best = std::max<int>(best, rgba[i]);
        return best;
    }
};

// These points lie on the faces turned to the camera, not at object centres: a unit box at z = 5
// has its front at 4.5. The two boxes mirror each other about the image centre, at (99, 107) and
// (221, 107).
const Pixel kLitBox = project(-1.75f, 0.5f, 4.5f);
const Pixel kDarkBox = project(1.75f, 0.5f, 4.5f);
// High on the right of the wall's front face (10 less half its 0.2 thickness), far from the lamp
// and the screen, at pixel (215, 59). It serves as the unlit reference.
const Pixel kWallAbove = project(3.5f, 3.0f, 9.9f);
// Centre of the glowing screen's front face, pixel (160, 74). The screen is small at this depth,
// so tests measure it with a half-size of 2.
const Pixel kScreen = project(0, 1.8f, 7.95f);

// Window and context are static because they are shared by the suite; context_ being set is the
// one sign that drawing is possible. World and renderer are ordinary members, so a test cannot see
// objects or cached pieces left by another.
class GlSceneRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // SDL picks its video driver during this call, so the environment variable has to be set
        // before it. A failure is stored as a skip reason rather than reported as a test failure.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            skipReason_ = std::string("no SDL video: ") + SDL_GetError();
            return;
        }
        // The attributes apply to windows and contexts made afterwards, so they must come before
        // SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ =
            SDL_CreateWindow("renderer test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // Without a window context_ stays null, so the one check below covers a failure of either
        // step.
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            // The error text is copied before the clean-up, since later SDL calls may replace it.
            // The clean-up undoes just what was made, and leaves TearDownTestSuite nothing to do.
            skipReason_ = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            if (window_) SDL_DestroyWindow(window_);
            window_ = nullptr;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        SDL_GL_MakeCurrent(window_, context_);
    }
    static void TearDownTestSuite() {
        // No context means set-up either never got video started or has already shut it down
        // again; quitting here as well would be one call too many.
        if (!context_) return;
        // Released in the reverse order of creation: the context, then its window, then the video
        // subsystem.
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        context_ = nullptr;
        window_ = nullptr;
    }

    void SetUp() override {
        // Skipping in SetUp keeps the test body from running. TearDown still runs, and resetting
        // the empty renderer_ does nothing.
        if (!context_) GTEST_SKIP() << skipReason_;
        // The renderer logs into the fixture's world, so tests can look for its messages in
        // world_.logged.
        renderer_ = std::make_unique<GlSceneRenderer>(world_.log);
        ASSERT_TRUE(renderer_->init());
    }
    // The renderer goes while the suite's context still exists and before world_, whose log it was
    // given.
    void TearDown() override { renderer_.reset(); }

    void loadRoom() { load(kRoom); }
    // Loads a scene from JSON text into the fixture's world. A scene that does not load fails the
    // test with the first error as the message, if there is one.
    void load(const std::string& json) {
        std::vector<std::string> errors;
        ASSERT_TRUE(world_.tryLoad(json, errors)) << (errors.empty() ? "" : errors[0]);
    }

    // No grain or vignette unless asked: pixel comparisons stay exact.
    Image draw(float brightness = 1) {
        GlSceneRenderer::Options options;
        options.brightness = brightness;
        options.filmGrain = false;
        options.vignette = false;
        return drawWith(options);
    }
    // Draws the fixture's world with its renderer and returns the pixels of that frame.
    // renderer_->stats() describes the same frame until the next draw.
    Image drawWith(const GlSceneRenderer::Options& options) {
        renderer_->draw(world_.engine(), kWidth, kHeight, options);
        Image image;
        std::string error;
        EXPECT_TRUE(readFramebufferRgba(kWidth, kHeight, image.rgba, &error)) << error;
        // File names join the test's name and a counter that starts at 0 with each fixture object,
        // so the brightness test leaves BrightnessRaisesTheWholeImage-0.png to -2.png. Tests that
        // draw with a renderer of their own do not pass through here and leave no picture.
        if (const char* dir = std::getenv("NN_RENDER_TEST_PNG")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->name()) + "-" + std::to_string(drawn_++) + ".png";
            EXPECT_TRUE(writeFramebufferPng(std::filesystem::path(dir) / name, kWidth, kHeight, &error))
                << error;
        }
        return image;
    }

    MeshRenderer* mesh(const std::string& path) { return world_.at(path)->get<MeshRenderer>(); }

    nn::testing::EngineWorld world_;
    std::unique_ptr<GlSceneRenderer> renderer_;
    // Numbers the saved pictures within one test.
    int drawn_ = 0;
    // Static inline members need no separate definition, and outlive the fixture object that gtest
    // makes anew for each test.
    static inline SDL_Window* window_ = nullptr;
    static inline SDL_GLContext context_ = nullptr;
    static inline std::string skipReason_;
};

TEST_F(GlSceneRendererTest, LampLightsItsBoxAndLeavesTheRestDark) {
    loadRoom();
    Image image = draw();

    EXPECT_GT(image.maxValue(), 100) << "the image is blank";
    // A half-size of 4 covers 9 by 9 pixels, well inside the box face, which reaches about 17
    // pixels to each side of its centre.
    const double lit = image.mean(kLitBox, 4);
    const double dark = image.mean(kDarkBox, 4);
    const double wall = image.mean(kWallAbove, 4);
    // The factor alone would pass on a nearly black image, such as 1 against 0, so the fixed 20
    // also demands a visible amount of light.
    EXPECT_GT(lit, 3 * dark + 20) << "lit " << lit << " dark " << dark;
    EXPECT_GT(lit, 3 * wall + 20) << "lit " << lit << " wall " << wall;
    EXPECT_GT(image.mean(kScreen, 2), 3 * wall + 20) << "an emissive material glows in the dark";
    EXPECT_EQ(renderer_->stats().lights, 1);
    // Floor, wall, two boxes and screen; the camera and the lamp are not drawn as instances.
    EXPECT_EQ(renderer_->stats().instances, 5);
}

TEST_F(GlSceneRendererTest, LightChangesShowOnTheNextFrame) {
    loadRoom();
    Light* lamp = world_.at("Lamp")->get<Light>();
    const double before = draw().mean(kLitBox, 4);

    // The component is changed directly, with no call telling the renderer, so the next draw has
    // to pick the new values up by itself.
    lamp->color = {0.1f, 0.2f, 1.0f, 1};
    Image blue = draw();
    EXPECT_GT(blue.mean(kLitBox, 4, 2), blue.mean(kLitBox, 4, 0) + 40) << "the box turns blue";

    // Turned into a spot looking along +Z, over the box and past it.
    lamp->color = {1, 0.9f, 0.8f, 1};
    // From (-1.75, 1.8, 4) along +Z the box's far top edge is the part nearest the axis, and it
    // still lies 0.8 down over 1.5 forward, some 28 degrees off. A 20 degree spot misses it.
    lamp->kind = LightKind::Spot;
    lamp->spotAngle = 20;
    const double spot = draw().mean(kLitBox, 4);
    EXPECT_LT(spot, before / 3) << "before " << before << " spot " << spot;

    // Returning to the first state must also return the first brightness, which shows that nothing
    // from the spot or the blue light lingers.
    lamp->kind = LightKind::Point;
    EXPECT_NEAR(draw().mean(kLitBox, 4), before, 2) << "back to a point light";

    lamp->intensity = 0;
    const double off = draw().mean(kLitBox, 4);
    EXPECT_LT(off, before / 3) << "before " << before << " off " << off;
}

// Two boxes, left and right, and one light under test; spots and directional lights shine along +Z.
TEST_F(GlSceneRendererTest, EachKindOfLightReachesWhereItShines) {
    // The boxes stand where the room's two boxes stand and the camera is in the same place, so
    // kLitBox and kDarkBox are reused. The camera gives no field of view here, so this relies on
    // the default agreeing with project().
    struct Case {
        const char* what;
        // Pasted into the scene's object list, so it may hold more than one object: the last case
        // adds a ceiling after the light.
        const char* light; // the light's object
        bool left, right;  // which box it lights
    };
    // The spot's angles aim at the centre of the left box's front: 1.75 aside over 3.5 forward is
    // 26.6 degrees, and 1 down over the 3.91 travelled is 14.3. In the ceiling case that point is
    // 1.39 from the lamp, inside the range of 2.5, so darkness there can come from the slab alone.
    const Case cases[] = {
        {"point over the left box",
         R"({"name": "L", "position": [-1.75, 1.8, 4], "components": [{"class": "Light", "range": 2.5, "intensity": 3}]})",
         true, false},
        // From by the camera, turned 26.6 degrees left and 14.3 down: straight at the left box.
        {"narrow spot at the left box",
         R"({"name": "L", "position": [0, 1.5, 1], "rotation": [14.3, -26.6, 0],
             "components": [{"class": "Light", "kind": "spot", "spotAngle": 20, "range": 10, "intensity": 4}]})",
         true, false},
        {"directional from behind the camera",
         R"({"name": "L", "rotation": [30, 0, 0], "components": [{"class": "Light", "kind": "directional"}]})",
         true, true},
        // A static slab between the lamp and the box, above the camera's line of sight: no light comes
        // through, though the box is well within the lamp's range.
        {"point over the left box, a ceiling between",
         R"({"name": "L", "position": [-1.75, 1.8, 4], "components": [{"class": "Light", "range": 2.5, "intensity": 3}]},
            {"name": "Ceiling", "position": [-1.75, 1.3, 4.5], "scale": [2, 0.1, 3],
             "components": [{"class": "MeshRenderer", "isStatic": true}]})",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nn::testing::EngineWorld world;
        std::vector<std::string> errors;
        // The fixed part ends in a comma after the right box, so c.light completes the list and
        // the last piece closes the array and the scene.
        ASSERT_TRUE(world.tryLoad(std::string(R"({"name": "Two", "objects": [
          {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fogDensity": 0}]},
          {"name": "Left", "position": [-1.75, 0.5, 5], "components": [{"class": "MeshRenderer"}]},
          {"name": "Right", "position": [1.75, 0.5, 5], "components": [{"class": "MeshRenderer"}]}, )") +
                                      c.light + "]}",
                                  errors))
            << (errors.empty() ? "" : errors[0]);
        GlSceneRenderer renderer(world.log);
        ASSERT_TRUE(renderer.init());
        renderer.draw(world.engine(), kWidth, kHeight, GlSceneRenderer::Options{1, false, false, 0});
        Image image;
        ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, image.rgba, nullptr));
        const double left = image.mean(kLitBox, 4), right = image.mean(kDarkBox, 4);
        // One threshold decides lit or unlit, and comparing the two booleans makes a box that is
        // wrongly lit fail just like one that is wrongly dark.
        EXPECT_EQ(left > 60, c.left) << "left " << left;
        EXPECT_EQ(right > 60, c.right) << "right " << right;
        EXPECT_EQ(renderer.stats().lights, 1);
    }
}

// A static wall across the view hides a box behind it: the box is not drawn at all, until it moves out
// from behind.
TEST_F(GlSceneRendererTest, WhatAWallHidesIsNotDrawn) {
    load(R"({"name": "Walled", "objects": [
      {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera"}]},
      {"name": "Wall", "position": [0, 1, 3], "scale": [4, 3, 0.15], "components": [{"class": "MeshRenderer", "isStatic": true}]},
      {"name": "Box", "position": [0, 0.5, 5], "components": [{"class": "MeshRenderer"}]}]})");
    // The picture is not needed here; the draw is made for the counters it leaves. The wall is the
    // one instance and the hidden box is the one culled.
    draw();
    EXPECT_EQ(renderer_->stats().instances, 1);
    EXPECT_EQ(renderer_->stats().culled, 1);
    // Seen past the wall's edge (2 / 2.925 * 4.5), the hidden strip ends near x = 3.08 at the
    // depth of the box's front. The moved box reaches from 3 to 4, so most of it shows and it must
    // be drawn whole.
    world_.at("Box")->setLocalPosition({3.5f, 0.5f, 5});
    draw();
    EXPECT_EQ(renderer_->stats().instances, 2) << "out from behind the wall";
}

TEST_F(GlSceneRendererTest, HighlightShowsInItsColourOnADarkObject) {
    loadRoom();
    // DarkBox is outside the lamp's range, so the gain measured against this frame comes from the
    // highlight and not from lighting.
    Image plain = draw();
    mesh("DarkBox")->highlighted = true;
    Image lit = draw();

    const double redGain = lit.mean(kDarkBox, 8, 0) - plain.mean(kDarkBox, 8, 0);
    // Green is compared as a share of the red gain: a white or grey glow would raise both alike
    // and fail.
    const double greenGain = lit.mean(kDarkBox, 8, 1) - plain.mean(kDarkBox, 8, 1);
    EXPECT_GT(redGain, 60) << "the highlighted box stands out";
    EXPECT_LT(greenGain, redGain / 3) << "in the highlight colour";
    EXPECT_NEAR(lit.mean(kLitBox, 4), plain.mean(kLitBox, 4), 1.0) << "other objects are untouched";
}

TEST_F(GlSceneRendererTest, BrightnessRaisesTheWholeImage) {
    loadRoom();
    const double low = draw(0.5f).mean();
    const double normal = draw(1).mean();
    const double high = draw(2).mean();
    EXPECT_LT(low, normal);
    EXPECT_LT(normal, high);
    // Order alone would accept tiny differences. Four times the brightness setting must at least
    // triple the mean, and the next check keeps near-black images from passing on the ratio.
    EXPECT_GT(high, 3 * low) << "low " << low << " high " << high;
    EXPECT_GT(high, low + 10);
}

// On an evenly lit view, at any render scale: the vignette darkens the corners only, the grain changes
// pixels but not the mean.
TEST_F(GlSceneRendererTest, VignetteAndGrainFinishTheImage) {
    load(R"({"name": "Grey", "objects": [
      {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fogDensity": 0}]},
      {"name": "Backdrop", "position": [0, 1, 3], "scale": [20, 20, 0.1],
       "components": [{"class": "MeshRenderer", "materials": [{"color": [0, 0, 0], "emissive": [0.3, 0.3, 0.3]}]}]}
    ]})");
    for (float scale : {1.0f, 0.5f, 0.25f}) {
        SCOPED_TRACE(scale);
        // The backdrop glows by itself and fills the view, with no lamp and no fog, so any
        // unevenness in a frame comes from the finishing steps.
        auto render = [&](bool vignette, bool grain) {
            // The options are filled by position and take grain before vignette, the reverse of
            // this lambda's parameters.
            return drawWith(GlSceneRenderer::Options{1, grain, vignette, 2.5f, scale});
        };
        // With a half-size of 6 the corner square spans pixels 2 to 14 both ways, close to the
        // corner yet inside the image.
        const Pixel corner{8, 8}, centre{kWidth / 2, kHeight / 2};
        Image clean = render(false, false);
        // These two are assertions because the comparisons below mean nothing if the plain image
        // is uneven or too dark to lose a quarter of its brightness visibly.
        ASSERT_NEAR(clean.mean(corner, 6), clean.mean(centre, 6), 2) << "the backdrop is even";
        ASSERT_GT(clean.mean(centre, 6), 60);

        Image vignetted = render(true, false);
        EXPECT_LT(vignetted.mean(corner, 6), 0.75 * clean.mean(corner, 6));
        EXPECT_NEAR(vignetted.mean(centre, 6), clean.mean(centre, 6), 1);

        Image grainy = render(false, true);
        // Taken over the whole frame, brighter and darker grains must cancel out to within 1.5
        // levels.
        EXPECT_NEAR(grainy.mean(), clean.mean(), 1.5);
        int differing = 0;
        // Steps from pixel to pixel and compares the red byte, so a pixel counts once at most.
        // More than 28800 of the 57600 must differ.
        for (std::size_t i = 0; i < clean.rgba.size(); i += 4)
            differing += clean.rgba[i] != grainy.rgba[i];
        EXPECT_GT(differing, kWidth * kHeight / 2) << "grain touches most pixels";
    }
}

// Drawn smaller and filtered up, the room keeps its light and dark where they were.
TEST_F(GlSceneRendererTest, ASmallerRenderScaleKeepsThePicture) {
    loadRoom();
    auto render = [&](float scale) { return drawWith(GlSceneRenderer::Options{1, false, false, 0, scale}); };
    // Full scale is the reference; the smaller scales must match it point by point and also keep
    // the contrast between lit and unlit box.
    const Image full = render(1);
    for (float scale : {0.5f, 0.25f}) {
        SCOPED_TRACE(scale);
        const Image small = render(scale);
        for (Pixel p : {kLitBox, kDarkBox, kWallAbove})
            EXPECT_NEAR(small.mean(p, 2), full.mean(p, 2), 8) << "at " << p.x << ", " << p.y;
        EXPECT_GT(small.mean(kLitBox, 4), 3 * small.mean(kDarkBox, 4) + 20);
        // Coarser, the bloom spreads a small bright thing's glow a little wider.
        EXPECT_GT(small.mean(kScreen, 2), 0.8 * full.mean(kScreen, 2));
    }
    // A scale below 1 is preferred exactly when the context rasterizes in software, so the check
    // holds on either kind of driver.
    EXPECT_EQ(renderer_->preferredRenderScale() < 1, renderer_->softwareRasterizer());
    // The preference does not go below the smallest scale tried in the loop above.
    EXPECT_GE(renderer_->preferredRenderScale(), 0.25f);
}

// Whatever hides an object hides it from the renderer too; the emissive screen shows it best.
TEST_F(GlSceneRendererTest, OnlyActiveEnabledThingsAreDrawn) {
    // hide is a plain function pointer, which the lambdas convert to because they capture nothing.
    struct Case {
        const char* what;
        void (*hide)(nn::testing::EngineWorld&);
    };
    const Case cases[] = {
        {"object inactive", [](nn::testing::EngineWorld& w) { w.at("Screen")->setActive(false); }},
        {"renderer disabled",
         [](nn::testing::EngineWorld& w) { w.at("Screen")->get<MeshRenderer>()->setEnabled(false); }},
        {"parent inactive",
         [](nn::testing::EngineWorld& w) {
             // The group is made at run time and the screen moved under it, so the screen's own
             // active flag stays on and the parent's state alone must hide it.
             SceneObject* group = w.engine().createObject("Group");
             w.at("Screen")->setParent(group);
             group->setActive(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, since hide() is not undone.
        nn::testing::EngineWorld world;
        std::vector<std::string> errors;
        ASSERT_TRUE(world.tryLoad(kRoom, errors));
        GlSceneRenderer renderer(world.log);
        ASSERT_TRUE(renderer.init());
        GlSceneRenderer::Options options{1, false, false, 0};
        renderer.draw(world.engine(), kWidth, kHeight, options);
        Image shown;
        ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, shown.rgba, nullptr));
        c.hide(world);
        // The same renderer draws before and after, so it must drop something it has already
        // shown, not merely leave it out of a first frame.
        renderer.draw(world.engine(), kWidth, kHeight, options);
        Image hidden;
        ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, hidden.rgba, nullptr));
        EXPECT_GT(shown.mean(kScreen, 2), hidden.mean(kScreen, 2) + 40);
        // The room's five meshes without the screen.
        EXPECT_EQ(renderer.stats().instances, 4);
    }
}

TEST_F(GlSceneRendererTest, TheHighestPriorityActiveCameraDraws) {
    loadRoom();
    SceneObject* back = world_.engine().createObject("BackEye");
    back->setLocalPosition({0, 1, 0});
    // Half a turn about the vertical axis makes this camera look along -Z from the same spot as
    // Eye, away from everything in the room.
    back->setLocalEulerAngles({0, 180, 0});
    Camera* backCamera = back->add<Camera>();
    backCamera->priority = 1;
    EXPECT_LT(draw().mean(kScreen, 2), 10) << "the higher priority camera looks away from the screen";

    // With 1 the new camera wins and with -1 it loses, so Eye's unset priority has to lie between
    // the two.
    backCamera->priority = -1;
    EXPECT_GT(draw().mean(kScreen, 2), 60);

    // One camera is switched off through its object and the other through its component; either
    // must take it out of the choice.
    world_.at("Eye")->setActive(false);
    back->get<Camera>()->setEnabled(false);
    Image none = draw();
    EXPECT_EQ(none.maxValue(), 0) << "no camera: black";
    // The counters have to be cleared even when there is no camera and nothing is drawn.
    EXPECT_EQ(renderer_->stats().drawCalls, 0);
}

// Culling and lighting must not lose faces that are turned around: the lamp by the camera lights the
// front of a mirrored box and the underside of a plane. Were the wrong faces kept, the inside of the box
// or the top of the plane would show, turned away from the lamp and dark.
TEST_F(GlSceneRendererTest, MirroredAndUndersideFacesAreLit) {
    load(R"({"name": "Faces", "objects": [
      {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fogDensity": 0}]},
      {"name": "Lamp", "position": [0, 1, 1], "components": [{"class": "Light", "range": 10, "intensity": 3}]},
      {"name": "Mirrored", "position": [-1.5, 1, 5], "scale": [-1, 1, 1],
       "components": [{"class": "MeshRenderer"}]},
      {"name": "Ceiling", "position": [1.5, 2, 5], "components": [{"class": "MeshRenderer", "shape": "plane"}]}
    ]})");
    // A scale of -1 on one axis reverses the winding of the box's triangles, and the plane at
    // height 2 is seen from the camera's height of 1, from below.
    Image image = draw();
    EXPECT_GT(image.mean(project(-1.5f, 1, 4.5f), 3), 80);
    // The plane is seen at a shallow angle and covers few rows, so the square is just 3 by 3
    // pixels.
    EXPECT_GT(image.mean(project(1.5f, 2, 5), 1), 40);
}

TEST_F(GlSceneRendererTest, ProceduralTexturesPatternTheSurface) {
    // An empty name and an unknown one both give a plain surface, but the unknown one must also be
    // reported.
    struct Case {
        const char* texture;
        bool patterned;
    };
    for (const Case c : {Case{"checker", true}, Case{"", false}, Case{"no such texture", false}}) {
        SCOPED_TRACE(c.texture);
        nn::testing::EngineWorld world;
        std::vector<std::string> errors;
        // The card is a plane turned by -90 degrees to face the camera, lit by a directional light
        // so that its brightness is the same all over and variance comes from the texture.
        ASSERT_TRUE(world.tryLoad(std::string(R"({"name": "T", "objects": [
          {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fogDensity": 0}]},
          {"name": "Sun", "rotation": [60, 0, 0], "components": [{"class": "Light", "kind": "directional"}]},
          {"name": "Card", "position": [0, 1, 3], "rotation": [-90, 0, 0], "scale": [3, 1, 3],
           "components": [{"class": "MeshRenderer", "shape": "plane",
                           "materials": [{"texture": ")") +
                                      c.texture + R"(", "textureScale": 1}]}]}]})",
                                  errors));
        GlSceneRenderer renderer(world.log);
        ASSERT_TRUE(renderer.init());
        renderer.draw(world.engine(), kWidth, kHeight, GlSceneRenderer::Options{1, false, false, 0});
        Image image;
        ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, image.rgba, nullptr));
        const Pixel centre = project(0, 1, 3);
        EXPECT_GT(image.mean(centre, 20), 40) << "the card is lit";
        // A variance of 400 is a spread of about 20 levels around the mean; 30 is between 5 and 6,
        // room for slight shading.
        if (c.patterned)
            EXPECT_GT(image.variance(centre, 20), 400);
        else
            EXPECT_LT(image.variance(centre, 20), 30);
        // A fresh world per case keeps the count exact: one warning for the unknown name, none for
        // the other two.
        EXPECT_EQ(world.logged.warnings().size(), std::string(c.texture) == "no such texture" ? 1u : 0u);
    }
}

TEST_F(GlSceneRendererTest, PropsAndStandInsAreComposedOfShapes) {
    struct Case {
        const char* components;
        bool many; // several pieces, or exactly the count below
        int instances;
    };
    const Case cases[] = {
        {R"({"class": "MeshRenderer", "shape": "prop", "prop": "stool"})", false, 4},
        {R"({"class": "MeshRenderer", "shape": "prop", "prop": "no such prop"})", false, 1},
        {R"({"class": "SkinnedMeshStandIn", "height": 0.6})", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        nn::testing::EngineWorld world;
        // A seat on three legs, registered as the game registers its furniture.
        std::vector<PropPiece> stool = {PropPiece::at(MeshShape::Box, {0, 0.45f, 0}, {1, 0.1f, 1}, 0)};
        for (float x : {-0.4f, 0.0f, 0.4f})
            stool.push_back(PropPiece::at(MeshShape::Cylinder, {x, -0.05f, 0}, {0.1f, 0.9f, 0.1f}, 0));
        world.engine().props().add("stool", stool);
        std::vector<std::string> errors;
        ASSERT_TRUE(world.tryLoad(std::string(R"({"name": "P", "objects": [
          {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera"}]},
          {"name": "Thing", "position": [0, 0.5, 3], "components": [)") +
                                      c.components + "]}]}",
                                  errors))
            << (errors.empty() ? "" : errors[0]);
        GlSceneRenderer renderer(world.log);
        ASSERT_TRUE(renderer.init());
        renderer.draw(world.engine(), kWidth, kHeight, GlSceneRenderer::Options{});
        if (c.many)
            EXPECT_GT(renderer.stats().instances, 5);
        else
            EXPECT_EQ(renderer.stats().instances, c.instances);
    }
}

TEST_F(GlSceneRendererTest, ParticlesLiveWhilePlayingAndDieOutAfter) {
    // Each effect gets its own world and renderer, so particles of one cannot be counted with the
    // next.
    for (const char* effect : {"milk", "fire", "gas", "bats", "water_drops"}) {
        SCOPED_TRACE(effect);
        nn::testing::EngineWorld world;
        std::vector<std::string> errors;
        ASSERT_TRUE(world.tryLoad(std::string(R"({"name": "P", "objects": [
          {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera"}]},
          {"name": "Fx", "position": [0, 1, 3],
           "components": [{"class": "ParticleSystem", "playOnStart": true, "effect": ")") +
                                      effect + R"("}]}]})",
                                  errors));
        GlSceneRenderer renderer(world.log);
        ASSERT_TRUE(renderer.init());
        GlSceneRenderer::Options options{1, false, false, 0};
        Image before;
        // Taken before the first world frame, as the picture to compare with. Grain and vignette
        // are off, so that they cannot make the two frames differ.
        renderer.draw(world.engine(), kWidth, kHeight, options);
        ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, before.rgba, nullptr));
        // The world steps and the renderer draws in turn, as in a running game. The count read
        // afterwards belongs to the last of the 60 draws.
        for (int i = 0; i < 60; ++i) {
            world.frames(1);
            renderer.draw(world.engine(), kWidth, kHeight, options);
        }
        const int playing = renderer.stats().particles;
        EXPECT_GT(playing, 2);
        EXPECT_LE(playing, 256);
        Image during;
        ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, during.rgba, nullptr));
        EXPECT_NE(during.rgba, before.rgba) << "the particles show";

        world.at("Fx")->get<ParticleSystem>()->stop();
        // Stopping need not remove living particles at once; 300 further frames give them time to
        // run out, after which none may remain.
        for (int i = 0; i < 300; ++i) {
            world.frames(1);
            renderer.draw(world.engine(), kWidth, kHeight, options);
        }
        EXPECT_EQ(renderer.stats().particles, 0);
    }
}

// A house of a few hundred pieces: static and moving, several materials and textures.
TEST_F(GlSceneRendererTest, HundredsOfBoxesTakeFewDrawCalls) {
    load(R"({"name": "Many", "objects": [
      {"name": "Eye", "position": [0, 1, -2], "components": [{"class": "Camera"}]},
      {"name": "Lamp", "position": [0, 2, 3], "components": [{"class": "Light", "range": 6}]}]})");
    const char* textures[] = {"", "wood", "tiles", "wallpaper", "carpet"};
    std::vector<MeshRenderer*> boxes;
    // Fills three layers of 20 by 5. Box 0 is at (-10, 0, 4), box 37 at (7, 1, 4) and box 250 at
    // (0, 2, 6); i / 100 is an integer division, so depth goes in whole steps.
    for (int i = 0; i < 300; ++i) {
        SceneObject* o = world_.engine().createObject("Box" + std::to_string(i));
        o->setLocalPosition(
            {static_cast<float>(i % 20) - 10, static_cast<float>(i / 20 % 5), 4.0f + i / 100});
        o->setLocalScale(glm::vec3(0.8f));
        auto* r = o->add<MeshRenderer>();
        // Every third box moves and the other 200 are static, so both ways of drawing are used in
        // one frame.
        r->isStatic = i % 3 != 0;
        // Seven shades and five textures repeat at different steps, which spreads the boxes over
        // 35 different materials.
        r->materials[0].color = {0.2f + 0.1f * static_cast<float>(i % 7), 0.5f, 0.5f, 1};
        r->materials[0].texture = textures[i % 5];
        boxes.push_back(r);
    }
    Image first = draw();
    // Held by reference on purpose: it shows the counters of later draws too, which the 299 below
    // depends on.
    const auto& stats = renderer_->stats();
    EXPECT_LE(stats.drawCalls, 200);
    // A box is either drawn or culled, so the two counters must add up to the full number with
    // nothing lost or counted twice.
    EXPECT_EQ(stats.instances + stats.culled, 300);
    EXPECT_GT(stats.culled, 0) << "the rows reach past the edges of the view";
    EXPECT_GT(stats.instances, 100);

    // A static piece's new material shows although static pieces are cached.
    const Pixel centre = project(0, 0, 5.6f); // box 10's front face, seen from z = -2
    // The material is edited in place on a static box (10 % 3 is 1), so the renderer has to notice
    // the change without being told.
    boxes[10]->materials[0].emissive = {1, 1, 1, 1};
    ASSERT_TRUE(boxes[10]->isStatic);
    Image changed = draw();
    EXPECT_GT(changed.mean({centre.x, centre.y}, 1), first.mean({centre.x, centre.y}, 1) + 40);

    // Box 11 is static as well; switched off, it must leave both counters rather than move to the
    // culled ones.
    boxes[11]->object().setActive(false);
    draw();
    EXPECT_EQ(stats.instances + stats.culled, 299) << "a static piece going away empties its place";
}

// Models from a small archive: a pyramid glowing green (a model whose materials do not glow takes the
// renderer's emission whole) where a box would stand, a red stand-in beside it for the same model, and
// one for a model no catalog lists.
TEST_F(GlSceneRendererTest, ModelsDrawInTheirShapesBoxAndFallBackToItWithout) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "furniture");
    test::writeZip(dir / "furniture" / "test.sh3f", test::testArchive());
    ModelLibrary models(world_.log, {dir / "furniture", dir / "cache", {}});
    load(R"({"name": "Models", "objects": [
      {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fogDensity": 0}]},
      {"name": "Pyramid", "position": [-1, 1, 4],
       "components": [{"class": "MeshRenderer", "model": "Test#pyramid",
                       "materials": [{"color": [0, 0, 0], "emissive": [0, 1, 0]}]}]},
      {"name": "Twin", "position": [-1, 2.2, 4], "active": false,
       "components": [{"class": "MeshRenderer", "model": "Test#pyramid",
                       "materials": [{"color": [0, 0, 0], "emissive": [0, 1, 0]}]}]},
      {"name": "StandIn", "position": [1, 1, 4],
       "components": [{"class": "MeshRenderer", "fallbackFor": "Test#pyramid",
                       "materials": [{"color": [0, 0, 0], "emissive": [1, 0, 0]}]}]},
      {"name": "OnlyWithModel", "position": [0, 2.2, 4],
       "components": [{"class": "MeshRenderer", "model": "Test#pyramid", "modelOnly": true,
                       "materials": [{"color": [0, 0, 0], "emissive": [0, 0, 1]}]}]},
      {"name": "Unknown", "position": [0, -0.2, 4],
       "components": [{"class": "MeshRenderer", "model": "Test#unknown",
                       "materials": [{"color": [0, 0, 0], "emissive": [1, 1, 0]}]}]}]})");
    // corner lies near the top left of the front face of the pyramid's box, which spans -1.5 to
    // -0.5 across and 0.5 to 1.5 up. It is green if a box is drawn and dark if the pyramid is.
    const Pixel middle = project(-1, 0.9f, 4), corner = project(-1.4f, 1.42f, 3.5f),
                standIn = project(1, 1, 3.5f);
    const Pixel onlyWith = project(0, 2.1f, 4), unknown = project(0, -0.2f, 3.5f);

    // Set after init() on the fixture's renderer, so models can be given to one that is already
    // running.
    renderer_->setModels(&models);
    Image with = draw();
    EXPECT_GT(with.mean(middle, 1, 1), 100) << "the pyramid";
    EXPECT_LT(with.mean(corner, 1, 1), 20) << "a pyramid leaves the top corners of its box empty";
    EXPECT_LT(with.mean(standIn, 2, 0), 20) << "the stand-in hides while its model is there";
    EXPECT_GT(with.mean(onlyWith, 1, 2), 100);
    EXPECT_GT(with.mean(unknown, 1, 0), 100) << "no such model: its box";
    EXPECT_TRUE(world_.logged.hasError(
        "models: Test#unknown: no such model in the furniture catalogs; drawn as its composed shape"));
    // A second instance of the same model draws in the same calls.
    const int calls = renderer_->stats().drawCalls;
    world_.at("Twin")->setActive(true);
    draw();
    // The count was copied before the second draw replaced the stats; the twin must join the
    // existing instances instead of adding a call.
    EXPECT_EQ(renderer_->stats().drawCalls, calls);

    // This renderer is never given a model library. The twin is switched off again so that both
    // pictures show the same objects.
    GlSceneRenderer plain(world_.log);
    ASSERT_TRUE(plain.init());
    world_.at("Twin")->setActive(false);
    plain.draw(world_.engine(), kWidth, kHeight, {1, false, false, 0});
    Image without;
    ASSERT_TRUE(readFramebufferRgba(kWidth, kHeight, without.rgba, nullptr));
    EXPECT_GT(without.mean(corner, 1, 1), 100) << "without models, the box";
    EXPECT_GT(without.mean(standIn, 2, 0), 100) << "and the stand-in";
    EXPECT_LT(without.mean(onlyWith, 1, 2), 20) << "and nothing for a model-only piece";
}

// Layers kept from an earlier run draw what freshly made ones draw; a damaged file is made again.
TEST_F(GlSceneRendererTest, KeptTextureLayersDrawTheSamePicture) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "furniture");
    test::writeZip(dir / "furniture" / "test.sh3f", test::testArchive());
    ModelLibrary models(world_.log, {dir / "furniture", dir / "cache", {}});
    load(R"({"name": "Layers", "objects": [
      {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fogDensity": 0}]},
      {"name": "Sun", "rotation": [60, 0, 0], "components": [{"class": "Light", "kind": "directional"}]},
      {"name": "Card", "position": [-1, 1, 3], "rotation": [-90, 0, 0], "scale": [1.5, 1, 1.5],
       "components": [{"class": "MeshRenderer", "shape": "plane",
                       "materials": [{"texture": "wood", "textureScale": 1}]}]},
      {"name": "Box", "position": [1, 1, 3], "rotation": [30, 20, 0],
       "components": [{"class": "MeshRenderer", "model": "Test#box"}]}]})");
    // Runs a whole renderer life, from set-up to destruction, so whatever one call passes to the
    // next must have gone through the layer folder. The folder and the models are set before
    // init(); an empty path means nothing is kept.
    auto drawOnce = [&](const std::filesystem::path& layers) {
        GlSceneRenderer renderer(world_.log);
        if (!layers.empty()) renderer.setLayerCache(layers);
        renderer.setModels(&models);
        EXPECT_TRUE(renderer.init());
        renderer.draw(world_.engine(), kWidth, kHeight, {1, false, false, 0});
        Image image;
        EXPECT_TRUE(readFramebufferRgba(kWidth, kHeight, image.rgba, nullptr));
        return image.rgba;
    };
    // The reference picture, drawn without a folder; the later runs must match it byte for byte.
    const auto fresh = drawOnce({});
    EXPECT_EQ(drawOnce(dir / "layers"), fresh) << "made and kept";
    const auto kept = std::filesystem::directory_iterator(dir / "layers");
    // Counting uses the iterator up, so the loop further down opens the folder again. The empty
    // braces stand for the end iterator.
    const int files = static_cast<int>(std::distance(kept, {}));
    EXPECT_EQ(files, 8) << "seven procedural layers and the box's image";
    EXPECT_EQ(drawOnce(dir / "layers"), fresh) << "read back";
    // Cuts the files to 100 bytes while leaving them in place, so the next run finds each one by
    // name but cannot use its content.
    for (const auto& f : std::filesystem::directory_iterator(dir / "layers"))
        std::filesystem::resize_file(f.path(), 100);
    EXPECT_EQ(drawOnce(dir / "layers"), fresh) << "damaged, made again";
    // Counts over the log of all the runs so far. The total equals the number of files only if
    // each damaged file was reported once and the earlier runs reported none.
    int madeAgain = 0;
    for (const auto& w : world_.logged.warnings())
        madeAgain += w.find("made again") != std::string::npos;
    EXPECT_EQ(madeAgain, files);
}

TEST_F(GlSceneRendererTest, ScreenshotIsThePngOfTheFramebuffer) {
    loadRoom();
    Image image = draw();
    test::TempDir dir;
    std::string error;
    // Written from the framebuffer that draw() has just read, with no drawing between, so the file
    // and image.rgba must hold the same frame.
    ASSERT_TRUE(writeFramebufferPng(dir / "shot.png", kWidth, kHeight, &error)) << error;

    int w = 0, h = 0, channels = 0;
    std::string bytes = test::readFile(dir / "shot.png");
    ASSERT_GT(bytes.size(), 8u);
    // A PNG starts with a signature of eight bytes, and these three letters follow its first byte.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // The last argument asks for four channels whatever the file holds, so the decoded bytes line
    // up with image.rgba index for index.
    unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // The same pixels, top row first: the lit box is where the framebuffer has it.
    std::size_t mismatches = 0;
    // Counts differing colour bytes and skips alpha. Comparing in order also catches an image
    // written upside down.
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        mismatches += i % 4 != 3 && decoded[i] != image.rgba[i];
    stbi_image_free(decoded);
    EXPECT_EQ(mismatches, 0u);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // Listing the folder shows that the finished file is the one thing the writer leaves there.
    EXPECT_EQ(left, std::vector<std::string>{"shot.png"}) << "no temporary file is left behind";

    error.clear();
    // The parent folder does not exist. The call must report failure through its result and name
    // the path in the message, which was cleared first so that it cannot be old text.
    EXPECT_FALSE(writeFramebufferPng(dir / "missing" / "shot.png", kWidth, kHeight, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

} // namespace
} // namespace nn::platform
