#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nn::platform {

// A JSON file of the scenes folder; nothing and a message naming the file when it cannot be used.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string* error);

// JSON text of the scenes folder, named as given in messages. A key given twice in one object is refused,
// naming where ("gameplay.json: object 'Canvas/Bar', component 'Image': the key \"class\" is given twice"):
// the last would silently win, a component becoming another class.
std::optional<nlohmann::json> parseSceneJson(std::string_view text, const std::string& fileName,
                                             std::string* error);

} // namespace nn::platform
