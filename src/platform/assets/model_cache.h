#pragma once

// Imported models kept on disk, one file each, so that a later run reads them back without importing.
// A file names the key it was made for and carries a checksum of its contents; a file that does not
// match both is never used.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/assets/cache_file.h"
#include "platform/assets/model.h"

namespace nn::platform {

class ModelCache {
public:
    explicit ModelCache(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path fileFor(const std::string& key) const;

    enum class Read { Hit, Missing, Damaged };
    // Hit fills out; Damaged says why in reason.
    Read read(const std::string& key, std::shared_ptr<ModelMesh>& out, std::string* reason) const;
    // Written whole under a temporary name, then renamed over the old file; false with a reason.
    bool write(const std::string& key, const ModelMesh& mesh, std::string* reason) const;

private:
    std::filesystem::path folder_;
};

} // namespace nn::platform
