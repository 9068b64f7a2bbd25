/*
 * Opens a zip archive through libzip and hands out whole entries by name. Every lookup by name
 * goes through locate, which cleans the name with normalizeEntryName and turns it into an index;
 * the size query and the read then work by that index. The libzip handle lives in Handle,
 * allocated in open once the archive has opened and released by the destructor, so a ZipArchive
 * object has a non-null handle. Failures come back as an empty result, with a reason where the
 * caller passes an error string.
 */
#include "platform/assets/zip_archive.h"

#include <zip.h>

namespace nn::platform {

struct ZipArchive::Handle {
    zip_t* zip;
};

// Splits on either slash and keeps a stack of parts, which flush updates at each separator and
// once more at the end. "/a\b//c" gives "a/b/c", as empty parts are dropped; "a/../../b" gives an
// empty string, because the second ".." finds the stack empty.
std::string normalizeEntryName(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush()) return {};
        } else {
            part += c;
        }
    }
    if (!flush()) return {};
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::unique_ptr<ZipArchive> ZipArchive::open(const std::filesystem::path& file, std::string* error) {
    int code = 0;
    // The consistency check reads the whole central directory against the local headers: a truncated
    // or patched archive fails here rather than part-way through an import.
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        if (error) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *error = std::string("cannot open ") + file.string() + ": " + zip_error_strerror(&e);
            zip_error_fini(&e);
        }
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(file, new Handle{z}));
}

ZipArchive::ZipArchive(std::filesystem::path file, Handle* handle)
    : file_(std::move(file)), handle_(handle) {}

ZipArchive::~ZipArchive() {
    // Closes the archive without writing anything back, and must come before the struct holding
    // the pointer is deleted.
    zip_discard(handle_->zip);
    delete handle_;
}

long long ZipArchive::locate(std::string_view name) const {
    std::string n = normalizeEntryName(name);
    // An empty name means the root itself or a path that left it; neither is an entry.
    if (n.empty()) return -1;
    zip_int64_t i = zip_name_locate(handle_->zip, n.c_str(), ZIP_FL_ENC_GUESS);
    if (i < 0) i = zip_name_locate(handle_->zip, n.c_str(), ZIP_FL_ENC_GUESS | ZIP_FL_NOCASE);
    return i;
}

bool ZipArchive::contains(std::string_view name) const {
    return locate(name) >= 0;
}

std::optional<std::uint64_t> ZipArchive::unpackedSize(std::string_view name) const {
    long long index = locate(name);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return st.size;
}

std::optional<std::vector<unsigned char>> ZipArchive::read(std::string_view name, std::string* error) const {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<unsigned char>> {
        if (error) *error = std::string(name) + " in " + file_.filename().string() + ": " + why;
        return std::nullopt;
    };
    long long index = locate(name);
    if (index < 0) return fail("no such entry");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return fail(zip_strerror(handle_->zip));
    // Furniture entries are a few megabytes; a size far beyond that is a damaged header.
    constexpr zip_uint64_t kMaxEntry = 256u << 20;
    if (st.size > kMaxEntry) return fail("entry too large");
    zip_file_t* f = zip_fopen_index(handle_->zip, static_cast<zip_uint64_t>(index), 0);
    if (!f) return fail(zip_strerror(handle_->zip));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.size));
    zip_uint64_t done = 0;
    while (done < st.size) {
        // One call may deliver fewer bytes than asked for, so the loop continues from done until
        // the size is reached or a call yields nothing.
        zip_int64_t n = zip_fread(f, bytes.data() + done, st.size - done);
        if (n <= 0) break;
        done += static_cast<zip_uint64_t>(n);
    }
    // The checksum is compared once the end is read: read one byte past it to make sure.
    unsigned char extra;
    zip_int64_t tail = done == st.size ? zip_fread(f, &extra, 1) : -1;
    // The error text belongs to f, so it is copied before zip_fclose releases it.
    std::string why = tail < 0 ? zip_file_strerror(f) : "";
    zip_fclose(f);
    if (done != st.size || tail != 0) return fail(why.empty() ? "short read" : why);
    return bytes;
}

} // namespace nn::platform
