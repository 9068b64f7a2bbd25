/*
 * Turns one catalog entry's OBJ, read straight from its archive, into a mesh ready to draw.
 * importModel first counts what the OBJ holds and tests its limits, then lets Assimp parse it
 * through ArchiveFiles, loads the textures and merges the meshes into one vertex list with the
 * material baked into the vertices. After that it scales the model to the catalog's size,
 * simplifies it into two levels of detail and packs their index ranges. Bytes unpacked for Assimp
 * and for loadTexture are charged to a single budget in ArchiveFiles, and a failure ends the
 * import with a reason.
 */
#include "platform/assets/model_import.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <meshoptimizer.h>

#include "platform/assets/zip_archive.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace nn::platform {
namespace {

// Version of what this file makes: raise it whenever the output changes for the same input.
constexpr int kImporterVersion = 3;

// One unpacked file held in memory for Assimp to read. pos_ stays between 0 and the size, so the
// subtractions below cannot wrap round.
class MemoryStream : public Assimp::IOStream {
public:
    explicit MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0) return 0;
        // Whole elements alone are copied: with 10 bytes left and a size of 4, two elements go out
        // and the last two bytes stay unread.
        size_t available = (bytes_.size() - pos_) / size;
        size_t n = std::min(count, available);
        std::memcpy(buffer, bytes_.data() + pos_, n * size);
        pos_ += n * size;
        return n;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t target = 0;
        if (origin == aiOrigin_SET) {
            target = offset;
        } else if (origin == aiOrigin_CUR) {
            // Compared with what is left, because pos_ + offset could wrap round.
            if (offset > bytes_.size() - pos_) return aiReturn_FAILURE;
            target = pos_ + offset;
        } else {
            if (offset > bytes_.size()) return aiReturn_FAILURE;
            // Counted back from the end, so an offset of 0 is the end itself.
            target = bytes_.size() - offset;
        }
        if (target > bytes_.size()) return aiReturn_FAILURE;
        pos_ = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return pos_; }
    size_t FileSize() const override { return bytes_.size(); }
    void Flush() override {}

private:
    std::vector<unsigned char> bytes_;
    size_t pos_ = 0;
};

// Files are looked up as named, then beside the OBJ.
class ArchiveFiles : public Assimp::IOSystem {
public:
    // Holds a reference to the archive, which must outlive this object.
    ArchiveFiles(const ZipArchive& archive, std::string folder, std::uint64_t budget)
        : archive_(archive), folder_(std::move(folder)), budget_(budget) {}

    // Counts unpacked bytes against the model's budget; false (and why in lastError) past it.
    bool spend(std::uint64_t bytes, const std::string& what) {
        // The bytes stay charged after a refusal, so once the budget is passed later calls fail
        // too; lastError keeps the first reason.
        spent_ += bytes;
        if (spent_ <= budget_) return true;
        if (lastError.empty())
            lastError = what + " takes the model past " + std::to_string(budget_ >> 20) + " MB unpacked";
        return false;
    }
    // The OBJ, read once before the import looks at it.
    void keep(std::string name, std::vector<unsigned char> bytes) {
        keptName_ = std::move(name);
        kept_ = std::move(bytes);
    }

    // Gives the entry's name in the archive, or an empty string when neither place has it. For a
    // model in the folder chairs, wood.mtl is tried as it stands and then as chairs/wood.mtl.
    std::string resolve(const char* file) const {
        std::string name = normalizeEntryName(file);
        if (!name.empty() && archive_.contains(name)) return name;
        std::string beside = normalizeEntryName(folder_ + "/" + file);
        if (!beside.empty() && archive_.contains(beside)) return beside;
        return {};
    }
    bool Exists(const char* file) const override { return !resolve(file).empty(); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // The archive is read and not written, so a writing mode gets no stream.
        if (mode && std::strchr(mode, 'w')) return nullptr;
        std::string name = resolve(file);
        if (name.empty()) return nullptr;
        // importModel has already charged and unpacked the OBJ, so it is neither charged nor
        // unpacked again. The stream gets a copy, which leaves the kept bytes for another Open.
        if (!keptName_.empty() && name == keptName_) return new MemoryStream(kept_);
        auto size = archive_.unpackedSize(name);
        // Charged by the size the archive states, before the entry is unpacked.
        if (!size || !spend(*size, name)) return nullptr;
        auto bytes = archive_.read(name, &lastError);
        if (!bytes) return nullptr;
        return new MemoryStream(std::move(*bytes));
    }
    // Open hands out streams made with new; Assimp gives them back here to be freed.
    void Close(Assimp::IOStream* stream) override { delete stream; }

    std::string lastError;

private:
    const ZipArchive& archive_;
    std::string folder_;
    std::uint64_t budget_;
    std::uint64_t spent_ = 0;
    std::string keptName_;
    std::vector<unsigned char> kept_;
};

// What an OBJ lists, counted before it is imported: vertices, faces (as triangles), every number of its
// positions, normals and texture places finite, and the material files it names.
struct ObjCount {
    std::size_t vertices = 0;
    std::size_t faces = 0;
    std::size_t line = 0; // of the first number that is not finite, or 0
    std::vector<std::string> materialFiles;
};

// One pass over the text, run before Assimp, so that importModel can test its limits without
// building a scene.
ObjCount countObj(const std::vector<unsigned char>& bytes) {
    ObjCount out;
    std::size_t pos = 0, line = 0;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && text[end] != '\n')
            ++end;
        ++line;
        std::string_view l(text + pos, end - pos);
        pos = end + 1;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        if (l.size() < 2) continue;
        if (l[0] == 'v' && (l[1] == ' ' || l[1] == '\t' || ((l[1] == 'n' || l[1] == 't') && l.size() > 2))) {
            if (l[1] == ' ' || l[1] == '\t') ++out.vertices;
            // The first bad line is enough to report; later vertices are still counted.
            if (out.line) continue;
            // A copy, because strtod needs a terminated string and the view into the file has
            // none. One letter is cut off for v, two for vn and vt. Reading stops at the first
            // text that is no number.
            std::string numbers(l.substr(l[1] == ' ' || l[1] == '\t' ? 1 : 2));
            const char* p = numbers.c_str();
            for (;;) {
                char* next = nullptr;
                double v = std::strtod(p, &next);
                if (next == p) break;
                if (!std::isfinite(v)) {
                    out.line = line;
                    break;
                }
                p = next;
            }
        } else if (l[0] == 'f' && (l[1] == ' ' || l[1] == '\t')) {
            std::size_t corners = 0;
            bool inWord = false;
            // Counts the words after the f: "f 1 2 3 4" has four corners and so makes two
            // triangles. A CR counts as a blank, or a line ending in CR LF could gain a corner.
            for (char c : l.substr(1)) {
                bool blank = c == ' ' || c == '\t' || c == '\r';
                if (!blank && !inWord) ++corners;
                inWord = !blank;
            }
            out.faces += corners > 2 ? corners - 2 : 0;
        } else if (l.starts_with("mtllib") && l.size() > 7) {
            std::string_view name = l.substr(6);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
                name.remove_prefix(1);
            // Lines that end in CR LF leave a CR here, which would keep the name from matching its
            // entry.
            while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
                name.remove_suffix(1);
            if (!name.empty()) out.materialFiles.emplace_back(name);
        }
    }
    return out;
}

// Empty for an entry at the archive's root.
std::string folderOf(const std::string& entry) {
    std::string n = normalizeEntryName(entry);
    auto slash = n.rfind('/');
    return slash == std::string::npos ? std::string() : n.substr(0, slash);
}

// Loads an image as size x size RGBA8, whatever its own shape. error must not be null here: each
// way of failing writes a reason to it. After a failure out may be partly filled and is not to be
// used.
bool loadTexture(const ZipArchive& archive, const std::string& folder, const std::string& file, int size,
                 const ImportSettings& settings, ArchiveFiles& files, ModelTexture& out, std::string* error) {
    // As written beside the OBJ, from the archive's root, or (for a path from the author's own disk,
    // "C:\\...\\wood.jpg") by its file name beside the OBJ.
    std::string name = normalizeEntryName(folder + "/" + file);
    if (name.empty() || !archive.contains(name)) name = normalizeEntryName(file);
    if (name.empty() || !archive.contains(name)) {
        std::size_t cut = file.find_last_of("/\\:");
        std::string base = cut == std::string::npos ? file : file.substr(cut + 1);
        std::string beside = normalizeEntryName(folder + "/" + base);
        if (!beside.empty() && archive.contains(beside)) name = beside;
    }
    std::string why;
    auto packed = name.empty() ? std::nullopt : archive.unpackedSize(name);
    // An image is charged twice: for its file as it comes out of the archive here, and for its
    // pixels below, where 2048 x 2048 costs another 16 MB.
    if (packed && !files.spend(*packed, "image " + file)) {
        *error = files.lastError;
        return false;
    }
    auto bytes = name.empty() ? std::nullopt : archive.read(name, &why);
    if (!bytes) {
        *error = "image " + file + ": " + (why.empty() ? "not in the archive" : why);
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // stb takes the length as an int, so a larger one would be cut by the casts below.
    if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        *error = "image " + file + ": too large";
        return false;
    }
    // Its size before it is unpacked: a small file may hold a picture too large to hold.
    if (!stbi_info_from_memory(bytes->data(), static_cast<int>(bytes->size()), &w, &h, &channels)) {
        *error = "image " + file + ": " + stbi_failure_reason();
        return false;
    }
    if (w > settings.largestImageSide || h > settings.largestImageSide) {
        *error = "image " + file + ": " + std::to_string(w) + " x " + std::to_string(h) +
                 " pixels, more than " + std::to_string(settings.largestImageSide) + " a side";
        return false;
    }
    if (!files.spend(static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4, "image " + file)) {
        *error = files.lastError;
        return false;
    }
    // The last argument asks for four channels, so pixels is RGBA whatever the file holds;
    // channels tells what it held.
    stbi_uc* pixels =
        stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &w, &h, &channels, 4);
    if (!pixels) {
        *error = "image " + file + ": " + stbi_failure_reason();
        return false;
    }
    out.name = file;
    out.width = size;
    out.height = size;
    out.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
    // Filtered as sRGB with channel 3 as alpha: colours are averaged in linear light, which keeps
    // a shrunken image from darkening, while alpha is taken as linear already.
    int ok = stbir_resize_uint8_srgb(pixels, w, h, 0, out.rgba.data(), size, size, 0, 4, 3, 0);
    // Freed before ok is looked at, so that both ways out release the pixels.
    stbi_image_free(pixels);
    if (!ok) {
        *error = "image " + file + ": cannot be resampled";
        return false;
    }
    // Images list their top row first; texture coordinates count from the bottom.
    std::size_t row = static_cast<std::size_t>(size) * 4;
    // With a size of 4, rows 0 and 3 and rows 1 and 2 change places; an odd size leaves the middle
    // row where it is.
    for (int y = 0; y < size / 2; ++y)
        std::swap_ranges(out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         out.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         out.rgba.begin() + static_cast<std::ptrdiff_t>((size - 1 - y) * row));
    return true;
}

// What a vertex takes over from its material. The defaults also serve a mesh whose material index
// is out of range.
struct MaterialLook {
    glm::vec4 color{0.8f, 0.8f, 0.8f, 1};
    float texture = -1;
    float glow = 0;
};

// Simplifies toward target indices; the sloppy simplifier takes over when the careful one stalls above
// sloppyAbove times the target (it keeps every seam between materials, which can leave most of a busy
// model in place).
std::vector<std::uint32_t> simplify(const std::vector<std::uint32_t>& indices,
                                    const std::vector<ModelVertex>& vertices, std::size_t target, float error,
                                    float sloppyAbove) {
    // Also keeps an empty list away from vertices[0] below.
    if (indices.size() <= target) return indices;
    std::vector<std::uint32_t> out(indices.size());
    const float* positions = &vertices[0].position.x;
    std::size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions, vertices.size(),
                                     sizeof(ModelVertex), target, error, 0, nullptr);
    // For a target of 3,000 indices and a sloppyAbove of 2, a careful result of 7,500 is over
    // 6,000, so the sloppy one is tried with twice the error allowed.
    if (static_cast<float>(n) > static_cast<float>(target) * sloppyAbove) {
        std::vector<std::uint32_t> sloppy(indices.size());
        std::size_t m =
            meshopt_simplifySloppy(sloppy.data(), indices.data(), indices.size(), positions, vertices.size(),
                                   sizeof(ModelVertex), target, error * 2, nullptr);
        // The sloppy simplifier can collapse a model to nothing, so its result is taken when it
        // holds at least one triangle and is smaller than the careful one.
        if (m >= 3 && m < n) {
            sloppy.resize(m);
            return sloppy;
        }
    }
    out.resize(n);
    return out;
}

// The cache order comes first because the overdraw pass works on its result; 1.05 lets that pass
// worsen the vertex cache efficiency by up to 5 percent.
void optimizeOrder(std::vector<std::uint32_t>& indices, const std::vector<ModelVertex>& vertices) {
    if (indices.empty()) return;
    meshopt_optimizeVertexCache(indices.data(), indices.data(), indices.size(), vertices.size());
    meshopt_optimizeOverdraw(indices.data(), indices.data(), indices.size(), &vertices[0].position.x,
                             vertices.size(), sizeof(ModelVertex), 1.05f);
}

// One use of a mesh in the scene. A mesh that several nodes refer to is listed once for each, with
// that node's transform. The pointer is good as long as the importer holds the scene.
struct Placed {
    const aiMesh* mesh;
    aiMatrix4x4 transform;
    bool shown;
};

// Whether a part named so is shown: parts lists names to keep, or, starting with '!', names to leave
// out; a name matches every part whose name begins with it ("Door" matches "Door.001").
bool partShown(const std::string& name, const std::vector<std::string>& parts) {
    bool anyKeep = false, kept = false;
    for (const std::string& p : parts) {
        bool drop = !p.empty() && p[0] == '!';
        std::string_view prefix = drop ? std::string_view(p).substr(1) : std::string_view(p);
        bool match = !prefix.empty() && std::string_view(name).substr(0, prefix.size()) == prefix;
        // A name to leave out wins wherever it stands in the list: with "Door" and "!Door.002",
        // Door.001 is shown and Door.002 is not.
        if (drop && match) return false;
        if (!drop) {
            anyKeep = true;
            kept = kept || match;
        }
    }
    // When the list holds no names to keep, whatever was not left out is shown.
    return !anyKeep || kept;
}

// Walks the node tree and multiplies the transforms on the way down, so each entry's transform
// leads from the mesh's space to the scene's. decided and shown hand a verdict once reached on to
// the nodes below.
void collectMeshes(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                   const std::vector<std::string>& parts, bool decided, std::vector<Placed>& out,
                   bool shown = true) {
    aiMatrix4x4 transform = parent * node.mTransformation;
    // The outermost named part decides for everything inside it.
    if (!decided && node.mName.length > 0 && &node != scene.mRootNode) {
        shown = partShown(node.mName.C_Str(), parts);
        decided = true;
    }
    // Meshes with no named node to decide for them are judged by an empty name, which no prefix
    // matches: they are shown unless parts lists names to keep.
    for (unsigned i = 0; i < node.mNumMeshes; ++i)
        if (node.mMeshes[i] < scene.mNumMeshes)
            out.push_back(
                {scene.mMeshes[node.mMeshes[i]], transform, decided ? shown : partShown("", parts)});
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        collectMeshes(scene, *node.mChildren[i], transform, parts, decided, out, shown);
}

} // namespace

// Names the settings that shape the result, so that a change to one of them gives another key. The
// limits on bytes, image sides, vertices and faces are absent, since they decide whether an import
// succeeds and not what it makes. The model and its parts are not in it either, so this text alone
// does not identify a mesh.
std::string ImportSettings::key() const {
    return "importer " + std::to_string(kImporterVersion) + ", textures " + std::to_string(textureSize) +
           ", triangles " + std::to_string(trianglesPerMetre) + "/m in " + std::to_string(minTriangles) +
           ".." + std::to_string(maxTriangles) + ", low detail " + std::to_string(lowDetailRatio) + " / " +
           std::to_string(lowDetailError);
}

// Gives null on failure, with the reason in error unless that is null. parts picks what is drawn,
// by the rules of partShown; an empty list shows the whole model.
std::shared_ptr<ModelMesh> importModel(const ZipArchive& archive, const CatalogEntry& entry,
                                       const ImportSettings& settings, std::string* error,
                                       const std::vector<std::string>& parts) {
    std::string why;
    auto fail = [&](const std::string& reason) -> std::shared_ptr<ModelMesh> {
        if (error) *error = reason;
        return nullptr;
    };
    const std::string folder = folderOf(entry.model);
    Assimp::Importer importer;
    auto* files = new ArchiveFiles(archive, folder, settings.largestModelBytes);
    // files is still used below: the pointer stays good while importer lives, which is until this
    // function returns.
    importer.SetIOHandler(files); // the importer owns it
    // Together with aiProcess_SortByPType this drops points and lines, so that the meshes left
    // hold triangles.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                           aiProcess_GenSmoothNormals | aiProcess_SortByPType | aiProcess_FindInvalidData |
                           aiProcess_FindDegenerates;
    std::string objName = normalizeEntryName(entry.model);
    if (objName.empty() || !archive.contains(objName))
        return fail("model " + entry.model + " is not in " + archive.file().filename().string());
    // Counted before the import takes the memory: a few packed bytes can unpack to gigabytes.
    auto objSize = archive.unpackedSize(objName);
    if (!objSize || !files->spend(*objSize, "model " + entry.model)) return fail(files->lastError);
    auto objBytes = archive.read(objName, &why);
    if (!objBytes) return fail("model " + entry.model + ": " + why);
    const ObjCount counted = countObj(*objBytes);
    if (counted.line)
        return fail("model " + entry.model + ": line " + std::to_string(counted.line) +
                    " holds a number that is not finite");
    if (counted.vertices > settings.mostVertices)
        return fail("model " + entry.model + ": " + std::to_string(counted.vertices) +
                    " vertices, more than " + std::to_string(settings.mostVertices));
    if (counted.faces > settings.mostFaces)
        return fail("model " + entry.model + ": " + std::to_string(counted.faces) + " triangles, more than " +
                    std::to_string(settings.mostFaces));
    // Without its materials file every part would come out in the default grey, silently. The importer
    // falls back on the OBJ's own name with .mtl, as some archives need.
    const std::string ownMaterials = std::filesystem::path(objName).stem().string() + ".mtl";
    // For models/chair.obj the fallback is chair.mtl, which Exists also looks for beside the OBJ.
    for (const std::string& m : counted.materialFiles)
        if (!files->Exists(m.c_str()) && !files->Exists(ownMaterials.c_str()))
            return fail("model " + entry.model + ": its materials file " + m + " is not in " +
                        archive.file().filename().string());
    // Kept under the normalized name, the one Open compares with. The bytes are moved out, so
    // objBytes must not be read after this.
    files->keep(objName, std::move(*objBytes));
    const aiScene* scene = importer.ReadFile(objName, flags);
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        std::string reason = importer.GetErrorString();
        // Assimp sees no more than a file that did not open; lastError adds the reason noted in
        // ArchiveFiles, such as a budget that ran out.
        if (!files->lastError.empty()) reason += (reason.empty() ? "" : "; ") + files->lastError;
        return fail("model " + entry.model + ": " + (reason.empty() ? "cannot be imported" : reason));
    }
    // An MTL that cannot be read leaves the default material on every mesh: the OBJ names one it lacks.
    if (!files->lastError.empty()) return fail(files->lastError);

    auto mesh = std::make_shared<ModelMesh>();
    mesh->id = entry.id;
    std::vector<MaterialLook> looks(scene->mNumMaterials);
    // Images already loaded, by the path the material gives: materials that share one get the same
    // index, and it is charged and kept once.
    std::map<std::string, int> textureIndex;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial* m = scene->mMaterials[i];
        MaterialLook& look = looks[i];
        // Get leaves its argument alone when the material lacks the value, so what is set here
        // serves as the default.
        aiColor3D kd(0.8f, 0.8f, 0.8f), ke(0, 0, 0);
        float opacity = 1;
        m->Get(AI_MATKEY_COLOR_DIFFUSE, kd);
        m->Get(AI_MATKEY_COLOR_EMISSIVE, ke);
        m->Get(AI_MATKEY_OPACITY, opacity);
        look.color = {kd.r, kd.g, kd.b, std::clamp(opacity, 0.0f, 1.0f)};
        // Emission becomes a yes or no; its colour is not kept.
        look.glow = ke.r + ke.g + ke.b > 0.01f ? 1.0f : 0.0f;
        aiString path;
        if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path) == aiReturn_SUCCESS && path.length > 0) {
            std::string file = path.C_Str();
            auto it = textureIndex.find(file);
            if (it == textureIndex.end()) {
                ModelTexture t;
                if (!loadTexture(archive, folder, file, settings.textureSize, settings, *files, t, &why))
                    return fail(why);
                // The index is read before push_back, so it is the place the new texture is about
                // to fill.
                it = textureIndex.emplace(file, static_cast<int>(mesh->textures.size())).first;
                mesh->textures.push_back(std::move(t));
            }
            look.texture = static_cast<float>(it->second);
        }
    }

    // The catalogs' models are right-handed (x right, y up, front towards +z); the engine's space is
    // left-handed with the same axes, so x turns round after the catalog's own rotation.
    const glm::mat3 rotation = glm::mat3(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)) *
                               entry.rotation.value_or(glm::mat3(1));
    std::vector<ModelVertex>& vertices = mesh->vertices;
    std::vector<std::uint32_t> opaque, transparent;
    std::vector<Placed> placed;
    collectMeshes(*scene, *scene->mRootNode, aiMatrix4x4(), parts, false, placed);
    bool anyShown = false;
    for (const Placed& pm : placed) {
        const aiMesh* am = pm.mesh;
        if (!(am->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || am->mNumVertices == 0) continue;
        // Indices are 32 bits wide, so the merged list is held to half their range before base is
        // narrowed below.
        if (vertices.size() + am->mNumVertices > std::numeric_limits<std::uint32_t>::max() / 2)
            return fail("model " + entry.model + ": too many vertices");
        const MaterialLook look =
            am->mMaterialIndex < looks.size() ? looks[am->mMaterialIndex] : MaterialLook{};
        // Normals need the inverse transpose, or a node that stretches its mesh unevenly would
        // tilt them off the surface.
        aiMatrix3x3 normalTransform = aiMatrix3x3(pm.transform);
        normalTransform.Inverse().Transpose();
        // A face counts from its own mesh's first vertex; base moves its indices to their place in
        // the merged list.
        auto base = static_cast<std::uint32_t>(vertices.size());
        for (unsigned v = 0; v < am->mNumVertices; ++v) {
            ModelVertex out{};
            const aiVector3D p = pm.transform * am->mVertices[v];
            out.position = rotation * glm::vec3(p.x, p.y, p.z);
            if (am->mNormals) {
                const aiVector3D n = normalTransform * am->mNormals[v];
                out.normal = rotation * glm::vec3(n.x, n.y, n.z);
            }
            if (am->mTextureCoords[0]) out.uv = {am->mTextureCoords[0][v].x, am->mTextureCoords[0][v].y};
            out.color = look.color;
            out.texture = look.texture;
            out.glow = look.glow;
            vertices.push_back(out);
        }
        // Parts left out still count for the model's size, so the parts shown keep their place in it.
        if (!pm.shown) continue;
        anyShown = true;
        // Sorted by the material's opacity alone: clear pixels in a texture do not move a mesh to
        // the transparent list.
        auto& target = look.color.a < 0.99f ? transparent : opaque;
        for (unsigned f = 0; f < am->mNumFaces; ++f) {
            const aiFace& face = am->mFaces[f];
            if (face.mNumIndices != 3) continue;
            for (int k = 0; k < 3; ++k)
                target.push_back(base + face.mIndices[k]);
        }
    }
    if (!parts.empty() && !anyShown)
        return fail("model " + entry.model + ": no part matches the parts asked for");
    // A model none of whose materials shines by itself glows all over when its renderer asks it to
    // (a lamp's shade drawn as a part of its own, a window in the moonlight).
    if (std::none_of(vertices.begin(), vertices.end(), [](const ModelVertex& v) { return v.glow > 0; }))
        for (ModelVertex& v : vertices)
            v.glow = 1;
    // Counts the triangles of the parts shown, before simplification.
    mesh->sourceTriangles = static_cast<int>((opaque.size() + transparent.size()) / 3);
    if (mesh->sourceTriangles == 0) return fail("model " + entry.model + ": no triangles");

    // To the catalog's size, standing on its base.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const auto& v : vertices) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z))
            return fail("model " + entry.model + ": a vertex is not a number");
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    glm::vec3 target = entry.size / 100.0f;
    glm::vec3 extent = hi - lo;
    glm::vec3 scale(1);
    // A side with next to no extent cannot be divided by and keeps a scale of 1.
    for (int a = 0; a < 3; ++a)
        scale[a] = extent[a] > 1e-6f ? target[a] / extent[a] : 1.0f;
    // Scaling is about the origin, so the shift is worked out in scaled units. If x runs from 2 to
    // 6 and the catalog says 80 cm, the scale is 0.2 and the offset -0.8, and x ends up from -0.4
    // to 0.4. For y the lowest point moves to 0 instead of the middle.
    glm::vec3 offset(-(lo.x + hi.x) * 0.5f * scale.x, -lo.y * scale.y, -(lo.z + hi.z) * 0.5f * scale.z);
    for (auto& v : vertices) {
        v.position = v.position * scale + offset;
        // Divided by the scale where positions are multiplied, which keeps normals at right angles
        // to a surface stretched unevenly. A normal with no length becomes straight up, as
        // dividing by its length would give NaN.
        glm::vec3 n = v.normal / scale;
        float len = glm::length(n);
        v.normal = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
    }
    // A rotation that mirrors the model turns its triangles inside out.
    if (glm::determinant(rotation) < 0) {
        // Turning x round has a determinant of -1, so a plain catalog rotation, or none, leads
        // here. A catalog matrix that mirrors too brings the product back above zero, and the
        // order stays.
        for (auto* list : {&opaque, &transparent})
            for (std::size_t i = 0; i + 2 < list->size(); i += 3)
                std::swap((*list)[i + 1], (*list)[i + 2]);
    }
    // The box of what is drawn: the whole model, or the parts asked for.
    glm::vec3 shownLo(std::numeric_limits<float>::max()), shownHi(std::numeric_limits<float>::lowest());
    // Goes through the indices because vertices still holds the parts left out, and runs after the
    // scaling so that the box is in metres.
    for (const auto* list : {&opaque, &transparent})
        for (std::uint32_t i : *list) {
            shownLo = glm::min(shownLo, vertices[i].position);
            shownHi = glm::max(shownHi, vertices[i].position);
        }
    mesh->boundsMin = shownLo;
    mesh->boundsMax = shownHi;

    // Levels of detail, shared out between the opaque and the transparent triangles.
    const auto total = static_cast<double>(opaque.size() + transparent.size());
    // The cap grows with the model's diagonal: a size of 1 x 2 x 2 m has a diagonal of 3 m, so
    // 2,000 triangles per metre would give 6,000 before the clamp. minTriangles must not be above
    // maxTriangles, as std::clamp requires.
    const double cap =
        std::clamp(static_cast<double>(glm::length(target)) * settings.trianglesPerMetre,
                   static_cast<double>(settings.minTriangles), static_cast<double>(settings.maxTriangles));
    // Splits a number of triangles by the list's part of the total and returns it in indices, a
    // multiple of three. With 24,000 opaque and 6,000 transparent indices, 5,000 triangles give
    // the opaque list 4,000 of them, or 12,000 indices. A tiny list still gets one triangle.
    auto share = [&](const std::vector<std::uint32_t>& part, double triangles) {
        return static_cast<std::size_t>(std::max(3.0, std::floor(triangles * part.size() / total) * 3));
    };
    std::vector<std::uint32_t> full[2], low[2];
    const std::vector<std::uint32_t>* lists[2] = {&opaque, &transparent};
    for (int p = 0; p < 2; ++p) {
        if (lists[p]->empty()) continue;
        full[p] = simplify(*lists[p], vertices, share(*lists[p], cap), 0.01f, 2.0f);
        optimizeOrder(full[p], vertices);
        // The ratio is taken of what the model really has when that is under the cap: 2,000
        // triangles under a cap of 5,000 are reduced from 2,000, not from 5,000.
        double lowTriangles = std::min(cap, total / 3) * settings.lowDetailRatio;
        // Starts from the full level, which has less to work through than the source; the share is
        // still weighed by the source lists, as total is.
        low[p] = simplify(full[p], vertices, share(*lists[p], lowTriangles), settings.lowDetailError, 1.5f);
        optimizeOrder(low[p], vertices);
    }
    std::vector<std::uint32_t>& indices = mesh->indices;
    // An empty list gets a count of 0 at the current end, which the range check in the model cache
    // accepts.
    auto append = [&](const std::vector<std::uint32_t>& list, IndexRange& range) {
        range.first = static_cast<std::uint32_t>(indices.size());
        range.count = static_cast<std::uint32_t>(list.size());
        indices.insert(indices.end(), list.begin(), list.end());
    };
    append(full[0], mesh->opaque[kFullDetail]);
    append(full[1], mesh->transparent[kFullDetail]);
    append(low[0], mesh->opaque[kLowDetail]);
    append(low[1], mesh->transparent[kLowDetail]);
    // Vertices in the order they are first drawn; those no level uses go.
    std::vector<ModelVertex> fetched(vertices.size());
    // Rewrites the indices in place to match the new vertex order and returns how many vertices
    // are used. It needs the finished index list, so it follows the last append; the ranges still
    // hold because no index changes its place. The vertices of parts left out drop away here.
    std::size_t used = meshopt_optimizeVertexFetch(fetched.data(), indices.data(), indices.size(),
                                                   vertices.data(), vertices.size(), sizeof(ModelVertex));
    fetched.resize(used);
    vertices = std::move(fetched);
    return mesh;
}

} // namespace nn::platform
