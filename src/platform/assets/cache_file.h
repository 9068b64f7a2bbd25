#pragma once

// Files of the on-disk cache, each made for one key. They can always be made again, so a file that is
// not exactly what was written for its key (damaged, cut short, of another kind or format, a link, a
// FIFO, a folder) is never used. Layout: eight bytes naming the kind, the format (u32), the key (u64
// length and bytes), the payload's length (u64) and checksum (u64), the payload.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace nn::platform {

// A 64-bit hash of bytes, fast enough to check megabytes at start-up.
std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed = 0);

struct CacheFileKind {
    char magic[8];
    std::uint32_t format;
    std::uint64_t maxPayload;
};

// folder / "<16 hex digits of the key's hash><extension>".
std::filesystem::path cacheFileFor(const std::filesystem::path& folder, std::string_view key,
                                   std::string_view extension);

enum class CacheRead { Hit, Missing, Damaged };
// Hit fills bytes with the whole file and payload with its part after the header (megabytes of it are
// not copied again). A file made for another key that hashes to the same name is Missing, not Damaged.
// Damaged says why in reason.
CacheRead readCacheFile(const std::filesystem::path& file, const CacheFileKind& kind, std::string_view key,
                        std::string& bytes, std::string_view& payload, std::string* reason);

// Written whole under a temporary name, then renamed over the old file (whatever else stood there goes:
// the cache is the game's own); the folder is made if missing. False with a reason.
bool writeCacheFile(const std::filesystem::path& file, const CacheFileKind& kind, std::string_view key,
                    std::string_view payload, std::string* reason);

} // namespace nn::platform
