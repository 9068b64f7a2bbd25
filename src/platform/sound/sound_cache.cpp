/*
 * Keeps each rendered clip as one file, whose name is a hash of the clip and rate and whose folder
 * is named after the build. Reading goes from the derived path through a file-type check, a
 * size-limited read and the header checks to the checksum, and it hands out samples only when all
 * of them pass. Writing fills a neighbouring temporary file and renames it over the entry, so a
 * reader finds the old content or the new, not half of either. Both sides derive the path from the
 * same function and share one header layout.
 */
#include "platform/sound/sound_cache.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/services/outside_input.h"

#ifndef __EMSCRIPTEN__
#include <elf.h>
#include <link.h>
#endif

namespace nn::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::array<char, 8> kMagic = {'N', 'N', 'S', 'O', 'U', 'N', 'D', '1'};
// This gives 115,200,000 samples. It bounds both the file read and the count taken from a header.
constexpr std::uint64_t kMaxSamples = 600ull * 192000ull; // ten minutes at the highest rate

// Written and read as raw bytes in the machine's own byte order. The three 8-byte fields leave no
// padding, which the size assertion below pins down.
struct Header {
    std::array<char, 8> magic;
    std::uint64_t samples;
    std::uint64_t checksum;
};
static_assert(sizeof(Header) == 24);

// FNV-1a, with the running hash passed in so that several pieces can be chained as if they were
// one run of bytes. Overflow wraps, as unsigned arithmetic does, and a size of zero returns h
// unchanged without touching data.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

#ifndef __EMSCRIPTEN__
std::string hex(const unsigned char* p, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// Walks the executable's note segments for the GNU build id and leaves out untouched if there is
// none. Every return is non-zero, which stops dl_iterate_phdr after this first object, so a shared
// library's id is never taken instead.
int findBuildId(dl_phdr_info* info, std::size_t, void* out) {
    // The first object listed is the executable itself.
    auto& id = *static_cast<std::string*>(out);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, p, sizeof note);
            const unsigned char* name = p + sizeof note;
            // Name and descriptor are each padded to four bytes: a length of 5 takes up 8. The end
            // is checked before either is read.
            const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > end) break;
            // The name length of 4 counts the terminating zero of "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                id = hex(desc, note.n_descsz);
                return 1;
            }
            p = next;
        }
    }
    return 1;
}
#endif

} // namespace

std::string SoundCache::buildIdentity() {
#ifdef __EMSCRIPTEN__
    // The page's build names itself: its sources' hash, given when it was configured.
    return NINENIGHTS_BUILD_ID;
#else
    std::string id;
    dl_iterate_phdr(findBuildId, &id);
    if (!id.empty()) return id;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "unknown";
    auto size = fs::file_size(exe, ec);
    auto time = fs::last_write_time(exe, ec).time_since_epoch().count();
    char buf[64];
    // At most 37 characters: the prefix, two 16-digit numbers and the dashes.
    std::snprintf(buf, sizeof buf, "exe-%llx-%llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(time));
    return buf;
#endif
}

// The cleaned name is used for both the entry paths and the comparison in removeOtherBuilds, so
// the two agree. For example "a/b.1" becomes "a_b_1", which cannot add a folder level.
SoundCache::SoundCache(fs::path folder, std::string build)
    : folder_(std::move(folder)), build_(std::move(build)) {
    // A build name goes into a path: keep it to what a file name can hold anywhere.
    for (char& c : build_)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    if (build_.empty()) build_ = "unknown";
}

// The clip's name is not part of the hash: clips with the same synth tag and duration share an
// entry at a given rate.
fs::path SoundCache::fileFor(const AudioClip& clip, int sampleRate) const {
    std::uint64_t h = fnv(kFnvStart, clip.synth.data(), clip.synth.size());
    // A zero byte marks where the variable-length tag ends and the fixed-size fields begin.
    h = fnv(h, "\0", 1);
    h = fnv(h, &clip.duration, sizeof clip.duration);
    h = fnv(h, &sampleRate, sizeof sampleRate);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.pcm", static_cast<unsigned long long>(h));
    return folder_ / build_ / name;
}

std::optional<std::vector<std::int16_t>> SoundCache::read(const AudioClip& clip, int sampleRate,
                                                          std::string* damage) const {
    if (!enabled()) return std::nullopt;
    const fs::path file = fileFor(clip, sampleRate);
    auto damaged = [&](const std::string& why) -> std::optional<std::vector<std::int16_t>> {
        if (damage) *damage = file.string() + ": " + why;
        return std::nullopt;
    };
    struct stat st {};
    // lstat looks at the entry itself, where stat would follow a link. An entry that cannot be
    // found is an ordinary miss and leaves damage unset.
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return damaged("a link, not a file");
    std::string bytes, why;
    if (!readRegularFile(file, sizeof(Header) + kMaxSamples * sizeof(std::int16_t), bytes, why)) {
        // damaged() puts the path in front, so a reason that already starts with it is cut to keep
        // it from appearing twice.
        const std::string prefix = file.string() + ": ";
        return damaged(why.starts_with(prefix) ? why.substr(prefix.size()) : why);
    }
    Header h{};
    if (bytes.size() < sizeof h) return damaged("truncated");
    std::memcpy(&h, bytes.data(), sizeof h);
    // The count is bounded here, before the next check multiplies it, so that product cannot
    // overflow.
    if (h.magic != kMagic || h.samples > kMaxSamples) return damaged("not a kept sound");
    // The length must match exactly, so extra bytes are refused as well as missing ones: 44100
    // samples need 24 + 88200 = 88224 bytes.
    if (bytes.size() != sizeof h + h.samples * sizeof(std::int16_t)) return damaged("wrong length");
    std::vector<std::int16_t> samples(static_cast<std::size_t>(h.samples));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data() + sizeof h, samples.size() * sizeof(std::int16_t));
    if (fnv(kFnvStart, samples.data(), samples.size() * sizeof(std::int16_t)) != h.checksum)
        return damaged("checksum mismatch");
    return samples;
}

bool SoundCache::write(const AudioClip& clip, int sampleRate,
                       const std::vector<std::int16_t>& samples) const {
    if (!enabled()) return false;
    const fs::path file = fileFor(clip, sampleRate);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    // A folder, a FIFO or a link at the name goes: the cache is the game's own.
    struct stat st {};
    // Only something other than a regular file is removed first; a regular file is simply replaced
    // by the rename.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fs::remove_all(file, ec);
        if (ec) return false;
    }
    fs::path aside = file;
    // The process id keeps two running copies of the program from writing to the same temporary
    // file. It sits in the entry's own folder, so the rename stays within one directory.
    aside += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        Header h{kMagic, samples.size(),
                 fnv(kFnvStart, samples.data(), samples.size() * sizeof(std::int16_t))};
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
        // Closing flushes the buffer, so the check that follows also catches a write that fails
        // only at that point, such as on a full disk.
        out.close();
        if (!out) {
            fs::remove(aside, ec);
            return false;
        }
    }
    fs::rename(aside, file, ec);
    if (ec) {
        fs::remove(aside, ec);
        return false;
    }
    return true;
}

// Only folders are removed; loose files beside them stay. A folder that cannot be deleted is
// passed over, while an error in listing ends the loop.
void SoundCache::removeOtherBuilds() const {
    if (!enabled()) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == build_) continue;
        std::error_code ignored;
        if (it->is_directory(ignored)) fs::remove_all(it->path(), ignored);
    }
}

} // namespace nn::platform
