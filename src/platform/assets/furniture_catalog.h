#pragma once

// The catalogs of furniture model archives: each archive holds models (OBJ with MTL and images) and a
// properties file that numbers them (id#N, name#N, model#N, width#N...).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace nn::platform {

struct CatalogEntry {
    std::string id;   // "Blend Swap CC-0#caballito"
    std::string name; // "Rocking horse"
    std::string category;
    std::string creator;
    std::string model; // the OBJ's entry in the archive
    // Centimetres: width along x, height along y, depth along z.
    glm::vec3 size{0};
    // Turns the model's own axes into those of the catalog (y up, front towards +z).
    std::optional<glm::mat3> rotation;
    bool doorOrWindow = false;
    // Of the whole archive.
    std::filesystem::path archive;
    std::string catalogName;
    std::string license;
};

// Latin-1 bytes to UTF-8.
std::string latin1ToUtf8(std::string_view text);

// Key-value lines of a properties file read as Latin-1 (comments, continuations and \uXXXX escapes
// understood); values in UTF-8.
std::map<std::string, std::string> parseProperties(std::string_view latin1);

// The numbered models of one catalog. The model library keeps what this returns between runs
// (kCatalogsKind in model_library.cpp): change that format's number with what an entry holds or how it
// is read, or old catalogs are still used. An entry without an id, a model or a positive size is left out
// and described in problems.
std::vector<CatalogEntry> readCatalog(const std::map<std::string, std::string>& properties,
                                      const std::filesystem::path& archive,
                                      std::vector<std::string>* problems);

} // namespace nn::platform
