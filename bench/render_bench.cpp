// Frames drawn by the scene renderer at 1280x720 in an offscreen window (SDL's offscreen driver; with
// Mesa, set LP_NUM_THREADS to pin the rasteriser threads), at render scales 100% and 50%, and _AsPlayed
// at the scale the game picks for the machine (scale_pct). Counters: draw_calls and instances of one
// frame, draw_ms the mean time spent inside draw() (which waits where the driver needs earlier passes
// done), draw_p99_ms its 99th percentile. The _CpuSide runs draw into a 16x16 viewport, which leaves
// only the CPU side of a frame: walking the scene, building instances and light lists, particles,
// uploads; there the percentile is cpu_p99_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <unistd.h>

#include "app/game_app.h"
#include "bare_engine.h"
#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/core/world_components.h"
#include "platform/engine_classes.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/render/gl_screenshot.h"
#include "platform/render/scene_models.h"
#include "platform/services/ads_sdk.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::platform {
namespace {
using bench::BareEngine;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class OffscreenGl {
public:
    OffscreenGl() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ =
            SDL_CreateWindow("render bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    ~OffscreenGl() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return context_ != nullptr; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

OffscreenGl& gl() {
    static OffscreenGl instance;
    return instance;
}

// Waits for the frame: a read of one pixel cannot return before everything drawn is done.
void finishFrame(std::vector<std::uint8_t>& scratch) {
    readFramebufferRgba(1, 1, scratch, nullptr);
}

enum class Viewport { Full, CpuSide };

// scalePercent: the render scale in percent, or 0 for the one the game picks on this machine.
void runFrames(benchmark::State& state, Engine& engine, GlSceneRenderer& renderer, Viewport viewport,
               int scalePercent, const std::function<void()>& step) {
    const int width = viewport == Viewport::Full ? kWidth : 16;
    const int height = viewport == Viewport::Full ? kHeight : 16;
    GlSceneRenderer::Options options;
    options.renderScale =
        scalePercent > 0 ? static_cast<float>(scalePercent) / 100.0f : renderer.preferredRenderScale();
    std::vector<std::uint8_t> scratch;
    std::vector<double> drawMs;
    drawMs.reserve(1 << 16);
    for (auto _ : state) {
        step();
        options.time = static_cast<float>(engine.time().realTime);
        auto start = std::chrono::steady_clock::now();
        renderer.draw(engine, width, height, options);
        drawMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        finishFrame(scratch);
    }
    const auto& stats = renderer.stats();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["instances"] = stats.instances;
    state.counters["lights"] = stats.lights;
    state.counters["scale_pct"] = 100.0 * options.renderScale;
    if (drawMs.empty()) return;
    double total = 0;
    for (double ms : drawMs)
        total += ms;
    state.counters["draw_ms"] = total / static_cast<double>(drawMs.size());
    // Nearest rank: 99 frames in 100 take no longer.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(drawMs.size()))) - 1;
    std::nth_element(drawMs.begin(), drawMs.begin() + static_cast<std::ptrdiff_t>(rank), drawMs.end());
    state.counters[viewport == Viewport::CpuSide ? "cpu_p99_ms" : "draw_p99_ms"] = drawMs[rank];
}

// The real gameplay scene through the game, with a camera added where the scene has none yet.
void gameplayScene(benchmark::State& state, Viewport viewport, int scalePercent) {
    if (!gl().ok()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "nn-render-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        app::AppOptions options;
        options.scene = "3";
        options.dataDir = pattern;
        app::GameApp game(options);
        std::string error;
        if (!game.start(&error)) {
            state.SkipWithError(error.c_str());
        } else {
            Engine& engine = game.engine();
            bool hasCamera = false;
            engine.forEachObject(
                [&](SceneObject& o) { hasCamera = hasCamera || o.get<Camera>() != nullptr; });
            if (!hasCamera) {
                SceneObject* eye = engine.createObject("Bench camera");
                eye->setLocalPosition({0, 1.6f, 0});
                eye->add<Camera>();
            }
            GlSceneRenderer renderer(game.log());
            // The furniture models too, as the window has them ready before the first frame.
            renderer.setModels(&game.models());
            game.models().load(modelRequests(engine));
            if (!renderer.init()) {
                state.SkipWithError("renderer init failed");
            } else {
                runFrames(state, engine, renderer, viewport, scalePercent, [&] { game.frame(); });
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}

// Two storeys of 10x10 m: floor slabs, walls with gaps for doors, furniture; 400 static boxes in all,
// eight lamps (one flickering), a fire and a dripping tap.
struct SyntheticHouse : BareEngine {
    Light* flicker = nullptr;
    int boxes = 0;

    SyntheticHouse() {
        const char* textures[] = {"wood", "tiles", "wallpaper", "carpet", ""};
        auto box = [&](Vec3 pos, Vec3 scale, int material) {
            SceneObject* o = engine->createObject("Box" + std::to_string(boxes++));
            o->setLocalPosition(pos);
            o->setLocalScale(scale);
            auto* r = o->add<MeshRenderer>();
            r->isStatic = true;
            r->materials[0].texture = textures[material % 5];
            r->materials[0].color = {0.5f + 0.08f * static_cast<float>(material % 6), 0.5f, 0.45f, 1};
        };
        for (int storey = 0; storey < 2; ++storey) {
            float y = 3.0f * static_cast<float>(storey);
            for (int i = 0; i < 100; ++i)
                box({static_cast<float>(i % 10) - 4.5f, y - 0.05f, static_cast<float>(i / 10) - 4.5f},
                    {1, 0.1f, 1}, storey * 2 + (i % 3 == 0));
            for (int i = 0; i < 50; ++i) {
                int line = i / 10, seg = i % 10;
                if (seg == 4 && line > 0) continue; // doorways
                float along = static_cast<float>(seg) - 4.5f;
                float across = static_cast<float>(line) * 2.5f - 5.0f;
                if (line % 2 == 0)
                    box({along, y + 1.4f, across}, {1, 2.8f, 0.1f}, 2);
                else
                    box({across, y + 1.4f, along}, {0.1f, 2.8f, 1}, 2);
            }
        }
        for (int i = 0; boxes < 400; ++i) {
            float x = static_cast<float>(i * 37 % 90) / 10.0f - 4.5f;
            float z = static_cast<float>(i * 53 % 90) / 10.0f - 4.5f;
            float y = (i % 2) * 3.0f;
            box({x, y + 0.3f, z}, {0.4f + 0.1f * static_cast<float>(i % 4), 0.6f, 0.4f}, i);
        }
        for (int i = 0; i < 8; ++i) {
            SceneObject* o = engine->createObject("Lamp" + std::to_string(i));
            o->setLocalPosition({static_cast<float>(i % 4) * 2.8f - 4.2f,
                                 2.5f + 3.0f * static_cast<float>(i / 4), (i % 2) * 4.0f - 2.0f});
            auto* l = o->add<Light>();
            l->range = 5;
            l->intensity = 1.2f;
            l->color = {1, 0.85f, 0.65f, 1};
            if (i == 0) flicker = l;
        }
        for (const char* effect : {"fire", "water_drops"}) {
            SceneObject* o = engine->createObject(effect);
            o->setLocalPosition({1, 0.2f, 2});
            o->add<ParticleSystem>()->play();
        }
        SceneObject* eye = engine->createObject("Eye");
        eye->setLocalPosition({-4, 1.6f, -4});
        eye->setLocalEulerAngles({8, 45, 0});
        eye->add<Camera>();
        engine->runFrame(1.0f / 60);
    }
};

void syntheticHouse(benchmark::State& state, Viewport viewport, int scalePercent) {
    if (!gl().ok()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    SyntheticHouse house;
    GlSceneRenderer renderer(house.log);
    if (!renderer.init()) {
        state.SkipWithError("renderer init failed");
        return;
    }
    int frame = 0;
    runFrames(state, *house.engine, renderer, viewport, scalePercent, [&] {
        house.engine->runFrame(1.0f / 60);
        house.flicker->intensity = (++frame % 7 < 2) ? 0.2f : 1.2f;
    });
}

// The argument is the render scale in percent.
void BM_RenderGameplayScene(benchmark::State& state) {
    gameplayScene(state, Viewport::Full, static_cast<int>(state.range(0)));
}
void BM_RenderGameplayScene_AsPlayed(benchmark::State& state) {
    gameplayScene(state, Viewport::Full, 0);
}
void BM_RenderGameplayScene_CpuSide(benchmark::State& state) {
    gameplayScene(state, Viewport::CpuSide, static_cast<int>(state.range(0)));
}
void BM_RenderSyntheticHouse(benchmark::State& state) {
    syntheticHouse(state, Viewport::Full, static_cast<int>(state.range(0)));
}
void BM_RenderSyntheticHouse_CpuSide(benchmark::State& state) {
    syntheticHouse(state, Viewport::CpuSide, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_RenderGameplayScene)->Arg(100)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderGameplayScene_AsPlayed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderGameplayScene_CpuSide)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSyntheticHouse)->Arg(100)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSyntheticHouse_CpuSide)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nn::platform
