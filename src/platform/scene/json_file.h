#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nn::platform {

// A JSON file of the scenes folder; nothing and a message naming the file when it cannot be used.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string* error);

} // namespace nn::platform
