#pragma once

// The credits of the furniture models the scenes use, made from the archives' catalogs: CREDITS.md and
// the menu's credits panel (scenes/templates/credits_panel.json) come from here.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace nn::platform {
class ModelLibrary;
}

namespace nn::app {

struct ModelCredit {
    std::string id;
    std::string name;
    std::string creator;
    std::string licence; // short: "CC0 (public domain)", "CC BY 3.0"
    std::string catalog; // the archive's catalog name
    std::string archive; // its file name
};

// Every model id a scene file or template under the folder names.
std::set<std::string> modelsNamedIn(const std::filesystem::path& scenesDir);

// By model name; ids not in any catalog are listed in unknown.
std::vector<ModelCredit> creditsFor(const platform::ModelLibrary& models, const std::set<std::string>& ids,
                                    std::vector<std::string>* unknown);

std::string creditsMarkdown(const platform::ModelLibrary& models, const std::vector<ModelCredit>& credits);
std::string creditsPanelJson(const std::vector<ModelCredit>& credits);

// Writes both; false with a message when a model is in no catalog or a file cannot be written.
bool writeCredits(const platform::ModelLibrary& models, const std::filesystem::path& scenesDir,
                  const std::filesystem::path& markdownFile, std::string* error);

} // namespace nn::app
