#include "platform/scene/scene_loader.h"

#include <map>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/scene/field_codec.h"
#include "platform/scene/json_file.h"
#include "platform/scene/template_expansion.h"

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

bool readXyz(const json& v, float* out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

} // namespace

std::optional<SceneLibrary> SceneLibrary::open(const fs::path& dir, std::string* error) {
    std::string err;
    auto build = readJsonFile(dir / "build.json", &err);
    if (!build) {
        if (error) *error = err;
        return std::nullopt;
    }
    SceneLibrary lib;
    lib.dir_ = dir;
    try {
        if (build->contains("layers")) lib.layers_ = build->at("layers").get<std::vector<std::string>>();
        for (const json& s : build->at("scenes")) {
            lib.build_.push_back({s.at("name").get<std::string>(), dir / s.at("file").get<std::string>()});
        }
        if (build->contains("materials")) {
            auto color = [](const json& v, Color fallback) {
                if (!v.is_array() || v.size() < 3) return fallback;
                return Color{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                             v.size() > 3 ? v[3].get<float>() : 1.0f};
            };
            for (auto& [name, m] : build->at("materials").items()) {
                if (!name.empty() && name[0] == '_') continue;
                Material mat;
                mat.color = color(m.value("color", json()), mat.color);
                mat.emissive = color(m.value("emissive", json()), mat.emissive);
                mat.texture = m.value("texture", std::string{});
                mat.textureScale = m.value("textureScale", 1.0f);
                lib.materials_[name] = mat;
            }
        }
        if (build->contains("clips")) {
            fs::path clipsFile = dir / build->at("clips").get<std::string>();
            auto clips = readJsonFile(clipsFile, &err);
            if (!clips) {
                if (error) *error = err;
                return std::nullopt;
            }
            for (auto& [name, c] : clips->items()) {
                if (!name.empty() && name[0] == '_') continue;
                AudioClip clip;
                clip.name = name;
                clip.duration = c.at("duration").get<float>();
                if (!(clip.duration > 0))
                    throw std::runtime_error("clip '" + name + "' needs a positive duration");
                clip.synth = c.value("synth", std::string{});
                lib.clips_.add(std::move(clip));
            }
        }
    } catch (const std::exception& e) {
        if (error) *error = (dir / "build.json").string() + ": " + e.what();
        return std::nullopt;
    }
    return lib;
}

const Material* SceneLibrary::material(std::string_view name) const {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : &it->second;
}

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

    bool build(const json& doc, int buildIndex, std::vector<std::string>& errors);

private:
    struct PendingComponent {
        Component* component;
        SceneObject* object;
        const json* fields;
        std::string path;
    };
    struct PendingRef {
        ObjectRef* slot;
        SceneObject* target;
    };
    using Where = FieldPlace;

    void error(const Where& w, const std::string& what) override {
        std::string m = file_ + ": object '" + w.object + "'";
        if (!w.component.empty()) m += ", component '" + w.component + "'";
        if (!w.field.empty()) m += ", field '" + w.field + "'";
        errors_.push_back(m + ": " + what);
    }

    // FieldReadContext
    SceneObject* lookup(const std::string& ref, SceneObject& owner) override;
    const AudioClip* clip(const std::string& name) override { return library_.clips().find(name); }
    std::string className(std::type_index type) override {
        const ComponentClass* c = engine_.registry().find(type);
        return c ? c->name : std::string();
    }
    void refer(ObjectRef* slot, SceneObject* target) override { refs_.push_back({slot, target}); }

    // TemplateExpansion::Faults
    void atObject(const std::string& object, const std::string& field, const std::string& what) override {
        error({object, "", field}, what);
    }
    void inFile(const std::string& message) override { errors_.push_back(message); }

    void stage(const json& obj, SceneObject* parent, const std::string& parentPath);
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
};

void SceneBuilder::stage(const json& obj, SceneObject* parent, const std::string& parentPath) {
    std::string name = obj.contains("name") && obj["name"].is_string() ? obj["name"].get<std::string>() : "";
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    Where w{path, "", ""};
    if (name.empty()) error(w, "an object needs a non-empty \"name\"");

    auto owned = std::make_unique<SceneObject>(engine_, name);
    SceneObject* o = owned.get();
    o->parent_ = parent;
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
                error(w, "unknown layer " + v.dump());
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
                error(w, "expected [x, y, z], got " + v.dump());
                continue;
            }
            Vec3 vec(xyz[0], xyz[1], xyz[2]);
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
        if (!obj["components"].is_array())
            error({path, "", "components"}, "expected an array");
        else
            for (const json& c : obj["components"])
                readComponent(c, *o, path);
    }
    if (obj.contains("children")) {
        if (!obj["children"].is_array())
            error({path, "", "children"}, "expected an array");
        else
            for (const json& c : obj["children"])
                stage(c, o, path);
    }
}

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
    components_.push_back({comp.get(), &owner, &c, path});
    owner.components_.push_back(std::move(comp));
}

SceneObject* SceneBuilder::lookup(const std::string& ref, SceneObject& owner) {
    if (ref == ".") return &owner;
    if (ref.starts_with("./") || ref.starts_with("../")) {
        SceneObject* at = &owner;
        std::string_view rest = ref;
        while (rest.starts_with("../")) {
            at = at->parent_;
            if (!at) return nullptr;
            rest.remove_prefix(3);
        }
        if (rest.starts_with("./")) rest.remove_prefix(2);
        if (rest.empty() || rest == "..") return rest == ".." ? at->parent_ : at;
        return at->findChild(rest);
    }
    auto it = byPath_.find(ref);
    return it == byPath_.end() ? nullptr : it->second;
}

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
            errors_.push_back(file_ + ": unknown top-level key '" + key + "'");
    }
    TemplateExpansion templates(doc.contains("templates") ? &doc["templates"] : nullptr,
                                library_.dir() / "templates", *this);
    std::vector<json> expanded;
    for (const json& o : doc["objects"])
        expanded.push_back(templates.expand(o, stringMember(o, "name", "?")));
    for (const json& o : expanded)
        stage(o, nullptr, "");
    // Every path is indexed before fields are read, so references may point forward.
    for (PendingComponent& p : components_)
        readFields(p);

    if (!errors_.empty()) {
        errors.insert(errors.end(), errors_.begin(), errors_.end());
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
// Any structure the builder did not expect (a component list that is an object, say) fails the load; the
// engine is only touched once everything has been read, so the current scene stays.
bool buildScene(Engine& engine, const SceneLibrary& library, const json& doc, const std::string& fileName,
                int buildIndex, std::vector<std::string>& errors) {
    try {
        SceneBuilder builder(engine, library, fileName);
        return builder.build(doc, buildIndex, errors);
    } catch (const json::exception& e) {
        errors.push_back(fileName + ": malformed scene: " + e.what());
        return false;
    }
}
} // namespace

bool loadSceneText(Engine& engine, const SceneLibrary& library, std::string_view text,
                   const std::string& fileName, int buildIndex, std::vector<std::string>& errors) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        errors.push_back(fileName + ": not valid JSON: " + e.what());
        return false;
    }
    return buildScene(engine, library, doc, fileName, buildIndex, errors);
}

bool loadSceneFile(Engine& engine, const SceneLibrary& library, int buildIndex,
                   std::vector<std::string>& errors) {
    const BuildEntry& entry = library.build().at(static_cast<std::size_t>(buildIndex));
    std::string err;
    auto doc = readJsonFile(entry.file, &err);
    if (!doc) {
        errors.push_back(err);
        return false;
    }
    return buildScene(engine, library, *doc, entry.file.filename().string(), buildIndex, errors);
}

} // namespace nn::platform
