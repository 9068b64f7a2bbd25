/*
 * Runs a small engine world frame by frame and checks what its objects are told, in which order,
 * and what outlives destruction and scene loads. Tests on the EngineTest fixture load scenes from
 * JSON text or spawn objects, then read the notes that Recorder components write into the
 * fixture's shared event list. The frame number is 0 until the first frame and keeps its value
 * between frames, so work done between frames is noted under the frame just run. The Euler tests
 * need no world and use the static conversions of SceneObject alone.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "support/engine_world.h"
#include "support/named_case.h"

namespace nn::platform {
namespace {

using nn::testing::EngineWorld;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The object is kept by name and not by handle, so a note can still be read after its object is
// gone.
struct Event {
    std::uint64_t frame;
    std::string object, what;
};

// Notes every moment the engine calls, with the frame and the object's name.
class Recorder : public Component {
public:
    // Static because the engine builds recorders from scene text by class name, where no test
    // could hand them a list. While it is null, notes are dropped.
    static std::vector<Event>* events;

    // Plain state that a test sets to see whether it comes through a scene load unchanged.
    int counter = 0;
    int ticks = 0;
    // Scene text gives this as an object path such as B/Part, and the loaded component holds a
    // handle to that object.
    ObjectRef target;
    bool destroyTargetOnDestroy = false;
    // Lets a test act from inside an update. It runs after the update has been noted, so an object
    // that destroys itself here still has its own update on the list.
    std::function<void(Recorder&)> onUpdate;

    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override {
        note("update");
        if (onUpdate) onUpdate(*this);
    }
    void onEnable() override { note("onEnable"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override {
        note("onDestroy");
        // The handle is tested first because the target may already be gone when this object is
        // torn down.
        if (destroyTargetOnDestroy && target) engine().destroy(target.get());
    }
    void onTriggerEnter(SceneObject& other) override { note("enter " + other.name()); }
    void onTriggerExit(SceneObject& other) override { note("exit " + other.name()); }

    // Counts a tick every quarter second without end, so the count tells how long the sequence was
    // kept running: 4 after one second.
    Sequence ticking() {
        for (;;) {
            co_await wait(0.25);
            ++ticks;
        }
    }

    // Names the fields that scene text may set. The tick count and the update callback are left
    // out, so they are reached from code only.
    template <class D>
    static void describe(D& d) {
        d.field("counter", &Recorder::counter)
            .field("target", &Recorder::target)
            .field("destroyTargetOnDestroy", &Recorder::destroyTargetOnDestroy);
    }

private:
    void note(const std::string& what) {
        if (events) events->push_back({engine().time().frame, object().name(), what});
    }
};

std::vector<Event>* Recorder::events = nullptr;

class EngineTest : public ::testing::Test {
protected:
    // The class must be registered before a scene that names Recorder is loaded, and the list must
    // be set before the first recorder wakes.
    EngineTest() {
        world.addClass<Recorder>("Recorder");
        Recorder::events = &events;
    }
    // This body runs before the members are destroyed, so whatever the world's teardown calls on
    // recorders is no longer noted.
    ~EngineTest() override { Recorder::events = nullptr; }

    Engine& engine() { return world.engine(); }
    std::uint64_t frame() { return engine().time().frame; }
    // Without a parent the object goes to the top of the scene. The reference lasts only as long
    // as the object, so tests that destroy it or load over it keep an ObjectRef instead.
    Recorder& spawn(const std::string& name, SceneObject* parent = nullptr) {
        return *engine().createObject(name, parent)->add<Recorder>();
    }
    // Numbers the scenes s0, s1 and so on, so a test can load several texts without two scenes
    // sharing a name.
    void loadText(const std::string& json) {
        world.load(world.addScene("s" + std::to_string(scenes_++), json));
    }
    // Compares the bare object name, not the path, so objects with the same name would be counted
    // together.
    int count(const std::string& object, const std::string& what) const {
        int n = 0;
        for (const Event& e : events)
            n += e.object == object && e.what == what ? 1 : 0;
        return n;
    }
    // "frame what" for one object, in the order they happened.
    std::vector<std::string> of(const std::string& object) const {
        std::vector<std::string> out;
        for (const Event& e : events) {
            if (e.object == object) out.push_back(std::to_string(e.frame) + " " + e.what);
        }
        return out;
    }

    std::vector<Event> events; // declared before the world, so it outlives every component
    EngineWorld world;

private:
    int scenes_ = 0;
};

// A physics world that only notes when the frame steps it.
class SteppedWorld : public PhysicsWorld {
public:
    // The list is borrowed and is touched only in advance, so no frame may be run with this world
    // once the list is gone.
    explicit SteppedWorld(std::vector<std::string>& order) : order_(order) {}
    void advance(float) override { order_.push_back("physics"); }

    // From here on the interface is filled with neutral answers: settings are ignored, rays and
    // sweeps hit nothing, and nothing is pushed out of anything.
    void setFixedStep(float) override {}
    float fixedStep() const override { return 0; }
    void setMaxSubSteps(int) override {}
    void setGravity(Vec3) override {}
    Vec3 gravity() const override { return Vec3(0); }
    void setLayerCollision(int, int, bool) override {}
    void setLayerCollision(std::string_view, std::string_view, bool) override {}
    bool layersCollide(int, int) const override { return true; }
    std::uint32_t collisionMask(int) const override { return kAllLayers; }
    std::uint32_t layerMask(std::initializer_list<std::string_view>) const override { return 0; }
    bool raycast(Vec3, Vec3, float, std::uint32_t, RaycastHit&, QueryOptions) override { return false; }
    bool raycastFromCamera(const SceneObject&, float, std::uint32_t, RaycastHit&, QueryOptions) override {
        return false;
    }
    bool sweepCapsule(float, float, Vec3, Vec3, std::uint32_t, const SceneObject*, SweepHit&) override {
        return false;
    }
    Vec3 depenetrateCapsule(float, float, Vec3, std::uint32_t, const SceneObject*) override {
        return Vec3(0);
    }
    void track(SceneObject&) override {}
    void syncScene() override {}
    Stats stats() const override { return {}; }
    void objectGoing(SceneObject&) override {}

private:
    std::vector<std::string>& order_;
};

// Waits for the next frame, then for the end of that same frame, and notes the object's x each
// time. With a tween moving it one unit a frame, x tells whether the tweens have already run at
// that point. Rounding hides the float error of the movement.
Sequence phaseSteps(std::vector<std::string>* order, SceneObject* o) {
    co_await WaitAwaiter{WaitKind::NextFrame, 0};
    order->push_back("due step, x=" + std::to_string(static_cast<int>(std::lround(o->position().x))));
    co_await WaitAwaiter{WaitKind::EndOfFrame, 0};
    order->push_back("end-of-frame step, x=" +
                     std::to_string(static_cast<int>(std::lround(o->position().x))));
}

TEST_F(EngineTest, AFrameRunsItsPhasesInTheDocumentedOrder) {
    std::vector<std::string> order;
    Recorder& r = spawn("Actor");
    Recorder& doomed = spawn("Doomed");
    ObjectRef doomedRef(&doomed.object());
    world.addScene("next", R"({"objects": [{"name": "Next"}]})");
    engine().addFrameHook(FramePhase::Input, [&](Engine&) { order.push_back("input"); });
    engine().setPhysics(std::make_unique<SteppedWorld>(order));
    // The handle and the scene index are read at render time, which shows whether the destroy and
    // the load have been carried out yet. The index is -1 while no scene has been loaded.
    engine().addFrameHook(FramePhase::Render, [&](Engine& e) {
        order.push_back(std::string("render, doomed ") + (doomedRef ? "still there" : "gone") + ", scene " +
                        std::to_string(e.activeSceneIndex()));
    });
    r.onUpdate = [&](Recorder& self) {
        order.push_back("update");
        if (frame() != 1) return;
        engine().tweens().move(self.object(), {60, 0, 0}, 1); // one unit a frame
        // Its first wait is for the next frame, and the load at the end of this one removes the
        // actor, so no step of this sequence appears in the first list.
        self.startSequence(phaseSteps(&order, &self.object()));
        engine().destroy(doomedRef.get());
        engine().loadScene(0);
    };
    events.clear();
    world.frames(1);
    EXPECT_THAT(order, ElementsAre("input", "update", "physics", "render, doomed still there, scene -1"));
    EXPECT_FALSE(doomedRef);
    EXPECT_EQ(engine().activeSceneIndex(), 0);
    // The load replaced every object; a fresh actor shows where sequences and tweens run.
    order.clear();
    Recorder& next = spawn("Actor2");
    // Set up between frames 1 and 2, so the tween and the sequence start in frame 2 and the
    // sequence has its steps in frame 3.
    next.onUpdate = [&](Recorder& self) {
        order.push_back("update");
        if (frame() != 2) return;
        engine().tweens().move(self.object(), {60, 0, 0}, 1);
        self.startSequence(phaseSteps(&order, &self.object()));
    };
    world.frames(2);
    // The tween moves once in frame 2, so the due step in frame 3 sees x=1 and must come before
    // that frame's tweens. The end-of-frame step sees x=2, so it comes after them and still before
    // the render.
    EXPECT_THAT(order, ElementsAre("input", "update", "physics", "render, doomed gone, scene 0", //
                                   "input", "update", "physics", "due step, x=1", "end-of-frame step, x=2",
                                   "render, doomed gone, scene 0"));
}

// Suspended as the frame begins, the whole frame stands still; released, the next frame goes on.
TEST_F(EngineTest, ASuspendedFrameKeepsGameTimeControlsSoundAndPressesStill) {
    loadText(R"({"objects": [{"name": "Go", "components": [{"class": "Button"}]}]})");
    world.frames(1);
    const double gameAt = engine().time().time;
    const double realAt = engine().time().realTime;
    engine().setSuspended(true);
    // Pressed while suspended, to show that the control reads as not held even though it has been
    // set.
    engine().input().setHeld(Action::Interact, true);
    world.frames(3);
    EXPECT_EQ(engine().time().time, gameAt);
    // Three frames of 1/60 s add 0.05 s to the run time while the game time does not move at all.
    EXPECT_NEAR(engine().time().realTime, realAt + 3.0 / 60.0, 1e-6) << "run time goes on";
    EXPECT_FALSE(engine().input().held(Action::Interact));
    EXPECT_TRUE(engine().audio().suspended());
    EXPECT_FALSE(pressButton(engine(), "Go"));

    engine().setSuspended(false);
    world.frames(1);
    EXPECT_GT(engine().time().time, gameAt);
    EXPECT_FALSE(engine().audio().suspended());
    EXPECT_TRUE(pressButton(engine(), "Go"));
}

// Follows three ways of taking part: from the load, by enabling a component later, and by
// activating an object later. In each case start comes in the next frame, just before the first
// update.
TEST_F(EngineTest, StartRunsOnceBeforeTheFirstUpdateOfTheFrameAfterTakingPart) {
    loadText(R"({"objects": [
        {"name": "Plain", "components": [{"class": "Recorder"}]},
        {"name": "Off", "components": [{"class": "Recorder", "enabled": false}]},
        {"name": "Hidden", "active": false, "components": [{"class": "Recorder"}]}]})");
    world.frames(3);
    // Frame 3 has just ended and the counter still says 3, so both are noted as enabled in frame 3
    // and started in frame 4.
    world.at("Off")->get<Recorder>()->setEnabled(true);
    world.at("Hidden")->setActive(true);
    world.frames(1);
    // Hiding and showing again repeats onDisable and onEnable, but start must not run a second
    // time in frame 5.
    world.at("Hidden")->setActive(false);
    world.at("Hidden")->setActive(true);
    world.frames(1);
    EXPECT_THAT(of("Plain"), ElementsAre("0 awake", "0 onEnable", "1 start", "1 update", "2 update",
                                         "3 update", "4 update", "5 update"));
    // A disabled component on an active object still wakes with the load; only onEnable and start
    // wait for it to be enabled.
    EXPECT_THAT(of("Off"), ElementsAre("0 awake", "3 onEnable", "4 start", "4 update", "5 update"));
    EXPECT_THAT(of("Hidden"), ElementsAre("3 awake", "3 onEnable", "4 start", "4 update", "4 onDisable",
                                          "4 onEnable", "5 update"));
}

TEST_F(EngineTest, AnObjectPlacedHiddenWakesOnItsFirstActivationOnly) {
    loadText(R"({"objects": [
        {"name": "Closet", "active": false, "components": [{"class": "Recorder"}],
         "children": [{"name": "Coat", "components": [{"class": "Recorder"}]}]},
        {"name": "Shelf", "active": false, "components": [{"class": "Recorder"}]}]})");
    world.frames(2);
    EXPECT_THAT(events, IsEmpty());
    // The first showing wakes the parent and then the child, each with awake directly followed by
    // onEnable. The second showing brings onEnable alone.
    world.at("Closet")->setActive(true);
    world.at("Closet")->setActive(false);
    world.at("Closet")->setActive(true);
    std::vector<std::string> all;
    for (const Event& e : events)
        all.push_back(e.object + " " + e.what);
    EXPECT_THAT(all, ElementsAre("Closet awake", "Closet onEnable", "Coat awake", "Coat onEnable",
                                 "Closet onDisable", "Coat onDisable", "Closet onEnable", "Coat onEnable"));
    // Never woken, so never told it is destroyed.
    engine().destroy(world.at("Shelf"));
    world.frames(1);
    EXPECT_THAT(of("Shelf"), IsEmpty());
    EXPECT_EQ(world.at("Shelf"), nullptr);
}

// Covers an object made in the middle of an update and one made under a hidden parent. The first
// wakes in the same frame and gets start and update from the next; the second hears nothing until
// its parent is shown.
TEST_F(EngineTest, AnObjectCreatedDuringUpdateTakesPartFromTheNextFrame) {
    loadText(R"({"objects": [{"name": "Spawner", "components": [{"class": "Recorder"}]},
                             {"name": "Shut", "active": false}]})");
    ObjectRef spawned, inShut;
    world.at("Spawner")->get<Recorder>()->onUpdate = [&](Recorder&) {
        if (frame() != 5) return;
        spawned = &spawn("Spawned").object();
        inShut = &spawn("InShut", world.at("Shut")).object();
        // The new object can be reached by handle and by name at once, before its first start.
        EXPECT_TRUE(spawned);
        EXPECT_EQ(engine().find("Spawned"), spawned.get());
    };
    world.frames(7);
    EXPECT_THAT(of("Spawned"), ElementsAre("5 awake", "5 onEnable", "6 start", "6 update", "7 update"));
    EXPECT_THAT(of("InShut"), IsEmpty());
    // Shown after frame 7 has ended, so awake carries a 7 and start an 8, although the object was
    // made in frame 5.
    world.at("Shut")->setActive(true);
    world.frames(1);
    EXPECT_THAT(of("InShut"), ElementsAre("7 awake", "7 onEnable", "8 start", "8 update"));
}

// One object destroys another, or itself, in the middle of frame 2. The destroyer and the victim
// are given as paths.
struct DestroyCase {
    const char* name;
    const char* destroyer;
    const char* victim;
    // Object names in the order their updates are noted. The destroyer is among them even when it
    // is its own victim, since the note comes before the callback.
    std::vector<const char*> updatedInFrame2;
    // Paths of the objects lost, with the children that go along with the victim listed too.
    std::vector<const char*> gone;
};

class DestroyDuringUpdate : public EngineTest, public ::testing::WithParamInterface<DestroyCase> {};

// Destroyed objects stop at once, stay readable to the end of the frame, then their handles read null.
TEST_P(DestroyDuringUpdate, VictimsStopAtOnceAndTheirHandlesGoNullAfterTheFrame) {
    const DestroyCase& c = GetParam();
    loadText(R"({"objects": [{"name": "A", "components": [{"class": "Recorder"}]},
                             {"name": "B", "components": [{"class": "Recorder"}],
                              "children": [{"name": "Child", "components": [{"class": "Recorder"}]}]},
                             {"name": "C", "components": [{"class": "Recorder"}]}]})");
    // Frame 1 uses up the start calls, so after the list is cleared frame 2 holds only updates and
    // what the destroy causes.
    world.frames(1);
    std::vector<ObjectRef> refs;
    for (const char* path : {"A", "B", "B/Child", "C"})
        refs.emplace_back(world.at(path));
    bool readableDuringFrame = false;
    world.at(c.destroyer)->get<Recorder>()->onUpdate = [&](Recorder&) {
        ObjectRef victim(world.at(c.victim));
        engine().destroy(victim.get());
        // Right after the call the handle still gives the object, now marked as pending; it turns
        // null when the frame is over.
        readableDuringFrame = victim && victim->pendingDestroy();
        EXPECT_EQ(engine().find(victim->name()), nullptr) << "a dying object is not found";
    };
    events.clear();
    world.frames(1);

    std::vector<std::string> updated, expectedUpdated(c.updatedInFrame2.begin(), c.updatedInFrame2.end());
    for (const Event& e : events) {
        if (e.what == "update") updated.push_back(e.object);
    }
    EXPECT_EQ(updated, expectedUpdated);
    EXPECT_TRUE(readableDuringFrame);
    long nulls = std::count_if(refs.begin(), refs.end(), [](const ObjectRef& r) { return !r; });
    // Together with the path checks below, the exact count shows that no object outside the list
    // was lost.
    EXPECT_EQ(nulls, static_cast<long>(c.gone.size()));
    for (std::string path : c.gone) {
        EXPECT_EQ(world.at(path), nullptr) << path;
        std::vector<std::string> told;
        // Notes go by name, so the part after the last slash is cut out: B/Child gives Child. For
        // A there is no slash, and npos + 1 wraps to 0, which keeps the whole string.
        for (const std::string& e : of(path.substr(path.rfind('/') + 1))) {
            if (!e.ends_with("update")) told.push_back(e);
        }
        EXPECT_THAT(told, ElementsAre("2 onDisable", "2 onDestroy")) << path;
    }
}

// Updates run in the order A, B, Child, C. A victim whose turn has passed keeps its update, as A
// does when C destroys it, while one still waiting loses it, as C does when A destroys it.
INSTANTIATE_TEST_SUITE_P(
    Engine, DestroyDuringUpdate,
    ::testing::Values(DestroyCase{"EarlierDestroysLater", "A", "C", {"A", "B", "Child"}, {"C"}},
                      DestroyCase{"LaterDestroysEarlier", "C", "A", {"A", "B", "Child", "C"}, {"A"}},
                      DestroyCase{"ItselfMidUpdate", "B", "B", {"A", "B", "C"}, {"B", "B/Child"}},
                      DestroyCase{"AParentTakesItsChild", "A", "B", {"A", "C"}, {"B", "B/Child"}}),
    nn::testing::caseName);

// onDestroy may destroy objects that the load is about to free anyway.
TEST_F(EngineTest, DestroyingFromOnDestroyDuringASceneLoadIsSafe) {
    // Sets up a chain that fires while the load clears the scene: the end of A destroys B, and the
    // end of B destroys its own child Part.
    loadText(R"({"objects": [
        {"name": "A", "components": [{"class": "Recorder", "target": "B", "destroyTargetOnDestroy": true}]},
        {"name": "B", "components": [{"class": "Recorder", "target": "B/Part", "destroyTargetOnDestroy": true}],
         "children": [{"name": "Part", "components": [{"class": "Recorder"}]}]}]})");
    world.frames(1);
    // The new objects may take the slots the old ones leave, so a destroy request left over from
    // the chain could hit one of them. The two frames that follow give such a request time to
    // show.
    loadText(R"({"objects": [{"name": "Fresh1", "components": [{"class": "Recorder"}]},
                             {"name": "Fresh2", "components": [{"class": "Recorder"}]},
                             {"name": "Fresh3", "children": [{"name": "Leaf"}]}]})");
    world.frames(2);
    for (const char* path : {"Fresh1", "Fresh2", "Fresh3", "Fresh3/Leaf"})
        EXPECT_NE(world.at(path), nullptr) << path;
    EXPECT_EQ(world.at("A"), nullptr);
    EXPECT_EQ(world.at("B"), nullptr);
}

// Marks one root and one child as survivors, loads another scene halfway through a running
// sequence and tween, and checks that both objects stay the same objects with their work still
// going, while the unmarked parent is destroyed.
TEST_F(EngineTest, SurvivorsKeepTheirObjectsAndStateThroughLoadsWhileTheRestGoes) {
    loadText(R"({"objects": [
        {"name": "Keeper", "components": [{"class": "Recorder"}],
         "children": [{"name": "Pocket", "components": [{"class": "Recorder", "target": "Keeper"}]}]},
        {"name": "Other", "components": [{"class": "Recorder"}],
         "children": [{"name": "Badge", "components": [{"class": "Recorder"}]}]}]})");
    world.addScene("second", R"({"objects": [{"name": "Fresh", "components": [{"class": "Recorder"}]}]})");
    SceneObject* keeper = world.at("Keeper");
    auto& keeperState = *keeper->get<Recorder>();
    keeperState.counter = 7;
    keeperState.startSequence(keeperState.ticking());
    // Ten units in two seconds, so the tween is halfway, at y = 5, after the one second this test
    // runs.
    engine().tweens().move(*keeper, {0, 10, 0}, 2);
    engine().markSurvivesLoads(keeper);
    engine().markSurvivesLoads(world.at("Other/Badge")); // a child goes to the top and survives whole
    const std::int64_t keeperInstance = keeper->instanceId();
    // Badge is now looked up without its old parent's path, because marking it moved it to the
    // top.
    ObjectRef keeperRef(keeper), otherRef(world.at("Other")), badgeRef(world.at("Badge"));
    ASSERT_TRUE(badgeRef);
    const int loadsBefore = engine().sceneLoads();

    // The load falls in the middle of 30 + 1 + 29 = 60 frames, one second in all. That gives four
    // quarter-second ticks, and a sequence or tween that restarted or stopped at the load would
    // miss its expected value.
    world.frames(30);
    engine().loadScene("second");
    world.frames(1);
    world.frames(29);

    EXPECT_EQ(engine().activeSceneName(), "second");
    EXPECT_EQ(engine().sceneLoads(), loadsBefore + 1);
    ASSERT_TRUE(keeperRef);
    EXPECT_EQ(keeperRef->instanceId(), keeperInstance);
    EXPECT_EQ(keeperState.counter, 7);
    EXPECT_EQ(keeperState.ticks, 4) << "its sequence kept running through the load";
    EXPECT_NEAR(keeperRef->position().y, 5, 0.01) << "and so did its tween";
    ASSERT_NE(world.at("Keeper/Pocket"), nullptr);
    // The reference between two survivors must still lead to the same object, not to a copy or to
    // null.
    EXPECT_EQ(world.at("Keeper/Pocket")->get<Recorder>()->target.get(), keeperRef.get());
    EXPECT_TRUE(badgeRef);
    EXPECT_FALSE(otherRef);
    EXPECT_NE(world.at("Fresh"), nullptr);
    EXPECT_EQ(count("Keeper", "awake"), 1);
    EXPECT_EQ(count("Keeper", "start"), 1);
    // A survivor is not taken out and put back: it gets neither onDisable nor onDestroy during the
    // load.
    EXPECT_EQ(count("Keeper", "onDisable") + count("Keeper", "onDestroy"), 0);
    // The load was asked for after frame 30 and is carried out in frame 31, which is where the end
    // of Other is noted.
    EXPECT_THAT(of("Other"), ::testing::Contains("31 onDestroy"));
}

struct FindCase {
    const char* name;
    // A callable, so one test body can cover the searches by name, by path and by tag.
    std::function<SceneObject*(Engine&)> query;
    const char* expectedPath; // null: nothing found
};

class Find : public EngineTest, public ::testing::WithParamInterface<FindCase> {};

// The scene places a hidden Twin before the active one, hides one object directly and another
// through its parent, and leaves one about to be destroyed, so that each search has something it
// must pass over.
TEST_P(Find, OnlyFindsActiveObjectsExceptByPath) {
    loadText(R"({"objects": [
        {"name": "Twin", "active": false},
        {"name": "Root", "children": [
            {"name": "Shown", "tag": "Enemy"},
            {"name": "HiddenChild", "tag": "Ghost", "active": false}]},
        {"name": "Twin", "tag": "Twin", "children": [{"name": "Inner"}]},
        {"name": "HiddenRoot", "active": false, "children": [{"name": "Deep", "tag": "Ghost"}]},
        {"name": "Dying", "tag": "Ghost"}]})");
    // No frame is run afterwards, so the object still exists and is only pending when the query is
    // made.
    engine().destroy(world.at("Dying"));
    SceneObject* found = GetParam().query(engine());
    if (GetParam().expectedPath) {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->path(), GetParam().expectedPath);
    } else {
        // The message is built only when the check fails, and then found is not null, so reading
        // its path is valid.
        EXPECT_EQ(found, nullptr) << found->path();
    }
}

// The Ghost tag sits on a hidden object, on one under a hidden parent and on the dying one, so the
// tag search has to come back empty. Only findByPath is expected to return something hidden.
INSTANTIATE_TEST_SUITE_P(
    Engine, Find,
    ::testing::Values(
        FindCase{"Name", [](Engine& e) { return e.find("Shown"); }, "Root/Shown"},
        FindCase{"Path", [](Engine& e) { return e.find("Root/Shown"); }, "Root/Shown"},
        FindCase{"NameSkipsHidden", [](Engine& e) { return e.find("HiddenChild"); }, nullptr},
        FindCase{"PathSkipsHidden", [](Engine& e) { return e.find("Root/HiddenChild"); }, nullptr},
        FindCase{"NameSkipsUnderHiddenParent", [](Engine& e) { return e.find("Deep"); }, nullptr},
        FindCase{"NamePicksTheActiveTwin", [](Engine& e) { return e.find("Twin"); }, "Twin"},
        FindCase{"PathThroughTheActiveTwin", [](Engine& e) { return e.find("Twin/Inner"); }, "Twin/Inner"},
        FindCase{"NameSkipsDying", [](Engine& e) { return e.find("Dying"); }, nullptr},
        FindCase{"PathFindsHidden", [](Engine& e) { return e.findByPath("HiddenRoot/Deep"); },
                 "HiddenRoot/Deep"},
        FindCase{"TagFindsTheActiveOne", [](Engine& e) { return e.findWithTag("Enemy"); }, "Root/Shown"},
        FindCase{"TagSkipsHiddenOnes", [](Engine& e) { return e.findWithTag("Ghost"); }, nullptr}),
    nn::testing::caseName);

TEST_F(EngineTest, FindAllWithTagListsOnlyActiveObjects) {
    loadText(R"({"objects": [
        {"name": "A", "tag": "Coin"}, {"name": "B", "tag": "Coin", "active": false},
        {"name": "C", "children": [{"name": "D", "tag": "Coin"}]}, {"name": "E", "tag": "Coin"}]})");
    // Leaves E pending with its tag still on it. With B hidden, that leaves A and the nested D to
    // be listed.
    engine().destroy(world.at("E"));
    std::vector<std::string> names;
    for (SceneObject* o : engine().findAllWithTag("Coin"))
        names.push_back(o->path());
    EXPECT_THAT(names, UnorderedElementsAre("A", "C/D"));
}

TEST_F(EngineTest, HandlesGoStaleWhenTheirSlotIsReused) {
    Recorder& first = spawn("First");
    ObjectRef ref(&first.object());
    CompRef<Recorder> comp(&first);
    const ObjectId oldId = first.object().id();
    engine().destroy(&first.object());
    world.frames(1);
    SceneObject* second = engine().createObject("Second");
    // Gives the newcomer a Recorder too, so the old component handle would have something to find
    // if it went by the slot alone.
    second->add<Recorder>();
    // Without the reuse the checks below would prove nothing, so the test stops here if the slot
    // differs. Ids with the same index must still differ as a whole.
    ASSERT_EQ(second->id().index, oldId.index) << "the freed slot is reused";
    EXPECT_NE(second->id(), oldId);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_FALSE(comp);
    EXPECT_EQ(engine().resolve(oldId), nullptr);
    EXPECT_FALSE(ref == ObjectRef(second));
    EXPECT_EQ(ObjectRef(second).get(), second);
}

struct EulerCase {
    const char* name;
    Vec3 degrees;
    Vec3 readBack; // in 0..360
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

// atan2 rather than acos of the dot product, which cannot resolve small angles in float.
float rotationErrorDegrees(Quat a, Quat b) {
    // This is the rotation that leads from a to b. The length of its vector part and the size of w
    // are the sine and cosine of half its angle, hence the doubling: a quarter turn gives 0.707
    // for both, 45 degrees, then 90. The absolute value is there because q and -q are the same
    // rotation.
    Quat r = glm::conjugate(glm::normalize(a)) * glm::normalize(b);
    return glm::degrees(2 * std::atan2(glm::length(Vec3(r.x, r.y, r.z)), std::abs(r.w)));
}

TEST_P(EulerRoundTrip, ReadsBackTheSameRotation) {
    const EulerCase& c = GetParam();
    Quat q = SceneObject::fromEuler(c.degrees);
    Vec3 back = SceneObject::toEuler(q);
    // Compares the rotations before the angles, since different sets of angles can describe the
    // same rotation.
    EXPECT_LT(rotationErrorDegrees(SceneObject::fromEuler(back), q), 0.001f)
        << back.x << ", " << back.y << ", " << back.z;
    for (int i = 0; i < 3; ++i) {
        // Measures the distance around the circle: 359.999 against an expected 0 differs by
        // 359.999 one way but by 0.001 the other, and the shorter way counts.
        float diff = std::fmod(std::abs(back[i] - c.readBack[i]), 360.0f);
        EXPECT_LT(std::min(diff, 360 - diff), 0.005f) << "axis " << i << ": " << back[i];
        // The range is half open: 0 is allowed and 360 is not.
        EXPECT_GE(back[i], 0);
        EXPECT_LT(back[i], 360);
    }
}

// Pitch past 90 reads back folded, so 120 becomes 60 with yaw and roll turned by 180. With pitch
// at exactly 90 or 270, yaw and roll turn about the same axis and cannot be told apart, so the
// whole turn is read back as yaw and roll is 0. Half a degree short of that they must still come
// apart.
INSTANTIATE_TEST_SUITE_P(
    Engine, EulerRoundTrip,
    ::testing::Values(EulerCase{"Identity", {0, 0, 0}, {0, 0, 0}}, EulerCase{"Pitch", {30, 0, 0}, {30, 0, 0}},
                      EulerCase{"Yaw", {0, 45, 0}, {0, 45, 0}}, EulerCase{"Roll", {0, 0, 60}, {0, 0, 60}},
                      EulerCase{"AllThree", {10, 20, 30}, {10, 20, 30}},
                      EulerCase{"Negative", {-30, -45, -60}, {330, 315, 300}},
                      EulerCase{"YawPastAFullTurn", {0, 400, 0}, {0, 40, 0}},
                      EulerCase{"PitchPastVertical", {120, 0, 0}, {60, 180, 180}},
                      EulerCase{"YawHalfTurnWithRoll", {45, 180, 90}, {45, 180, 90}},
                      EulerCase{"NearlyVertical", {89, 10, 20}, {89, 10, 20}},
                      EulerCase{"CloserToVertical", {89.5f, 30, 40}, {89.5f, 30, 40}},
                      EulerCase{"NearlyStraightDown", {-89.5f, 170, -170}, {270.5f, 170, 190}},
                      EulerCase{"StraightUp", {90, 30, 0}, {90, 30, 0}},
                      EulerCase{"StraightDown", {-90, 0, 45}, {270, 45, 0}}),
    nn::testing::caseName);

struct EulerOrderCase {
    const char* name;
    Vec3 degrees, vector, expected;
};

class EulerOrder : public ::testing::TestWithParam<EulerOrderCase> {};

TEST_P(EulerOrder, AppliesZThenXThenY) {
    const EulerOrderCase& c = GetParam();
    Vec3 got = SceneObject::fromEuler(c.degrees) * c.vector;
    EXPECT_NEAR(glm::length(got - c.expected), 0, 1e-5f) << got.x << ", " << got.y << ", " << got.z;
}

// The last two cases fix the order. Pitching +z by 90 gives -y, which yaw leaves alone; with yaw
// first the result would be +x. Rolling +x by 90 gives +y, which pitch then takes to +z; with
// pitch first it would stay at +y.
INSTANTIATE_TEST_SUITE_P(
    Engine, EulerOrder,
    ::testing::Values(EulerOrderCase{"Yaw", {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
                      EulerOrderCase{"Pitch", {90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                      EulerOrderCase{"Roll", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
                      EulerOrderCase{"PitchBeforeYaw", {90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
                      EulerOrderCase{"RollBeforePitch", {90, 0, 90}, {1, 0, 0}, {0, 0, 1}}),
    nn::testing::caseName);

// Gives the parent an offset, a quarter turn and a scale of 2 at once, so a step left out or done
// in the wrong order changes the numbers.
TEST_F(EngineTest, WorldAndLocalTransformsComposeThroughParents) {
    SceneObject* parent = engine().createObject("Parent");
    parent->setPosition({10, 0, 0});
    parent->setEulerAngles({0, 90, 0});
    parent->setLocalScale(Vec3(2));
    SceneObject* child = engine().createObject("Child", parent);
    child->setLocalPosition({1, 0, 0});
    SceneObject* grandchild = engine().createObject("Grandchild", child);
    grandchild->setLocalPosition({0, 0, 1});

    auto near = [](Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-4f; };
    EXPECT_PRED2(near, child->position(), Vec3(10, 0, -2));      // scaled, then turned, then moved
    EXPECT_PRED2(near, grandchild->position(), Vec3(12, 0, -2)); // local +z turned to +x, twice as long
    EXPECT_PRED2(near, child->eulerAngles(), Vec3(0, 90, 0));

    child->setPosition({10, 5, 0});
    // The world offset from the parent is (0, 5, 0). The yaw leaves it as it is and the scale
    // halves it to 2.5.
    EXPECT_PRED2(near, child->localPosition(), Vec3(0, 2.5f, 0));
    child->setEulerAngles({0, 180, 0});
    // World yaw 180 less the parent's 90 leaves 90 as the local yaw.
    EXPECT_PRED2(near, child->localEulerAngles(), Vec3(0, 90, 0));

    // Re-parenting keeps the world placement unless told to keep the local one.
    Vec3 before = grandchild->position();
    // With no parent, the local and the world position are the same, so both must equal the (10,
    // 5, -2) from before.
    grandchild->setParent(nullptr, true);
    EXPECT_PRED2(near, grandchild->position(), before);
    EXPECT_PRED2(near, grandchild->localPosition(), before);
    // The local (10, 5, -2) is kept and now read in the parent's space: doubled to (20, 10, -4),
    // turned to (-4, 10, -20), then moved to (6, 10, -20).
    grandchild->setParent(parent, false);
    EXPECT_PRED2(near, grandchild->localPosition(), before);
    EXPECT_PRED2(near, grandchild->position(),
                 Vec3(10, 0, 0) + Vec3(2 * before.z, 2 * before.y, -2 * before.x));

    // What was read before an ancestor moved or turned is not what is read after.
    const Vec3 read = grandchild->position(), turn = grandchild->eulerAngles();
    // The parent has no parent of its own, so its own scale does not touch this move and the
    // grandchild rises by exactly 3.
    parent->setLocalPosition(parent->localPosition() + Vec3(0, 3, 0));
    EXPECT_PRED2(near, grandchild->position(), read + Vec3(0, 3, 0));
    parent->setEulerAngles({0, 0, 0}); // a quarter turn back
    EXPECT_PRED2(near, grandchild->eulerAngles(), turn - Vec3(0, 90, 0));
}

// The first two states let notices through and the other four block them. The order must match the
// name table below, which is read by position.
enum class Volume { Armed, NoCollider, Hidden, ParentHidden, ColliderDisabled, Dying };
constexpr const char* kVolumeNames[] = {"Armed",        "NoCollider",       "Hidden",
                                        "ParentHidden", "ColliderDisabled", "Dying"};
std::string nameOf(Volume v) {
    // Uses the value as an index, so a new state needs its name added at the same place or this
    // reads past the end of the table.
    return kVolumeNames[static_cast<int>(v)];
}

class Trigger : public EngineTest, public ::testing::WithParamInterface<Volume> {};

// Both notices go only to an active volume whose collider (if it has one) is enabled, and then only to
// its enabled components.
TEST_P(Trigger, NoticesReachOnlyArmedVolumesAndTheirEnabledComponents) {
    loadText(R"({"objects": [
        {"name": "Player"},
        {"name": "Room", "children": [
            {"name": "Zone", "components": [{"class": "BoxCollider", "isTrigger": true},
                                            {"class": "Recorder"}, {"class": "Recorder", "enabled": false}]},
            {"name": "Bare", "components": [{"class": "Recorder"}]}]}]})");
    const Volume v = GetParam();
    // Bare carries a recorder but no collider, while Zone has a collider and two recorders, one of
    // them disabled.
    SceneObject* volume = world.at(v == Volume::NoCollider ? "Room/Bare" : "Room/Zone");
    switch (v) {
    case Volume::Hidden:
        volume->setActive(false);
        break;
    case Volume::ParentHidden:
        world.at("Room")->setActive(false);
        break;
    case Volume::ColliderDisabled:
        volume->get<BoxCollider>()->setEnabled(false);
        break;
    case Volume::Dying:
        // No frame is run after this, so the volume is pending but its pointer can still be used
        // for the notices and for its name below.
        engine().destroy(volume);
        break;
    default:
        break;
    }
    // Drops the notes from the load and from hiding or destroying the volume, so that only the two
    // notices can be on the list.
    events.clear();
    engine().notifyTriggerEnter(*volume, *world.at("Player"));
    engine().notifyTriggerExit(*volume, *world.at("Player"));
    const bool armed = v == Volume::Armed || v == Volume::NoCollider;
    std::vector<std::string> expected;
    if (armed)
        expected = {"0 enter Player", "0 exit Player"}; // once each: the disabled recorder hears nothing
    // For the blocked states the expected list is empty, so a single stray notice fails the test.
    // The frame is 0 because no frame has been run.
    EXPECT_EQ(of(volume->name()), expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, Trigger,
                         ::testing::Values(Volume::Armed, Volume::NoCollider, Volume::Hidden,
                                           Volume::ParentHidden, Volume::ColliderDisabled, Volume::Dying),
                         nn::testing::caseName);

} // namespace
} // namespace nn::platform
