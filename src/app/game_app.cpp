/*
 * Builds the game from its options and drives it a frame at a time, in a headless loop or called
 * from outside with a view. All working state sits in one Impl, which start() fills in dependency
 * order. Each frame then feeds adverts, scheduled presses and script steps to the engine and
 * passes the result to the trace, the sound and the view. start() has to succeed before frame(),
 * state(), summary() or the accessors for the engine, store and models are used, since they
 * dereference what it creates. Presses, the time limit, trace stamps and the sound capture go by
 * the engine's run time, not the wall clock.
 */
#include "app/game_app.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "analytics/analytics.h"
#include "app/play_script.h"
#include "app/scene_models.h"
#include "audio/sound_recipes.h"
#include "flow/game_manager.h"
#include "game_classes.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/engine_classes.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/state_dump.h"
#include "platform/services/ads_sdk_stand_in.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/outside_input.h"
#include "platform/services/paths.h"
#include "platform/services/settings.h"
#include "platform/sound/clip_synth.h"
#include "platform/sound/mixer_audio.h"
#include "platform/sound/sound_capture.h"
#include "platform/ui/layout.h"

#ifndef NINENIGHTS_SCENES_DIR
// Used when the build defines no folder: a relative path, so it then depends on the working
// directory.
#define NINENIGHTS_SCENES_DIR "scenes"
#endif

namespace nn::app {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace nn::platform;

// Splits at newlines and escapes each piece alone, so the line breaks survive while other control
// characters do not reach the output raw. A final newline is kept: "a\n" splits into "a" and an
// empty piece, which join back to "a\n". Empty text gives an empty string.
std::string printableLines(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        std::size_t end = text.find('\n', from);
        out += escapeControls(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) return out;
        out += '\n';
        from = end + 1;
    }
}

// Goes two levels up from the running binary: /usr/bin/game leads to /usr/share/ninenights/scenes.
// That folder counts only if it holds build.json; otherwise, or when the link cannot be read, the
// folder set at compile time is returned.
fs::path defaultScenesDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path installed = exe.parent_path().parent_path() / "share" / "ninenights" / "scenes";
        if (fs::exists(installed / "build.json")) return installed;
    }
    return NINENIGHTS_SCENES_DIR;
}

// Members are destroyed in reverse order of declaration, so one that points into another must be
// declared below it. The script runner uses the engine, and the engine uses the services, the
// registry and the scene library, hence their places here.
struct GameApp::Impl {
    AppOptions options;
    Log log;
    GamePaths paths;
    std::unique_ptr<KeyValueStore> store;
    Settings settings;
    std::unique_ptr<FileSettingsKeeper> keeper;
    std::unique_ptr<DesktopDevice> device;
    std::unique_ptr<LocalAnalyticsSdk> analytics;
    std::unique_ptr<StandInAdNetwork> ads;
    std::unique_ptr<Services> services;
    Registry registry;
    // The engine is given the address of the value inside, so this must not be reset or refilled
    // while the engine lives.
    std::optional<SceneLibrary> library;
    SynthRecipes recipes;
    std::unique_ptr<ModelLibrary> models;    // before the engine: its physics world reads model hulls
    std::unique_ptr<MixerAudioOutput> sound; // before the engine: its sources report to it as they go
    // Set at the first attempt, even one that finds no device, so that later calls neither try
    // again nor log again.
    bool soundTried = false;
    std::unique_ptr<SoundCapture> capture;
    std::unique_ptr<Engine> engine;
    // The --press entries still to come, in the order given, which need not be the order of their
    // times.
    std::vector<ScheduledPress> pending;
    std::unique_ptr<PlayScriptRunner> script;
    std::map<std::string, std::string> shownTexts; // for the trace
    std::map<std::string, bool> shownGroups;
    bool traceStarted = false;
    AdsOnScreen tracedAds; // what the trace last said of the adverts
    std::ostream* trace = nullptr;

    // 0 until start() has made the engine, so it may be asked at any time.
    double runTime() const { return engine ? engine->time().realTime : 0; }
    void advanceAdverts();
    void runPresses();
    std::string pressFailure; // the first --press that could not happen
    void traceChanges();
};

GameApp::GameApp(AppOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

GameApp::~GameApp() {
    // start() may have stopped half way, so the adverts and analytics can still be null here.
    Impl& m = *impl_;
    // The engine goes first: components may still report while they are destroyed.
    if (m.ads) m.ads->watchCover(nullptr);
    m.engine.reset();
    // However the run ends (a Quit button, the window closed, a stop signal, the end of its time), its
    // analytics session ends once, with every event written.
    game::Analytics::GameOver();
    // Only after GameOver(), which still reports through the attached SDK. The attachment is
    // static and outlives this object, so leaving it would keep a pointer to an SDK about to be
    // destroyed.
    game::Analytics::attach(nullptr);
    if (m.analytics) m.analytics->flush();
}

namespace {

// The type the language lets a signal handler write. It belongs to the whole process and is not
// set back to 0, so once raised it stops every later run in the same process as well.
volatile std::sig_atomic_t stopSignalled = 0;

void onStopSignal(int) {
    stopSignalled = 1;
}

} // namespace

// The handler only raises a flag, which frame() reads; logging or quitting inside a handler would
// not be allowed. No flags are set, so a blocking system call can return early with EINTR when a
// signal comes. The handler stays installed, so a second signal merely raises the flag again.
void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Works in stages, each using what the ones before it made: paths, log, settings, store, services,
// scenes, engine, script and last the first scene. A failure returns at once and leaves what was
// built in place for the destructor. The error pointer is written without a test, so it must not
// be null.
bool GameApp::start(std::string* error) {
    Impl& m = *impl_;
    const AppOptions& o = m.options;
    std::string err;
    auto paths = resolveGamePaths(o.dataDir, &err);
    if (!paths) {
        *error = err;
        return false;
    }
    m.paths = *paths;
    m.log.enableStderr(true);
    m.log.setVerbose(o.verbose);
    m.log.openFile(m.paths.stateDir / "ninenights.log");
    installCrashHandler(m.paths.stateDir / "ninenights.log");

    removeStaleSaves(m.paths.configDir, m.log);
    m.settings = loadSettings(m.paths.configDir, m.log);
    m.settings.bindings = loadKeyBindings(m.paths.configDir, m.log);
    // An option overrides the loaded setting and an empty one leaves it alone. This has to come
    // before the device is made, which takes the online mode in its constructor.
    if (o.online == "yes")
        m.settings.online = OnlineMode::Yes;
    else if (o.online == "no")
        m.settings.online = OnlineMode::No;
    else if (!o.online.empty()) {
        *error = "--online takes yes or no, not '" + o.online + "'";
        return false;
    }
    m.store = SqliteKeyValueStore::open(m.paths.dataDir / "progress.sqlite", m.log);
    // The answer goes into the progress store, not just into memory: 1 for yes, 0 for no. Without
    // the option, whatever the store already holds stands.
    if (o.adConsent == "yes" || o.adConsent == "no") {
        m.store->setInt(game::keys::ConsentSet, o.adConsent == "yes" ? 1 : 0);
    } else if (!o.adConsent.empty()) {
        *error = "--ad-consent takes yes or no, not '" + o.adConsent + "'";
        return false;
    }
    game::settingsDefaultOn(*m.store);
    m.device = std::make_unique<DesktopDevice>(m.log, m.settings.online);
    m.analytics = std::make_unique<LocalAnalyticsSdk>(m.paths.dataDir / "analytics.jsonl", m.log);
    game::Analytics::attach(m.analytics.get());
    // The network asks the device through this callback instead of being given a fixed answer. The
    // captured reference stays good because Impl lives on the heap and does not move.
    m.ads = std::make_unique<StandInAdNetwork>(m.settings, [&m] { return m.device->isOnline(); });
    m.keeper = std::make_unique<FileSettingsKeeper>(m.paths.configDir, m.log);
    m.services.reset(new Services{m.log, *m.store, *m.device, *m.analytics, *m.ads, m.settings, *m.keeper});

    fs::path scenesDir = o.scenesDir.empty() ? defaultScenesDir() : o.scenesDir;
    m.library = SceneLibrary::open(scenesDir, &err);
    if (!m.library) {
        *error = err;
        return false;
    }
    // Both class lists have to be in the registry before loadSceneNow() below builds objects from
    // them.
    registerEngineClasses(m.registry);
    game::registerGameClasses(m.registry);
    m.engine = std::make_unique<Engine>(*m.services, m.registry);
    m.engine->setSceneLibrary(&*m.library);
    // A library without layers leaves the engine's own layers in place.
    if (!m.library->layers().empty()) m.engine->setLayers(m.library->layers());
    m.models = openModelLibrary(m.log);
    m.engine->setPhysics(createPhysicsWorld(*m.engine, m.models.get()));
    game::registerGameContent(*m.engine);
    // While an advert covers the screen the game stands still.
    m.ads->watchCover([e = m.engine.get()](bool covers) { e->setSuspended(covers); });
    if (!o.soundCapture.empty()) {
        game::registerSoundRecipes(m.recipes);
        fs::path cache = cacheDir();
        // An empty path means there is no cache folder. Adding to it would turn it into a relative
        // "sounds" folder under the working directory.
        if (!cache.empty()) cache /= "sounds";
        m.capture = std::make_unique<SoundCapture>(m.settings, m.recipes, 22050, SoundCache(cache));
    }

    // "3" is taken as a build position. "Menu" makes stoi throw and is looked up by name instead.
    int index = -1;
    try {
        std::size_t used = 0;
        index = std::stoi(o.scene, &used);
        if (used != o.scene.size()) index = -1;
    } catch (...) {
        index = m.library->indexOf(o.scene);
    }
    // One check for both ways of naming a scene: it catches a negative index as well as a position
    // past the end of the build order.
    if (index < 0 || index >= static_cast<int>(m.library->build().size())) {
        *error = "no scene '" + o.scene + "' in the build order (" + (scenesDir / "build.json").string() +
                 ", " + std::to_string(m.library->build().size()) + " scenes)";
        return false;
    }
    if (!o.playScript.empty()) {
        // Far more than any script a person writes; a bound so that a wrong file is not read for ever.
        constexpr std::size_t largestScript = 1 << 20;
        std::string text;
        if (!readRegularFile(o.playScript, largestScript, text, err)) {
            *error = err;
            return false;
        }
        // Included scripts sit beside it, named by a relative path.
        std::filesystem::path folder = o.playScript.parent_path();
        PlayScriptIncluder includer = [folder](const std::string& name,
                                               std::string* why) -> std::optional<std::string> {
            std::filesystem::path file(name);
            if (file.is_absolute()) {
                *why = "an included script is named relative to the including one";
                return std::nullopt;
            }
            std::string included;
            if (!readRegularFile(folder / file, largestScript, included, *why)) return std::nullopt;
            return included;
        };
        auto parsed = parsePlayScript(text, &err, includer, o.playScript.filename().string());
        if (!parsed) {
            *error = o.playScript.string() + ": " + err;
            return false;
        }
        m.script = std::make_unique<PlayScriptRunner>(*m.engine, std::move(*parsed));
        // A frame limit takes precedence over a time limit, as in runHeadless(), so the script
        // hears of the seconds only when they will really end the run.
        if (o.seconds && !o.frames) m.script->setRunLimit(*o.seconds);
    }
    if (o.level) game::GameManager::currentLevel = *o.level;
    // A working copy: runPresses() removes entries from it, while the options keep the full list.
    m.pending = o.presses;
    std::vector<std::string> errors;
    if (!m.engine->loadSceneNow(index, &errors)) {
        std::string all;
        for (const std::string& e : errors)
            all += (all.empty() ? "" : "\n") + e;
        *error = all;
        return false;
    }
    return true;
}

void GameApp::Impl::advanceAdverts() {
    // The stand-in network runs on real time, so adverts play out while the game is paused; in the
    // background an advert on screen holds still with the game.
    if (!engine->inBackground()) ads->advance(engine->time().unscaledDeltaTime);
    // Outside the test above, so it is called in the background too, where only the adverts' time
    // stops.
    ads->pump();
}

// Goes through the whole list every frame, so all presses that are due happen in the same frame,
// in list order.
void GameApp::Impl::runPresses() {
    double now = runTime();
    for (auto it = pending.begin(); it != pending.end();) {
        // The slack absorbs rounding in the summed frame times: a press set for 1 s still goes off
        // when the clock reads 0.9999999999, not a frame later.
        if (it->atSeconds <= now + 1e-9) {
            // Pressed as a player would: a press that cannot happen fails the run, naming why.
            if (std::string why; !pressAsPlayer(*engine, it->path, &why)) {
                std::ostringstream at;
                at << it->atSeconds;
                const std::string failure = it->path + "@" + at.str() + ": " + why;
                log.error("--press " + failure);
                if (pressFailure.empty()) pressFailure = failure;
            } else if (trace)
                *trace << "pressed " << escapeControls(it->path) << " at " << now << " s\n";
            // Removed whether it worked or not, so a press is tried once and a failure does not
            // repeat every frame.
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

// Compares the scene with what the maps remember from earlier frames and prints the differences.
// The first call prints no groups, as it only sets the starting point for them, but it does print
// the label texts already showing. The trace stream must be set; frame() checks that.
void GameApp::Impl::traceChanges() {
    double now = runTime();
    auto stamp = [&] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "[%.2fs] ", now);
        return std::string(buf);
    };
    // Panels, level groups and cuts: the objects one or two levels down show what the player sees.
    engine->forEachObject([&](SceneObject& o) {
        // An object with a grandparent is skipped: Menu and Menu/Panel are followed,
        // Menu/Panel/Button is not.
        if (o.parent() && o.parent()->parent()) return;
        std::string key = o.path();
        bool on = o.activeInHierarchy();
        auto it = shownGroups.find(key);
        if (it == shownGroups.end()) {
            shownGroups[key] = on;
            // A newly met object that is hidden is recorded without a line; its first line comes
            // when it is shown.
            if (traceStarted && on) *trace << stamp() << "shown " << escapeControls(key) << "\n";
        } else if (it->second != on) {
            it->second = on;
            *trace << stamp() << (on ? "shown " : "hidden ") << escapeControls(key) << "\n";
        }
    });
    traceStarted = true;
    const AdsOnScreen shown = ads->onScreen();
    if (shown.banner != tracedAds.banner)
        *trace << stamp() << "advert: banner " << (shown.banner ? "shown" : "hidden") << "\n";
    // Compares which advert covers the screen, not merely whether one does, so an advert that
    // directly replaces another gives a closed line and then a new covers line. The reward is
    // looked at only while the same advert stays up, and is reported on the change.
    if (shown.coverAd != tracedAds.coverAd) {
        if (tracedAds.covers()) *trace << stamp() << "advert: closed\n";
        if (shown.covers())
            *trace << stamp() << "advert: "
                   << (shown.cover == AdsOnScreen::Cover::Rewarded ? "rewarded video " : "interstitial ")
                   << escapeControls(shown.coverUnit) << " covers the screen\n";
    } else if (shown.rewardEarned && !tracedAds.rewardEarned) {
        *trace << stamp() << "advert: the video played to the end\n";
    }
    tracedAds = shown;
    // The comparisons above do not use the unit names, so they are not held past this call.
    tracedAds.bannerUnit = {};
    tracedAds.coverUnit = {};
    engine->forEachObject([&](SceneObject& o) {
        auto* label = o.get<Label>();
        if (!label || !o.activeInHierarchy()) return;
        const std::string& text = label->text;
        std::string key = o.path();
        auto it = shownTexts.find(key);
        // A label that has been empty since it was first seen gives no line. One that had text and
        // loses it does print, as an empty pair of quotes.
        if (it == shownTexts.end() && text.empty()) return;
        if (it != shownTexts.end() && it->second == text) return;
        // The countdown changes every second: show it only on whole minutes to keep the trace readable.
        if (o.name() == "Timer" && it != shownTexts.end() && text.size() == 5 && text.substr(3) != "00") {
            // With "04:59" the part from position 3 is "59", so the text is stored silently;
            // "04:00" goes on to be printed. Storing it keeps the next comparison against the
            // newest text.
            it->second = text;
            return;
        }
        *trace << stamp() << escapeControls(key) << ": \"" << escapeControls(text) << "\"\n";
        shownTexts[key] = text;
    });
}

bool GameApp::frame(double dt, FrameView* view) {
    Impl& m = *impl_;
    Engine& engine = *m.engine;
    if (view && !view->poll()) return false;
    // The flag stays raised, so the second test keeps the message and the quit to one time. The
    // frame still runs to its end; runHeadless() sees the request before starting another.
    if (stopSignalled && !m.device->quitRequested()) {
        m.log.info("a stop signal: the game quits");
        m.device->quit();
    }
    engine.beginFrame(static_cast<float>(dt));
    m.advanceAdverts();
    // Presses and script steps come before updateWorld(), so the world reacts to them in the same
    // frame.
    m.runPresses();
    if (m.script) m.script->step();
    engine.updateWorld();
    // Must stay ahead of endFrame(), which frees objects and may load another scene: the trace
    // should show what this frame did.
    if (m.trace) m.traceChanges();
    engine.endFrame();
    if (view) {
        view->prepareModels();
        view->draw();
    }
    if (m.sound) m.sound->frame(engine.audio());
    // Mixes up to the simulated time, so the recording follows the run's clock however fast the
    // frames are computed.
    if (m.capture) m.capture->mixUntil(engine.audio(), m.runTime());
    m.analytics->flush();
    if (view) view->present();
    return true;
}

void GameApp::frame() {
    // Without a view there is nothing to poll, so the result is always true and can be dropped.
    frame(impl_->options.dt);
}

void GameApp::enableSound() {
    Impl& m = *impl_;
    // A call before start() returns without counting as the one attempt, so it can be repeated
    // once the engine exists.
    if (m.soundTried || !m.engine) return;
    m.soundTried = true;
    game::registerSoundRecipes(m.recipes);
    // Made music is kept between runs; a run in a folder of its own keeps it there.
    fs::path cache = cacheDir();
    if (!cache.empty()) cache /= "sounds";
    m.sound = MixerAudioOutput::open(m.log, m.settings, m.library->clips(), m.recipes, cache);
    // The engine's audio then keeps the output it had, and frame() skips the null pointer.
    if (!m.sound) return;
    m.engine->audio().setOutput(m.sound.get());
}

bool GameApp::writeSoundCapture(std::string* error) const {
    // A run without a capture counts as success, so callers need not check whether one was asked
    // for.
    return !impl_->capture || impl_->capture->writeWav(impl_->options.soundCapture, error);
}

// The limits are tested before each frame, so a limit of 0 frames runs none. With no limit and no
// script, only a quit request ends the loop.
long long GameApp::runHeadless(std::ostream* trace) {
    Impl& m = *impl_;
    m.trace = trace;
    long long frames = 0;
    const AppOptions& o = m.options;
    for (;;) {
        if (o.frames && frames >= *o.frames) break;
        if (!o.frames && o.seconds && m.runTime() >= *o.seconds - 1e-9) break;
        if (m.device->quitRequested()) break;
        // A script ends the run when it is done or cannot go on.
        if (m.script && m.script->failed()) break;
        if (m.script && m.script->finished()) break;
        frame();
        ++frames;
    }
    // The stream belongs to the caller and may be gone after this returns, so later frames must
    // not write to it.
    m.trace = nullptr;
    return frames;
}

double GameApp::runTime() const {
    return impl_->runTime();
}

std::string GameApp::pressFailure() const {
    return impl_->pressFailure;
}

std::string GameApp::playScriptFailure() const {
    return impl_->script && impl_->script->failed() ? impl_->script->failure() : std::string();
}

bool GameApp::playScriptDone() const {
    // No script counts as done, so that a run without one is not taken for an unfinished script.
    return !impl_->script || impl_->script->finished();
}

std::string GameApp::playScriptUnfinished() const {
    return impl_->script ? impl_->script->unfinishedStep() : std::string();
}
long long GameApp::framesRun() const {
    // The engine's own count, and 0 before there is an engine; runHeadless() instead returns the
    // frames of that one call.
    return impl_->engine ? static_cast<long long>(impl_->engine->time().frame) : 0;
}

Engine& GameApp::engine() {
    return *impl_->engine;
}
Log& GameApp::log() {
    return impl_->log;
}
KeyValueStore& GameApp::store() {
    return *impl_->store;
}
ModelLibrary& GameApp::models() {
    return *impl_->models;
}
const fs::path& GameApp::dataDir() const {
    return impl_->paths.dataDir;
}
fs::path GameApp::cacheDir() const {
    // From the options alone, so that it can be asked while start() runs on another thread.
    const fs::path& dataDir = impl_->options.dataDir;
    if (dataDir.empty()) return resolveCacheDir();
    std::error_code ec;
    // Made absolute and tidied without touching the disk: from /tmp, "a/../b" gives /tmp/b and so
    // the cache /tmp/b/cache. If that fails the result is empty, which the callers here take as no
    // cache folder.
    const fs::path folder = fs::absolute(dataDir, ec).lexically_normal();
    return ec ? fs::path() : folder / "cache";
}

json GameApp::state() const {
    const Impl& m = *impl_;
    const Engine& e = *m.engine;
    json s;
    s["scene"] = {{"name", e.activeSceneName()}, {"buildIndex", e.activeSceneIndex()}};
    s["time"] = {{"game", e.time().time},
                 {"run", e.time().realTime},
                 {"frames", e.time().frame},
                 {"timeScale", e.timeScale()}};
    // The casts are there because audio() is reached through a non-const engine; only the volume
    // and the paused flag are read.
    s["listener"] = {{"volume", const_cast<Engine&>(e).audio().listenerVolume()},
                     {"paused", const_cast<Engine&>(e).audio().listenerPaused()}};
    json gm;
    gm["currentLevel"] = game::GameManager::currentLevel;
    gm["hintcounter"] = game::GameManager::hintcounter;
    // Null when the scene has no GameManager, so a reader can tell that from a countdown at 0.
    gm["countdown"] =
        game::GameManager::instance ? json(game::GameManager::instance->timestart) : json(nullptr);
    s["GameManager"] = gm;
    json keys = json::object();
    for (const auto& [k, v] : m.store->all())
        keys[k] = v;
    s["store"] = keys;
    // The two calls differ only in the flag, which keeps the survivors apart from the other
    // objects in the dump.
    s["objects"] = dumpObjects(e, false);
    s["survivors"] = dumpObjects(e, true);
    return s;
}

bool GameApp::writeState(const fs::path& file, std::string* error) const {
    // Replacing bad UTF-8 (a text cut mid-character at run time) rather than failing the whole dump.
    const std::string text = state().dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    std::string why;
    if (replaceRegularFile(file, text, why)) return true;
    *error = why;
    return false;
}

std::string GameApp::summary(double wallSeconds) const {
    const Engine& e = *impl_->engine;
    char buf[512];
    // Output beyond 511 characters is cut off, so a very long scene name shortens the line instead
    // of overrunning the buffer.
    std::snprintf(buf, sizeof buf,
                  "scene \"%s\" (build position %d), level index %d, game time %.2f s, run time %.2f s, %llu "
                  "frames, wall time %.3f s",
                  e.activeSceneName().c_str(), e.activeSceneIndex(), game::GameManager::currentLevel,
                  e.time().time, e.time().realTime, static_cast<unsigned long long>(e.time().frame),
                  wallSeconds);
    return buf;
}

} // namespace nn::app
