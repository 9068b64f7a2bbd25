#include "platform/assets/model_cache.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/services/outside_input.h"

namespace nn::platform {
namespace {

constexpr char kMagic[8] = {'N', 'N', 'M', 'O', 'D', 'E', 'L', '\n'};
constexpr std::uint32_t kFormat = 1;
constexpr std::uint64_t kMaxPayload = 1ull << 30;
constexpr std::uint64_t kLongestHeader = 64 << 10; // the magic, the format and the key

class Writer {
public:
    template <class T>
    void pod(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        raw(&v, sizeof v);
    }
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void text(const std::string& s) {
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

class Reader {
public:
    Reader(const char* p, std::size_t n) : p_(p), n_(n) {}
    template <class T>
    bool pod(T& v) {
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

std::string payloadOf(const ModelMesh& m) {
    Writer w;
    w.text(m.id);
    w.pod(m.boundsMin);
    w.pod(m.boundsMax);
    w.pod(static_cast<std::int32_t>(m.sourceTriangles));
    for (int d = 0; d < 2; ++d) {
        w.pod(m.opaque[static_cast<std::size_t>(d)]);
        w.pod(m.transparent[static_cast<std::size_t>(d)]);
    }
    w.array(m.vertices);
    w.array(m.indices);
    w.pod(static_cast<std::uint64_t>(m.textures.size()));
    for (const auto& t : m.textures) {
        w.text(t.name);
        w.pod(static_cast<std::int32_t>(t.width));
        w.pod(static_cast<std::int32_t>(t.height));
        w.array(t.rgba);
    }
    return std::move(w.bytes);
}

// Every count and index checked: the checksum catches damage, this catches a file that was made wrong.
bool parsePayload(const char* p, std::size_t n, ModelMesh& m, std::string* reason) {
    Reader r(p, n);
    std::int32_t source = 0;
    auto bad = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (!r.text(m.id) || !r.pod(m.boundsMin) || !r.pod(m.boundsMax) || !r.pod(source))
        return bad("truncated header");
    m.sourceTriangles = source;
    for (std::size_t d = 0; d < 2; ++d)
        if (!r.pod(m.opaque[d]) || !r.pod(m.transparent[d])) return bad("truncated ranges");
    if (!r.array(m.vertices) || !r.array(m.indices)) return bad("truncated geometry");
    std::uint64_t textures = 0;
    if (!r.pod(textures) || textures > 4096) return bad("bad texture count");
    m.textures.resize(static_cast<std::size_t>(textures));
    for (auto& t : m.textures) {
        std::int32_t w = 0, h = 0;
        if (!r.text(t.name) || !r.pod(w) || !r.pod(h) || !r.array(t.rgba)) return bad("truncated texture");
        if (w <= 0 || h <= 0 || w > 8192 || h > 8192 ||
            t.rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
            return bad("bad texture size");
        t.width = w;
        t.height = h;
    }
    if (!r.done()) return bad("trailing bytes");
    for (std::uint32_t i : m.indices)
        if (i >= m.vertices.size()) return bad("index out of range");
    for (std::size_t d = 0; d < 2; ++d)
        for (const IndexRange* range : {&m.opaque[d], &m.transparent[d]})
            if (range->count % 3 != 0 || range->first > m.indices.size() ||
                range->count > m.indices.size() - range->first)
                return bad("range out of bounds");
    for (const auto& v : m.vertices)
        if (v.texture >= static_cast<float>(m.textures.size()) || !(v.texture >= -1))
            return bad("texture out of range");
    return true;
}

} // namespace

std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed ^ 0x9E3779B97F4A7C15ull ^ (size * 0xFF51AFD7ED558CCDull);
    auto mix = [&h](std::uint64_t w) {
        h ^= w * 0x87C37B91114253D5ull;
        h = (h << 31 | h >> 33) * 0x4CF5AD432745937Full;
    };
    std::size_t i = 0;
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

ModelCache::ModelCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ModelCache::fileFor(const std::string& key) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.model",
                  static_cast<unsigned long long>(hashBytes(key.data(), key.size())));
    return folder_ / name;
}

ModelCache::Read ModelCache::read(const std::string& key, std::shared_ptr<ModelMesh>& out,
                                  std::string* reason) const {
    const std::filesystem::path file = fileFor(key);
    auto damaged = [&](const std::string& why) {
        if (reason) *reason = why;
        return Read::Damaged;
    };
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return Read::Missing;
    // Never followed: a link in the cache could lead anywhere (a device that never ends, say).
    if (S_ISLNK(st.st_mode)) return damaged("a link, not a file");
    std::string bytes, why;
    // Opened without waiting, so that a FIFO there cannot hold up the start.
    if (!readRegularFile(file, kMaxPayload + kLongestHeader, bytes, why)) {
        const std::string prefix = file.string() + ": ";
        return damaged(why.starts_with(prefix) ? why.substr(prefix.size()) : why);
    }
    Reader r(bytes.data(), bytes.size());
    char magic[8];
    std::uint32_t format = 0;
    std::string storedKey;
    std::uint64_t size = 0, hash = 0;
    if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return damaged("not a model file");
    if (!r.pod(format) || format != kFormat) return damaged("another format");
    if (!r.text(storedKey)) return damaged("truncated key");
    // Another model whose key hashes to the same name: not damage, just not ours.
    if (storedKey != key) return Read::Missing;
    if (!r.pod(size) || !r.pod(hash)) return damaged("truncated header");
    if (size > kMaxPayload || size != bytes.size() - r.pos()) return damaged("wrong length");
    const char* payload = bytes.data() + r.pos();
    if (hashBytes(payload, static_cast<std::size_t>(size)) != hash) return damaged("checksum mismatch");
    auto mesh = std::make_shared<ModelMesh>();
    why.clear();
    if (!parsePayload(payload, static_cast<std::size_t>(size), *mesh, &why)) return damaged(why);
    out = std::move(mesh);
    return Read::Hit;
}

bool ModelCache::write(const std::string& key, const ModelMesh& mesh, std::string* reason) const {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        if (reason) *reason = "cannot make " + folder_.string() + ": " + ec.message();
        return false;
    }
    std::string payload = payloadOf(mesh);
    Writer header;
    header.raw(kMagic, sizeof kMagic);
    header.pod(kFormat);
    header.text(key);
    header.pod(static_cast<std::uint64_t>(payload.size()));
    header.pod(hashBytes(payload.data(), payload.size()));
    std::filesystem::path file = fileFor(key);
    // What else stands at the name (a folder, a FIFO, a link) goes: the cache is the game's own.
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::filesystem::remove_all(file, ec);
        if (ec) {
            if (reason) *reason = "cannot remove what stands at " + file.string() + ": " + ec.message();
            return false;
        }
    }
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream outFile(temp, std::ios::binary | std::ios::trunc);
        outFile.write(header.bytes.data(), static_cast<std::streamsize>(header.bytes.size()));
        outFile.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        outFile.flush();
        if (!outFile) {
            if (reason) *reason = "cannot write " + temp.string();
            outFile.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        if (reason) *reason = "cannot rename " + temp.string() + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace nn::platform
