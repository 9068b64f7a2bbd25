/*
 * Keeps imported meshes as cache files by flattening a ModelMesh into bytes and building it again.
 * payloadOf and parsePayload are two halves of one format and must go through the same fields in
 * the same order; the header, key and checksum around the payload are left to the cache file
 * functions. A read passes the file's checks and then the payload's before the caller gets a mesh.
 */
#include "platform/assets/model_cache.h"

#include "platform/assets/cache_file.h"

namespace nn::platform {
namespace {

// The second value is the format number: raise it when the order in payloadOf or the layout of
// ModelVertex or IndexRange changes, since an old file would still pass its checksum and be
// misread. The last value caps a payload at 1 GiB.
constexpr CacheFileKind kKind{{'N', 'N', 'M', 'O', 'D', 'E', 'L', '\n'}, 1, 1ull << 30};

std::string payloadOf(const ModelMesh& m) {
    CacheWriter w;
    w.text(m.id);
    w.pod(m.boundsMin);
    w.pod(m.boundsMax);
    // Fixed at 32 bits, as parsePayload reads it back, whatever the width of int.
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
    CacheReader r(p, n);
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
    // Capped before the resize, so that a wild count cannot ask for a huge allocation.
    if (!r.pod(textures) || textures > 4096) return bad("bad texture count");
    m.textures.resize(static_cast<std::size_t>(textures));
    for (auto& t : m.textures) {
        std::int32_t w = 0, h = 0;
        if (!r.text(t.name) || !r.pod(w) || !r.pod(h) || !r.array(t.rgba)) return bad("truncated texture");
        // The sides are bounded first, which keeps the product at 8192 * 8192 * 4 = 268,435,456
        // bytes or less.
        if (w <= 0 || h <= 0 || w > 8192 || h > 8192 ||
            t.rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
            return bad("bad texture size");
        t.width = w;
        t.height = h;
    }
    if (!r.done()) return bad("trailing bytes");
    for (std::uint32_t i : m.indices)
        if (i >= m.vertices.size()) return bad("index out of range");
    // first is tested before it is subtracted, as the difference would wrap round if first lay
    // past the end; adding first and count could overflow 32 bits instead.
    for (std::size_t d = 0; d < 2; ++d)
        for (const IndexRange* range : {&m.opaque[d], &m.transparent[d]})
            if (range->count % 3 != 0 || range->first > m.indices.size() ||
                range->count > m.indices.size() - range->first)
                return bad("range out of bounds");
    // Written as !(x >= -1) so that a NaN is refused too; -1 itself means no texture.
    for (const auto& v : m.vertices)
        if (v.texture >= static_cast<float>(m.textures.size()) || !(v.texture >= -1))
            return bad("texture out of range");
    return true;
}

} // namespace

ModelCache::ModelCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ModelCache::fileFor(const std::string& key) const {
    return cacheFileFor(folder_, key, ".model");
}

ModelCache::Read ModelCache::read(const std::string& key, std::shared_ptr<ModelMesh>& out,
                                  std::string* reason) const {
    std::string bytes;
    std::string_view payload;
    switch (readCacheFile(fileFor(key), kKind, key, bytes, payload, reason)) {
    case CacheRead::Missing:
        return Read::Missing;
    case CacheRead::Damaged:
        return Read::Damaged;
    case CacheRead::Hit:
        break;
    }
    // Parsed into a mesh of its own, so out keeps its old value unless the read is a hit.
    auto mesh = std::make_shared<ModelMesh>();
    std::string why;
    if (!parsePayload(payload.data(), payload.size(), *mesh, &why)) {
        if (reason) *reason = why;
        return Read::Damaged;
    }
    out = std::move(mesh);
    return Read::Hit;
}

bool ModelCache::write(const std::string& key, const ModelMesh& mesh, std::string* reason) const {
    return writeCacheFile(fileFor(key), kKind, key, payloadOf(mesh), reason);
}

} // namespace nn::platform
