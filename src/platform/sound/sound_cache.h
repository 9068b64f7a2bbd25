#pragma once

// Made sounds kept on disk between runs, so that a start reads the music instead of making it again.
// An entry is one clip at one sample rate, made by one build of the program: sounds are made in code,
// so another build may make other samples and keeps entries of its own (the older builds' entries are
// removed). Each file carries its length and a checksum; a damaged or foreign file reads as missing
// and is written again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/audio.h"

namespace nn::platform {

class SoundCache {
public:
    // Entries go in folder/<build>; an empty folder keeps nothing. Nothing touches the disk yet.
    explicit SoundCache(std::filesystem::path folder, std::string build = buildIdentity());

    bool enabled() const { return !folder_.empty(); }
    // The samples kept for the clip at this rate, or nothing when there are none or they are damaged (then
    // why in damage, when given). The file is opened without waiting and read up to the longest clip: a
    // FIFO, a folder or a link to a device there is damage, not a wait or an endless read.
    std::optional<std::vector<std::int16_t>> read(const AudioClip& clip, int sampleRate,
                                                  std::string* damage = nullptr) const;
    // Keeps the samples (written aside, then renamed into place over whatever stood there). False when
    // the folder cannot be made or written.
    bool write(const AudioClip& clip, int sampleRate, const std::vector<std::int16_t>& samples) const;
    // Removes the entries of every other build.
    void removeOtherBuilds() const;

    std::filesystem::path fileFor(const AudioClip& clip, int sampleRate) const;

    // The running program's build: its GNU build id, else the executable's size and time.
    static std::string buildIdentity();

private:
    std::filesystem::path folder_; // the builds' parent folder
    std::string build_;
};

} // namespace nn::platform
