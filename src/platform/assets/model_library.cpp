/*
 * Reads the catalogs of a folder of .sh3f archives at construction, then hands out models by id,
 * importing each one or taking it from the disk cache when it is first asked for. A request runs
 * through get, which remembers the outcome for each id and choice of parts, to fetch, which tries
 * the cache before it opens the archive. The parsed catalogs and the finished models are cached on
 * disk under keys that contain the archives' stamps, so a changed archive no longer matches. The
 * constructor fills the entry table, the id index and the stamps, and the later lookups rest on
 * them.
 */
#include "platform/assets/model_library.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/assets/cache_file.h"
#include "platform/assets/model_cache.h"
#include "platform/assets/zip_archive.h"
#include "platform/services/build_target.h"
#include "platform/services/log.h"

namespace nn::platform {
namespace {

constexpr const char* kCatalogEntry = "PluginFurnitureCatalog.properties";

// What a cached model made from the archive was made from. A browser's files are written afresh on
// every page load, so there the contents tell, not the change time.
std::string archiveStamp(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "unknown";
    std::string stamp = std::to_string(st.st_size) + " bytes, ";
    if constexpr (kInBrowser) {
        std::ifstream in(file, std::ios::binary);
        // The size comes from stat above, so a file that has shrunk since then gives a short read
        // and the stamp "unknown".
        std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return "unknown";
        return stamp + "contents " + std::to_string(hashBytes(bytes.data(), bytes.size()));
    }
    // The nanoseconds are not padded: 2048 bytes changed at 1700000000 s and 5 ns give "2048
    // bytes, changed 1700000000.5". The text is for comparing only, not for reading as a decimal.
    return stamp + "changed " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Names a slot in memory: "bed" with parts "!pillow" and "frame" gives "bed\n!pillow\nframe". The
// order of the parts counts, so the same parts in another order fill a slot of their own.
std::string slotKey(std::string_view id, const std::vector<std::string>& parts) {
    std::string key(id);
    for (const auto& p : parts)
        key += "\n" + p;
    return key;
}

// Serves the log and also cacheKey, so a change of wording here makes cached models whose key
// contains it miss.
std::string describe(std::string_view id, const std::vector<std::string>& parts) {
    std::string out(id);
    if (parts.empty()) return out;
    out += " (parts";
    for (const auto& p : parts)
        out += " " + p;
    return out + ")";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One archive's catalog as read: its models and what was wrong with some of its lines.
struct ArchiveCatalog {
    std::filesystem::path file;
    std::vector<CatalogEntry> entries;
    // Cached along with the entries, so the warnings are repeated at a start that never opens the
    // archives.
    std::vector<std::string> problems;
};

// The catalogs as read, kept beside the models: reading them opens every archive's directory and
// parses its properties, some 100 M instructions at every start. The key names each archive with its
// stamp, so a changed, added or removed archive reads them all again.
constexpr CacheFileKind kCatalogsKind{{'N', 'N', 'C', 'A', 'T', 'L', 'G', '\n'}, 1, 64ull << 20};

// Counts go before the items they count, and parseCatalogs reads the fields back in exactly this
// order, so the two must change together. An entry's archive is not written, because it equals the
// catalog's file.
std::string catalogsPayload(const std::vector<ArchiveCatalog>& catalogs) {
    CacheWriter w;
    w.pod(static_cast<std::uint64_t>(catalogs.size()));
    for (const ArchiveCatalog& c : catalogs) {
        w.text(c.file.string());
        w.pod(static_cast<std::uint64_t>(c.entries.size()));
        for (const CatalogEntry& e : c.entries) {
            for (const std::string* t :
                 {&e.id, &e.name, &e.category, &e.creator, &e.model, &e.catalogName, &e.license})
                w.text(*t);
            w.pod(e.size);
            // The flag is followed by a matrix in either case, the identity when there is no
            // rotation, so the record has the same fields for every entry. The flag alone tells
            // the reader whether to keep it.
            w.pod(static_cast<std::uint8_t>(e.rotation.has_value()));
            w.pod(e.rotation.value_or(glm::mat3(1)));
            w.pod(static_cast<std::uint8_t>(e.doorOrWindow));
        }
        w.pod(static_cast<std::uint64_t>(c.problems.size()));
        for (const std::string& p : c.problems)
            w.text(p);
    }
    // A member of a local is not moved implicitly on return; without std::move the whole payload
    // would be copied.
    return std::move(w.bytes);
}

// On false, out may be left partly filled, so the caller has to clear it before using it again.
bool parseCatalogs(std::string_view payload, std::vector<ArchiveCatalog>& out) {
    CacheReader r(payload.data(), payload.size());
    std::uint64_t archives = 0;
    // Counts are checked before the resize, so a damaged number cannot ask for a huge allocation.
    if (!r.pod(archives) || archives > 4096) return false;
    out.resize(static_cast<std::size_t>(archives));
    for (ArchiveCatalog& c : out) {
        std::string file;
        std::uint64_t entries = 0, problems = 0;
        // An entry takes more than one byte, so a count above the payload's size cannot be true:
        // 501 entries in 500 bytes are refused here.
        if (!r.text(file) || !r.pod(entries) || entries > payload.size()) return false;
        c.file = file;
        c.entries.resize(static_cast<std::size_t>(entries));
        for (CatalogEntry& e : c.entries) {
            for (std::string* t :
                 {&e.id, &e.name, &e.category, &e.creator, &e.model, &e.catalogName, &e.license})
                if (!r.text(*t)) return false;
            std::uint8_t rotated = 0, door = 0;
            glm::mat3 rotation(1);
            if (!r.pod(e.size) || !r.pod(rotated) || !r.pod(rotation) || !r.pod(door)) return false;
            if (rotated) e.rotation = rotation;
            e.doorOrWindow = door != 0;
            e.archive = c.file;
        }
        if (!r.pod(problems) || problems > payload.size()) return false;
        c.problems.resize(static_cast<std::size_t>(problems));
        for (std::string& p : c.problems)
            if (!r.text(p)) return false;
    }
    return r.done();
}

} // namespace

ModelLibrary::ModelLibrary(Log& log, Options options) : log_(log), options_(std::move(options)) {
    if (!options_.cacheFolder.empty()) cache_ = std::make_unique<ModelCache>(options_.cacheFolder);
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and ends in the warning below.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(options_.folder, ec))
        if (f.path().extension() == ".sh3f") files.push_back(f.path());
    // Directory order is unspecified, while both the cache key and the choice of archive for a
    // repeated id depend on the order of the files.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        log_.warning("models: no furniture archives in " + options_.folder.string() +
                     " (the Debian package " + kFurniturePackage +
                     " is not installed); furniture is drawn with composed shapes");
        return;
    }
    std::map<std::filesystem::path, std::string> stamps;
    std::string key = "catalogs\n";
    for (const auto& file : files) {
        // Stamped before anything is read: if an archive changes in between, what is kept carries
        // the old stamp and does not match at the next start.
        stamps[file] = archiveStamp(file);
        key += file.string() + " (" + stamps[file] + ")\n";
    }
    std::vector<ArchiveCatalog> catalogs;
    const std::filesystem::path kept =
        cache_ ? cacheFileFor(options_.cacheFolder, "catalogs", ".catalogs") : std::filesystem::path();
    bool fromCache = false;
    if (cache_) {
        std::string bytes, why;
        std::string_view payload;
        const CacheRead read = readCacheFile(kept, kCatalogsKind, key, bytes, payload, &why);
        fromCache = read == CacheRead::Hit && parseCatalogs(payload, catalogs);
        if (read == CacheRead::Hit && !fromCache) why = "its contents do not parse";
        if (!fromCache && read != CacheRead::Missing)
            log_.warning("models: the kept catalogs " + kept.string() + " are damaged (" + why +
                         "); reading the archives again");
    }
    if (!fromCache) {
        // A parse that failed halfway may have left catalogs in here.
        catalogs.clear();
        // One bad archive does not stop the others from being used, but it keeps the result out of
        // the cache.
        bool whole = true;
        for (const auto& file : files) {
            std::string error;
            // The archive stays open in archives_, so a later fetch uses it again. After a cache
            // hit, none is opened until a model has to be imported.
            const ZipArchive* zip = archive(file, &error);
            std::optional<std::vector<unsigned char>> text;
            if (zip) text = zip->read(kCatalogEntry, &error);
            if (!text) {
                log_.error("models: " + error + "; its models are drawn with composed shapes");
                whole = false;
                continue;
            }
            ArchiveCatalog c{file, {}, {}};
            c.entries = readCatalog(
                parseProperties(std::string_view(reinterpret_cast<const char*>(text->data()), text->size())),
                file, &c.problems);
            if (c.entries.empty()) {
                // A catalog that is garbage is one fault of its own, not "no such model" for each model
                // later.
                log_.error("models: " + file.filename().string() + ": its catalog " + kCatalogEntry +
                           " lists no model that can be used" +
                           (c.problems.empty() ? std::string() : " (" + c.problems.front() + ")") +
                           "; its models are drawn with composed shapes");
                whole = false;
                continue;
            }
            catalogs.push_back(std::move(c));
        }
        // Only catalogs that all read well are kept: a fault is said again at every start.
        std::string why;
        if (cache_ && whole && !writeCacheFile(kept, kCatalogsKind, key, catalogsPayload(catalogs), &why))
            log_.warning("models: cannot keep the catalogs in " + options_.cacheFolder.string() + " (" + why +
                         "); they are read again next time");
    }
    // Cached and freshly read catalogs both arrive here, in sorted file order.
    for (ArchiveCatalog& c : catalogs) {
        for (const auto& p : c.problems)
            log_.warning("models: " + p);
        archiveStamps_[c.file] = stamps[c.file];
        for (auto& e : c.entries) {
            if (byId_.count(e.id)) continue; // the first archive to list an id keeps it
            // The index is the size before the push, so the third entry kept gets 2. This has to
            // come before the move below, which empties e.id.
            byId_.emplace(e.id, entries_.size());
            entries_.push_back(std::move(e));
        }
    }
}

// ModelCache and ZipArchive are complete types here, which std::unique_ptr needs to delete what it
// holds.
ModelLibrary::~ModelLibrary() = default;

const CatalogEntry* ModelLibrary::entry(std::string_view id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &entries_[it->second];
}

// Joins all that decides the resulting mesh: archive path and stamp, id, parts and import
// settings. A change in one of them leads to another key and so to a new import.
std::string ModelLibrary::cacheKey(const CatalogEntry& e, const std::vector<std::string>& parts) const {
    auto stamp = archiveStamps_.find(e.archive);
    return e.archive.string() + " (" + (stamp == archiveStamps_.end() ? "unknown" : stamp->second) + ") " +
           describe(e.id, parts) + " [" + options_.settings.key() + "]";
}

// Opens each archive at most once. A failure is stored as a null pointer too, so a bad archive is
// not tried again, and later calls give the short message instead of the first reason. The map
// keeps ownership of what is returned.
const ZipArchive* ModelLibrary::archive(const std::filesystem::path& file, std::string* error) {
    auto it = archives_.find(file);
    if (it != archives_.end()) {
        if (!it->second && error) *error = "cannot open " + file.string();
        return it->second.get();
    }
    auto zip = ZipArchive::open(file, error);
    return archives_.emplace(file, std::move(zip)).first->second.get();
}

// True when get should answer without an import: the slot is settled, even as a failure, or the id
// is unknown, or a cache file exists. That file is not read here, so a damaged one still leads to
// an import.
bool ModelLibrary::quick(std::string_view id, const std::vector<std::string>& parts) const {
    if (slots_.count(slotKey(id, parts))) return true;
    const CatalogEntry* e = entry(id);
    if (!e) return true;
    return cache_ && std::filesystem::exists(cache_->fileFor(cacheKey(*e, parts)));
}

// Starts no import, so a model counts as usable until a get for it has failed. Failures are noted
// by id alone, whatever parts were asked for.
bool ModelLibrary::usable(std::string_view id) const {
    return entry(id) && !failedIds_.count(id);
}

// Returns null after logging the reason. It remembers no outcome itself; get does that, which
// keeps a failed import from being repeated.
std::shared_ptr<const ModelMesh> ModelLibrary::fetch(const CatalogEntry& e,
                                                     const std::vector<std::string>& parts) {
    std::string key = cacheKey(e, parts);
    const std::string name = describe(e.id, parts);
    if (cache_) {
        auto start = std::chrono::steady_clock::now();
        std::shared_ptr<ModelMesh> mesh;
        std::string why;
        ModelCache::Read r = cache_->read(key, mesh, &why);
        stats_.cacheSeconds += secondsSince(start);
        if (r == ModelCache::Read::Hit) {
            ++stats_.fromCache;
            return mesh;
        }
        if (r == ModelCache::Read::Damaged)
            log_.warning("models: " + name + ": the cached copy " + cache_->fileFor(key).string() +
                         " is damaged (" + why + "); importing it again");
    }
    // A fresh clock: import time covers opening the archive, the import and the cache write, but
    // not the cache lookup above.
    auto start = std::chrono::steady_clock::now();
    std::string error;
    const ZipArchive* zip = archive(e.archive, &error);
    std::shared_ptr<ModelMesh> mesh = zip ? importModel(*zip, e, options_.settings, &error, parts) : nullptr;
    if (mesh && cache_) {
        std::string why;
        // The write stands first in the condition, so it is tried for every model; the flag
        // silences only the warning. A failed write still returns the mesh.
        if (!cache_->write(key, *mesh, &why) && !cacheWriteFailed_) {
            // Once: a cache that cannot be written fails alike for every model.
            cacheWriteFailed_ = true;
            log_.warning("models: cannot keep imported models in " + cache_->folder().string() + " (" + why +
                         "); they are imported again next time");
        }
    }
    stats_.importSeconds += secondsSince(start);
    if (!mesh) {
        log_.error("models: " + name + ": " + error + "; drawn as its composed shape");
        return nullptr;
    }
    ++stats_.imported;
    return mesh;
}

std::shared_ptr<const ModelMesh> ModelLibrary::get(std::string_view id,
                                                   const std::vector<std::string>& parts) {
    std::string key = slotKey(id, parts);
    auto it = slots_.find(key);
    if (it != slots_.end()) return it->second.mesh;
    Slot slot;
    if (const CatalogEntry* e = entry(id)) {
        slot.mesh = fetch(*e, parts);
    } else if (available()) {
        log_.error("models: " + std::string(id) +
                   ": no such model in the furniture catalogs; drawn as its composed shape");
    }
    slot.failed = !slot.mesh;
    if (slot.failed) {
        ++stats_.failed;
        failedIds_.emplace(id);
    }
    // Failures are stored as well, so asking again returns the same null without another import or
    // log line.
    return slots_.emplace(std::move(key), std::move(slot)).first->second.mesh;
}

// Works through the requests one after another and returns when all are done. The meshes stay in
// the slots for later calls of get. A failed model counts as progress too: three requests report
// (1, 3), (2, 3) and (3, 3), and an empty list reports nothing.
void ModelLibrary::load(const std::vector<Request>& requests, const std::function<void(int, int)>& progress) {
    int total = static_cast<int>(requests.size());
    for (int i = 0; i < total; ++i) {
        const Request& r = requests[static_cast<std::size_t>(i)];
        get(r.id, r.parts);
        if (progress) progress(i + 1, total);
    }
}

} // namespace nn::platform
