#pragma once

// Reading what comes from outside the program: files a player may edit and a tester may break. Each
// refusal is a message the caller can pass on as it is.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nn::platform {

// What stands at a path when it is not a regular file ("a FIFO", "a device", "a folder", "a socket"),
// following links; empty for a regular file or nothing at all.
std::string nonRegularKind(const std::filesystem::path& path);

// The whole of a regular file of at most maxBytes. A FIFO, a device or a folder is refused by what it
// is, without waiting on it. On failure: false and "<file>: why" in error.
bool readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text,
                     std::string& error);

// A key given twice in one JSON object: where that object is (the keys and indices from the top) and the
// key. The document keeps the last value.
struct JsonDuplicateKey {
    std::vector<std::string> at;
    std::string key;
};

// JSON text nested at most maxDepth arrays and objects deep, every number within the range of a
// double. On failure: nothing, and "line L, column C: why" in error. Keys given twice in one object go
// to duplicates when it is given (the caller says what it makes of them).
std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth, std::string& error,
                                        std::vector<JsonDuplicateKey>* duplicates = nullptr);

// Where in a scene file a place is, as its messages say it: "object 'Canvas/Bar', component 'Image'",
// "template 'Door', object 'Door/Leaf'", or by its keys ("scenes[2]").
std::string describeJsonPlace(const nlohmann::json& doc, const std::vector<std::string>& at);

// Writes text to file through a temporary file in the same folder, renamed over it. Refuses to replace
// anything but a regular file: a link (never followed), a FIFO, a device or a folder is left as it is.
// On failure: false and "<file>: why" in error.
bool replaceRegularFile(const std::filesystem::path& file, std::string_view text, std::string& error);

// A JSON value as it reads in a message; never throws on bad UTF-8.
std::string jsonText(const nlohmann::json& value);

} // namespace nn::platform
