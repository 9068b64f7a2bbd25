#pragma once

// Furniture models by catalog id ("Blend Swap CC-0#caballito"), from the archives of a folder. A model
// comes from memory, else from the on-disk cache, else it is imported from its archive and cached.
// Whatever cannot be had is said once in the log, and the caller draws something else.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/furniture_catalog.h"
#include "platform/assets/model.h"
#include "platform/assets/model_import.h"

namespace nn::platform {

class Log;
class ModelCache;
class ZipArchive;

// Where Debian's furniture package puts its archives.
inline constexpr const char* kFurnitureFolder = "/usr/share/sweethome3d/furniture";
inline constexpr const char* kFurniturePackage = "sweethome3d-furniture";

class ModelLibrary {
public:
    struct Options {
        std::filesystem::path folder = kFurnitureFolder;
        std::filesystem::path cacheFolder; // empty: nothing is kept on disk
        ImportSettings settings;
    };
    ModelLibrary(Log& log, Options options);
    ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    // Whether any catalog could be read.
    bool available() const { return !entries_.empty(); }
    const CatalogEntry* entry(std::string_view id) const;
    const std::vector<CatalogEntry>& entries() const { return entries_; }

    // Nothing when the id is unknown or its model cannot be read. parts picks some of the model's parts
    // (see importModel).
    std::shared_ptr<const ModelMesh> get(std::string_view id, const std::vector<std::string>& parts = {});
    // Whether get answers without reading an archive: known already, failed already, or cached.
    bool quick(std::string_view id, const std::vector<std::string>& parts = {}) const;
    // Whether the model can be drawn as far as is known: a catalog lists it and no request for it (or
    // for some of its parts) has failed.
    bool usable(std::string_view id) const;

    struct Request {
        std::string id;
        std::vector<std::string> parts;
    };
    // Loads each, calling progress(done, total) after each.
    void load(const std::vector<Request>& requests,
              const std::function<void(int done, int total)>& progress = {});

    struct Stats {
        int fromCache = 0;
        int imported = 0;
        int failed = 0;
        double cacheSeconds = 0;  // reading cache files
        double importSeconds = 0; // importing and optimising, writing the cache
    };
    const Stats& stats() const { return stats_; }

private:
    struct Slot {
        std::shared_ptr<const ModelMesh> mesh;
        bool failed = false;
    };
    std::string cacheKey(const CatalogEntry& e, const std::vector<std::string>& parts) const;
    const ZipArchive* archive(const std::filesystem::path& file, std::string* error);
    std::shared_ptr<const ModelMesh> fetch(const CatalogEntry& e, const std::vector<std::string>& parts);

    Log& log_;
    Options options_;
    std::vector<CatalogEntry> entries_;
    std::map<std::string, std::size_t, std::less<>> byId_;
    std::map<std::filesystem::path, std::string> archiveStamps_; // size and change time, for cache keys
    std::map<std::filesystem::path, std::unique_ptr<ZipArchive>> archives_;
    std::map<std::string, Slot, std::less<>> slots_;
    std::set<std::string, std::less<>> failedIds_;
    std::unique_ptr<ModelCache> cache_;
    bool cacheWriteFailed_ = false;
    Stats stats_;
};

} // namespace nn::platform
