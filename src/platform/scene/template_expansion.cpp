#include "platform/scene/template_expansion.h"

#include "platform/scene/field_codec.h"
#include "platform/scene/json_file.h"

namespace nn::platform {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A string member of an entry, or fallback when the entry is not an object or lacks it.
std::string stringMember(const json& entry, const char* key, const std::string& fallback) {
    if (!entry.is_object()) return fallback;
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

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

TemplateExpansion::TemplateExpansion(const json* sceneTemplates, fs::path templatesDir, Faults& faults)
    : sceneTemplates_(sceneTemplates), templatesDir_(std::move(templatesDir)), faults_(faults) {}

const json* TemplateExpansion::find(const std::string& name) {
    if (sceneTemplates_ && sceneTemplates_->contains(name)) return &sceneTemplates_->at(name);
    auto it = fileTemplates_.find(name);
    if (it != fileTemplates_.end()) return &it->second;
    fs::path file = templatesDir_ / (name + ".json");
    if (!fs::exists(file)) return nullptr;
    std::string err;
    auto doc = readJsonFile(file, &err);
    if (!doc) {
        faults_.inFile(err);
        return nullptr;
    }
    return &(fileTemplates_[name] = std::move(*doc));
}

json TemplateExpansion::expand(const json& obj, const std::string& where) {
    return expand(obj, where, 0);
}

json TemplateExpansion::expand(const json& obj, const std::string& where, int depth) {
    if (!obj.is_object()) {
        faults_.atObject(where, "", "an object entry must be a JSON object, not " + describeJsonType(obj));
        return json::object();
    }
    json out;
    if (obj.contains("template")) {
        std::string name = obj["template"].is_string() ? obj["template"].get<std::string>() : "";
        const json* t = find(name);
        if (!t) {
            faults_.atObject(where, "template", "no template named '" + name + "'");
            return json::object();
        }
        if (depth > 16) {
            faults_.atObject(where, "template", "templates nest too deep (a template that uses itself?)");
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
                    faults_.atObject(where, "overrides", "the template has no object '" + path + "'");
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
            out["children"] = *kids; // the loader reports it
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

} // namespace nn::platform
