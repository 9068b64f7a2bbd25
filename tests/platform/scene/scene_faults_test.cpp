// Scene folders a hostile tester makes: each is refused with one message naming the file, the object or
// entry and the field, quickly, without a library's own text and without touching the loaded scene.

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/scene/scene_loader.h"
#include "support/engine_world.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// A scenes folder of one scene, s.json, with a clip list; each case changes what it needs.
struct SceneFolder {
    // Has to stay above dir, which is initialised from it; members are built in the order they are
    // declared.
    test::TempDir temp;
    fs::path dir = temp.path();

    // Writes a folder with a build order, a clip list, a scene of one object and an empty
    // templates folder. Each case then overwrites or removes just the part it is about, so the
    // rest gives no other fault to report.
    SceneFolder() {
        writeFile(dir / "build.json",
                  R"({"clips": "clips.json", "scenes": [{"name": "S", "file": "s.json"}]})");
        writeFile(dir / "clips.json", R"({"Click": {"duration": 0.2}})");
        writeFile(dir / "s.json", R"({"objects": [{"name": "A"}]})");
        fs::create_directories(dir / "templates");
    }
    // Replaces the whole scene file; nothing of the starting scene is kept.
    void scene(const std::string& text) const { writeFile(dir / "s.json", text); }
    // The file's stem is the name that a "template" key in a scene refers to.
    void templ(const std::string& name, const std::string& text) const {
        writeFile(dir / "templates" / (name + ".json"), text);
    }
};

// Puts inner inside the given number of open and close pairs: nested("[", "1", "]", 2) gives
// [[1]].
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += open;
    out += inner;
    for (int i = 0; i < times; ++i)
        out += close;
    return out;
}

// Templates T0..T(n-1), each using the next; the last is a plain object.
void templateChain(const SceneFolder& f, int n, int copiesEach) {
    // Each template but the last holds copiesEach copies of the next, so the numbers multiply.
    // With n and copiesEach both 10, T0 stands once, T1 ten times and T9 would stand 10^9 times,
    // from ten tiny files. With n 20 and one copy each nothing multiplies, and it is the length of
    // the chain that is refused.
    for (int i = 0; i < n; ++i) {
        std::string kids;
        for (int k = 0; i + 1 < n && k < copiesEach; ++k)
            kids += std::string(k ? ", " : "") + R"({"template": "T)" + std::to_string(i + 1) +
                    R"(", "name": "c)" + std::to_string(k) + "\"}";
        f.templ("T" + std::to_string(i), R"({"name": "T", "children": [)" + kids + "]}");
    }
    // The scene uses T0 alone; the rest of the chain is reached through it.
    f.scene(R"({"objects": [{"template": "T0", "name": "Root"}]})");
}

struct FaultCase {
    const char* name;
    // Runs after the starting files are written and before the library is opened, so it may change
    // any of them, build.json included.
    std::function<void(const SceneFolder&)> make;
    std::vector<std::string> fragments; // all in one message
};

// Lets gtest print a case by its name instead of its raw bytes. It is found through the argument's
// namespace, so it must stay in the same one as FaultCase.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SceneFault : public ::testing::TestWithParam<FaultCase> {};

// Builds the starting folder, lets the case break it, then opens and loads it. Faults in the build
// order, clips or materials come back from open() as one string, those in the scene from
// loadSceneFile() as a list. Both go into errors, so the same checks serve both stages.
TEST_P(SceneFault, IsRefusedWithOneMessageNamingWhere) {
    SceneFolder folder;
    GetParam().make(folder);
    testing::EngineWorld world;

    std::vector<std::string> errors;
    std::string error;
    auto lib = SceneLibrary::open(folder.dir, &error);
    if (!lib)
        errors.push_back(error);
    else
        EXPECT_FALSE(loadSceneFile(world.engine(), *lib, 0, errors));

    // A case matches when one message holds all its fragments; fragments spread over several
    // messages do not count.
    bool matched = false;
    for (const std::string& e : errors) {
        bool all = true;
        for (const std::string& f : GetParam().fragments)
            all = all && e.find(f) != std::string::npos;
        matched = matched || all;
        // The JSON library starts its own exception texts with this marker, so finding it means
        // its wording leaked through.
        EXPECT_EQ(e.find("json.exception"), std::string::npos) << e;
        // Each fault has to stay on one line, even where a name in the scene contains a line
        // break.
        EXPECT_EQ(e.find('\n'), std::string::npos) << e;
        // An entry refused for a name of the wrong type must not be reported a second time as
        // having no name.
        EXPECT_EQ(e.find("needs a non-empty \"name\""), std::string::npos) << "a fault said twice: " << e;
    }
    EXPECT_TRUE(matched) << ::testing::PrintToString(errors);
    // The case with 1000 faults expects "950 more faults", which means 50 messages and one summary
    // line, 51 in all and inside this bound.
    EXPECT_LE(errors.size(), 52u) << "a flood of messages says no more than the first ones";
    // The world starts with no scene, so any root found here would be left over from the refused
    // one.
    EXPECT_TRUE(world.engine().roots().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Loader, SceneFault,
    ::testing::Values(
        FaultCase{"NumberBeyondDoubleRange",
                  [](const SceneFolder& f) {
                      // 1e400 is beyond a double, whose largest value is about 1.8e308, so the
                      // parser itself refuses it and can only give a place in the text: column 45
                      // is the last digit of the number. The 1e39 of the next case does fit a
                      // double but not a float, which ends near 3.4e38, so it gets past the parser
                      // and the message can name object and field.
                      f.scene(R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})");
                  },
                  {"s.json: not valid JSON at line 1, column 45: number overflow parsing '1e400'"}},
        FaultCase{
            "NumberBeyondFloatRange",
            [](const SceneFolder& f) { f.scene(R"({"objects": [{"name": "A", "scale": [1, 1e39, 1]}]})"); },
            {"s.json: object 'A', field 'scale': expected [x, y, z] numbers within float range"}},
        FaultCase{"ThirtyThousandNestedChildren",
                  [](const SceneFolder& f) {
                      // Each level adds an object and an array, so the limit of 64 is passed after
                      // about 32 of the 30000 levels. The message gives a line and column, not an
                      // object path, because the text is refused while it is still being parsed.
                      f.scene(R"({"objects": [)" + nested(R"({"name": "A", "children": [)", "", "]}", 30000) +
                              "]}");
                  },
                  {"s.json: not valid JSON at line 1, column ", "nested deeper than 64 arrays and objects"}},
        FaultCase{"AValueNestedAHundredThousandDeep",
                  [](const SceneFolder& f) {
                      // The limit holds for plain values too: here the depth is all inside one
                      // object's "tag".
                      f.scene(R"({"objects": [{"name": "A", "tag": )" + nested("[", "1", "]", 100000) +
                              "}]}");
                  },
                  {"s.json: not valid JSON", "nested deeper than 64"}},
        FaultCase{"ObjectsNestingDeepThroughTemplates",
                  [](const SceneFolder& f) {
                      // Each template is five objects deep and uses the next: 16 of them are 80 deep.
                      for (int i = 0; i < 16; ++i) {
                          // T15, the last one, ends in a plain object, so the chain is finite and
                          // has no cycle.
                          std::string next =
                              i + 1 < 16 ? R"({"template": "T)" + std::to_string(i + 1) + R"(", "name": "t"})"
                                         : R"({"name": "end"})";
                          // Each file alone is shallow and passes the limit on JSON nesting, and a
                          // chain of 16 templates is still allowed. Only the objects they make
                          // together go too deep: template Tk covers levels 5k+1 to 5k+5, so level
                          // 65 is reached inside T12.
                          f.templ("T" + std::to_string(i),
                                  nested(R"({"name": "n", "children": [)", next, "]}", 5));
                      }
                      f.scene(R"({"objects": [{"template": "T0", "name": "Root"}]})");
                  },
                  {"s.json: object 'Root/n/n/", "field 'children': objects nest more than 64 deep"}},
        FaultCase{
            "TemplateUsingItselfThreeTimes",
            [](const SceneFolder& f) {
                // Root is one copy of Loop, so its first child, Root/a, is where the template
                // comes round again. Loop is written in the scene itself, so the message names no
                // template file.
                f.scene(R"({"templates": {"Loop": {"name": "L", "children": [
                          {"template": "Loop", "name": "a"}, {"template": "Loop", "name": "b"},
                          {"template": "Loop", "name": "c"}]}},
                          "objects": [{"template": "Loop", "name": "Root"}]})");
            },
            {"s.json: object 'Root/a' (from template 'Loop'), field 'template': template 'Loop' uses itself "
             "(Loop -> Loop)"}},
        FaultCase{"TemplateFilesUsingEachOther",
                  [](const SceneFolder& f) {
                      // Neither file mentions itself. The cycle shows only on following them: Root
                      // is an Egg, Root/h a Hen, and Root/h/e would be an Egg again, which is the
                      // chain the message spells out.
                      f.templ("Egg", R"({"name": "E", "children": [{"template": "Hen", "name": "h"}]})");
                      f.templ("Hen", R"({"name": "H", "children": [{"template": "Egg", "name": "e"}]})");
                      f.scene(R"({"objects": [{"template": "Egg", "name": "Root"}]})");
                  },
                  {"s.json: object 'Root/h/e' (from template 'Hen' in templates/Hen.json), field 'template': "
                   "template 'Egg' uses itself (Egg -> Hen -> Egg)"}},
        FaultCase{
            "ChainOfTemplatesEachUsingTheNextTenTimes",
            [](const SceneFolder& f) { templateChain(f, 10, 10); },
            {"s.json: object 'Root/", "field 'template': the scene would make more than 50000 objects"}},
        FaultCase{"ChainOfTemplatesTooLong",
                  [](const SceneFolder& f) { templateChain(f, 20, 1); },
                  {"field 'template': templates nest more than 16 deep (T0 -> T1 -> "}},
        FaultCase{
            "TemplateFaultNamesTheTemplateFile",
            [](const SceneFolder& f) {
                // The wrong field stands in Sign.json but is met through the copy A/S, so the
                // message has to give both the place in the scene and the file to mend.
                f.templ("Sign", R"({"name": "Sign", "components": [{"class": "Label", "colour": 1}]})");
                f.scene(R"({"objects": [{"name": "A", "children": [{"template": "Sign", "name": "S"}]}]})");
            },
            {"s.json: object 'A/S' (from template 'Sign' in templates/Sign.json), component 'Label', field "
             "'colour': unknown field"}},
        FaultCase{"OverrideFaultNamesTheCopysTemplate",
                  [](const SceneFolder& f) {
                      f.templ("Sign", R"({"name": "Sign", "components": [{"class": "Label"}]})");
                      // The wrong field comes from Wall's override, not from Sign, so the message
                      // names both files. The key "." means the copied object itself.
                      f.templ("Wall", R"({"name": "Wall", "children": [{"template": "Sign", "name": "S",
                          "overrides": {".": {"components": {"Label": {"colour": 1}}}}}]})");
                      f.scene(R"({"objects": [{"template": "Wall", "name": "W"}]})");
                  },
                  {"s.json: object 'W/S' (from template 'Sign' in templates/Sign.json, with overrides from "
                   "template "
                   "'Wall' in templates/Wall.json), component 'Label', field 'colour': unknown field"}},
        FaultCase{"ThousandsOfCollidersOnOneObject",
                  [](const SceneFolder& f) {
                      // The text comes to about 500 kB, at 25 bytes a collider, far below the
                      // limit on file size. The message gives the full count of 20000, so one line
                      // covers the whole list.
                      std::string colliders;
                      for (int i = 0; i < 20000; ++i)
                          colliders += std::string(i ? "," : "") + R"({"class": "BoxCollider"})";
                      f.scene(R"({"objects": [{"name": "A", "children": [{"name": "Heap", "components": [)" +
                              colliders + "]}]}]}");
                  },
                  {"s.json: object 'A/Heap', field 'components': an object holds at most 64 components, this "
                   "one 20000"}},
        FaultCase{"MoreComponentsThanASceneMayMake",
                  [](const SceneFolder& f) {
                      // A template of sixty components used two thousand times over.
                      std::string components, copies;
                      // Sixty stays under the limit of 64 for one object, so only the total for
                      // the scene can be exceeded.
                      for (int i = 0; i < 60; ++i)
                          components += std::string(i ? "," : "") + R"({"class": "Label"})";
                      f.templ("Sign", R"({"name": "Sign", "components": [)" + components + "]}");
                      // The copies S0 to S1665 make 1666 * 60 = 99960 components. S1666 would
                      // bring that to 100020, over the limit of 100000, so it is the one named.
                      // The 2000 copies are far fewer than the 50000 objects allowed.
                      for (int i = 0; i < 2000; ++i)
                          copies += std::string(i ? "," : "") + R"({"template": "Sign", "name": "S)" +
                                    std::to_string(i) + "\"}";
                      f.scene(R"({"objects": [{"name": "Wall", "children": [)" + copies + "]}]}");
                  },
                  {"s.json: object 'Wall/S1666' (from template 'Sign' in templates/Sign.json), field "
                   "'components': the scene would make more than 100000 components"}},
        // A key given twice: the last would silently win, a component turning into another class.
        FaultCase{"ClassGivenTwice",
                  [](const SceneFolder& f) {
                      // Both classes are known ones, so the repeated key is the fault. The message
                      // calls the component Label, the later of the two values.
                      f.scene(R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [
                          {"class": "Label"}, {"class": "Camera", "class": "Label"}]}]}]})");
                  },
                  {"s.json: object 'A/B', component 'Label': the key \"class\" is given twice"}},
        FaultCase{"ObjectKeyGivenTwice",
                  [](const SceneFolder& f) {
                      // Either value would be fine alone; it is the repetition that is refused.
                      f.scene(R"({"objects": [{"name": "A", "active": true, "active": false}]})");
                  },
                  {"s.json: object 'A': the key \"active\" is given twice"}},
        FaultCase{"KeyGivenTwiceInATemplateFile",
                  [](const SceneFolder& f) {
                      // The message gives the path inside the template, Sign/Board, not that of
                      // the copy S in the scene.
                      f.templ("Sign",
                              R"({"name": "Sign", "children": [{"name": "Board", "tag": "x", "tag": "y"}]})");
                      f.scene(R"({"objects": [{"template": "Sign", "name": "S"}]})");
                  },
                  {"templates/Sign.json: object 'Sign/Board': the key \"tag\" is given twice"}},
        FaultCase{
            "KeyGivenTwiceInAFieldsValue",
            [](const SceneFolder& f) {
                // No object uses Door, yet the repeated key in it is still refused. The field path
                // counts bindings from 0.
                f.scene(R"({"templates": {"Door": {"name": "D", "components": [{"class": "Button",
                          "onClick": [{"op": "a", "op": "b"}]}]}}, "objects": [{"name": "A"}]})");
            },
            {"s.json: template 'Door', object 'D', component 'Button', field 'onClick[0]': the key \"op\" "
             "is given twice"}},
        FaultCase{"KeyGivenTwiceInTheBuildOrder",
                  [](const SceneFolder& f) {
                      // There is no t.json in the folder, but the message must be about the
                      // repeated key, not about a missing file.
                      writeFile(f.dir / "build.json",
                                R"({"scenes": [{"name": "S", "file": "s.json", "file": "t.json"}]})");
                  },
                  {"build.json: field 'scenes[0]': the key \"file\" is given twice"}},
        FaultCase{
            "TemplateNameThatIsAPath",
            [](const SceneFolder& f) { f.scene(R"({"objects": [{"template": "../build", "name": "A"}]})"); },
            {"s.json: object 'A', field 'template': no template named '../build'"}},
        FaultCase{"TemplateFileIsAFifo",
                  [](const SceneFolder& f) {
                      // Opening a FIFO to read normally waits for a writer, and here there is
                      // none, so the kind of file has to be checked before it is opened or the
                      // test would hang. A failed ASSERT leaves only this lambda.
                      ASSERT_EQ(::mkfifo((f.dir / "templates" / "Pipe.json").c_str(), 0600), 0);
                      f.scene(R"({"objects": [{"template": "Pipe", "name": "A"}]})");
                  },
                  {"Pipe.json: is a FIFO, not a regular file"}},
        FaultCase{"SceneFileIsAFifo",
                  [](const SceneFolder& f) {
                      // mkfifo fails on a name that is already taken, so the starting scene file
                      // has to go first.
                      fs::remove(f.dir / "s.json");
                      ASSERT_EQ(::mkfifo((f.dir / "s.json").c_str(), 0600), 0);
                  },
                  {"s.json: is a FIFO, not a regular file"}},
        FaultCase{"SceneFileLinkedToADevice",
                  [](const SceneFolder& f) {
                      fs::remove(f.dir / "s.json");
                      // Reading /dev/zero never comes to an end. The check has to look at what the
                      // link points to, since the message speaks of a device and not of a link.
                      fs::create_symlink("/dev/zero", f.dir / "s.json");
                  },
                  {"s.json: is a device, not a regular file"}},
        FaultCase{"SceneFileIsAFolder",
                  [](const SceneFolder& f) {
                      // A folder cannot take the name while the regular file is still there.
                      fs::remove(f.dir / "s.json");
                      fs::create_directory(f.dir / "s.json");
                  },
                  {"s.json: is a folder, not a regular file"}},
        FaultCase{"SceneFileTooLarge",
                  [](const SceneFolder& f) {
                      // Spaces after the last bracket are valid JSON, so size is the only fault.
                      // The file is 28 bytes over the limit, the length of the scene text before
                      // the padding.
                      f.scene(R"({"objects": [{"name": "A"}]})" + std::string(SceneLimits::fileBytes, ' '));
                  },
                  {"s.json: is larger than 16777216 bytes"}},
        FaultCase{
            "BuildOrderNamingADevice",
            [](const SceneFolder& f) {
                // Joining an absolute path to a folder with std::filesystem drops the folder, so a
                // plain join would lead straight to the device.
                writeFile(f.dir / "build.json", R"({"scenes": [{"name": "S", "file": "/dev/urandom"}]})");
            },
            {"build.json: scenes[0], field 'file': \"/dev/urandom\" is not a file inside the scenes folder"}},
        FaultCase{
            "BuildOrderLeavingTheFolder",
            [](const SceneFolder& f) {
                // Relative, but it climbs out of the folder, so it is refused like the absolute
                // path above.
                writeFile(f.dir / "build.json", R"({"scenes": [{"name": "S", "file": "../s.json"}]})");
            },
            {"build.json: scenes[0], field 'file': \"../s.json\" is not a file inside the scenes folder"}},
        FaultCase{"BuildOrderNameLongerThanAnyFile",
                  [](const SceneFolder& f) {
                      // The two fragments check the start and the end of the quoted name: it
                      // begins with the x's and is cut off with dots instead of being given whole.
                      writeFile(f.dir / "build.json", R"({"scenes": [{"name": "S", "file": ")" +
                                                          std::string(100000, 'x') + "\"}]}");
                  },
                  {"build.json: scenes[0], field 'file': \"xxxxxxxx",
                   "x... is not a file inside the scenes folder"}},
        FaultCase{"BuildOrderEntryOfTheWrongType",
                  [](const SceneFolder& f) {
                      // The number is refused for its type, and the test body checks that it is
                      // not also reported as a missing name.
                      writeFile(f.dir / "build.json", R"({"scenes": [{"name": 3, "file": "s.json"}]})");
                  },
                  {"build.json: scenes[0], field 'name': expected a scene name"}},
        FaultCase{
            "MaterialWithAWrongColour",
            [](const SceneFolder& f) {
                // The list of scenes is empty, so the material is refused without any scene being
                // involved. The wrong value is repeated as compact JSON.
                writeFile(f.dir / "build.json",
                          R"({"scenes": [], "materials": {"Glow": {"color": [1, "x", 0]}}})");
            },
            {"build.json: material 'Glow', field 'color': expected [r, g, b(, a)] numbers, got [1,\"x\",0]"}},
        FaultCase{"ClipFaultIsBlamedOnTheClipList",
                  [](const SceneFolder& f) {
                      // No object plays Click, yet the clip is checked. The fault is put down to
                      // clips.json, not to the build.json that names it.
                      writeFile(f.dir / "clips.json", R"({"Click": {"duration": "long"}})");
                  },
                  {"clips.json: clip 'Click', field 'duration': expected a positive number of seconds, got "
                   "\"long\""}},
        FaultCase{"ControlCharactersInANameAreEscaped",
                  [](const SceneFolder& f) {
                      // In the raw string \n is a JSON escape, which the parser turns into a real
                      // line break. Printed as it is, it would begin a second line reading like an
                      // error of its own, so the message must show a backslash and an n instead.
                      f.scene(R"({"objects": [{"name": "A\nerror: forged", "colour": 1}]})");
                  },
                  {"s.json: object 'A\\nerror: forged', field 'colour': unknown key"}},
        FaultCase{"AFaultInEveryObject",
                  [](const SceneFolder& f) {
                      // Every object has the same unknown key, which gives 1000 faults. The first
                      // 50 are listed and the other 950 counted in one line.
                      std::string objects;
                      for (int i = 0; i < 1000; ++i)
                          objects += std::string(i ? ", " : "") + R"({"name": "O", "colour": 1})";
                      f.scene(R"({"objects": [)" + objects + "]}");
                  },
                  {"s.json: 950 more faults"}}),
    nn::testing::caseName);

} // namespace
} // namespace nn::platform
