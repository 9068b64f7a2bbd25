/*
 * Checks on which frame each step of a coroutine sequence runs, and what ends, holds or reorders
 * those steps. Tests start small coroutines on a Probe component; a step marks a label in a Trace
 * together with the current frame number, the test advances whole frames and then compares labels
 * and frames. Work that has to happen inside a frame goes through the Probe's onUpdate hook, which
 * runs before that frame's due sequences. Unless a test passes its own dt, the numbers rest on 60
 * frames a second, so a one-second wait begun before the first frame resumes on frame 60.
 */
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "support/engine_world.h"
#include "support/named_case.h"

namespace nn::platform {
namespace {

using nn::testing::EngineWorld;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr float kDt = 1.0f / 60.0f;

// Where steps record the frame they ran in; it outlives the components, so a test can read it after a
// destroy.
struct Trace {
    struct Mark {
        std::string label;
        std::uint64_t frame;
    };
    Engine* engine = nullptr;
    std::vector<Mark> marks;

    void mark(std::string label) { marks.push_back({std::move(label), engine->time().frame}); }
    // Returns the frame of the first mark with this label, or -1 if that step has not run. The
    // result is signed so that -1 stands apart from frame 0, which is what a step run before the
    // first frame gets.
    long long frameOf(std::string_view label) const {
        for (const Mark& m : marks) {
            if (m.label == label) return static_cast<long long>(m.frame);
        }
        return -1;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const Mark& m : marks)
            out.push_back(m.label);
        return out;
    }
};

// The using-declarations make the waits public, so that the free coroutines below can call
// Probe::wait and the others; onUpdate lets a test run code in the middle of a frame.
class Probe : public Component {
public:
    using Component::endOfFrame;
    using Component::nextFrame;
    using Component::wait;
    using Component::waitReal;

    std::function<void(Probe&)> onUpdate;
    void update() override {
        if (onUpdate) onUpdate(*this);
    }
};

// Marks "0", then "1", "2", ... after each wait in turn.
Sequence chain(Trace* t, std::vector<WaitAwaiter> waits) {
    t->mark("0");
    // waits is a by-value parameter, so it lives in the coroutine's own frame and is still there
    // after a suspension; a reference to the caller's temporary list would dangle on the second
    // pass.
    for (std::size_t i = 0; i < waits.size(); ++i) {
        co_await waits[i];
        t->mark(std::to_string(i + 1));
    }
}

// Marks tag:0 when started and tag:1 after the wait, so that several sequences can share one trace
// and still be told apart. tag is taken by value for the same reason as the list in chain.
Sequence tagged(Trace* t, std::string tag, WaitAwaiter w) {
    t->mark(tag + ":0");
    co_await w;
    t->mark(tag + ":1");
}

WaitAwaiter gameWait(double s) {
    return Probe::wait(s);
}

class SequenceTest : public ::testing::Test {
protected:
    SequenceTest() {
        world.addClass<Probe>("Probe");
        trace.engine = &world.engine();
    }

    Engine& engine() { return world.engine(); }
    Scheduler& scheduler() { return engine().scheduler(); }
    std::uint64_t frame() { return engine().time().frame; }
    Probe& spawn(const std::string& name) { return *engine().createObject(name)->add<Probe>(); }
    // Level/Room/Door, with the probe on Door.
    Probe& loadLevel() {
        world.addScene("level", R"({"objects": [{"name": "Level", "children": [{"name": "Room",
            "children": [{"name": "Door", "components": [{"class": "Probe"}]}]}]}]})");
        world.load(0);
        return *world.at("Level/Room/Door")->get<Probe>();
    }
    // Counts absolute frames, unlike world.frames, and does nothing when frame f has already been
    // reached, so framesUntil(0) runs no frame.
    void framesUntil(std::uint64_t f) {
        while (frame() < f)
            world.frames(1);
    }

    EngineWorld world;
    Trace trace;
};

// One wait and the frame its next step must run on: startFrame plus the seconds divided by dt,
// with game waits divided by the time scale as well. 4 s from frame 37 at 60 a second gives 37 +
// 240 = 277, and 2 s at half speed gives 2 / 0.5 * 60 = 240. A wait shorter than a frame rounds up
// to one.
struct TimingCase {
    const char* name;
    WaitKind kind;
    double seconds;
    float dt;
    float timeScale;
    std::uint64_t startFrame; // 0: before the first frame, else from update() of that frame
    std::uint64_t expectedFrame;
};

class WaitTiming : public SequenceTest, public ::testing::WithParamInterface<TimingCase> {};

// Runs to one frame before the expected one and checks that nothing has resumed, then runs exactly
// one more, so a resume a single frame early or late fails. The result must not hang on an exact
// float sum: 1.0f / 50 is slightly below 0.02, so 500 of them come just short of 10 s, yet the
// wait has to end on frame 500.
TEST_P(WaitTiming, ResumesOnTheFrameThatReachesTheWait) {
    const TimingCase& c = GetParam();
    engine().setTimeScale(c.timeScale);
    Probe& p = spawn("Timer");
    auto begin = [&](Probe& self) { self.startSequence(chain(&trace, {WaitAwaiter{c.kind, c.seconds}})); };
    if (c.startFrame == 0)
        begin(p);
    else
        p.onUpdate = [&](Probe& self) {
            if (frame() == c.startFrame) begin(self);
        };
    world.frames(static_cast<int>(c.expectedFrame) - 1, c.dt);
    EXPECT_EQ(trace.frameOf("1"), -1) << "resumed early";
    world.frames(1, c.dt);
    EXPECT_EQ(trace.frameOf("1"), static_cast<long long>(c.expectedFrame));
}

INSTANTIATE_TEST_SUITE_P(
    Sequence, WaitTiming,
    ::testing::Values(TimingCase{"FourSecondsAt60", WaitKind::GameTime, 4, kDt, 1, 0, 240},
                      TimingCase{"FourSecondsFromUpdate", WaitKind::GameTime, 4, kDt, 1, 37, 277},
                      TimingCase{"TenSecondsAt50", WaitKind::GameTime, 10, 1.0f / 50, 1, 0, 500},
                      TimingCase{"HundredSecondsAt50", WaitKind::GameTime, 100, 1.0f / 50, 1, 3, 5003},
                      TimingCase{"HalfSecondAt30", WaitKind::GameTime, 0.5, 1.0f / 30, 1, 0, 15},
                      TimingCase{"At144FromUpdate", WaitKind::GameTime, 2.5, 1.0f / 144, 1, 10, 370},
                      TimingCase{"TenthSecondFrames", WaitKind::GameTime, 3, 0.1f, 1, 0, 30},
                      TimingCase{"ShorterThanAFrame", WaitKind::GameTime, 0.001, kDt, 1, 12, 13},
                      TimingCase{"HalfSpeedDoubles", WaitKind::GameTime, 2, kDt, 0.5f, 0, 240},
                      TimingCase{"RealTenSecondsAt50", WaitKind::RealTime, 10, 1.0f / 50, 1, 0, 500},
                      TimingCase{"RealIgnoresHalfSpeed", WaitKind::RealTime, 2, kDt, 0.5f, 0, 120},
                      TimingCase{"RealRunsAtTimeScaleZero", WaitKind::RealTime, 2, kDt, 0, 5, 125}),
    nn::testing::caseName);

struct ZeroKind {
    const char* name;
    WaitAwaiter wait;
};
enum class Place { BetweenFrames, InUpdate, AfterTimedWait, AfterNextFrame, AfterEndOfFrame };
// Indexed by the enumerator's value, so the names must keep the order of Place.
constexpr const char* kPlaceNames[] = {"BetweenFrames", "InUpdate", "AfterTimedWait", "AfterNextFrame",
                                       "AfterEndOfFrame"};

std::string nameOf(Place p) {
    return kPlaceNames[static_cast<int>(p)];
}

class ZeroWait : public SequenceTest, public ::testing::WithParamInterface<std::tuple<ZeroKind, Place>> {};

// Wherever a zero wait is hit, the step after it runs on the next frame: never the same one, never later.
TEST_P(ZeroWait, ResumesOnTheNextFrame) {
    auto [zero, place] = GetParam();
    world.frames(3);
    Probe& p = spawn("Z");
    std::vector<WaitAwaiter> waits;
    if (place == Place::AfterTimedWait) waits.push_back(gameWait(0.05)); // falls due three frames on
    if (place == Place::AfterNextFrame) waits.push_back(Probe::nextFrame());
    if (place == Place::AfterEndOfFrame) waits.push_back(Probe::endOfFrame());
    waits.push_back(zero.wait);
    // The zero wait is the last in the list, so the step before it has label size - 1 and the one
    // after it has label size. With AfterTimedWait the list holds two waits: the 0.05 s wait begun
    // on frame 4 resumes as "1" on frame 7, and the zero wait as "2" on frame 8.
    const std::string before = std::to_string(waits.size() - 1), after = std::to_string(waits.size());
    if (place == Place::BetweenFrames)
        p.startSequence(chain(&trace, waits));
    else
        p.onUpdate = [&](Probe& self) {
            if (frame() == 4) self.startSequence(chain(&trace, waits));
        };
    world.frames(10);
    ASSERT_NE(trace.frameOf(before), -1);
    EXPECT_EQ(trace.frameOf(after), trace.frameOf(before) + 1);
}

INSTANTIATE_TEST_SUITE_P(Sequence, ZeroWait,
                         ::testing::Combine(::testing::Values(ZeroKind{"Wait0", gameWait(0)},
                                                              ZeroKind{"WaitReal0", Probe::waitReal(0)},
                                                              ZeroKind{"NextFrame", Probe::nextFrame()},
                                                              ZeroKind{"Negative", gameWait(-1)},
                                                              ZeroKind{"Tiny", gameWait(1e-9)}),
                                            ::testing::Values(Place::BetweenFrames, Place::InUpdate,
                                                              Place::AfterTimedWait, Place::AfterNextFrame,
                                                              Place::AfterEndOfFrame)),
                         nn::testing::caseName);

TEST_F(SequenceTest, ARunOfZeroWaitsTakesOneFramePerStep) {
    for (WaitAwaiter zero : {gameWait(0), Probe::nextFrame(), gameWait(1e-9)}) {
        Trace t{&engine(), {}};
        Probe& p = spawn("Z");
        const auto begin = static_cast<long long>(frame());
        p.startSequence(chain(&t, std::vector<WaitAwaiter>(10, zero)));
        // Ten waits take ten frames, so twelve are enough for the sequence to end before t, which
        // it points to, goes out of scope.
        world.frames(12);
        for (int i = 0; i <= 10; ++i)
            EXPECT_EQ(t.frameOf(std::to_string(i)), begin + i) << zero.seconds << " step " << i;
    }
}

Sequence watchX(Trace* t, SceneObject* o, std::vector<float>* xs) {
    co_await Probe::endOfFrame();
    t->mark("end");
    xs->push_back(o->position().x);
    co_await Probe::endOfFrame();
    t->mark("end again");
    xs->push_back(o->position().x);
}

// The move starts in update of frame 3 and is already one unit along when that frame's
// end-of-frame step runs, so tweens advance between the two. A second endOfFrame awaited from such
// a step must not complete at once: it waits for the end of frame 4, where x is 2.
TEST_F(SequenceTest, EndOfFrameStepsSeeThisFramesTweensAndAnotherEndOfFrameWaitIsTheNextFrames) {
    Probe& p = spawn("Mover");
    std::vector<float> xs;
    p.onUpdate = [&](Probe& self) {
        if (frame() != 3) return;
        engine().tweens().move(self.object(), {60, 0, 0}, 1.0f); // one unit a frame
        self.startSequence(watchX(&trace, &self.object(), &xs));
    };
    world.frames(6);
    EXPECT_EQ(trace.frameOf("end"), 3);
    EXPECT_EQ(trace.frameOf("end again"), 4);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 1, 1e-3);
    EXPECT_NEAR(xs[1], 2, 1e-3);
}

// The first game wait has used 30 of its 60 frames when time stops. The 90 stopped frames don't
// count, so it ends on frame 30 + 90 + 30 = 150, and the second wait 60 frames later on 210. The
// real wait runs on through the stop and ends on frame 60.
TEST_F(SequenceTest, StoppingTimeStretchesGameWaitsByTheStopButNotRealWaits) {
    Probe& p = spawn("S");
    p.startSequence(chain(&trace, {gameWait(1), gameWait(1)}));
    p.startSequence(tagged(&trace, "real", Probe::waitReal(1)));
    world.frames(30);
    engine().setTimeScale(0);
    world.frames(90);
    EXPECT_EQ(trace.frameOf("1"), -1);
    EXPECT_EQ(trace.frameOf("real:1"), 60);
    engine().setTimeScale(1);
    world.frames(200);
    EXPECT_EQ(trace.frameOf("1"), 150);
    EXPECT_EQ(trace.frameOf("2"), 210);
}

enum class End { DestroyObject, DestroyAncestor, HideObject, HideAncestor, StopSequence, StopAll };
constexpr const char* kEndNames[] = {"DestroyObject", "DestroyAncestor", "HideObject",
                                     "HideAncestor",  "StopSequence",    "StopAll"};
enum class When { BetweenFrames, InUpdateOfTheFrameItFallsDue };

std::string nameOf(End e) {
    return kEndNames[static_cast<int>(e)];
}
std::string nameOf(When w) {
    return w == When::BetweenFrames ? "BetweenFrames" : "InTheDueFrame";
}

class SequenceEnd : public SequenceTest, public ::testing::WithParamInterface<std::tuple<End, When>> {
protected:
    void endIt(End e, Probe& door, SequenceId id) {
        switch (e) {
        case End::DestroyObject:
            engine().destroy(&door.object());
            break;
        case End::DestroyAncestor:
            engine().destroy(world.at("Level"));
            break;
        case End::HideObject:
            door.object().setActive(false);
            break;
        case End::HideAncestor:
            world.at("Level")->setActive(false);
            break;
        case End::StopSequence:
            door.stopSequence(id);
            break;
        case End::StopAll:
            door.stopAllSequences();
            break;
        }
    }
};

// Left alone, the two one-second waits would bring steps on frames 60 and 120. The sequence is
// ended either after frame 30 or on frame 60 itself, and showing the objects again must not bring
// it back.
TEST_P(SequenceEnd, NoLaterStepRunsEvenOnceShownAgain) {
    auto [e, when] = GetParam();
    Probe& door = loadLevel();
    SequenceId id = door.startSequence(chain(&trace, {gameWait(1), gameWait(1)}));
    ASSERT_TRUE(scheduler().running(id));
    if (when == When::BetweenFrames) {
        world.frames(30);
        endIt(e, door, id);
    } else {
        // Updates run before sequences, so this ends it in the very frame its wait falls due.
        spawn("Killer").onUpdate = [&, e = e](Probe&) {
            if (frame() == 60) endIt(e, door, id);
        };
    }
    world.frames(100);
    // The door is gone after a destroy. Otherwise both objects are shown, since the case may have
    // hidden either one, and 150 more frames give both waits ample time to run out.
    if (SceneObject* o = world.at("Level/Room/Door")) {
        world.at("Level")->setActive(true);
        o->setActive(true);
        world.frames(150);
    }
    EXPECT_THAT(trace.labels(), ElementsAre("0"));
    EXPECT_FALSE(scheduler().running(id));
    EXPECT_EQ(scheduler().liveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sequence, SequenceEnd,
    ::testing::Combine(::testing::Values(End::DestroyObject, End::DestroyAncestor, End::HideObject,
                                         End::HideAncestor, End::StopSequence, End::StopAll),
                       ::testing::Values(When::BetweenFrames, When::InUpdateOfTheFrameItFallsDue)),
    nn::testing::caseName);

// Disabling is not hiding: a sequence depends on its object being active and not on the
// component's enabled flag, so the step still runs on frame 60 though the component was disabled
// after frame 30.
TEST_F(SequenceTest, DisablingTheComponentKeepsItsSequences) {
    Probe& door = loadLevel();
    door.startSequence(chain(&trace, {gameWait(1)}));
    world.frames(30);
    door.setEnabled(false);
    world.frames(40);
    EXPECT_EQ(trace.frameOf("1"), 60);
}

enum class SelfAct { Hide, HideAncestor, Destroy };

struct SelfCase {
    const char* name;
    SelfAct act;
    bool afterAWait;
};

// p must sit two levels below the ancestor to hide, as Door does in Level/Room/Door. After the
// switch only t is used, not p, since the Destroy case has just given p's object up to be
// destroyed.
Sequence actsOnItself(Probe* p, Trace* t, SelfAct act, bool afterAWait) {
    t->mark("0");
    if (afterAWait) {
        co_await Probe::wait(0.5);
        t->mark("waited");
    }
    switch (act) {
    case SelfAct::Hide:
        p->object().setActive(false);
        break;
    case SelfAct::HideAncestor:
        p->object().parent()->parent()->setActive(false);
        break;
    case SelfAct::Destroy:
        p->engine().destroy(&p->object());
        break;
    }
    t->mark("rest of the step");
    co_await Probe::wait(1);
    t->mark("never");
}

class SelfEnding : public SequenceTest, public ::testing::WithParamInterface<SelfCase> {};

// The step that hid or destroyed its own object finishes; nothing after its next wait ever runs.
TEST_P(SelfEnding, TheStepFinishesAndTheSequenceEnds) {
    const SelfCase& c = GetParam();
    Probe& door = loadLevel();
    door.startSequence(actsOnItself(&door, &trace, c.act, c.afterAWait));
    world.frames(200);
    if (SceneObject* o = world.at("Level/Room/Door")) {
        world.at("Level")->setActive(true);
        o->setActive(true);
        world.frames(200);
    }
    std::vector<std::string> expected{"0"};
    if (c.afterAWait) expected.push_back("waited");
    expected.push_back("rest of the step");
    EXPECT_THAT(trace.labels(), ElementsAreArray(expected));
    EXPECT_EQ(scheduler().liveCount(), 0u);
    EXPECT_EQ(world.at("Level/Room/Door") == nullptr, c.act == SelfAct::Destroy);
}

INSTANTIATE_TEST_SUITE_P(Sequence, SelfEnding,
                         ::testing::Values(SelfCase{"HideInFirstStep", SelfAct::Hide, false},
                                           SelfCase{"HideInLaterStep", SelfAct::Hide, true},
                                           SelfCase{"HideAncestorInFirstStep", SelfAct::HideAncestor, false},
                                           SelfCase{"HideAncestorInLaterStep", SelfAct::HideAncestor, true},
                                           SelfCase{"DestroyInFirstStep", SelfAct::Destroy, false},
                                           SelfCase{"DestroyInLaterStep", SelfAct::Destroy, true}),
                         nn::testing::caseName);

struct PauseCase {
    const char* name;
    WaitAwaiter wait;
    std::uint64_t stepFrames;
    std::uint64_t hideAt;
};

class Pause : public SequenceTest, public ::testing::WithParamInterface<PauseCase> {};

// hideKeepingSequences holds the sequence where setActive(false) would end it. The first wait
// falls due during the pause, by frame 60 at the latest, and its step is held until the first
// frame after the show, 101. Later waits are counted from there and not from the missed due time:
// with 60-frame waits the marks come on 101, 161 and 221.
TEST_P(Pause, AWaitFallingDueWhileHiddenResumesOnceShownAndRunsToTheEnd) {
    const PauseCase& c = GetParam();
    Probe& door = loadLevel();
    door.startSequence(chain(&trace, {c.wait, c.wait, c.wait}));
    framesUntil(c.hideAt);
    world.at("Level")->hideKeepingSequences();
    framesUntil(100);
    EXPECT_THAT(trace.labels(), ElementsAre("0"));
    world.at("Level")->setActive(true);
    world.frames(static_cast<int>(3 * c.stepFrames) + 5);
    EXPECT_EQ(trace.frameOf("1"), 101);
    EXPECT_EQ(trace.frameOf("2"), static_cast<long long>(101 + c.stepFrames));
    EXPECT_EQ(trace.frameOf("3"), static_cast<long long>(101 + 2 * c.stepFrames));
    EXPECT_EQ(scheduler().liveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sequence, Pause,
                         ::testing::Values(PauseCase{"GameWait", gameWait(1), 60, 30},
                                           PauseCase{"RealWait", Probe::waitReal(1), 60, 30},
                                           PauseCase{"NextFrame", Probe::nextFrame(), 1, 0}),
                         nn::testing::caseName);

// The wait's clock keeps running while the object is hidden: frames 31 to 40 count, so the step
// still comes on frame 60 and not on 70.
TEST_F(SequenceTest, APauseShorterThanTheWaitKeepsItsTime) {
    Probe& door = loadLevel();
    door.startSequence(chain(&trace, {gameWait(1)}));
    world.frames(30);
    world.at("Level")->hideKeepingSequences();
    world.frames(10);
    world.at("Level")->setActive(true);
    world.frames(30);
    EXPECT_EQ(trace.frameOf("1"), 60);
}

Sequence pausesItself(Probe* p, Trace* t) {
    t->mark("0");
    p->object().parent()->parent()->hideKeepingSequences();
    co_await Probe::wait(1);
    t->mark("1");
}

// The hide happens inside startSequence, before the sequence has reached its first wait, and must
// still hold it: the wait falls due on frame 60, but the step runs on 101, after the show.
TEST_F(SequenceTest, ASequencePausingItsOwnLevelInItsFirstStepWaitsForTheShow) {
    Probe& door = loadLevel();
    door.startSequence(pausesItself(&door, &trace));
    world.frames(100);
    EXPECT_THAT(trace.labels(), ElementsAre("0"));
    world.at("Level")->setActive(true);
    world.frames(1);
    EXPECT_EQ(trace.frameOf("1"), 101);
}

// HideLevelAgain calls setActive(false) on a level that is already hidden, which must turn the
// pause into an ending and not pass as no change.
enum class ForGood { DestroyLevel, HideDoor, HideLevelAgain };
constexpr const char* kForGoodNames[] = {"DestroyLevel", "HideDoor", "HideLevelAgain"};
std::string nameOf(ForGood f) {
    return kForGoodNames[static_cast<int>(f)];
}

class HeldSequence : public SequenceTest, public ::testing::WithParamInterface<ForGood> {};

// A pause keeps sequences waiting; destroying or hiding for good while paused ends them.
TEST_P(HeldSequence, EndsWhenItsObjectGoesForGoodDuringThePause) {
    Probe& door = loadLevel();
    door.startSequence(chain(&trace, {gameWait(1), gameWait(1)}));
    world.frames(30);
    world.at("Level")->hideKeepingSequences();
    world.frames(20);
    switch (GetParam()) {
    case ForGood::DestroyLevel:
        engine().destroy(world.at("Level"));
        break;
    case ForGood::HideDoor:
        door.object().setActive(false);
        break;
    case ForGood::HideLevelAgain:
        world.at("Level")->setActive(false);
        break;
    }
    world.frames(50);
    if (world.at("Level")) {
        world.at("Level")->setActive(true);
        world.at("Level/Room/Door")->setActive(true);
        world.frames(200);
    }
    EXPECT_THAT(trace.labels(), ElementsAre("0"));
    EXPECT_EQ(scheduler().liveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sequence, HeldSequence,
                         ::testing::Values(ForGood::DestroyLevel, ForGood::HideDoor, ForGood::HideLevelAgain),
                         nn::testing::caseName);

// Starts the children from inside its own step, ahead of its own wait. Each child runs up to its
// first wait within the startSequence call, which is why b0:0 comes between a:0 and a:started.
Sequence starter(Probe* p, Trace* t, int children) {
    t->mark("a:0");
    for (int i = 0; i < children; ++i)
        p->startSequence(tagged(t, "b" + std::to_string(i), Probe::wait(0.5)));
    t->mark("a:started");
    co_await Probe::wait(1);
    t->mark("a:1");
}

TEST_F(SequenceTest, AStartedSequenceRunsItsFirstStepInsideTheStartersStep) {
    Probe& p = spawn("P");
    p.startSequence(starter(&p, &trace, 1));
    EXPECT_THAT(trace.labels(), ElementsAre("a:0", "b0:0", "a:started"));
    world.frames(61);
    EXPECT_EQ(trace.frameOf("b0:1"), 30);
    EXPECT_EQ(trace.frameOf("a:1"), 60);
}

// Starting many from one step grows the scheduler's tables under the running step.
TEST_F(SequenceTest, AStepStartingHundredsOfSequencesKeepsEveryoneOnTime) {
    Probe& p = spawn("P");
    p.startSequence(starter(&p, &trace, 500));
    EXPECT_EQ(scheduler().liveCount(), 501u);
    world.frames(61);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(trace.frameOf("b" + std::to_string(i) + ":1"), 30) << i;
    EXPECT_EQ(trace.frameOf("a:1"), 60);
    EXPECT_EQ(scheduler().liveCount(), 0u);
}

// Due time orders the steps first, and start order settles ties. The thousand equal waits go round
// ten probes in turn, so an order grouped by object would fail here.
TEST_F(SequenceTest, ManySequencesDueInOneFrameResumeInDueOrderThenStartOrder) {
    std::vector<Probe*> probes;
    for (int i = 0; i < 10; ++i)
        probes.push_back(&spawn("P" + std::to_string(i)));
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        probes[i % 10]->startSequence(tagged(&trace, std::to_string(i), gameWait(1)));
        expected.push_back(std::to_string(i) + ":1");
    }
    // Shorter waits that fall due in the same frame come first, in their own start order.
    probes[0]->startSequence(tagged(&trace, "early", gameWait(0.995)));
    // Frame 59 is at 0.983 s and frame 60 at 1 s, so 0.99 and 0.995 both fall due in frame 60. The
    // 0.99 wait resumes first although it was started last.
    probes[1]->startSequence(tagged(&trace, "earlier", gameWait(0.99)));
    expected.insert(expected.begin(), {"earlier:1", "early:1"});
    trace.marks.clear();
    world.frames(59);
    EXPECT_TRUE(trace.marks.empty());
    world.frames(1);
    EXPECT_THAT(trace.labels(), ElementsAreArray(expected));
    for (const Trace::Mark& m : trace.marks)
        EXPECT_EQ(m.frame, 60u);
    EXPECT_EQ(scheduler().liveCount(), 0u);
}

enum class Victim { Stop, HideItsObject, DestroyItsObject };
constexpr const char* kVictimNames[] = {"Stop", "HideItsObject", "DestroyItsObject"};
std::string nameOf(Victim v) {
    return kVictimNames[static_cast<int>(v)];
}

// id is a pointer because the victim's sequence is started after this one and its id is not known
// yet; it is read only after the wait, by which time the test has filled it in.
Sequence spoiler(Trace* t, Victim how, Probe* victim, SequenceId* id) {
    co_await Probe::wait(1);
    t->mark("spoiler");
    switch (how) {
    case Victim::Stop:
        victim->stopSequence(*id);
        break;
    case Victim::HideItsObject:
        victim->object().setActive(false);
        break;
    case Victim::DestroyItsObject:
        victim->engine().destroy(&victim->object());
        break;
    }
}

class SameFrame : public SequenceTest, public ::testing::WithParamInterface<Victim> {};

// Both waits fall due on frame 60 and equal waits resume in start order, so the spoiler has to be
// started first. Its step then ends the victim, whose own step was due later in the same frame and
// must be skipped.
TEST_P(SameFrame, AStepEndingAnotherDueTheSameFramePreventsItsStep) {
    Probe& a = spawn("A");
    Probe& b = spawn("B");
    SequenceId victim;
    a.startSequence(spoiler(&trace, GetParam(), &b, &victim));
    victim = b.startSequence(tagged(&trace, "victim", gameWait(1)));
    world.frames(80);
    EXPECT_THAT(trace.labels(), ElementsAre("victim:0", "spoiler"));
    EXPECT_EQ(scheduler().liveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sequence, SameFrame,
                         ::testing::Values(Victim::Stop, Victim::HideItsObject, Victim::DestroyItsObject),
                         nn::testing::caseName);

} // namespace
} // namespace nn::platform
