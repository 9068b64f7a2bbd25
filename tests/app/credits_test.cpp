// The credits follow the scene files: every model a scene names is credited in CREDITS.md and on the
// menu's credits panel, and both are what the generator makes from the catalogs now.

#include "app/credits.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/assets/model_library.h"
#include "platform/services/log.h"

namespace nn::app {
namespace {

namespace fs = std::filesystem;

const fs::path kScenes = NINENIGHTS_SCENES_DIR;
// The scenes path must not end in a slash: parent_path would then strip just the slash and look
// for CREDITS.md inside the scenes folder.
const fs::path kCredits = kScenes.parent_path() / "CREDITS.md";

std::string read(const fs::path& file) {
    // Binary mode keeps line endings as they are on disk, so the comparisons below are byte for
    // byte. A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string panelText() {
    nlohmann::json panel = nlohmann::json::parse(read(kScenes / "templates" / "credits_panel.json"));
    std::string text;
    for (const auto& child : panel["children"][0]["children"])
        if (child.contains("components") && child["components"].is_array())
            for (const auto& c : child["components"])
                if (c["class"] == "Label") text += c["text"].get<std::string>() + "\n";
    return text;
}

TEST(Credits, EveryModelTheScenesNameIsCredited) {
    std::set<std::string> ids = modelsNamedIn(kScenes);
    // Guards the loop below, which would pass without checking anything on an empty set.
    ASSERT_GT(ids.size(), 20u);
    std::string md = read(kCredits);
    // The backticks are part of the search, so an id that is just the beginning of a longer one
    // does not count as credited.
    for (const auto& id : ids)
        EXPECT_NE(md.find("`" + id + "`"), std::string::npos) << id << " is not in CREDITS.md";
    EXPECT_EQ(modelsNamedIn(kScenes).count("Scopia#crib"), 1u);
}

TEST(Credits, TheFilesAreWhatTheCatalogsGiveNow) {
    platform::Log log;
    platform::ModelLibrary models(log, {});
    if (!models.available()) GTEST_SKIP() << "the furniture package is not installed";
    std::vector<std::string> unknown;
    auto credits = creditsFor(models, modelsNamedIn(kScenes), &unknown);
    // The message is evaluated just on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(unknown.empty()) << unknown.front();
    EXPECT_EQ(read(kCredits), creditsMarkdown(models, credits))
        << "run build/ninenights --write-credits CREDITS.md";
    EXPECT_EQ(read(kScenes / "templates" / "credits_panel.json"), creditsPanelJson(credits));
    std::string panel = panelText();
    for (const auto& c : credits) {
        // With an empty creator this search could still match "name - ", hence the separate check
        // on the creator.
        EXPECT_NE(panel.find(c.name + " - " + c.creator), std::string::npos) << c.id;
        EXPECT_FALSE(c.creator.empty()) << c.id;
    }
}

} // namespace
} // namespace nn::app
