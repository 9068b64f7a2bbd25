#include "platform/scene/scene_loader.h"

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"

namespace nn::platform {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::optional<json> readJson(const fs::path& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::parse_error& e) {
        *error = file.string() + ": not valid JSON: " + e.what();
        return std::nullopt;
    }
}

// A string member of an entry, or fallback when the entry is not an object or lacks it: a malformed entry
// must come out as a load error, not as an exception from json::value().
std::string stringMember(const json& entry, const char* key, const std::string& fallback) {
    if (!entry.is_object()) return fallback;
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string describeType(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number_integer() || v.is_number_unsigned()) return "an integer";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

} // namespace

std::optional<SceneLibrary> SceneLibrary::open(const fs::path& dir, std::string* error) {
    std::string err;
    auto build = readJson(dir / "build.json", &err);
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
            auto clips = readJson(clipsFile, &err);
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
class SceneBuilder {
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
    struct Where {
        std::string object, component, field;
    };

    void error(const Where& w, const std::string& what) {
        std::string m = file_ + ": object '" + w.object + "'";
        if (!w.component.empty()) m += ", component '" + w.component + "'";
        if (!w.field.empty()) m += ", field '" + w.field + "'";
        errors_.push_back(m + ": " + what);
    }

    json expand(const json& obj, const std::string& where, int depth);
    const json* findTemplate(const std::string& name);
    void stage(const json& obj, SceneObject* parent, const std::string& parentPath);
    void readComponent(const json& c, SceneObject& owner, const std::string& path);
    void readFields(PendingComponent& p);
    void readValue(const FieldInfo& f, void* addr, const json& v, SceneObject& owner, const Where& w);
    void readScalar(const FieldInfo& f, void* addr, const json& v, SceneObject& owner, const Where& w);
    SceneObject* lookup(const std::string& ref, SceneObject& owner);
    bool readVec(const json& v, int n, float* out);
    bool readColor(const json& v, Color& out);

    Engine& engine_;
    const SceneLibrary& library_;
    std::string file_;
    const json* templates_ = nullptr;
    std::map<std::string, json> fileTemplates_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::map<std::string, SceneObject*> byPath_;
    std::vector<PendingComponent> components_;
    std::vector<PendingRef> refs_;
    std::vector<std::string> errors_;
};

const json* SceneBuilder::findTemplate(const std::string& name) {
    if (templates_ && templates_->contains(name)) return &templates_->at(name);
    auto it = fileTemplates_.find(name);
    if (it != fileTemplates_.end()) return &it->second;
    fs::path file = library_.dir() / "templates" / (name + ".json");
    if (!fs::exists(file)) return nullptr;
    std::string err;
    auto doc = readJson(file, &err);
    if (!doc) {
        errors_.push_back(err);
        return nullptr;
    }
    return &(fileTemplates_[name] = std::move(*doc));
}

namespace {
// Applies an override's object-level keys and component fields onto an object of the template.
void applyOverride(json& target, const json& patch) {
    for (auto& [key, value] : patch.items()) {
        if (key == "components") {
            for (auto& [cls, fields] : value.items()) {
                bool found = false;
                for (json& c : target["components"]) {
                    if (stringMember(c, "class", "") == cls) {
                        for (auto& [f, v] : fields.items())
                            c[f] = v;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    json c = fields;
                    c["class"] = cls;
                    target["components"].push_back(c);
                }
            }
        } else if (key == "children") {
            for (const json& child : value)
                target["children"].push_back(child);
        } else {
            target[key] = value;
        }
    }
}

json* childByPath(json& root, std::string_view path) {
    json* at = &root;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string part(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        json* next = nullptr;
        if (at->contains("children")) {
            for (json& c : (*at)["children"]) {
                if (stringMember(c, "name", "") == part) {
                    next = &c;
                    break;
                }
            }
        }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}
} // namespace

json SceneBuilder::expand(const json& obj, const std::string& where, int depth) {
    if (!obj.is_object()) {
        error({where, "", ""}, "an object entry must be a JSON object, not " + describeType(obj));
        return json::object();
    }
    json out;
    if (obj.contains("template")) {
        std::string name = obj["template"].is_string() ? obj["template"].get<std::string>() : "";
        const json* t = findTemplate(name);
        if (!t) {
            error({where, "", "template"}, "no template named '" + name + "'");
            return json::object();
        }
        if (depth > 16) {
            error({where, "", "template"}, "templates nest too deep (a template that uses itself?)");
            return json::object();
        }
        out = expand(*t, where, depth + 1);
        for (auto& [key, value] : obj.items()) {
            if (key == "template" || key == "overrides") continue;
            if (key == "components" || key == "children") {
                applyOverride(out, json{{key, value}});
            } else {
                out[key] = value;
            }
        }
        if (obj.contains("overrides")) {
            for (auto& [path, patch] : obj["overrides"].items()) {
                json* target = path.empty() || path == "." ? &out : childByPath(out, path);
                if (!target) {
                    error({where, "", "overrides"}, "the template has no object '" + path + "'");
                    continue;
                }
                applyOverride(*target, patch);
            }
        }
    } else {
        // All but the children, which are expanded one by one below: copying them here as well would copy
        // every object once for each level above it.
        out = json::object();
        for (auto& [key, value] : obj.items()) {
            if (key != "children") out[key] = value;
        }
        auto kids = obj.find("children");
        if (kids == obj.end()) return out;
        if (!kids->is_array()) {
            out["children"] = *kids; // stage() reports it
            return out;
        }
        json expanded = json::array();
        for (const json& c : *kids)
            expanded.push_back(expand(c, where + "/" + stringMember(c, "name", "?"), depth));
        out["children"] = std::move(expanded);
        return out;
    }
    if (out.contains("children") && out["children"].is_array()) {
        json kids = json::array();
        for (const json& c : out["children"])
            kids.push_back(expand(c, where + "/" + stringMember(c, "name", "?"), depth));
        out["children"] = std::move(kids);
    }
    return out;
}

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
                error(w, "expected a string, got " + describeType(v));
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
                error(w, "expected a boolean, got " + describeType(v));
        } else if (key == "position" || key == "rotation" || key == "scale") {
            float xyz[3];
            if (!readVec(v, 3, xyz)) {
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
            error({path, cls, "enabled"}, "expected a boolean, got " + describeType(c["enabled"]));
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

bool SceneBuilder::readVec(const json& v, int n, float* out) {
    if (!v.is_array() || static_cast<int>(v.size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

bool SceneBuilder::readColor(const json& v, Color& out) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        auto hex = [&](std::size_t at, float& dst) {
            try {
                dst = static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
                return true;
            } catch (...) {
                return false;
            }
        };
        out.a = 1;
        return hex(1, out.r) && hex(3, out.g) && hex(5, out.b) && (s.size() == 7 || hex(7, out.a));
    }
    float c[4] = {1, 1, 1, 1};
    if (readVec(v, 4, c) || readVec(v, 3, c)) {
        out = Color{c[0], c[1], c[2], c[3]};
        return true;
    }
    return false;
}

void SceneBuilder::readScalar(const FieldInfo& f, void* addr, const json& v, SceneObject& owner,
                              const Where& w) {
    auto wrong = [&](const char* expected) {
        error(w, std::string("expected ") + expected + ", got " + describeType(v));
    };
    switch (f.kind) {
    case FieldKind::Bool:
        if (v.is_boolean())
            *static_cast<bool*>(addr) = v.get<bool>();
        else
            wrong("a boolean");
        break;
    case FieldKind::Int:
        if (v.is_number_integer() && v.get<long long>() >= INT32_MIN && v.get<long long>() <= INT32_MAX)
            *static_cast<int*>(addr) = v.get<int>();
        else
            wrong("a 32-bit integer");
        break;
    case FieldKind::Float:
        if (v.is_number())
            *static_cast<float*>(addr) = v.get<float>();
        else
            wrong("a number");
        break;
    case FieldKind::String:
        if (v.is_string())
            *static_cast<std::string*>(addr) = v.get<std::string>();
        else
            wrong("a string");
        break;
    case FieldKind::Vector2: {
        float xy[2];
        if (readVec(v, 2, xy))
            *static_cast<Vec2*>(addr) = Vec2(xy[0], xy[1]);
        else
            wrong("[x, y]");
        break;
    }
    case FieldKind::Vector3: {
        float xyz[3];
        if (readVec(v, 3, xyz))
            *static_cast<Vec3*>(addr) = Vec3(xyz[0], xyz[1], xyz[2]);
        else
            wrong("[x, y, z]");
        break;
    }
    case FieldKind::Color:
        if (!readColor(v, *static_cast<Color*>(addr))) wrong("a colour: [r, g, b(, a)] or \"#rrggbb\"");
        break;
    case FieldKind::Enum: {
        bool ok = false;
        if (v.is_string()) {
            for (std::size_t i = 0; i < f.enumNames.size(); ++i) {
                if (f.enumNames[i] == v.get<std::string>()) {
                    *static_cast<int*>(addr) = static_cast<int>(i);
                    ok = true;
                }
            }
        }
        if (!ok) {
            std::string names;
            for (const auto& n : f.enumNames)
                names += (names.empty() ? "" : ", ") + n;
            error(w, "expected one of " + names + ", got " + v.dump());
        }
        break;
    }
    case FieldKind::Object:
    case FieldKind::Component: {
        if (v.is_null()) break;
        if (!v.is_string()) {
            wrong("a path or null");
            break;
        }
        std::string ref = v.get<std::string>();
        SceneObject* target = lookup(ref, owner);
        if (!target) {
            error(w, "reference '" + ref + "' not found");
            break;
        }
        if (f.kind == FieldKind::Component) {
            bool carries = false;
            for (const auto& c : target->components_)
                carries = carries || f.acceptsComponent(c.get());
            if (!carries) {
                const ComponentClass* want = engine_.registry().find(f.componentType);
                error(w, "'" + ref + "' has no " + (want ? want->name : std::string("such")) + " component");
                break;
            }
            refs_.push_back({&static_cast<ComponentRefBase*>(addr)->object, target});
        } else {
            refs_.push_back({static_cast<ObjectRef*>(addr), target});
        }
        break;
    }
    case FieldKind::Clip: {
        if (v.is_null()) break;
        if (!v.is_string()) {
            wrong("a clip name");
            break;
        }
        auto* clip = static_cast<ClipRef*>(addr);
        clip->name = v.get<std::string>();
        clip->clip = library_.clips().find(clip->name);
        if (!clip->clip) error(w, "unknown clip '" + clip->name + "'");
        break;
    }
    case FieldKind::Record: {
        if (!v.is_object()) {
            wrong("an object");
            break;
        }
        for (auto& [key, value] : v.items()) {
            if (!key.empty() && key[0] == '_') continue;
            const FieldInfo* sub = nullptr;
            for (const FieldInfo& rf : f.record->fields) {
                if (rf.name == key) sub = &rf;
            }
            Where inner{w.object, w.component, w.field + "." + key};
            if (!sub) {
                error(inner, "unknown field");
                continue;
            }
            readValue(*sub, sub->address(addr), value, owner, inner);
        }
        break;
    }
    case FieldKind::BindingList: {
        if (!v.is_array()) {
            wrong("an array of bindings");
            break;
        }
        auto* list = static_cast<Bindings*>(addr);
        list->clear();
        list->reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json& b = v[i];
            Where at{w.object, w.component, w.field + "[" + std::to_string(i) + "]"};
            if (!b.is_object() || !b.contains("target") || !b["target"].is_string() || !b.contains("class") ||
                !b["class"].is_string() || !b.contains("op") || !b["op"].is_string()) {
                error(at, "a binding needs \"target\", \"class\" and \"op\" strings");
                continue;
            }
            Binding bind;
            bind.targetPath = b["target"].get<std::string>();
            bind.className = b["class"].get<std::string>();
            bind.op = b["op"].get<std::string>();
            SceneObject* target = lookup(bind.targetPath, owner);
            if (!target) {
                error(at, "reference '" + bind.targetPath + "' not found");
                continue;
            }
            const ComponentClass* cls = nullptr;
            for (const auto& c : target->components_) {
                if (c->class_ && c->class_->name == bind.className) cls = c->class_;
            }
            if (!cls) {
                error(at, "'" + bind.targetPath + "' has no " + bind.className + " component");
                continue;
            }
            const OpInfo* op = cls->op(bind.op);
            if (!op) {
                error(at, "unknown operation " + bind.className + "." + bind.op);
                continue;
            }
            if (b.contains("arg")) {
                const json& a = b["arg"];
                bool ok = true;
                switch (op->arg) {
                case ArgKind::None:
                    ok = false;
                    break;
                case ArgKind::Bool:
                    ok = a.is_boolean();
                    bind.arg.b = ok && a.get<bool>();
                    bind.arg.kind = OpArg::Kind::Bool;
                    break;
                case ArgKind::Int:
                    ok = a.is_number_integer();
                    bind.arg.i = ok ? a.get<int>() : 0;
                    bind.arg.kind = OpArg::Kind::Int;
                    break;
                case ArgKind::Float:
                    ok = a.is_number();
                    bind.arg.f = ok ? a.get<float>() : 0;
                    bind.arg.kind = OpArg::Kind::Float;
                    break;
                case ArgKind::String:
                    ok = a.is_string();
                    bind.arg.s = ok ? a.get<std::string>() : "";
                    bind.arg.kind = OpArg::Kind::String;
                    break;
                }
                if (!ok) {
                    error(at, bind.className + "." + bind.op + " cannot take the argument " + a.dump());
                    continue;
                }
            } else if (op->arg != ArgKind::None && op->arg != ArgKind::Bool) {
                // A toggle hands its bool over itself; every other argument comes from the scene.
                error(at, bind.className + "." + bind.op + " needs an \"arg\"");
                continue;
            }
            list->push_back(std::move(bind));
        }
        break;
    }
    }
}

void SceneBuilder::readValue(const FieldInfo& f, void* addr, const json& v, SceneObject& owner,
                             const Where& w) {
    if (f.array && f.kind != FieldKind::BindingList) {
        if (!v.is_array()) {
            error(w, "expected an array, got " + describeType(v));
            return;
        }
        f.resize(addr, v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            Where at{w.object, w.component, w.field + "[" + std::to_string(i) + "]"};
            readScalar(f, f.element(addr, i), v[i], owner, at);
        }
        return;
    }
    readScalar(f, addr, v, owner, w);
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
        readValue(*f, f->address(static_cast<Component*>(p.component)), v, *p.object, w);
    }
}

bool SceneBuilder::build(const json& doc, int buildIndex, std::vector<std::string>& errors) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        errors.push_back(file_ + ": a scene needs an \"objects\" array");
        return false;
    }
    if (doc.contains("templates")) templates_ = &doc["templates"];
    for (auto& [key, v] : doc.items()) {
        if (key != "objects" && key != "templates" && key != "name" && (key.empty() || key[0] != '_'))
            errors_.push_back(file_ + ": unknown top-level key '" + key + "'");
    }
    std::vector<json> expanded;
    for (const json& o : doc["objects"])
        expanded.push_back(expand(o, stringMember(o, "name", "?"), 0));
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
    auto doc = readJson(entry.file, &err);
    if (!doc) {
        errors.push_back(err);
        return false;
    }
    return buildScene(engine, library, *doc, entry.file.filename().string(), buildIndex, errors);
}

} // namespace nn::platform
