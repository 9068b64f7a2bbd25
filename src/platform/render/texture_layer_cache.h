#pragma once

// Texture layers (every mip level of one image, as they are uploaded) kept on disk between runs, one
// file each. Making the house's layers costs some hundreds of millions of instructions before the first
// frame; reading them back, a few milliseconds. A slot names the file; the key says exactly what made
// the layer (the recipe's version, the inputs), so a file made by another recipe is made again in its
// place, and one that is damaged or not a layer file is never used.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace nn::platform {

using LayerLevels = std::vector<std::vector<std::uint8_t>>;

class TextureLayerCache {
public:
    // levelBytes: the size of each level of a layer, largest first; a file whose payload is not exactly
    // that is not used. An empty folder keeps nothing (every layer is made).
    TextureLayerCache(std::filesystem::path folder, std::vector<std::size_t> levelBytes);

    // The layer from its file, else made by make() and written. Several threads may ask at once.
    LayerLevels get(const std::string& slot, const std::string& key,
                    const std::function<LayerLevels()>& make);

    struct Stats {
        int read = 0;    // from the cache
        int made = 0;    // missing, made by another recipe, or damaged
        int damaged = 0; // of those made, files that were there but not usable
    };
    Stats stats() const;
    // What went wrong since the last call ("<file>: why"), for the caller's log: damaged files, and the
    // first write that failed (later ones are not tried).
    std::vector<std::string> takeProblems();

private:
    std::filesystem::path folder_;
    std::vector<std::size_t> levelBytes_;
    std::size_t totalBytes_ = 0;
    std::atomic<int> read_{0}, made_{0}, damaged_{0};
    std::atomic<bool> writeFailed_{false};
    std::mutex problemsMutex_;
    std::vector<std::string> problems_;
};

} // namespace nn::platform
