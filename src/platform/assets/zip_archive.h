#pragma once

// Read-only access to the entries of one zip archive.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nn::platform {

class ZipArchive {
public:
    // Nothing, with the reason in error, when the file is missing or is not a sound zip archive.
    static std::unique_ptr<ZipArchive> open(const std::filesystem::path& file, std::string* error);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // An entry by its name ("a/b.obj"; a leading slash and backslashes are accepted); an exact match is
    // preferred, then one that differs only in case.
    bool contains(std::string_view name) const;
    // An entry's size once unpacked, as its header says; nothing when there is no such entry.
    std::optional<std::uint64_t> unpackedSize(std::string_view name) const;
    // The whole entry, its checksum verified; nothing, with the reason in error, otherwise.
    std::optional<std::vector<unsigned char>> read(std::string_view name, std::string* error) const;

private:
    struct Handle;
    ZipArchive(std::filesystem::path file, Handle* handle);
    long long locate(std::string_view name) const;

    std::filesystem::path file_;
    Handle* handle_;
};

// "a/./b/../c.png" -> "a/c.png"; backslashes become slashes, leading slashes go. Empty when the path
// climbs out of the archive's root.
std::string normalizeEntryName(std::string_view name);

} // namespace nn::platform
