#include "platform/scene/json_file.h"

#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"
#include "platform/services/outside_input.h"

namespace nn::platform {

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string* error) {
    std::string text, why;
    if (!readRegularFile(file, SceneLimits::fileBytes, text, why)) {
        *error = escapeControls(why);
        return std::nullopt;
    }
    return parseSceneJson(text, file.string(), error);
}

std::optional<nlohmann::json> parseSceneJson(std::string_view text, const std::string& fileName,
                                             std::string* error) {
    std::string why;
    std::vector<JsonDuplicateKey> duplicates;
    auto doc = parseJson(text, SceneLimits::jsonDepth, why, &duplicates);
    if (!doc) {
        *error = escapeControls(fileName + ": not valid JSON at " + why);
        return std::nullopt;
    }
    if (!duplicates.empty()) {
        const JsonDuplicateKey& d = duplicates.front();
        std::string message =
            fileName + ": " + describeJsonPlace(*doc, d.at) + ": the key \"" + d.key + "\" is given twice";
        if (duplicates.size() > 1)
            message += " (and " + std::to_string(duplicates.size() - 1) + " more keys)";
        *error = escapeControls(message);
        return std::nullopt;
    }
    return doc;
}

} // namespace nn::platform
