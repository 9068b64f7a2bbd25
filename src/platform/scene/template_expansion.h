#pragma once

// Template copies in a scene's object tree: {"template": "Door", "name": ..., "overrides": {...}} becomes
// the template's tree with the copy's own keys and overrides laid over it. Templates come from the scene
// file's "templates" or from templates/<name>.json in the scenes folder. Works on JSON only: reading the
// values is the loader's part.

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace nn::platform {

class TemplateExpansion {
public:
    // Faults found while expanding: at an object (path and field), or in a template file as a whole.
    class Faults {
    public:
        virtual void atObject(const std::string& object, const std::string& field,
                              const std::string& what) = 0;
        virtual void inFile(const std::string& message) = 0;

    protected:
        ~Faults() = default;
    };

    // sceneTemplates: the scene file's own "templates" (or null); templatesDir: where the others are.
    TemplateExpansion(const nlohmann::json* sceneTemplates, std::filesystem::path templatesDir,
                      Faults& faults);

    // One root object of the scene, expanded; where is its name, for messages.
    nlohmann::json expand(const nlohmann::json& object, const std::string& where);

private:
    nlohmann::json expand(const nlohmann::json& object, const std::string& where, int depth);
    const nlohmann::json* find(const std::string& name);

    const nlohmann::json* sceneTemplates_;
    std::filesystem::path templatesDir_;
    Faults& faults_;
    std::map<std::string, nlohmann::json> fileTemplates_;
};

} // namespace nn::platform
