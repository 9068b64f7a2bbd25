/*
 * Stores payloads on disk under names hashed from their keys and hands one back when the file
 * still proves to be what was written for that key. Reading checks the header in the order it was
 * written (magic, format, key, length, checksum), so the two functions must change together.
 * Writing goes to a temporary file that is renamed into place, so a reader meets the old contents
 * or the new ones, not half of either.
 */
#include "platform/assets/cache_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/services/outside_input.h"

namespace nn::platform {
namespace {

// The fixed fields take 36 bytes (8 + 4 + 8 + 8 + 8), which leaves 65,500 bytes for the key beside
// a payload of the largest size.
constexpr std::uint64_t kLongestHeader = 64 << 10; // the magic, the format and the key

template <class T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Takes a value off the front of in; when too few bytes are left, both v and in stay as they were.
template <class T>
bool take(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

} // namespace

std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    // The size goes into the start value because the tail is padded with zeros: a text and the
    // same text with a zero byte after it can give the same tail word and then differ by their
    // size alone.
    std::uint64_t h = seed ^ 0x9E3779B97F4A7C15ull ^ (size * 0xFF51AFD7ED558CCDull);
    auto mix = [&h](std::uint64_t w) {
        h ^= w * 0x87C37B91114253D5ull;
        h = (h << 31 | h >> 33) * 0x4CF5AD432745937Full;
    };
    std::size_t i = 0;
    // Eleven bytes make one word here and leave three for the tail. Copied with memcpy because p
    // may not be aligned for 64-bit reads.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        mix(w);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i + k < size; ++k)
        tail |= static_cast<std::uint64_t>(p[i + k]) << (8 * k);
    mix(tail);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

std::filesystem::path cacheFileFor(const std::filesystem::path& folder, std::string_view key,
                                   std::string_view extension) {
    char name[24];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(hashBytes(key.data(), key.size())));
    return folder / (std::string(name) + std::string(extension));
}

CacheRead readCacheFile(const std::filesystem::path& file, const CacheFileKind& kind, std::string_view key,
                        std::string& bytes, std::string_view& payload, std::string* reason) {
    auto damaged = [&](const std::string& why) {
        if (reason) *reason = why;
        return CacheRead::Damaged;
    };
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return CacheRead::Missing;
    // Never followed: a link in the cache could lead anywhere (a device that never ends, say).
    if (S_ISLNK(st.st_mode)) return damaged("a link, not a file");
    std::string why;
    // Opened without waiting, so that a FIFO there cannot hold up the start.
    if (!readRegularFile(file, kind.maxPayload + kLongestHeader, bytes, why)) {
        const std::string prefix = file.string() + ": ";
        return damaged(why.starts_with(prefix) ? why.substr(prefix.size()) : why);
    }
    std::string_view in = bytes;
    std::uint32_t format = 0;
    std::uint64_t keySize = 0, size = 0, hash = 0;
    if (in.size() < sizeof kind.magic || std::memcmp(in.data(), kind.magic, sizeof kind.magic) != 0)
        return damaged("not a file of this kind");
    in.remove_prefix(sizeof kind.magic);
    if (!take(in, format) || format != kind.format) return damaged("another format");
    // keySize comes from the file, so it is held against the bytes left before it is used to cut
    // the view.
    if (!take(in, keySize) || keySize > in.size()) return damaged("truncated key");
    // Another entry whose key hashes to the same name: not damage, just not ours.
    if (in.substr(0, static_cast<std::size_t>(keySize)) != key) return CacheRead::Missing;
    in.remove_prefix(static_cast<std::size_t>(keySize));
    if (!take(in, size) || !take(in, hash)) return damaged("truncated header");
    // Must be equal, so extra bytes after the payload count as damage just as missing ones do.
    if (size > kind.maxPayload || size != in.size()) return damaged("wrong length");
    if (hashBytes(in.data(), in.size()) != hash) return damaged("checksum mismatch");
    // payload points into bytes: the caller has to keep bytes alive and unchanged while it uses
    // payload.
    payload = in;
    return CacheRead::Hit;
}

bool writeCacheFile(const std::filesystem::path& file, const CacheFileKind& kind, std::string_view key,
                    std::string_view payload, std::string* reason) {
    auto fail = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    std::error_code ec;
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot make " + folder.string() + ": " + ec.message());
    std::string header(kind.magic, sizeof kind.magic);
    put(header, kind.format);
    put(header, static_cast<std::uint64_t>(key.size()));
    header.append(key);
    put(header, static_cast<std::uint64_t>(payload.size()));
    put(header, hashBytes(payload.data(), payload.size()));
    struct stat st {};
    // A folder standing here would make the rename fail. lstat looks at a link itself, and
    // remove_all deletes the link, not what it points to.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::filesystem::remove_all(file, ec);
        if (ec) return fail("cannot remove what stands at " + file.string() + ": " + ec.message());
    }
    // A name of its own for each writer, threads of one run included.
    static std::atomic<unsigned> writes{0};
    // Beside the target, so that the rename stays within one file system and replaces the old file
    // in one step.
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(writes++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        // Flushed before the test, so that a full disk shows up while the failure can still be
        // reported.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return fail("cannot write " + temp.string());
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        // Put together before the remove, which overwrites ec.
        std::string why = "cannot rename " + temp.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return fail(why);
    }
    return true;
}

} // namespace nn::platform
