#include "app/credits.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/assets/model_library.h"

namespace nn::app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void collect(const json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (key == "model" && value.is_string() && !value.get<std::string>().empty())
                out.insert(value.get<std::string>());
            else
                collect(value, out);
        }
    } else if (j.is_array()) {
        for (const auto& v : j)
            collect(v, out);
    }
}

std::string shortLicence(const std::string& text) {
    if (text.find("Public domain") != std::string::npos || text.find("CC0") != std::string::npos)
        return "CC0 (public domain)";
    if (text.find("Creative Commons Attribution 3.0") != std::string::npos) return "CC BY 3.0";
    return text;
}

// One line of the panel: "Rocking horse - Sangio (CC0)".
std::string panelLine(const ModelCredit& c) {
    std::string licence = c.licence == "CC0 (public domain)" ? "CC0" : c.licence;
    return c.name + " - " + c.creator + " (" + licence + ")";
}

constexpr int kPanelColumns = 2;

} // namespace

std::set<std::string> modelsNamedIn(const fs::path& scenesDir) {
    std::set<std::string> out;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(scenesDir, ec))
        if (f.is_regular_file() && f.path().extension() == ".json") files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        json j = json::parse(in, nullptr, false);
        if (!j.is_discarded()) collect(j, out);
    }
    return out;
}

std::vector<ModelCredit> creditsFor(const platform::ModelLibrary& models, const std::set<std::string>& ids,
                                    std::vector<std::string>* unknown) {
    std::vector<ModelCredit> out;
    for (const auto& id : ids) {
        const platform::CatalogEntry* e = models.entry(id);
        if (!e) {
            if (unknown) unknown->push_back(id);
            continue;
        }
        out.push_back({e->id, e->name, e->creator, shortLicence(e->license), e->catalogName,
                       e->archive.filename().string()});
    }
    std::sort(out.begin(), out.end(), [](const ModelCredit& a, const ModelCredit& b) {
        return std::tie(a.name, a.creator, a.id) < std::tie(b.name, b.creator, b.id);
    });
    return out;
}

std::string creditsMarkdown(const platform::ModelLibrary& models, const std::vector<ModelCredit>& credits) {
    std::ostringstream md;
    md << "# Credits\n\n"
          "The furniture of the house comes from the free model library packaged in Debian as "
          "`sweethome3d-furniture`. These are the models the scenes use, with their creators and licences.\n"
          "This file and the menu's credits panel are generated: run `build/ninenights --write-credits "
          "CREDITS.md` after changing the models a scene names.\n\n"
          "| Model | Creator | Licence | Archive | Catalog id |\n|---|---|---|---|---|\n";
    std::map<std::string, std::string> archives; // file name -> full licence text
    for (const auto& c : credits) {
        md << "| " << c.name << " | " << c.creator << " | " << c.licence << " | " << c.catalog << " ("
           << c.archive << ") | `" << c.id << "` |\n";
        if (const platform::CatalogEntry* e = models.entry(c.id))
            archives[c.archive] = e->catalogName + ": " + e->license;
    }
    md << "\nLicences of the archives, as their catalogs state them:\n\n";
    for (const auto& [file, text] : archives)
        md << "- " << file << " (" << text << ")\n";
    md << "\nCC BY 3.0: https://creativecommons.org/licenses/by/3.0/ - "
          "CC0: https://creativecommons.org/publicdomain/zero/1.0/\n";
    return md.str();
}

std::string creditsPanelJson(const std::vector<ModelCredit>& credits) {
    std::vector<std::string> columns(kPanelColumns);
    std::size_t perColumn = (credits.size() + kPanelColumns - 1) / kPanelColumns;
    for (std::size_t i = 0; i < credits.size(); ++i) {
        std::string& col =
            columns[std::min<std::size_t>(i / std::max<std::size_t>(perColumn, 1), kPanelColumns - 1)];
        col += (col.empty() ? "" : "\n") + panelLine(credits[i]);
    }
    auto label = [](const std::string& name, float x, float y, float w, float h, const std::string& text,
                    int size) {
        return json{{"name", name},
                    {"layer", "UI"},
                    {"position", {x, y, 0}},
                    {"components", json::array({{{"class", "UiRect"}, {"offset", {x, y}}, {"size", {w, h}}},
                                                {{"class", "Label"}, {"text", text}, {"fontSize", size}}})}};
    };
    json panel = {
        {"template", "panel"},
        {"name", "Credits"},
        {"active", false},
        {"components", {{"UiRect", {{"size", {1560, 940}}}}, {"PanelSwitch", {{"panel", "."}}}}},
        {"overrides",
         {{"Title",
           {{"components", {{"Label", {{"text", "Credits"}}}, {"UiRect", {{"offset", {0, 390}}}}}}}}}},
        {"children",
         json::array(
             {label(
                  "Intro", 0, 320, 1440, 60,
                  "Furniture models from the free library packaged in Debian as sweethome3d-furniture:", 24),
              label("Column 1", -370, -20, 720, 620, columns[0], 19),
              label("Column 2", 370, -20, 720, 620, columns[1], 19),
              {{"template", "button"},
               {"name", "Back"},
               {"components",
                {{"UiRect", {{"offset", {0, -390}}, {"size", {420, 90}}}},
                 {"Button",
                  {{"onClick",
                    json::array({{{"target", "../"}, {"class", "PanelSwitch"}, {"op", "Hide"}}})}}}}},
               {"overrides", {{"Label", {{"components", {{"Label", {{"text", "Back"}}}}}}}}}}})}};
    json root = {
        {"_comment", "Generated by ninenights --write-credits from the catalogs of the models the scenes "
                     "use; do not edit by hand."},
        {"name", "CreditsScreen"},
        {"layer", "UI"},
        {"components",
         json::array(
             {{{"class", "UiRect"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"size", {0, 0}}}})},
        {"children", json::array({panel})}};
    return root.dump(2) + "\n";
}

bool writeCredits(const platform::ModelLibrary& models, const fs::path& scenesDir,
                  const fs::path& markdownFile, std::string* error) {
    if (!models.available()) {
        *error = std::string("the furniture catalogs cannot be read (is ") + platform::kFurniturePackage +
                 " installed?)";
        return false;
    }
    std::vector<std::string> unknown;
    auto credits = creditsFor(models, modelsNamedIn(scenesDir), &unknown);
    if (!unknown.empty()) {
        *error = "no catalog lists the model " + unknown.front();
        return false;
    }
    auto write = [&](const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) *error = "cannot write " + file.string();
        return static_cast<bool>(out);
    };
    return write(markdownFile, creditsMarkdown(models, credits)) &&
           write(scenesDir / "templates" / "credits_panel.json", creditsPanelJson(credits));
}

} // namespace nn::app
