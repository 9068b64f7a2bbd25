#pragma once

// Files of the on-disk cache, each made for one key. They can always be made again, so a file that is
// not exactly what was written for its key (damaged, cut short, of another kind or format, a link, a
// FIFO, a folder) is never used. Layout: eight bytes naming the kind, the format (u32), the key (u64
// length and bytes), the payload's length (u64) and checksum (u64), the payload.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

// A payload written field by field: plain values as their bytes, texts and arrays after their length.
class CacheWriter {
public:
    template <class T>
    void pod(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        raw(&v, sizeof v);
    }
    void raw(const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); }
    void text(std::string_view s) {
        pod(static_cast<std::uint64_t>(s.size()));
        raw(s.data(), s.size());
    }
    template <class T>
    void array(const std::vector<T>& v) {
        pod(static_cast<std::uint64_t>(v.size()));
        if (!v.empty()) raw(v.data(), v.size() * sizeof(T));
    }
    std::string bytes;
};

// Reads what CacheWriter wrote; each call false, and nothing read past the end, when the bytes run out.
class CacheReader {
public:
    CacheReader(const char* p, std::size_t n) : p_(p), n_(n) {}
    template <class T>
    bool pod(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        return raw(&v, sizeof v);
    }
    bool raw(void* out, std::size_t n) {
        if (n > n_ - pos_) return false;
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool text(std::string& s) {
        std::uint64_t n = 0;
        if (!pod(n) || n > n_ - pos_) return false;
        s.assign(p_ + pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    template <class T>
    bool array(std::vector<T>& v) {
        std::uint64_t n = 0;
        if (!pod(n) || n > (n_ - pos_) / sizeof(T)) return false;
        v.resize(static_cast<std::size_t>(n));
        return n == 0 || raw(v.data(), v.size() * sizeof(T));
    }
    bool done() const { return pos_ == n_; }
    std::size_t pos() const { return pos_; }

private:
    const char* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

} // namespace nn::platform
