#include "platform/scene/scene_loader.h"

#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/scene/field_codec.h"
#include "platform/scene/json_file.h"
#include "platform/scene/template_expansion.h"
#include "platform/services/log.h"
#include "platform/services/outside_input.h"

namespace nn::platform {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A string member of an entry, or fallback when the entry is not an object or lacks it: a malformed entry
// must come out as a load error, not as an exception from json::value().
std::string stringMember(const json& entry, const char* key, const std::string& fallback) {
    if (!entry.is_object()) return fallback;
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Fails unless v is exactly three numbers that jsonToFloat accepts. A failure at the second or
// third element leaves the earlier ones written, so out may be used only after true.
bool readXyz(const json& v, float* out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!jsonToFloat(v[i], out[i])) return false;
    }
    return true;
}

// A file named by the build order: a plain name inside the scenes folder, never a way out of it.
bool isFileInside(const std::string& name) {
    // Longer than any name the system takes: refused here with the others, not by the file system.
    constexpr std::size_t longestName = 255, longestPath = 1024;
    // A JSON string can carry a zero byte, where system calls would end the name: the name checked
    // here would then not be the name opened.
    if (name.empty() || name.size() > longestPath || name.find('\0') != std::string::npos) return false;
    fs::path p(name);
    if (p.is_absolute()) return false;
    // The test goes part by part, so "a..b.json" passes while "../x.json" and even "sub/../x.json"
    // are refused.
    for (const fs::path& part : p) {
        if (part == ".." || part.native().size() > longestName) return false;
    }
    return true;
}

// Reads build.json and the clip list; the first fault stops it, named by file, entry and field.
class LibraryReader {
public:
    // Keeps references to both arguments, so the reader must not outlive them; open() uses it
    // within one call.
    LibraryReader(SceneLibrary& lib, const fs::path& dir) : lib_(lib), dir_(dir) {}

    bool read(const json& build, std::string& error);

    SceneLibrary& lib_;
    const fs::path& dir_;
    // The file that faults are blamed on: build.json at first, the clip list once that has been
    // loaded.
    std::string file_;
    // The message as composed by fail(), unescaped; read() escapes it on the way out.
    std::string fault_;

private:
    // Returns false so that callers can record and leave in one statement. With file_
    // "s/build.json", entry "scenes[2]", field "file" and what "missing" the message is
    // "s/build.json: scenes[2], field 'file': missing"; an empty entry or field drops its part.
    bool fail(const std::string& entry, const std::string& field, const std::string& what) {
        fault_ = file_ + ": ";
        if (!entry.empty()) fault_ += entry + ", ";
        if (!field.empty()) fault_ += "field '" + field + "': ";
        fault_ += what;
        return false;
    }
    bool wrong(const std::string& entry, const std::string& field, const std::string& expected,
               const json& v) {
        return fail(entry, field, "expected " + expected + ", got " + describeJsonType(v));
    }
    bool readFileName(const json& v, const std::string& entry, const std::string& field, fs::path& out) {
        if (!v.is_string()) return wrong(entry, field, "a file name", v);
        if (!isFileInside(v.get<std::string>()))
            return fail(entry, field, jsonText(v) + " is not a file inside the scenes folder");
        out = dir_ / v.get<std::string>();
        return true;
    }
    bool readColor(const json& m, const char* key, const std::string& entry, Color& out);
    bool readMaterials(const json& materials);
    bool readClips(const json& clips);
};

// A missing key is no fault: out keeps the value it came with. Three numbers leave alpha at 1, so
// [1, 0.5, 0] becomes Color{1, 0.5, 0, 1}; on a fault out is not touched.
bool LibraryReader::readColor(const json& m, const char* key, const std::string& entry, Color& out) {
    auto it = m.find(key);
    if (it == m.end()) return true;
    float c[4] = {0, 0, 0, 1};
    // The size test comes first because it keeps the loop's index inside c.
    bool ok = it->is_array() && (it->size() == 3 || it->size() == 4);
    for (std::size_t i = 0; ok && i < it->size(); ++i)
        ok = jsonToFloat((*it)[i], c[i]);
    if (!ok) return fail(entry, key, "expected [r, g, b(, a)] numbers, got " + jsonText(*it));
    out = Color{c[0], c[1], c[2], c[3]};
    return true;
}

bool LibraryReader::readMaterials(const json& materials) {
    if (!materials.is_object()) return wrong("", "materials", "an object", materials);
    for (auto& [name, m] : materials.items()) {
        if (!name.empty() && name[0] == '_') continue;
        const std::string entry = "material '" + name + "'";
        if (!m.is_object()) return wrong(entry, "", "an object", m);
        // A fresh Material for each entry, so keys left out keep the type's defaults and not the
        // previous entry's values.
        Material mat;
        if (!readColor(m, "color", entry, mat.color) || !readColor(m, "emissive", entry, mat.emissive))
            return false;
        if (auto t = m.find("texture"); t != m.end()) {
            if (!t->is_string()) return wrong(entry, "texture", "a string", *t);
            mat.texture = t->get<std::string>();
        }
        if (auto t = m.find("textureScale"); t != m.end()) {
            if (!jsonToFloat(*t, mat.textureScale)) return wrong(entry, "textureScale", "a number", *t);
        }
        // A fault in a later entry leaves this one in lib_, which does no harm because open() then
        // drops the whole library.
        lib_.addMaterial(name, mat);
    }
    return true;
}

bool LibraryReader::readClips(const json& clips) {
    if (!clips.is_object()) return wrong("", "", "an object of clips", clips);
    for (auto& [name, c] : clips.items()) {
        if (!name.empty() && name[0] == '_') continue;
        const std::string entry = "clip '" + name + "'";
        if (!c.is_object()) return wrong(entry, "", "an object", c);
        AudioClip clip;
        clip.name = name;
        // The one key a clip cannot do without; "synth" may be absent.
        auto d = c.find("duration");
        if (d == c.end()) return fail(entry, "duration", "missing");
        // Written as !(x > 0) so that zero, negative values and a NaN all fail.
        if (!jsonToFloat(*d, clip.duration) || !(clip.duration > 0))
            return fail(entry, "duration", "expected a positive number of seconds, got " + jsonText(*d));
        if (auto sy = c.find("synth"); sy != c.end()) {
            if (!sy->is_string()) return wrong(entry, "synth", "a string", *sy);
            clip.synth = sy->get<std::string>();
        }
        lib_.clips().add(std::move(clip));
    }
    return true;
}

// Fills lib_ in the order layers, scenes, materials, clips. Only "scenes" is required; the others
// may be absent but must have the right type when present. After false, lib_ may be half filled
// and must be thrown away.
bool LibraryReader::read(const json& build, std::string& error) {
    file_ = (dir_ / "build.json").string();
    // The way out for faults recorded by fail(): it copies fault_ into error, escaped because the
    // text can quote names and values from the file.
    auto done = [&](bool ok) {
        if (!ok) error = escapeControls(fault_);
        return ok;
    };
    if (!build.is_object()) return done(wrong("", "", "an object", build));
    std::vector<std::string> layers;
    if (auto it = build.find("layers"); it != build.end()) {
        if (!it->is_array()) return done(wrong("", "layers", "an array of names", *it));
        for (std::size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_string())
                return done(wrong("", "layers[" + std::to_string(i) + "]", "a string", (*it)[i]));
            layers.push_back((*it)[i].get<std::string>());
        }
    }
    // Runs without a "layers" key as well, giving the library an empty list.
    lib_.setLayers(std::move(layers));
    auto scenes = build.find("scenes");
    if (scenes == build.end()) return done(fail("", "scenes", "missing"));
    if (!scenes->is_array()) return done(wrong("", "scenes", "an array", *scenes));
    // Entries are added in file order, and that position is the buildIndex which indexOf() returns
    // and loadSceneFile() takes.
    for (std::size_t i = 0; i < scenes->size(); ++i) {
        const json& s = (*scenes)[i];
        const std::string entry = "scenes[" + std::to_string(i) + "]";
        if (!s.is_object()) return done(wrong(entry, "", "an object", s));
        auto name = s.find("name");
        if (name == s.end() || !name->is_string()) return done(fail(entry, "name", "expected a scene name"));
        BuildEntry e{name->get<std::string>(), {}};
        auto file = s.find("file");
        if (file == s.end()) return done(fail(entry, "file", "missing"));
        if (!readFileName(*file, entry, "file", e.file)) return done(false);
        lib_.addScene(std::move(e));
    }
    if (auto it = build.find("materials"); it != build.end() && !readMaterials(*it)) return done(false);
    if (auto it = build.find("clips"); it != build.end()) {
        fs::path clipsFile;
        if (!readFileName(*it, "", "clips", clipsFile)) return done(false);
        auto clips = readJsonFile(clipsFile, &error);
        // readJsonFile has already put an escaped message in error; going through done() here
        // would overwrite it with the empty fault_.
        if (!clips) return false;
        // Switched only after the file has been read, so faults in the "clips" key name build.json
        // and faults in the clips themselves name the clip file.
        file_ = clipsFile.string();
        if (!readClips(*clips)) return done(false);
    }
    return true;
}

} // namespace

std::optional<SceneLibrary> SceneLibrary::open(const fs::path& dir, std::string* error) {
    // error may be null for callers that want no message, but readJsonFile always needs a string
    // to write to, hence the local one.
    std::string err;
    auto build = readJsonFile(dir / "build.json", &err);
    if (!build) {
        if (error) *error = err;
        return std::nullopt;
    }
    SceneLibrary lib;
    lib.dir_ = dir;
    LibraryReader reader(lib, dir);
    if (!reader.read(*build, err)) {
        if (error) *error = err;
        return std::nullopt;
    }
    return lib;
}

// Null when there is no such material. The pointer stays valid while others are added, because
// std::map does not move its elements; adding the same name again changes the material it points
// at.
const Material* SceneLibrary::material(std::string_view name) const {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : &it->second;
}

// The first of several scenes with the same name wins; -1 means none has it, and must not be
// passed on as a buildIndex.
int SceneLibrary::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < build_.size(); ++i) {
        if (build_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Builds a scene off to the side, checks every value, then hands it to the engine in one piece.
class SceneBuilder final : private FieldReadContext, private TemplateExpansion::Faults {
public:
    SceneBuilder(Engine& engine, const SceneLibrary& library, std::string fileName)
        : engine_(engine), library_(library), file_(std::move(fileName)) {}

    // Good for one call: the members below collect state that is not reset, so buildScene makes a
    // new builder for each load.
    bool build(const json& doc, int buildIndex, std::vector<std::string>& errors);

private:
    // A component that exists but whose fields are still unread. fields points into the expanded
    // JSON held by build(), which must stay unchanged until readFields has run.
    struct PendingComponent {
        Component* component;
        SceneObject* object;
        const json* fields;
        std::string path;
    };
    // A reference found while reading fields, to be written into slot once the engine has the
    // objects.
    struct PendingRef {
        ObjectRef* slot;
        SceneObject* target;
    };
    using Where = FieldPlace;

    void error(const Where& w, const std::string& what) override { error(w, what, ""); }
    // from: the template the object came from, when not yet known by its path.
    void error(const Where& w, const std::string& what, const std::string& from) {
        std::string m = file_ + ": object '" + w.object + "'";
        // A template passed in by the caller comes first, since an object refused during expansion
        // is not in origins_ yet. A staged one can give "hall.json: object 'Hall/Door' (from
        // template 'Door', with overrides in this file), component 'Hinge', field 'angle': unknown
        // field".
        auto known = origins_.find(w.object);
        if (!from.empty()) {
            m += " (from template " + from + ")";
        } else if (known != origins_.end()) {
            m += " (from template " + known->second.from;
            if (known->second.overridden)
                m += ", with overrides " +
                     (known->second.by.empty() ? "in this file" : "from template " + known->second.by);
            m += ")";
        }
        if (!w.component.empty()) m += ", component '" + w.component + "'";
        if (!w.field.empty()) m += ", field '" + w.field + "'";
        report(m + ": " + what);
    }
    // A broken file can hold a fault in every object: the first ones say enough.
    void report(const std::string& message) {
        if (errors_.size() < maxErrors)
            errors_.push_back(escapeControls(message));
        else
            ++unreported_;
    }
    // With 53 faults, 50 are kept and build() adds a last line saying "3 more faults".
    static constexpr std::size_t maxErrors = 50;

    // FieldReadContext
    SceneObject* lookup(const std::string& ref, SceneObject& owner) override;
    const AudioClip* clip(const std::string& name) override { return library_.clips().find(name); }
    // An empty name stands for a type that is not in the registry.
    std::string className(std::type_index type) override {
        const ComponentClass* c = engine_.registry().find(type);
        return c ? c->name : std::string();
    }
    // Only notes the pair; the slot itself is written in the callback at the end of build().
    void refer(ObjectRef* slot, SceneObject* target) override { refs_.push_back({slot, target}); }

    // TemplateExpansion::Faults
    void atObject(const std::string& object, const std::string& from, const std::string& field,
                  const std::string& what) override {
        error({object, "", field}, what, from);
    }
    void inFile(const std::string& message) override { report(message); }

    void stage(const json& obj, SceneObject* parent, const std::string& parentPath, int depth);
    // A load that runs long says how far it has got, once a second, in the log.
    void reportProgress(const char* what, std::size_t done) {
        if ((done & 255) != 0) return;
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::seconds(1)) return;
        lastReport_ = now;
        engine_.log().info(file_ + ": still loading, " + std::to_string(done) + " " + what);
    }
    void readComponent(const json& c, SceneObject& owner, const std::string& path);
    void readFields(PendingComponent& p);

    Engine& engine_;
    const SceneLibrary& library_;
    std::string file_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::map<std::string, SceneObject*> byPath_;
    std::vector<PendingComponent> components_;
    std::vector<PendingRef> refs_;
    std::vector<std::string> errors_;
    std::size_t unreported_ = 0;
    bool tooManyComponents_ = false;
    std::chrono::steady_clock::time_point lastReport_ = std::chrono::steady_clock::now();
    struct Origin {
        std::string from; // the template the object came from
        bool overridden;  // whether a copy changed it,
        std::string by;   // in this template (empty: in the scene file)
    };
    std::map<std::string, Origin> origins_; // by object path
};

void SceneBuilder::stage(const json& obj, SceneObject* parent, const std::string& parentPath, int depth) {
    std::string name = stringMember(obj, "name", "");
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    Where w{path, "", ""};
    if (obj.is_null()) return; // refused while expanding, and said so
    if (std::string from = stringMember(obj, "_template", ""); !from.empty())
        origins_.try_emplace(path,
                             Origin{from, obj.contains("_overrides"), stringMember(obj, "_overrides", "")});
    if (name.empty()) error(w, "an object needs a non-empty \"name\"");

    auto owned = std::make_unique<SceneObject>(engine_, name);
    SceneObject* o = owned.get();
    o->parent_ = parent;
    SceneObject::transformsChanged();
    if (parent) parent->children_.push_back(o);
    objects_.push_back(std::move(owned));
    byPath_.try_emplace(path, o);

    for (auto& [key, v] : obj.items()) {
        if (!key.empty() && key[0] == '_') continue;
        w.field = key;
        if (key == "name" || key == "components" || key == "children") continue;
        if (key == "tag") {
            if (v.is_string())
                o->tag_ = v.get<std::string>();
            else
                error(w, "expected a string, got " + describeJsonType(v));
        } else if (key == "layer") {
            int layer = v.is_string() ? engine_.layerIndex(v.get<std::string>()) : -1;
            if (layer < 0)
                error(w, "unknown layer " + jsonText(v));
            else
                o->layer_ = layer;
        } else if (key == "active") {
            if (v.is_boolean())
                o->activeSelf_ = v.get<bool>();
            else
                error(w, "expected a boolean, got " + describeJsonType(v));
        } else if (key == "position" || key == "rotation" || key == "scale") {
            float xyz[3];
            if (!readXyz(v, xyz)) {
                error(w, "expected [x, y, z] numbers within float range, got " + jsonText(v));
                continue;
            }
            Vec3 vec(xyz[0], xyz[1], xyz[2]);
            SceneObject::transformsChanged();
            if (key == "position")
                o->localPosition_ = vec;
            else if (key == "rotation")
                o->localRotation_ = SceneObject::fromEuler(vec);
            else
                o->localScale_ = vec;
        } else {
            error(w, "unknown key");
        }
    }
    w.field.clear();

    if (obj.contains("components")) {
        const json& list = obj["components"];
        if (!list.is_array()) {
            error({path, "", "components"}, "expected an array");
        } else if (list.size() > SceneLimits::componentsPerObject) {
            // Thousands of colliders on one object take the physics minutes to set up.
            error({path, "", "components"}, "an object holds at most " +
                                                std::to_string(SceneLimits::componentsPerObject) +
                                                " components, this one " + std::to_string(list.size()));
        } else if (components_.size() + list.size() > SceneLimits::components) {
            if (!tooManyComponents_)
                error({path, "", "components"}, "the scene would make more than " +
                                                    std::to_string(SceneLimits::components) + " components");
            tooManyComponents_ = true;
        } else {
            for (const json& c : list)
                readComponent(c, *o, path);
        }
    }
    reportProgress("objects staged", objects_.size());
    if (obj.contains("children")) {
        if (!obj["children"].is_array()) {
            error({path, "", "children"}, "expected an array");
        } else if (!obj["children"].empty() && depth + 1 >= SceneLimits::objectDepth) {
            error({path, "", "children"},
                  "objects nest more than " + std::to_string(SceneLimits::objectDepth) + " deep");
        } else {
            for (const json& c : obj["children"])
                stage(c, o, path, depth + 1);
        }
    }
}

// Creates the component and ties it to its class and object, but leaves its fields for later. A
// component without a known class is dropped after one error, so its fields cause no further ones.
void SceneBuilder::readComponent(const json& c, SceneObject& owner, const std::string& path) {
    if (!c.is_object() || !c.contains("class") || !c["class"].is_string()) {
        error({path, "", "components"}, "a component needs a \"class\" name");
        return;
    }
    std::string cls = c["class"].get<std::string>();
    const ComponentClass* info = engine_.registry().find(cls);
    if (!info) {
        error({path, cls, ""}, "unknown component class");
        return;
    }
    std::unique_ptr<Component> comp = info->create();
    comp->class_ = info;
    comp->object_ = &owner;
    if (c.contains("enabled")) {
        if (c["enabled"].is_boolean())
            comp->enabled_ = c["enabled"].get<bool>();
        else
            error({path, cls, "enabled"}, "expected a boolean, got " + describeJsonType(c["enabled"]));
    }
    // Takes the raw pointer before the next line moves comp away. The component itself stays where
    // it is, so the pointer holds while the object owns it.
    components_.push_back({comp.get(), &owner, &c, path});
    owner.components_.push_back(std::move(comp));
}

// Resolves a reference as seen from owner, or returns null. From "HUD/Panel", "../Timer" climbs to
// HUD and asks it for the child "Timer"; anything without a leading "./" or "../" is looked up as
// a full path. It needs byPath_ and the parent links complete, so it must not run before staging
// is done.
SceneObject* SceneBuilder::lookup(const std::string& ref, SceneObject& owner) {
    if (ref == ".") return &owner;
    if (ref.starts_with("./") || ref.starts_with("../")) {
        SceneObject* at = &owner;
        std::string_view rest = ref;
        while (rest.starts_with("../")) {
            at = at->parent_;
            // Climbing past a root ends here: from a root, "../Sibling" finds nothing, and another
            // root has to be named by its full path.
            if (!at) return nullptr;
            rest.remove_prefix(3);
        }
        if (rest.starts_with("./")) rest.remove_prefix(2);
        // What remains after the climb may be nothing, as in "./" or "../", which means the object
        // reached so far; a last ".." without a slash, as in "../..", goes up once more.
        if (rest.empty() || rest == "..") return rest == ".." ? at->parent_ : at;
        return at->findChild(rest);
    }
    auto it = byPath_.find(ref);
    return it == byPath_.end() ? nullptr : it->second;
}

// Second pass over a component, run by build() after the last object is staged. Keys already
// handled by readComponent and comment keys are left out; an unknown field is reported and the
// rest are still read.
void SceneBuilder::readFields(PendingComponent& p) {
    const ComponentClass& cls = *p.component->class_;
    const std::string& path = p.path;
    for (auto& [key, v] : p.fields->items()) {
        if (key == "class" || key == "enabled" || (!key.empty() && key[0] == '_')) continue;
        Where w{path, cls.name, key};
        const FieldInfo* f = cls.field(key);
        if (!f) {
            error(w, "unknown field");
            continue;
        }
        // The builder passes itself as the context, so field reading can report errors, find
        // objects and clips, and hand in references through refer().
        readField(*f, f->address(static_cast<Component*>(p.component)), v, *p.object, w, *this);
    }
}

bool SceneBuilder::build(const json& doc, int buildIndex, std::vector<std::string>& errors) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        errors.push_back(file_ + ": a scene needs an \"objects\" array");
        return false;
    }
    for (auto& [key, v] : doc.items()) {
        if (key != "objects" && key != "templates" && key != "name" && (key.empty() || key[0] != '_'))
            report(file_ + ": unknown top-level key '" + key + "'");
    }
    if (auto t = doc.find("templates"); t != doc.end() && !t->is_object())
        report(file_ + ": \"templates\" must be an object of templates by name, not " + describeJsonType(*t));
    TemplateExpansion templates(doc.contains("templates") ? &doc["templates"] : nullptr,
                                library_.dir() / "templates", *this);
    std::vector<json> expanded;
    for (const json& o : doc["objects"])
        expanded.push_back(templates.expand(o, stringMember(o, "name", "?")));
    // Past the limits the rest of the scene is missing: every reference into it would be a fault of its own.
    if (!templates.overBudget()) {
        for (const json& o : expanded)
            stage(o, nullptr, "", 0);
    }
    // Every path is indexed before fields are read, so references may point forward.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        readFields(components_[i]);
        reportProgress("components read", i + 1);
    }

    if (!errors_.empty()) {
        errors.insert(errors.end(), errors_.begin(), errors_.end());
        if (unreported_ > 0) errors.push_back(file_ + ": " + std::to_string(unreported_) + " more faults");
        for (auto& o : objects_) {
            o->components_.clear();
            o->children_.clear();
        }
        objects_.clear();
        return false;
    }
    std::vector<PendingRef> refs = std::move(refs_);
    // Bindings keep their target through their own ObjectRef; patch those after adoption too.
    std::vector<std::pair<Binding*, SceneObject*>> bindingTargets;
    for (PendingComponent& p : components_) {
        for (const FieldInfo& f : p.component->class_->fields) {
            if (f.kind != FieldKind::BindingList) continue;
            auto* list = static_cast<Bindings*>(f.address(static_cast<Component*>(p.component)));
            for (Binding& b : *list)
                bindingTargets.emplace_back(&b, lookup(b.targetPath, *p.object));
        }
    }
    engine_.replaceScene(std::move(objects_), buildIndex, [&] {
        for (const PendingRef& r : refs)
            *r.slot = ObjectRef(r.target);
        for (auto& [b, target] : bindingTargets)
            b->target = ObjectRef(target);
    });
    return true;
}

namespace {
// The engine is only touched once everything has been read, so on any failure the current scene stays.
bool buildScene(Engine& engine, const SceneLibrary& library, const json& doc, const std::string& fileName,
                int buildIndex, std::vector<std::string>& errors) {
    // The builder lives inside the try block, so an exception destroys it with all it has staged
    // before the message is written.
    try {
        SceneBuilder builder(engine, library, fileName);
        return builder.build(doc, buildIndex, errors);
    } catch (const std::exception& e) {
        // Every structure is checked before use: reaching this is a fault of the loader, reported anyway.
        errors.push_back(escapeControls(fileName + ": cannot be read as a scene (" + e.what() + ")"));
        return false;
    }
}
} // namespace

bool loadSceneText(Engine& engine, const SceneLibrary& library, std::string_view text,
                   const std::string& fileName, int buildIndex, std::vector<std::string>& errors) {
    if (text.size() > SceneLimits::fileBytes) {
        errors.push_back(fileName + ": is larger than " + std::to_string(SceneLimits::fileBytes) + " bytes");
        return false;
    }
    std::string why;
    auto doc = parseSceneJson(text, fileName, &why);
    if (!doc) {
        errors.push_back(why);
        return false;
    }
    return buildScene(engine, library, *doc, fileName, buildIndex, errors);
}

// buildIndex must be a position in build(). at() throws std::out_of_range for any other, -1
// included because the cast makes it a huge number, and nothing here catches that.
bool loadSceneFile(Engine& engine, const SceneLibrary& library, int buildIndex,
                   std::vector<std::string>& errors) {
    const BuildEntry& entry = library.build().at(static_cast<std::size_t>(buildIndex));
    std::string err;
    auto doc = readJsonFile(entry.file, &err);
    if (!doc) {
        // Already escaped by readJsonFile, so it is passed on as it is.
        errors.push_back(err);
        return false;
    }
    // Only the last part of the path goes along, so faults inside the scene name "hall.json"
    // without its folder.
    return buildScene(engine, library, *doc, entry.file.filename().string(), buildIndex, errors);
}

} // namespace nn::platform
