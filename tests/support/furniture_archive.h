#pragma once

// A small furniture archive made by the tests: a catalog (Latin-1, with an escape and a continued line),
// a two-material box with an image, the same box turned on its side, a pyramid, and a model whose
// image is missing.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <zip.h>

namespace nn::platform::test {

// A 4x2 image: the top row red, the bottom row green.
inline std::string twoRowPng() {
    std::vector<unsigned char> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            px.insert(px.end(), {static_cast<unsigned char>(y == 0 ? 255 : 0),
                                 static_cast<unsigned char>(y == 0 ? 0 : 255), 0, 255});
        }
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<char*>(data), static_cast<std::size_t>(size));
        },
        &out, 4, 2, 4, px.data(), 16);
    return out;
}

// A box 2 x 1 x 4 (in the model's own units) made of two materials: a painted, textured body below
// and a pane of glass on top.
inline const char* kBoxObj = R"(mtllib box.mtl
v -1 0 -2
v 1 0 -2
v 1 0 2
v -1 0 2
v -1 1 -2
v 1 1 -2
v 1 1 2
v -1 1 2
vt 0 0
vt 1 0
vt 1 1
vt 0 1
o Body
usemtl painted
f 1/1 2/2 3/3 4/4
f 1/1 5/4 6/3 2/2
f 2/1 6/4 7/3 3/2
f 3/1 7/4 8/3 4/2
f 4/1 8/4 5/3 1/2
o Lid.001
usemtl glass
f 5/1 8/2 7/3 6/4
)";
inline const char* kBoxMtl = R"(newmtl painted
Kd 0.2 0.4 0.6
map_Kd ../textures/paint.png
newmtl glass
Kd 0.9 0.9 1.0
d 0.4
)";

struct Archive {
    std::vector<std::pair<std::string, std::string>> files;
};

inline void writeZip(const std::filesystem::path& file, const Archive& a) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : a.files) {
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

inline const char* kPyramidObj = R"(v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v 0 2 0
f 1 2 3 4
f 1 5 2
f 2 5 3
f 3 5 4
f 4 5 1
)";

// The catalog lists the box twice (as is, and turned on its side), a pyramid and a model whose image
// is missing.
inline Archive testArchive() {
    std::string catalog = "name=Test models\n"
                          "license=Free for tests\n"
                          "# a comment\n"
                          "id#1=Test#box\n"
                          "name#1=Painted box\n"
                          "creator#1=Ren\xe9 \\u00c5se\n" // Latin-1 and an escape
                          "model#1=/models/box/box.obj\n"
                          "width#1=50\n"
                          "depth#1=100\n"
                          "height#1=20\n"
                          "id#3=Test#sideways\n"
                          "name#3=Box on its side\n"
                          "model#3=/models/box/box.obj\n"
                          "modelRotation#3=1 0 0 0 0 1 0 -1 0\n"
                          "width#3=50\n"
                          "depth#3=\\\n    30\n" // a continued line
                          "height#3=120\n"
                          "id#4=Test#noImage\n"
                          "model#4=/models/bare/bare.obj\n"
                          "width#4=10\n"
                          "depth#4=10\n"
                          "height#4=10\n"
                          "id#6=Test#pyramid\n"
                          "model#6=/models/pyramid.obj\n"
                          "width#6=40\n"
                          "depth#6=40\n"
                          "height#6=40\n"
                          "id#5=Test#sizeless\n"
                          "model#5=/models/box/box.obj\n";
    std::string bareObj = std::string(kBoxObj);
    bareObj.replace(bareObj.find("box.mtl"), 7, "bare.mtl");
    return {{{"PluginFurnitureCatalog.properties", catalog},
             {"models/box/box.obj", kBoxObj},
             {"models/box/box.mtl", kBoxMtl},
             {"models/textures/paint.png", twoRowPng()},
             {"models/bare/bare.obj", bareObj},
             {"models/pyramid.obj", kPyramidObj},
             {"models/bare/bare.mtl", "newmtl painted\nmap_Kd missing.png\nnewmtl glass\n"}}};
}

} // namespace nn::platform::test
