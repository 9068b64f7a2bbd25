/*
 * Expands scene objects recursively: expand copies a plain object and descends into its children,
 * while copyOf finds a named template, expands it and lays the copy's changes over the result. The
 * two call each other, passing a chain of the template names currently open, which serves cycle
 * detection, the depth limit and the wording of faults. Loaded template files, their origins and
 * the running size totals are shared by all roots expanded through one instance. A failed entry
 * comes back as null after its fault is reported, so its siblings are still processed.
 */
#include "platform/scene/template_expansion.h"

#include "platform/scene/field_codec.h"
#include "platform/scene/json_file.h"
#include "platform/scene/scene_loader.h"

namespace nn::platform {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A string member of an entry, or fallback when the entry is not an object or lacks it.
std::string memberString(const json& entry, const char* key, const std::string& fallback) {
    // Checked first because a failed expansion leaves null among the children, and name lookups
    // still walk over those.
    if (!entry.is_object()) return fallback;
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Builds the path used in messages: a child without a string name under "HUD" reads as "HUD/?".
std::string childPath(const std::string& where, const json& child) {
    return where + "/" + memberString(child, "name", "?");
}

// Walks one name per turn: "Panel/Button" first takes "Panel" and leaves "Button", then takes
// "Button" and leaves nothing, which ends the loop. Among siblings with the same name the first
// one wins. The returned pointer leads into root, so it holds only until the arrays on the way are
// changed.
json* childByPath(json& root, std::string_view path) {
    json* at = &root;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string part(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        json* next = nullptr;
        auto kids = at->find("children");
        if (kids != at->end() && kids->is_array()) {
            for (json& c : *kids) {
                if (memberString(c, "name", "") == part) {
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

// A template name that can only be a file of the templates folder.
bool isPlainName(const std::string& name) {
    // The leading dot test rules out "." and "..", and the loop below rules out separators, so the
    // name cannot lead into another folder.
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (char c : name) {
        // The cast matters where char is signed: bytes of non-ASCII UTF-8 names would otherwise be
        // negative and count as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

// Shows the route to a fault: chain {A, B} and last A give "A -> B -> A".
std::string joined(const std::vector<std::string>& chain, const std::string& last) {
    std::string out;
    for (const std::string& name : chain)
        out += name + " -> ";
    return out + last;
}

// About how many bytes a value takes, to bound what copies of templates may add up to.
std::size_t sizeOf(const json& v) {
    // A flat 16 per value plus its text and keys: "abc" counts 19, and {"a": "bc"} counts 16 + 1 +
    // 18 = 35.
    std::size_t n = 16;
    if (v.is_string()) return n + v.get_ref<const std::string&>().size();
    if (v.is_object()) {
        for (auto& [key, value] : v.items())
            n += key.size() + sizeOf(value);
    } else if (v.is_array()) {
        for (const json& e : v)
            n += sizeOf(e);
    }
    return n;
}

} // namespace

// The scene templates and the fault receiver are kept by pointer and reference, so both must
// outlive this object. Scene templates that are not a JSON object are treated as none.
TemplateExpansion::TemplateExpansion(const json* sceneTemplates, fs::path templatesDir, Faults& faults)
    : sceneTemplates_(sceneTemplates && sceneTemplates->is_object() ? sceneTemplates : nullptr),
      templatesDir_(std::move(templatesDir)), faults_(faults) {}

// The scene's own template wins over a file of the same name. Success also records the origin,
// which must exist before the name enters a chain, since faults and "_template" look it up there.
const json* TemplateExpansion::find(const std::string& name) {
    if (sceneTemplates_) {
        auto it = sceneTemplates_->find(name);
        if (it != sceneTemplates_->end()) {
            origins_.try_emplace(name, "'" + name + "'");
            return &*it;
        }
    }
    auto it = fileTemplates_.find(name);
    if (it != fileTemplates_.end()) return &it->second;
    if (!isPlainName(name)) return nullptr;
    fs::path file = templatesDir_ / (name + ".json");
    std::error_code ec;
    if (!fs::exists(file, ec)) return nullptr;
    std::string err;
    auto doc = readJsonFile(file, &err);
    if (!doc) {
        faults_.inFile(err);
        return nullptr;
    }
    origins_.try_emplace(name, "'" + name + "' in " + (fs::path("templates") / file.filename()).string());
    // A std::map keeps its elements in place, so this pointer stays valid while nested templates
    // add more files during the expansion.
    return &(fileTemplates_[name] = std::move(*doc));
}

void TemplateExpansion::fault(const std::string& where, const Chain& chain, const std::string& field,
                              const std::string& what) {
    faults_.atObject(where, chain.empty() ? std::string() : origins_[chain.back()], field, what);
}

json TemplateExpansion::expand(const json& obj, const std::string& where) {
    Chain chain;
    return expand(obj, where, chain);
}

// Counts an object against the scene's limits; false (said once) past them.
bool TemplateExpansion::spend(const json& obj, const std::string& where, const Chain& chain) {
    if (overBudget_) return false;
    // Copies reach this through their template's root, so a copy counts once, as the object it
    // becomes. Children are left out of the bytes because each is counted on its own visit.
    ++objects_;
    for (auto& [key, value] : obj.items()) {
        if (key != "children") bytes_ += key.size() + sizeOf(value);
    }
    if (objects_ > SceneLimits::objects) {
        fault(where, chain, "template",
              "the scene would make more than " + std::to_string(SceneLimits::objects) +
                  " objects: a template used too many times over?");
        overBudget_ = true;
    } else if (bytes_ > SceneLimits::expandedBytes) {
        fault(where, chain, "template",
              "the scene's templates would copy more than " +
                  std::to_string(SceneLimits::expandedBytes >> 20) + " MB of values");
        overBudget_ = true;
    }
    return !overBudget_;
}

json TemplateExpansion::expand(const json& obj, const std::string& where, Chain& chain) {
    if (overBudget_) return nullptr;
    if (!obj.is_object()) {
        fault(where, chain, "", "an object entry must be a JSON object, not " + describeJsonType(obj));
        return nullptr;
    }
    // Tested before spend, so that the copy entry and the template root it turns into are not both
    // counted.
    if (obj.contains("template")) return copyOf(obj, where, chain);
    if (!spend(obj, where, chain)) return nullptr;

    // All but the children, which are expanded one by one below.
    json out = json::object();
    for (auto& [key, value] : obj.items()) {
        if (key != "children") out[key] = value;
    }
    // An inner template has already marked its own objects by the time control returns to an outer
    // one, so the mark names the innermost template.
    if (!chain.empty() && !out.contains("_template")) out["_template"] = origins_[chain.back()];
    auto kids = obj.find("children");
    if (kids == obj.end()) return out;
    if (!kids->is_array()) {
        out["children"] = *kids; // the loader reports it
        return out;
    }
    json expanded = json::array();
    for (const json& c : *kids)
        expanded.push_back(expand(c, childPath(where, c), chain));
    out["children"] = std::move(expanded);
    return out;
}

json TemplateExpansion::copyOf(const json& copy, const std::string& where, Chain& chain) {
    const json& named = copy["template"];
    if (!named.is_string()) {
        fault(where, chain, "template", "expected a template name, got " + describeJsonType(named));
        return nullptr;
    }
    const std::string name = named.get<std::string>();
    // Only templates still open count as a cycle; using Door twice side by side is fine, because
    // its name is popped after each use.
    for (const std::string& outer : chain) {
        if (outer == name) {
            fault(where, chain, "template",
                  "template '" + name + "' uses itself (" + joined(chain, name) + ")");
            return nullptr;
        }
    }
    // With the limit at 16, a chain already holding 16 names refuses the next one.
    if (chain.size() >= static_cast<std::size_t>(SceneLimits::templateChain)) {
        fault(where, chain, "template",
              "templates nest more than " + std::to_string(SceneLimits::templateChain) + " deep (" +
                  joined(chain, name) + ")");
        return nullptr;
    }
    const json* t = find(name);
    if (!t) {
        fault(where, chain, "template", "no template named '" + name + "'");
        return nullptr;
    }
    // The name is on the chain only while the template's own content is expanded. After the pop,
    // faults and added children belong to the place where the copy is written, so a Door copy may
    // be given another Door as a child.
    chain.push_back(name);
    json out = expand(*t, where, chain);
    chain.pop_back();
    if (out.is_null()) return nullptr;

    // The copy's own keys, then its overrides; what they add is the copy's, not the template's.
    for (auto& [key, value] : copy.items()) {
        if (key == "template" || key == "overrides") continue;
        // Each key is laid as a one-key patch. A name alone does not mark the object as
        // overridden, since naming a copy changes nothing else in the template.
        lay(out, json{{key, value}}, where, chain, key != "name");
    }
    auto overrides = copy.find("overrides");
    if (overrides == copy.end()) return out;
    if (!overrides->is_object()) {
        fault(where, chain, "overrides",
              "expected an object of paths in the template, got " + describeJsonType(*overrides));
        return out;
    }
    // Paths are resolved in the tree as it stands, so children added by the copy can be reached
    // too. The keys come in sorted order: if "A" renames its object to "B", a later "A/C" no
    // longer finds it.
    for (auto& [path, patch] : overrides->items()) {
        json* target = path.empty() || path == "." ? &out : childByPath(out, path);
        if (!target) {
            fault(where, chain, "overrides",
                  "the template has no object '" + path + "' (template " + origins_[name] + ")");
            continue;
        }
        if (!patch.is_object()) {
            fault(where, chain, "overrides." + path, "expected an object, got " + describeJsonType(patch));
            continue;
        }
        lay(*target, patch, path.empty() || path == "." ? where : where + "/" + path, chain, true);
    }
    return out;
}

// Components are merged and children appended; any other key replaces the old value whole, so a
// new "position" must give the complete array.
void TemplateExpansion::lay(json& target, const json& patch, const std::string& where, Chain& chain,
                            bool overrides) {
    // What the copy changes is the copy's, written where the copy is: a fault in it names that place too.
    if (overrides && target.contains("_template") && !target.contains("_overrides"))
        target["_overrides"] = chain.empty() ? std::string() : origins_[chain.back()];
    for (auto& [key, value] : patch.items()) {
        if (key == "components")
            layComponents(target, value, where, chain);
        else if (key == "children")
            addChildren(target, value, where, chain);
        else
            target[key] = value;
    }
}

// {"Class": {"field": value}}: fields laid onto the component of that class, or a new component.
void TemplateExpansion::layComponents(json& target, const json& components, const std::string& where,
                                      const Chain& chain) {
    if (!components.is_object()) {
        fault(where, chain, "components",
              "a copy's components are {\"Class\": {fields}}, not " + describeJsonType(components));
        return;
    }
    // Indexing creates a null member when the object has no components, which the next line turns
    // into an empty list.
    json& list = target["components"];
    if (list.is_null()) list = json::array();
    if (!list.is_array()) {
        fault(where, chain, "components", "expected an array, got " + describeJsonType(list));
        return;
    }
    for (auto& [cls, fields] : components.items()) {
        if (!fields.is_object()) {
            fault(where, chain, "components." + cls,
                  "expected an object of fields, got " + describeJsonType(fields));
            continue;
        }
        bool found = false;
        // The first component of the class takes the fields and the search stops, so further ones
        // of the same class stay as they were.
        for (json& c : list) {
            if (memberString(c, "class", "") == cls) {
                for (auto& [f, v] : fields.items())
                    c[f] = v;
                found = true;
                break;
            }
        }
        if (!found) {
            json c = fields;
            // Set after copying the fields, so the key decides the class even if the fields hold a
            // "class" of their own.
            c["class"] = cls;
            list.push_back(std::move(c));
        }
    }
}

void TemplateExpansion::addChildren(json& target, const json& children, const std::string& where,
                                    Chain& chain) {
    if (!children.is_array()) {
        fault(where, chain, "children", "expected an array, got " + describeJsonType(children));
        return;
    }
    json& list = target["children"];
    if (list.is_null()) list = json::array();
    if (!list.is_array()) {
        fault(where, chain, "children", "expected an array, got " + describeJsonType(list));
        return;
    }
    // New children go after the template's own and are expanded here, because the template's tree
    // was finished before the copy's keys were laid. They count against the limits like other
    // objects, and failed ones are appended as null.
    for (const json& c : children)
        list.push_back(expand(c, childPath(where, c), chain));
}

} // namespace nn::platform
