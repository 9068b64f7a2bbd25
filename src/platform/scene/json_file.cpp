#include "platform/scene/json_file.h"

#include <fstream>
#include <sstream>

namespace nn::platform {

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& e) {
        *error = file.string() + ": not valid JSON: " + e.what();
        return std::nullopt;
    }
}

} // namespace nn::platform
