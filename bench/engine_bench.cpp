// Engine costs: one headless frame of the gameplay scene, a waiting sequence, a looping tween, scene loads,
// and heap allocations in a steady gameplay frame. Targets, reported here and never asserted: a gameplay
// frame <= 20 us, a waiting sequence <= 50 ns a frame, 0 allocations a steady frame, a 1,000-object scene
// load <= 20 ms.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game_app.h"
#include "bare_engine.h"
#include "platform/core/engine.h"
#include "platform/engine_classes.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/ads_sdk.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace {

// Every heap allocation in the process goes through the replacements below.
std::atomic<std::uint64_t> gAllocations{0};

// Counts the attempt first, so a request that then fails is counted too. Relaxed order is enough
// because the counter guards no other data.
void* countedAlloc(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhaustion and throw; asking for one
    // byte gives a zero-size new a real pointer.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Sizes are rounded up to the alignment: 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32,
// and 0 bytes become one whole unit of 16.
void* countedAlignedAlloc(std::size_t n, std::align_val_t alignment) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (void* p = std::aligned_alloc(a, n == 0 ? a : (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

} // namespace

// The plain, array, aligned and nothrow forms are replaced together. Each takes its memory from
// malloc or aligned_alloc, so every delete form below can hand it to free; leaving one pair out
// could mix two allocators.
void* operator new(std::size_t n) {
    return countedAlloc(n);
}
void* operator new[](std::size_t n) {
    return countedAlloc(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return countedAlignedAlloc(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return countedAlignedAlloc(n, a);
}
// The nothrow forms must report failure as null, so they call malloc directly instead of going
// through countedAlloc, which throws.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The size, and the alignment in the forms below, go unused because free needs neither. Frees are
// not counted, so the counter only grows.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
// The language calls the nothrow deletes when a constructor throws inside a nothrow new
// expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace nn::platform {
namespace {
using bench::BareEngine;

constexpr float kDt = 1.0f / 60.0f;

// Owns a fresh directory and removes it with its contents on destruction. Copying is deleted
// because two owners would remove the same tree.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nn-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
        // path only after the call. On failure path_ stays empty and the destructor removes
        // nothing.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        // The overload taking an error code reports a failed removal without a filesystem
        // exception, which must not leave a destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The real game on its gameplay scene, headless, past the intro.
struct Gameplay {
    // Declared before app on purpose: members are destroyed in reverse order, so the game is gone
    // before its data directory is deleted.
    TempDir dir;
    std::unique_ptr<app::GameApp> app;
    std::string error;

    // Must succeed before app's engine or frames are used. On false, error holds what the game
    // reported and the benchmarks pass it to SkipWithError.
    bool start() {
        app::AppOptions options;
        options.scene = "3";
        options.dataDir = dir.path();
        app = std::make_unique<app::GameApp>(options);
        if (!app->start(&error)) return false;
        for (int i = 0; i < 600; ++i)
            app->frame(); // the intro is over by 10 s
        return true;
    }
};

class Waiter : public Component {
public:
    // At kDt a frame, a wait of 1e6 lasts about 60 million frames, so no sequence finishes during
    // a run.
    Sequence waitLong() { co_await wait(1e6); }
};

double nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Iterations are fixed so the run stays inside the first level's countdown: the same steady state throughout.
void BM_GameplayFrame(benchmark::State& state) {
    Gameplay g;
    if (!g.start()) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    // Read after start(), so the allocations of loading and of the intro frames stay out of the
    // result.
    const std::uint64_t before = gAllocations.load();
    for (auto _ : state)
        g.app->frame();
    // The counter covers the whole process, other threads included. Over 15000 iterations, 30000
    // allocations give 2.0, and a single stray one shows as a small fraction instead of 0.
    state.counters["allocs_per_frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["objects"] = static_cast<double>([&] {
        std::size_t n = 0;
        g.app->engine().forEachObject([&](SceneObject&) { ++n; });
        return n;
    }());
}
BENCHMARK(BM_GameplayFrame)->Iterations(15000)->Unit(benchmark::kMicrosecond);

// A sequence waiting on a game-time wait should cost (next to) nothing per frame; Arg(0) is the bare frame.
void BM_WaitingSequences(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    BareEngine b;
    b.registry.add<Waiter>("Waiter");
    auto* waiter = b.engine->createObject("Waiters")->add<Waiter>();
    for (int i = 0; i < n; ++i)
        waiter->startSequence(waiter->waitLong());
    // One frame runs before the clock starts, keeping first-frame work out of the average.
    b.engine->runFrame(kDt);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.engine->runFrame(kDt);
    const double perFrame = nanosecondsSince(start) / static_cast<double>(state.iterations());
    // The whole frame is divided by n, the engine's base cost included: 300 us with 10000
    // sequences reads as 30 ns. The guard avoids dividing by zero for Arg(0).
    if (n > 0) state.counters["ns_per_sequence_frame"] = perFrame / n;
    state.counters["live"] = static_cast<double>(b.engine->scheduler().liveCount());
}
BENCHMARK(BM_WaitingSequences)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LoopingTweens(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    BareEngine b;
    for (int i = 0; i < n; ++i) {
        SceneObject* o = b.engine->createObject("Tweened");
        // The last argument to move cycles through seven values from 1.0 to 1.6 (i = 8 gives 1.1),
        // so the tweens do not all turn in the same frame.
        b.engine->tweens().move(*o, {1, 2, 3}, 1 + 0.1f * static_cast<float>(i % 7)).loopBackAndForth();
    }
    b.engine->runFrame(kDt);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.engine->runFrame(kDt);
    const double perFrame = nanosecondsSince(start) / static_cast<double>(state.iterations());
    if (n > 0) state.counters["ns_per_tween_frame"] = perFrame / n;
    state.counters["live"] = static_cast<double>(b.engine->tweens().count());
}
BENCHMARK(BM_LoopingTweens)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LoadGameplayScene(benchmark::State& state) {
    Gameplay g;
    if (!g.start()) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    std::vector<std::string> errors;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Sampled around each load, because pausing the timer does not pause the allocation
        // counter and the frame below would otherwise be included.
        const std::uint64_t before = gAllocations.load();
        if (!g.app->engine().loadSceneNow(3, &errors)) {
            state.SkipWithError(errors.empty() ? "load failed" : errors.front().c_str());
            break;
        }
        allocations += gAllocations.load() - before;
        // A game loads at the end of a frame whose starts have all run; so does every load here.
        state.PauseTiming();
        g.app->frame();
        state.ResumeTiming();
    }
    state.counters["allocs_per_load"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadGameplayScene)->Unit(benchmark::kMillisecond);

// Fifty rooms of twenty objects: colliders, lights, sounds, labels and button bindings between siblings.
std::string generatedScene(int rooms, int perRoom) {
    std::string s = R"({"name": "Generated", "objects": [)";
    for (int r = 0; r < rooms; ++r) {
        // JSON allows no trailing comma, so the separator goes before each room but the first.
        if (r) s += ",";
        s += R"({"name": "Room )" + std::to_string(r) + R"(", "position": [)" + std::to_string(r * 5) +
             R"(, 0, 0], "components": [{"class": "BoxCollider", "isTrigger": true, "size": [4, 3, 4]}],
                 "children": [)";
        // Starts at 1 because the room itself counts as one of its perRoom objects: 20 means one
        // room and 19 things.
        for (int i = 1; i < perRoom; ++i) {
            if (i > 1) s += ",";
            const std::string n = std::to_string(i);
            // The button's target climbs to the room and down to its first child, so each load has
            // to resolve a path; in Thing 1 it leads back to the same object.
            s += R"({"name": "Thing )" + n + R"(", "position": [0, 1, )" + n + R"(], "rotation": [0, )" +
                 std::to_string(i * 10) + R"(, 0], "components": [
                    {"class": "Light", "kind": "spot", "color": [1, 0.5, 0.2], "intensity": 2},
                    {"class": "SoundSource", "clip": "Hum", "volume": 0.5},
                    {"class": "Label", "text": "thing )" +
                 n + R"("},
                    {"class": "Button", "onClick": [{"target": "../Thing 1", "class": "SoundSource",
                                                     "op": "Play"}]}]})";
        }
        s += "]}";
    }
    return s + "]}";
}

void BM_LoadGeneratedScene(benchmark::State& state) {
    const auto rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 20;
    TempDir dir;
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before SceneLibrary::open reads them.
    std::ofstream(dir.path() / "build.json")
        << R"({"clips": "clips.json", "scenes": [{"name": "Generated", "file": "generated.json"}]})";
    std::ofstream(dir.path() / "clips.json") << R"({"Hum": {"duration": 2}})";
    std::ofstream(dir.path() / "generated.json") << generatedScene(rooms, kPerRoom);
    std::string error;
    auto library = SceneLibrary::open(dir.path(), &error);
    if (!library) {
        state.SkipWithError(error.c_str());
        return;
    }
    BareEngine b;
    // The engine is given a pointer, so library is declared before b and outlives it.
    b.engine->setSceneLibrary(&*library);
    std::vector<std::string> errors;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = gAllocations.load();
        if (!b.engine->loadSceneNow(0, &errors)) {
            state.SkipWithError(errors.empty() ? "load failed" : errors.front().c_str());
            break;
        }
        allocations += gAllocations.load() - before;
        state.PauseTiming();
        b.engine->runFrame(kDt);
        state.ResumeTiming();
    }
    // Worked out from the generator's arguments, not counted in the engine: 50 rooms of 20 give
    // 1000.
    state.counters["objects"] = rooms * kPerRoom;
    state.counters["allocs_per_load"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadGeneratedScene)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nn::platform
