#include "platform/render/texture_layer_cache.h"

#include <numeric>
#include <utility>

#include "platform/assets/cache_file.h"

namespace nn::platform {
namespace {

constexpr CacheFileKind kKind{{'N', 'N', 'L', 'A', 'Y', 'E', 'R', '\n'}, 1, 64ull << 20};

} // namespace

TextureLayerCache::TextureLayerCache(std::filesystem::path folder, std::vector<std::size_t> levelBytes)
    : folder_(std::move(folder)), levelBytes_(std::move(levelBytes)),
      totalBytes_(std::accumulate(levelBytes_.begin(), levelBytes_.end(), std::size_t{0})) {}

LayerLevels TextureLayerCache::get(const std::string& slot, const std::string& key,
                                   const std::function<LayerLevels()>& make) {
    auto problem = [this](std::string what) {
        std::lock_guard lock(problemsMutex_);
        problems_.push_back(std::move(what));
    };
    const std::filesystem::path file =
        folder_.empty() ? std::filesystem::path() : cacheFileFor(folder_, slot, ".layer");
    if (!file.empty()) {
        std::string bytes, why;
        std::string_view payload;
        switch (readCacheFile(file, kKind, key, bytes, payload, &why)) {
        case CacheRead::Hit:
            if (payload.size() == totalBytes_) {
                LayerLevels levels(levelBytes_.size());
                std::size_t at = 0;
                const auto* texels = reinterpret_cast<const std::uint8_t*>(payload.data());
                for (std::size_t i = 0; i < levels.size(); ++i) {
                    levels[i].assign(texels + at, texels + at + levelBytes_[i]);
                    at += levelBytes_[i];
                }
                ++read_;
                return levels;
            }
            why = "a layer of another size";
            [[fallthrough]];
        case CacheRead::Damaged:
            ++damaged_;
            problem(file.string() + ": " + why);
            break;
        case CacheRead::Missing:
            break;
        }
    }
    LayerLevels levels = make();
    ++made_;
    bool fits = levels.size() == levelBytes_.size();
    for (std::size_t i = 0; fits && i < levels.size(); ++i)
        fits = levels[i].size() == levelBytes_[i];
    if (file.empty() || !fits || writeFailed_) return levels;
    std::string payload;
    payload.reserve(totalBytes_);
    for (const auto& level : levels)
        payload.append(reinterpret_cast<const char*>(level.data()), level.size());
    if (std::string why; !writeCacheFile(file, kKind, key, payload, &why) && !writeFailed_.exchange(true))
        problem("cannot keep texture layers: " + why);
    return levels;
}

TextureLayerCache::Stats TextureLayerCache::stats() const {
    return {read_.load(), made_.load(), damaged_.load()};
}

std::vector<std::string> TextureLayerCache::takeProblems() {
    std::lock_guard lock(problemsMutex_);
    return std::exchange(problems_, {});
}

} // namespace nn::platform
