#pragma once

// Template copies in a scene's object tree: {"template": "Door", "name": ..., "overrides": {...}} becomes
// the template's tree with the copy's own keys and overrides laid over it. Templates come from the scene
// file's "templates" or from templates/<name>.json in the scenes folder. Works on JSON only: reading the
// values is the loader's part.
//
// Every object made from a template carries "_template" (a comment key, which the loader skips as such)
// saying which template and file it came from, and "_overrides" when a copy changed it (the template the
// copy sits in, or empty for the scene file itself), so that a fault in it can name them. An entry that
// cannot be expanded becomes null, which the loader skips: its fault is already said.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nn::platform {

class TemplateExpansion {
public:
    // Faults found while expanding: at an object (its path; the template it sits in, as "'Name' in
    // templates/Name.json", or empty; the field), or in a template file as a whole.
    class Faults {
    public:
        virtual void atObject(const std::string& object, const std::string& from, const std::string& field,
                              const std::string& what) = 0;
        virtual void inFile(const std::string& message) = 0;

    protected:
        ~Faults() = default;
    };

    // sceneTemplates: the scene file's own "templates" (or null); templatesDir: where the others are.
    TemplateExpansion(const nlohmann::json* sceneTemplates, std::filesystem::path templatesDir,
                      Faults& faults);

    // One root object of the scene, expanded, or null when it cannot be; where is its name, for messages.
    // Once the scene would grow past its limits, this says so once and every later call gives null.
    nlohmann::json expand(const nlohmann::json& object, const std::string& where);

    // Whether the scene went past its limits (and the rest of it was left out).
    bool overBudget() const { return overBudget_; }

private:
    // The templates being expanded, outermost first: a name already in it is a template using itself.
    using Chain = std::vector<std::string>;

    nlohmann::json expand(const nlohmann::json& object, const std::string& where, Chain& chain);
    nlohmann::json copyOf(const nlohmann::json& copy, const std::string& where, Chain& chain);
    const nlohmann::json* find(const std::string& name);
    void lay(nlohmann::json& target, const nlohmann::json& patch, const std::string& where, Chain& chain,
             bool overrides);
    void layComponents(nlohmann::json& target, const nlohmann::json& components, const std::string& where,
                       const Chain& chain);
    void addChildren(nlohmann::json& target, const nlohmann::json& children, const std::string& where,
                     Chain& chain);
    bool spend(const nlohmann::json& object, const std::string& where, const Chain& chain);
    void fault(const std::string& where, const Chain& chain, const std::string& field,
               const std::string& what);

    const nlohmann::json* sceneTemplates_;
    std::filesystem::path templatesDir_;
    Faults& faults_;
    std::map<std::string, nlohmann::json> fileTemplates_;
    std::map<std::string, std::string>
        origins_; // template name to "'Name'" or "'Name' in templates/Name.json"
    std::size_t objects_ = 0;
    std::size_t bytes_ = 0;
    bool overBudget_ = false;
};

} // namespace nn::platform
