#pragma once

// Scene files: one JSON file per scene, plus the build order (build.json) and the clip list.
//
// build.json:  {"layers": [...], "clips": "clips.json", "scenes": [{"name": "...", "file": "..."}, ...]}
// clips.json:  {"ClipName": {"duration": 2.5, "synth": "..."}, ...}
// materials:   "materials": {"Name": {"color": [...], "emissive": [...], "texture": ""}} in build.json
// a scene:     {"name": "...", "templates": {"Door": {object}}, "objects": [object, ...]}
// an object:   {"name", "tag", "layer", "active", "position": [x,y,z], "rotation": [euler degrees],
//               "scale", "components": [{"class": "Label", "enabled": true, "text": "..."}],
//               "children": [object, ...]}
// a copy:      {"template": "Door", "name": "Kitchen door", "position": [...],
//               "overrides": {"Hinge": {"active": false, "components": {"Cabinet": {"field": value}}}}}
//              Templates not in the file come from templates/<name>.json next to the build order.
// references:  a path from a root ("HUD/Timer"), or relative to the component's object ("./Panel",
//              "../Sibling", "."); null for none.
// bindings:    [{"target": "GameManager", "class": "GameManager", "op": "PopUpOkBtn", "arg": 1}]
// Keys starting with "_" are comments.
//
// An unknown class, field or operation, a wrong type, a number beyond float range or a dangling reference
// is a load error naming the file, the object, the component and the field; the scene is then not loaded
// at all. So is going past one of the limits below.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/render_components.h"

namespace nn::platform {

class Engine;

struct SceneLimits {
    static constexpr std::size_t fileBytes = 16 << 20; // any one file of the scenes folder
    static constexpr int jsonDepth = 64;               // arrays and objects in one file
    static constexpr int objectDepth = 64;             // objects inside objects, once templates are expanded
    static constexpr int templateChain = 16;           // templates used inside templates
    static constexpr std::size_t objects = 50000;      // objects one scene may make
    static constexpr std::size_t components = 100000;  // components one scene may make
    static constexpr std::size_t componentsPerObject = 64;
    static constexpr std::size_t expandedBytes = 64 << 20; // about how much JSON its templates may copy
};

struct BuildEntry {
    std::string name;
    std::filesystem::path file;
};

class SceneLibrary {
public:
    // Reads build.json and the clip list in dir.
    static std::optional<SceneLibrary> open(const std::filesystem::path& dir, std::string* error);

    const std::filesystem::path& dir() const { return dir_; }
    const std::vector<BuildEntry>& build() const { return build_; }
    int indexOf(std::string_view name) const;
    const AudioClipLibrary& clips() const { return clips_; }
    AudioClipLibrary& clips() { return clips_; }
    const std::vector<std::string>& layers() const { return layers_; }
    // Materials loaded by name at run time (the interactables' highlight overlay, say).
    const Material* material(std::string_view name) const;
    void addMaterial(std::string name, Material m) { materials_[std::move(name)] = std::move(m); }

    void addScene(BuildEntry entry) { build_.push_back(std::move(entry)); }
    void setLayers(std::vector<std::string> layers) { layers_ = std::move(layers); }

private:
    std::filesystem::path dir_;
    std::vector<BuildEntry> build_;
    AudioClipLibrary clips_;
    std::vector<std::string> layers_;
    std::map<std::string, Material, std::less<>> materials_;
};

// Loads the scene at this build position over the current one; false with the errors, nothing changed.
bool loadSceneFile(Engine& engine, const SceneLibrary& library, int buildIndex,
                   std::vector<std::string>& errors);

// Loads scene JSON text as if it came from the named file (tests build small fixtures this way).
bool loadSceneText(Engine& engine, const SceneLibrary& library, std::string_view text,
                   const std::string& fileName, int buildIndex, std::vector<std::string>& errors);

} // namespace nn::platform
