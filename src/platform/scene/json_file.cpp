/*
 * Reads a JSON file within the scene limits on size and depth, turning an unreadable or unparsable
 * file into one escaped message.
 */
#include "platform/scene/json_file.h"

#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"
#include "platform/services/outside_input.h"

namespace nn::platform {

// error must point at a string, since both failure paths write through it without a check.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string* error) {
    std::string text, why;
    if (!readRegularFile(file, SceneLimits::fileBytes, text, why)) {
        *error = escapeControls(why);
        return std::nullopt;
    }
    auto doc = parseJson(text, SceneLimits::jsonDepth, why);
    if (!doc) *error = escapeControls(file.string() + ": not valid JSON at " + why);
    return doc;
}

} // namespace nn::platform
