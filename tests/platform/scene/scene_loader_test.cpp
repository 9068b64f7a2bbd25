/*
 * Loads small scenes written as JSON text and checks what the loader builds from them, what it
 * refuses and in which words, and what pressing a loaded button then runs. Gadget is the probe:
 * its described fields and operations cover the kinds a scene can set or call, and its static
 * counters show whether components woke or were destroyed. LoaderTest registers Gadget and a clip
 * before any load, and the other fixtures build on it: BrokenScene puts one fault into a fixed
 * scene, while Press loads a scene of buttons bound to one Gadget. Two plain tests check class
 * names and field descriptions on a Registry without loading a scene.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "support/engine_world.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using nn::testing::EngineWorld;
using ::testing::HasSubstr;

// Gadget::describe() gives the names as a bare list in this order, so the two have to be changed
// together.
enum class Mode { Quiet, Loud };

// A record inside a component. Its fields are read by their own names and appear in messages with
// the outer field in front, as in spring.coils.
struct Spring {
    float stiffness = 1;
    int coils = 3;

    template <class D>
    static void describe(D& d) {
        d.field("stiffness", &Spring::stiffness).field("coils", &Spring::coils);
    }
};

// A field of every kind the loader reads, and an operation for every argument kind a binding passes.
class Gadget : public Component {
public:
    // Static because the loader makes the instances, and those of a refused scene are out of a
    // test's reach. LoaderTest sets both counters back to 0.
    static inline int awakes = 0;
    static inline int destroys = 0;

    int count = 0;
    float speed = 0;
    std::string label;
    Vec3 offset{0};
    Color tint;
    Mode mode = Mode::Quiet;
    ObjectRef other;
    CompRef<Label> caption;
    ClipRef sound;
    std::vector<int> steps;
    Spring spring;
    Bindings onUse;

    // These members are left out of describe(), so a scene cannot set them; they change only when
    // an operation runs.
    int hits = 0;
    int pings = 0;
    std::string lastWord;
    // Keeps each value in the order it came, so a test sees repeated or missing calls as well as
    // the last state.
    std::vector<bool> flags;

    void awake() override { ++awakes; }
    void onDestroy() override { ++destroys; }

    void hit() { ++hits; }
    void addHits(int n) { hits += n; }
    void say(const std::string& word) { lastWord = word; }
    void flag(bool on) { flags.push_back(on); }
    // A coroutine: calling it runs as far as the wait, and the count goes up in a later frame. A
    // press therefore returns before pings has changed.
    Sequence pingLater() {
        co_await wait(1);
        ++pings;
    }

    template <class D>
    static void describe(D& d) {
        // The strings are the keys and operation names used in scenes and in error messages. An
        // operation's parameter decides what "arg" a binding may give: AddHits takes an integer,
        // Say a string, Hit none.
        d.field("count", &Gadget::count)
            .field("speed", &Gadget::speed)
            .field("label", &Gadget::label)
            .field("offset", &Gadget::offset)
            .field("tint", &Gadget::tint)
            .enumField("mode", &Gadget::mode, {"Quiet", "Loud"})
            .field("other", &Gadget::other)
            .field("caption", &Gadget::caption)
            .field("sound", &Gadget::sound)
            .field("steps", &Gadget::steps)
            .field("spring", &Gadget::spring)
            .field("onUse", &Gadget::onUse)
            .op("Hit", &Gadget::hit)
            .op("AddHits", &Gadget::addHits)
            .op("Say", &Gadget::say)
            .op("Flag", &Gadget::flag)
            .op("PingLater", &Gadget::pingLater);
    }
};

class LoaderTest : public ::testing::Test {
protected:
    // The class and the clip must be known before a scene that names them is loaded, and a derived
    // fixture may load one in its own constructor. The counters outlive each fixture, so they are
    // cleared here.
    LoaderTest() {
        world.addClass<Gadget>("Gadget");
        world.library.clips().add(AudioClip{"Click", 0.2f, ""});
        Gadget::awakes = Gadget::destroys = 0;
    }

    Engine& engine() { return world.engine(); }
    Gadget& gadgetAt(const std::string& path) {
        SceneObject* o = world.at(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->get<Gadget>();
    }
    // For scenes that are expected to load; if one does not, the loader's own messages are
    // printed.
    void loadText(const std::string& json) {
        std::vector<std::string> errors;
        ASSERT_TRUE(world.tryLoad(json, errors)) << ::testing::PrintToString(errors);
    }

    EngineWorld world;
};

// The two text members are pasted into the scene as they stand, not parsed first. So components
// may go on with more keys of Room/Box, as in [], "layer": "Ceiling".
struct BrokenCase {
    const char* name;
    const char* components;             // the components of Room/Box
    std::vector<std::string> fragments; // all in one error line
    // Follows Room in the list of objects, so it has to begin with a comma.
    const char* extraObjects = "";
};

// LoaderTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class BrokenScene : public LoaderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenScene, FailsWithAMessageNamingWhereAndWhat) {
    const BrokenCase& c = GetParam();
    // The surroundings are the same for each case. Plain has no components, for references that
    // need one; Pot has no children, for an override of a missing child; Jar gives its components
    // as an object instead of a list, for the one case that overrides them.
    std::string json = std::string(R"({"templates": {"Pot": {"name": "Pot"},
                                                       "Jar": {"name": "Jar", "components": {"class": "Gadget"}}},
        "objects": [{"name": "Plain"}, {"name": "Room", "children": [
        {"name": "Box", "components": )") +
                       c.components + R"(}]})" + c.extraObjects + "]}";
    std::vector<std::string> errors;
    EXPECT_FALSE(world.tryLoad(json, errors));
    // One message must hold all the fragments, so that the place and the reason are known to
    // belong together. Other messages beside it are allowed.
    bool matched = false;
    for (const std::string& e : errors) {
        bool all = true;
        for (const std::string& f : c.fragments)
            all = all && e.find(f) != std::string::npos;
        matched = matched || all;
    }
    EXPECT_TRUE(matched) << "errors: " << ::testing::PrintToString(errors);
    // A refused scene leaves no objects behind, and none of its components woke, not even those
    // read before the fault.
    EXPECT_TRUE(engine().roots().empty());
    EXPECT_EQ(Gadget::awakes, 0);
}

// The start shared by the messages about the Gadget on Room/Box. Text given to tryLoad() is
// reported under the name fixture.json.
const std::string kAt = "fixture.json: object 'Room/Box', component 'Gadget', ";

// Numbers are checked against the field's own type. 18446744073709551615 is 2^64 - 1, a whole
// number too large for the int of count, so the message says it got an integer, while 2.5 is
// reported as a number. -1e39 fits a double but lies below the lowest float, about -3.4e38.
// Indexes in field paths count from 0, so onUse[1] is the second binding. The last cases leave the
// component list empty and put the fault in another key of the box or in an extra object.
INSTANTIATE_TEST_SUITE_P(
    Loader, BrokenScene,
    ::testing::Values(
        BrokenCase{"UnknownClass",
                   R"([{"class": "Gizmo"}])",
                   {"fixture.json: object 'Room/Box', component 'Gizmo'", "unknown component class"}},
        BrokenCase{
            "UnknownField", R"([{"class": "Gadget", "colour": 1}])", {kAt + "field 'colour': unknown field"}},
        BrokenCase{"WrongType",
                   R"([{"class": "Gadget", "count": "three"}])",
                   {kAt + "field 'count': expected a 32-bit integer, got a string"}},
        BrokenCase{"FloatForAnInt",
                   R"([{"class": "Gadget", "count": 2.5}])",
                   {kAt + "field 'count': expected a 32-bit integer, got a number"}},
        BrokenCase{"IntBeyond64Bits",
                   R"([{"class": "Gadget", "count": 18446744073709551615}])",
                   {kAt + "field 'count': expected a 32-bit integer, got an integer"}},
        BrokenCase{"FloatBeyondFloatRange",
                   R"([{"class": "Gadget", "speed": -1e39}])",
                   {kAt + "field 'speed': expected a number within float range, got -1e+39"}},
        BrokenCase{"VectorBeyondFloatRange",
                   R"([{"class": "Gadget", "offset": [0, 1e300, 0]}])",
                   {kAt + "field 'offset': expected [x, y, z]"}},
        BrokenCase{"ShortVector",
                   R"([{"class": "Gadget", "offset": [1, 2]}])",
                   {kAt + "field 'offset': expected [x, y, z]"}},
        BrokenCase{"BadColour",
                   R"([{"class": "Gadget", "tint": "#12345"}])",
                   {kAt + "field 'tint': expected a colour"}},
        BrokenCase{"WrongTypeInArray",
                   R"([{"class": "Gadget", "steps": [1, "x"]}])",
                   {kAt + "field 'steps[1]': expected a 32-bit integer, got a string"}},
        BrokenCase{"WrongTypeInRecord",
                   R"([{"class": "Gadget", "spring": {"coils": true}}])",
                   {kAt + "field 'spring.coils': expected a 32-bit integer, got a boolean"}},
        BrokenCase{"UnknownFieldInRecord",
                   R"([{"class": "Gadget", "spring": {"twist": 1}}])",
                   {kAt + "field 'spring.twist': unknown field"}},
        BrokenCase{"BadEnum",
                   R"([{"class": "Gadget", "mode": "Medium"}])",
                   {kAt + "field 'mode': expected one of Quiet, Loud, got \"Medium\""}},
        BrokenCase{"UnknownClip",
                   R"([{"class": "Gadget", "sound": "Boom"}])",
                   {kAt + "field 'sound': unknown clip 'Boom'"}},
        BrokenCase{"DanglingReference",
                   R"([{"class": "Gadget", "other": "Nowhere/Thing"}])",
                   {kAt + "field 'other': reference 'Nowhere/Thing' not found"}},
        BrokenCase{"DanglingRelativeReference",
                   R"([{"class": "Gadget", "other": "../Missing"}])",
                   {kAt + "field 'other': reference '../Missing' not found"}},
        BrokenCase{"ReferenceLacksTheComponent",
                   R"([{"class": "Gadget", "caption": "Plain"}])",
                   {kAt + "field 'caption': 'Plain' has no Label component"}},
        BrokenCase{
            "UnknownOpInABinding",
            R"([{"class": "Gadget", "onUse": [{"target": "Room/Box", "class": "Gadget", "op": "Explode"}]}])",
            {kAt + "field 'onUse[0]': unknown operation Gadget.Explode"}},
        BrokenCase{"BindingTargetLacksTheClass",
                   R"([{"class": "Gadget", "onUse": [{"target": "Plain", "class": "Gadget", "op": "Hit"}]}])",
                   {kAt + "field 'onUse[0]': 'Plain' has no Gadget component"}},
        BrokenCase{"BadArgType",
                   R"([{"class": "Gadget", "onUse": [
                       {"target": ".", "class": "Gadget", "op": "Hit"},
                       {"target": ".", "class": "Gadget", "op": "AddHits", "arg": "two"}]}])",
                   {kAt + "field 'onUse[1]': Gadget.AddHits cannot take the argument \"two\""}},
        BrokenCase{
            "ArgForAnOpWithout",
            R"([{"class": "Gadget", "onUse": [{"target": ".", "class": "Gadget", "op": "Hit", "arg": 1}]}])",
            {kAt + "field 'onUse[0]': Gadget.Hit cannot take the argument 1"}},
        BrokenCase{"MissingArg",
                   R"([{"class": "Gadget", "onUse": [{"target": ".", "class": "Gadget", "op": "AddHits"}]}])",
                   {kAt + "field 'onUse[0]': Gadget.AddHits needs an \"arg\""}},
        BrokenCase{"UnknownTemplate",
                   "[]",
                   {"fixture.json: object 'Wardrobe', field 'template': no template named 'Cupboard'"},
                   R"(, {"template": "Cupboard", "name": "Wardrobe"})"},
        BrokenCase{"OverrideOfAMissingChild",
                   "[]",
                   {"fixture.json: object 'Copy', field 'overrides': the template has no object 'Lid' "
                    "(template 'Pot')"},
                   R"(, {"template": "Pot", "name": "Copy", "overrides": {"Lid": {"active": false}}})"},
        BrokenCase{
            "OverrideOntoAComponentListThatIsNotAList",
            "[]",
            {"fixture.json: object 'J', field 'components': expected an array, got an object"},
            R"(, {"template": "Jar", "name": "J", "overrides": {".": {"components": {"Label": {}}}}})"},
        BrokenCase{"UnknownLayer",
                   R"([], "layer": "Ceiling")",
                   {"fixture.json: object 'Room/Box', field 'layer': unknown layer \"Ceiling\""}},
        BrokenCase{"UnknownObjectKey",
                   R"([], "colour": 1)",
                   {"fixture.json: object 'Room/Box', field 'colour': unknown key"}},
        BrokenCase{"ChildThatIsNotAnObject",
                   R"([], "children": ["oops"])",
                   {"fixture.json: object 'Room/Box", "must be a JSON object"}}),
    nn::testing::caseName);

// Encloses Inner so that the name check also covers a class nested in another one, not just one in
// a namespace.
struct Outer {
    class Inner : public Component {
    public:
        template <class D>
        static void describe(D&) {}
    };
};

// A class is named once, in C++: the registry reads the name off the type, whatever namespace holds it.
TEST(ClassName, IsTheTypesOwnNameWithoutItsNamespaces) {
    // Checked while compiling, so a wrong name stops the build and never gets as far as a failed
    // test.
    static_assert(className<Camera>() == "Camera");
    static_assert(className<Gadget>() == "Gadget", "in an anonymous namespace");
    static_assert(className<Outer::Inner>() == "Inner");
    Registry registry;
    // No name is passed in. The lookup by text and the one by type must then lead to the very same
    // entry.
    registry.add<Gadget>();
    const ComponentClass* gadget = registry.find("Gadget");
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget, registry.find<Gadget>());
}

// Mixes the two ways of describing a field: three are declared through NN_FIELD, while flicker is
// an ordinary member described by hand under another name.
class Lamp : public Component {
public:
    NN_FIELDS(Lamp);
    NN_FIELD(brightness, float) = 2;
    // The outer braces are the list and the inner ones a single Color, so the default holds one
    // element.
    NN_FIELD(colours, std::vector<Color>){{1, 0, 0, 1}};
    int flicker = 0;
    NN_FIELD(label, std::string) = "hall";

    template <class D>
    static void describe(D& d) {
        // Describes the fields declared with NN_FIELD first; the one added by hand comes after
        // them, wherever it stands in the class.
        describeFields<NnSelf>(d);
        d.field("flickerCount", &Lamp::flicker);
    }
};

// Declared once, a field is a member with its default and an entry of the description under its own
// name, in the order of the class; a field named otherwise is still described by hand.
TEST(FieldsDeclaredOnce, AreDescribedInTheirOrderBesideTheOnesDescribedByHand) {
    Registry registry;
    registry.add<Lamp>();
    std::vector<std::string> names;
    for (const FieldInfo& f : registry.find<Lamp>()->fields)
        names.push_back(f.name);
    // The order counts: flickerCount is last although flicker is declared before label.
    EXPECT_THAT(names, ::testing::ElementsAre("brightness", "colours", "label", "flickerCount"));
    Lamp lamp;
    EXPECT_EQ(lamp.brightness, 2);
    ASSERT_EQ(lamp.colours.size(), 1u);
    EXPECT_EQ(lamp.label, "hall");
}

TEST_F(LoaderTest, AFailedLoadLeavesThePreviousSceneUntouched) {
    // The gadget refers to its own child, which gives the test a reference inside the kept scene
    // to check after the failed load.
    world.addScene("good", R"({"objects": [
        {"name": "Keep", "components": [{"class": "Gadget", "count": 5, "other": "Keep/Inner"}],
         "children": [{"name": "Inner"}]}]})");
    world.load(0);
    SceneObject* keep = world.at("Keep");
    // Taken before the failed load. If they still lead to their objects afterwards, those objects
    // were not destroyed and replaced by equal ones.
    ObjectRef keepRef(keep), innerRef(world.at("Keep/Inner"));
    // The good scene has already raised these counts, so the later checks compare with the values
    // at this point, not with 0.
    const int loads = engine().sceneLoads();
    const int awakes = Gadget::awakes;

    std::vector<std::string> errors;
    // New1 is in order and comes first. A loader that added objects as it read them would already
    // have placed and woken it by the time it reached the fault in New2.
    EXPECT_FALSE(world.tryLoad(R"({"objects": [
        {"name": "New1", "components": [{"class": "Gadget"}]},
        {"name": "New2", "components": [{"class": "Gadget", "count": "many"}]}]})",
                               errors));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(world.at("Keep"), keep);
    EXPECT_TRUE(keepRef);
    EXPECT_EQ(keep->get<Gadget>()->count, 5);
    // The kept gadget's own reference must lead to the same child as before.
    EXPECT_EQ(keep->get<Gadget>()->other.get(), innerRef.get());
    EXPECT_EQ(engine().roots().size(), 1u);
    EXPECT_EQ(world.at("New1"), nullptr);
    EXPECT_EQ(engine().sceneLoads(), loads);
    EXPECT_EQ(engine().activeSceneIndex(), 0);
    EXPECT_EQ(Gadget::awakes, awakes) << "nothing of the broken scene woke";
    EXPECT_EQ(Gadget::destroys, 0) << "nothing of the kept scene went";
    // A removal that was put off to a later frame would show up here.
    world.frames(3);
    EXPECT_TRUE(keepRef);
}

TEST_F(LoaderTest, EveryFieldKindReadsIn) {
    // Sets each described field of Gadget except onUse, which the Press tests cover, along with
    // the object's own keys. Keys that begin with an underscore are notes and must not be refused
    // as unknown.
    loadText(R"({"objects": [
        {"name": "Sign", "components": [{"class": "Label", "text": "hi"}]},
        {"name": "Box", "tag": "Crate", "layer": "Water", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "scale": [2, 2, 2], "_note": "ignored",
         "components": [{"class": "Gadget", "count": -4, "speed": 1.5, "label": "x", "offset": [1, 2, 3],
            "tint": "#ff000080", "mode": "Loud", "other": "Sign", "caption": "Sign", "sound": "Click",
            "steps": [3, 1, 2], "spring": {"coils": 7}, "_comment": "ignored"}]}]})");
    SceneObject* box = world.at("Box");
    Gadget& g = *box->get<Gadget>();
    EXPECT_EQ(box->tag(), "Crate");
    EXPECT_EQ(box->layerName(), "Water");
    EXPECT_EQ(box->position(), Vec3(1, 2, 3));
    // Compared with a tolerance to allow for rounding in the rotation; the position above is
    // compared exactly.
    EXPECT_NEAR(box->eulerAngles().y, 90, 1e-3);
    EXPECT_EQ(box->localScale(), Vec3(2));
    EXPECT_EQ(g.count, -4);
    EXPECT_EQ(g.speed, 1.5f);
    EXPECT_EQ(g.label, "x");
    EXPECT_EQ(g.offset, Vec3(1, 2, 3));
    EXPECT_NEAR(g.tint.r, 1, 1e-6);
    EXPECT_NEAR(g.tint.g, 0, 1e-6);
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(g.tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(g.mode, Mode::Loud);
    EXPECT_EQ(g.other.get(), world.at("Sign"));
    ASSERT_TRUE(g.caption);
    EXPECT_EQ(g.caption->text, "hi");
    ASSERT_TRUE(g.sound);
    // The length comes from the clip added in the LoaderTest constructor, so the name was resolved
    // to that entry.
    EXPECT_EQ(g.sound.clip->duration, 0.2f);
    EXPECT_EQ(g.steps, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(g.spring.coils, 7);
    EXPECT_EQ(g.spring.stiffness, 1) << "fields a record leaves out keep their defaults";
}

// Two copies of one template: overrides change one copy only, and "./" and "../" resolve inside each copy.
TEST_F(LoaderTest, TemplateCopiesTakeOverridesAndResolveRelativeReferencesInsideThemselves) {
    // Door uses Knob, which is written after it, so the order of the templates does not matter. In
    // a reference "./" starts at the object itself, "../" at its parent, and "../" alone means the
    // parent. Override keys are paths inside the copy, with "." for its root. Front takes no
    // overrides and shows what the template gives unchanged.
    loadText(R"({
      "templates": {
        "Door": {"name": "Door", "components": [{"class": "Gadget", "count": 1, "other": "./Hinge",
                                                 "caption": "./Sign"}],
                 "children": [
                   {"name": "Hinge", "components": [{"class": "Gadget", "other": "../Sign"}]},
                   {"name": "Sign", "components": [{"class": "Label", "text": "Exit"}]},
                   {"template": "Knob", "name": "Knob"}]},
        "Knob": {"name": "Knob", "components": [{"class": "Gadget", "other": "../", "label": "brass"}]}
      },
      "objects": [{"name": "House", "children": [
        {"template": "Door", "name": "Front", "position": [1, 0, 0]},
        {"template": "Door", "name": "Back", "overrides": {
            ".": {"components": {"Gadget": {"count": 2}}},
            "Hinge": {"active": false, "components": {"Gadget": {"label": "creaky"}}},
            "Sign": {"components": {"Label": {"text": "Garden"}, "Gadget": {"count": 9}}},
            "Knob": {"components": {"Gadget": {"label": "iron"}}}}}]}]})");
    // Both copies use the same reference texts, so a reference resolved once for the template
    // would lead one copy into the other. The expected targets are therefore built from each
    // door's own path.
    for (std::string door : {"House/Front", "House/Back"}) {
        EXPECT_EQ(gadgetAt(door).other.get(), world.at(door + "/Hinge")) << door;
        EXPECT_EQ(gadgetAt(door).caption.get(), world.at(door + "/Sign")->get<Label>()) << door;
        EXPECT_EQ(gadgetAt(door + "/Hinge").other.get(), world.at(door + "/Sign")) << door;
        EXPECT_EQ(gadgetAt(door + "/Knob").other.get(), world.at(door)) << door;
    }
    EXPECT_EQ(world.at("House/Front")->localPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(gadgetAt("House/Front").count, 1);
    EXPECT_EQ(gadgetAt("House/Back").count, 2);
    EXPECT_TRUE(world.at("House/Front/Hinge")->activeSelf());
    // The object is switched off but still found by its path.
    EXPECT_FALSE(world.at("House/Back/Hinge")->activeSelf());
    EXPECT_EQ(gadgetAt("House/Front/Hinge").label, "");
    EXPECT_EQ(gadgetAt("House/Back/Hinge").label, "creaky");
    EXPECT_EQ(world.at("House/Front/Sign")->get<Label>()->text, "Exit");
    EXPECT_EQ(world.at("House/Back/Sign")->get<Label>()->text, "Garden");
    // The Gadget that Back's override adds to its Sign must not find its way into the template or
    // the other copy.
    EXPECT_EQ(world.at("House/Front/Sign")->get<Gadget>(), nullptr);
    EXPECT_EQ(gadgetAt("House/Back/Sign").count, 9) << "an override may add a component";
    EXPECT_EQ(gadgetAt("House/Front/Knob").label, "brass");
    EXPECT_EQ(gadgetAt("House/Back/Knob").label, "iron");
}

TEST_F(LoaderTest, TemplatesNotInTheSceneComeFromTheTemplatesFolder) {
    test::TempDir dir;
    // The list of scenes can stay empty, because the scene itself comes from loadText() and the
    // folder only supplies the template.
    test::writeFile(dir / "build.json", R"({"scenes": []})");
    std::filesystem::create_directories(dir / "templates");
    test::writeFile(dir / "templates" / "Crate.json",
                    R"({"name": "Crate", "components": [{"class": "Gadget", "count": 3, "other": "./Lid"}],
                        "children": [{"name": "Lid"}]})");
    std::string error;
    auto lib = SceneLibrary::open(dir.path(), &error);
    ASSERT_TRUE(lib) << error;
    // Replaces the whole library, the clip from the LoaderTest constructor included; the scene
    // below names no clip.
    world.library = std::move(*lib);
    // Both copies come from the one file. C1 must keep the file's count of 3 even though C2 sets
    // its own to 4.
    loadText(R"({"objects": [{"template": "Crate", "name": "C1"},
                             {"template": "Crate", "name": "C2", "overrides": {".": {"components": {"Gadget": {"count": 4}}}}}]})");
    EXPECT_EQ(gadgetAt("C1").count, 3);
    EXPECT_EQ(gadgetAt("C2").count, 4);
    // A relative reference in a template from a file resolves inside the copy, just as in one
    // written in the scene.
    EXPECT_EQ(gadgetAt("C2").other.get(), world.at("C2/Lid"));
}

// One Gadget, UI/Machine, receives what all the buttons do. Go runs four bindings, and Switch
// hands on its own value because its binding gives no "arg". Each of the other buttons would count
// a hit if its press went through, and each is blocked in a different way.
class Press : public LoaderTest {
protected:
    // The load goes through loadText() because gtest's ASSERT macros return from the function they
    // are in and cannot be used directly in a constructor.
    Press() {
        loadText(R"({"objects": [
          {"name": "UI", "children": [
            {"name": "Machine", "components": [{"class": "Gadget"}]},
            {"name": "Go", "components": [{"class": "Button", "onClick": [
              {"target": "UI/Machine", "class": "Gadget", "op": "Hit"},
              {"target": "UI/Machine", "class": "Gadget", "op": "AddHits", "arg": 10},
              {"target": "UI/Machine", "class": "Gadget", "op": "Say", "arg": "hello"},
              {"target": "UI/Machine", "class": "Gadget", "op": "PingLater"}]}]},
            {"name": "Locked", "components": [{"class": "Button", "usable": false, "onClick": [
              {"target": "UI/Machine", "class": "Gadget", "op": "Hit"}]}]},
            {"name": "Off", "components": [{"class": "Button", "enabled": false, "onClick": [
              {"target": "UI/Machine", "class": "Gadget", "op": "Hit"}]}]},
            {"name": "Hidden", "active": false, "components": [{"class": "Button", "onClick": [
              {"target": "UI/Machine", "class": "Gadget", "op": "Hit"}]}]},
            {"name": "Panel", "active": false, "children": [
              {"name": "Inner", "components": [{"class": "Button", "onClick": [
                {"target": "UI/Machine", "class": "Gadget", "op": "Hit"}]}]}]},
            {"name": "Switch", "components": [{"class": "Toggle", "onValueChanged": [
              {"target": "../Machine", "class": "Gadget", "op": "Flag"}]}]}]}]})");
    }
    Gadget& machine() { return gadgetAt("UI/Machine"); }
};

TEST_F(Press, RunsTheBoundOperationsInOrderWithTheirArguments) {
    EXPECT_TRUE(platform::pressButton(engine(), "UI/Go"));
    // Hit adds 1 and AddHits adds its argument of 10, so both ran, once each.
    EXPECT_EQ(machine().hits, 11);
    EXPECT_EQ(machine().lastWord, "hello");
    EXPECT_EQ(machine().pings, 0) << "a bound sequence starts, and waits";
    // Enough frames for the wait(1) in pingLater() to run out.
    world.frames(60);
    EXPECT_EQ(machine().pings, 1);
}

TEST_F(Press, AToggleHandsOverItsNewValue) {
    EXPECT_TRUE(platform::pressButton(engine(), "UI/Switch"));
    // The switch starts off, so the first press delivers true and this one false. It is then
    // already off, which is why the setOn(false) that follows changes nothing.
    EXPECT_TRUE(platform::pressButton(engine(), "UI/Switch"));
    world.at("UI/Switch")->get<Toggle>()->setOn(false); // no change, no call
    EXPECT_EQ(machine().flags, (std::vector<bool>{true, false}));
}

class PressRefused : public Press, public ::testing::WithParamInterface<const char*> {};

// The paths cover a button that is not usable, one whose component is disabled, an inactive one,
// an active one under an inactive parent, a path with no object, and an object without a button.
// In each case the press returns false, runs no binding and leaves a warning.
TEST_P(PressRefused, DoesNothing) {
    EXPECT_FALSE(platform::pressButton(engine(), GetParam()));
    EXPECT_EQ(machine().hits, 0);
    EXPECT_FALSE(world.logged.warnings().empty());
}

// The parameters are paths with slashes, while gtest allows only letters, digits and underscores
// in a test's name, so caseName has to make names out of them.
INSTANTIATE_TEST_SUITE_P(Loader, PressRefused,
                         ::testing::Values("UI/Locked", "UI/Off", "UI/Hidden", "UI/Panel/Inner", "UI/Nothing",
                                           "UI/Machine"),
                         nn::testing::caseName);

TEST_F(Press, ABindingWhoseTargetIsGoneIsReportedNotRun) {
    // The frame that follows lets the removal finish before the button is pressed.
    engine().destroy(world.at("UI/Machine"));
    world.frames(1);
    // Drops whatever was logged so far, so the error found below comes from the press.
    world.logged.clear();
    // The press itself still counts as done, since the button is in order; the lost target is
    // reported as an error, by the path the binding was given.
    EXPECT_TRUE(platform::pressButton(engine(), "UI/Go"));
    EXPECT_THAT(world.logged.errors(), ::testing::Contains(HasSubstr("'UI/Machine' is gone")));
}

} // namespace
} // namespace nn::platform
