#pragma once

// The engine: owns the scene objects, runs the frame loop, loads scenes in their build order.
//
// Frame order (runFrame; the game's own frame calls the three stages by name, with its adverts,
// presses and play script where the input hooks stand):
//   beginFrame
//   1. clock: real and game time advance (game time under the time scale, and not at all while the
//      engine is suspended);
//   2. input hooks (tests' doubles), then, in updateWorld, the controls' edges for this frame (none
//      reach the game while the engine is suspended);
//   updateWorld
//   3. start(): components that became active since the last frame;
//   4. update(): every active, enabled, started component, in the order they were made;
//   5. physics: the world's step (physics()->advance), then its trigger and collision notices;
//   6. timed sequences that fell due (zero waits from an earlier frame, then game time, then real time);
//   7. tweens, in game time;
//   8. sequences waiting for the end of the frame;
//   9. audio: playing sources advance in real time (all hold still while suspended);
//  10. render hooks (tests' observers);
//   endFrame
//  11. objects destroyed during the frame are freed;
//  12. a requested scene load replaces the scene.
// Suspended is whatever covers the game and stands it still: the ad layer sets it while an advert
// covers the screen, and the game is in the background while its window (the phone's screen) is given
// to something else. Steps 1, 2 and 9 read it as it stood when the frame began.
// Anything created during a frame first takes part in the next one.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/core/particles.h"
#include "platform/core/physics_world.h"
#include "platform/core/prop_library.h"
#include "platform/core/reflect.h"
#include "platform/core/scene_object.h"
#include "platform/core/sequence.h"
#include "platform/core/services.h"
#include "platform/core/tween.h"

namespace nn::platform {

class SceneLibrary;

struct FrameTime {
    double time = 0;     // game seconds since the engine started
    double realTime = 0; // real seconds, unaffected by the time scale
    float deltaTime = 0; // this frame's game-time delta
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    std::uint64_t frame = 0;
};

// The moments of a frame where outside code may run: before the frame reads its input, and when it is drawn.
enum class FramePhase { Input, Render };

class Engine {
public:
    Engine(Services& services, const Registry& registry);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Services& services() const { return services_; }
    Log& log() const { return services_.log; }
    const Registry& registry() const { return registry_; }

    // Objects
    // A new root object, or a child of parent; live at once (its components wake if it is active).
    SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
    // Frees the object and its children at the end of the frame.
    void destroy(SceneObject* object);
    SceneObject* resolve(ObjectId id) const;
    // The watched objects (SceneObject::setWatched) changed since the last call, or with a watched
    // object below them, each once; objects freed meanwhile are left out. Replaces out's contents.
    void takeWatchedChanges(std::vector<SceneObject*>& out);
    // An active object by name, or by path "a/b" from a root.
    SceneObject* find(std::string_view nameOrPath) const;
    // By path from a root, active or not.
    SceneObject* findByPath(std::string_view path) const;
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    // Keeps a root object (and its children, with their state) through scene loads.
    void markSurvivesLoads(SceneObject* object);
    bool survivesLoads(const SceneObject* object) const;
    const std::vector<SceneObject*>& roots() const { return roots_; }
    void forEachObject(const std::function<void(SceneObject&)>& fn) const;

    // Components added by the loader or by code; wakes it if its object is active.
    Component* attach(SceneObject& object, std::unique_ptr<Component> component);

    // Scenes
    void setSceneLibrary(const SceneLibrary* library) { library_ = library; }
    const SceneLibrary* sceneLibrary() const { return library_; }
    // Replace the whole scene at the end of the frame.
    void loadScene(int buildIndex);
    void loadScene(std::string_view name);
    // Replace it now; false (and the scene unchanged) if the file cannot be loaded, with the errors.
    bool loadSceneNow(int buildIndex, std::vector<std::string>* errors = nullptr);
    int activeSceneIndex() const { return activeScene_; }
    std::string activeSceneName() const;
    int sceneLoads() const { return sceneLoads_; }
    // Requested loads that could not be done (each said in the log as it failed), and the last of them.
    struct FailedLoad {
        int buildIndex = -1;
        std::string scene; // its name in the build order, or the position as asked
        std::vector<std::string> errors;
    };
    int failedLoads() const { return failedLoads_; }
    const FailedLoad& lastFailedLoad() const { return lastFailedLoad_; }
    // Used by the scene loader once a scene is built: the old scene goes, the new one becomes live.
    // Objects come parents first, their parent and child links already set.
    void replaceScene(std::vector<std::unique_ptr<SceneObject>> objects, int buildIndex,
                      const std::function<void()>& beforeWake = {});
    int layerIndex(std::string_view name) const;
    const std::string& layerName(int index) const;
    void setLayers(std::vector<std::string> names) { layers_ = std::move(names); }

    // Time
    const FrameTime& time() const { return time_; }
    float timeScale() const { return time_.timeScale; }
    void setTimeScale(float scale);
    // The whole frame: beginFrame, input hooks, updateWorld, render hooks, endFrame.
    void runFrame(float realDelta);
    // The frame's stages, for a frame that puts its own work between them.
    void beginFrame(float realDelta);
    void updateWorld();
    void endFrame();

    // While suspended no game time passes, the controls are cleared and no sound plays; presses reach
    // only the advert screen.
    void setSuspended(bool suspended) { suspended_ = suspended; }
    bool suspended() const { return suspended_; }
    // In the background the engine holds still as while suspended, whatever the ad layer says. The time
    // scale is left alone.
    void setInBackground(bool background) { background_ = background; }
    bool inBackground() const { return background_; }

    Scheduler& scheduler() { return scheduler_; }
    Tweens& tweens() { return tweens_; }
    AudioModel& audio() { return audio_; }
    InputState& input() { return input_; }
    const InputState& input() const { return input_; }

    // What scene files name and the game registers at start-up: composed props, particle effects.
    PropLibrary& props() { return props_; }
    const PropLibrary& props() const { return props_; }
    ParticleEffects& particleEffects() { return particleEffects_; }
    const ParticleEffects& particleEffects() const { return particleEffects_; }

    // The physics world, stepped in step 5 of each frame; null when the engine runs without physics. It
    // lives until every object has been freed, so components may still tell it they are going.
    void setPhysics(std::unique_ptr<PhysicsWorld> world) { physics_ = std::move(world); }
    PhysicsWorld* physics() const { return physics_.get(); }

    // Trigger notices: delivered to the volume object's enabled components.
    void notifyTriggerEnter(SceneObject& volume, SceneObject& other);
    void notifyTriggerExit(SceneObject& volume, SceneObject& other);

    void addFrameHook(FramePhase phase, std::function<void(Engine&)> hook);

private:
    friend class SceneObject;
    friend class Component;
    friend class ObjectRef;

    struct Slot {
        std::unique_ptr<SceneObject> object;
        std::uint32_t generation = 1;
    };

    void adopt(std::unique_ptr<SceneObject> object, SceneObject* parent);
    void registerTree(SceneObject& object);
    void wakeTree(SceneObject& object);
    void activationChanged(SceneObject& object, bool active, bool holdSequences);
    void componentTakesPart(Component& c);
    void componentLeaves(Component& c, bool holdSequences);
    void flushDestroyed();
    void freeTree(SceneObject& object);
    void performPendingLoad();
    void runHooks(FramePhase phase);

    Services& services_;
    const Registry& registry_;
    const SceneLibrary* library_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<SceneObject*> roots_;
    // Ids, not pointers: an onDestroy during a scene load may queue an object the load then frees itself.
    std::vector<ObjectId> destroyQueue_, destroyBatch_;
    std::vector<ObjectId> watchedChanges_;
    std::vector<Component*> startQueue_, startScratch_;
    std::vector<Component*> updaters_, updateScratch_;
    bool updatersDirty_ = false;
    std::vector<std::pair<FramePhase, std::function<void(Engine&)>>> hooks_;
    std::vector<std::string> layers_{"Default", "TransparentFX", "Ignore Raycast", "Water", "UI"};
    std::optional<int> pendingLoad_;
    int activeScene_ = -1;
    int sceneLoads_ = 0;
    int failedLoads_ = 0;
    FailedLoad lastFailedLoad_;
    std::int64_t nextInstanceId_ = 1;
    FrameTime time_;
    bool suspended_ = false;
    bool background_ = false;
    bool frameSuspended_ = false; // as the frame began
    Scheduler scheduler_;
    Tweens tweens_;
    AudioModel audio_;
    InputState input_;
    PropLibrary props_;
    ParticleEffects particleEffects_;
    std::unique_ptr<PhysicsWorld> physics_;
};

} // namespace nn::platform
