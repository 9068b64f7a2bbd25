// The furnished house in a window: two rooms seen from where a player stands, each looking at a model
// lit by the room's lamp. The picture is not blank and the model stands out brighter than the room.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run_game.h"
#include "platform/assets/model_library.h"
#include "platform/render/sdl_window.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

#include <stb/stb_image.h>

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks in real screenshots that a lamp-lit model stands out from its room. For each room the
// shipped scenes are copied and the copy is edited so that the player starts at the given point
// with the model in the middle of the view. The game then draws one picture off screen, and the
// grey level of its centre is compared with the whole. The fixture skips the test beforehand if no
// OpenGL window opens or the furniture models are not installed.
struct Room {
    const char* name;
    float x, y, z;    // where the player stands
    float tx, ty, tz; // the model looked at
};

// Grey levels of a screenshot.
struct Picture {
    int width = 0, height = 0;
    std::vector<double> grey;

    static Picture load(const fs::path& file) {
        Picture p;
        int channels = 0;
        // Three channels are asked for whatever the file holds, which the steps of 3 below count
        // on; a file that cannot be opened leaves the sizes at 0.
        unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
        if (!data) return p;
        for (int i = 0; i < p.width * p.height; ++i)
            p.grey.push_back((data[3 * i] + data[3 * i + 1] + data[3 * i + 2]) / 3.0);
        stbi_image_free(data);
        return p;
    }
    // The right and bottom edges are left out, and nothing clips the box, so it must lie inside
    // the picture.
    double mean(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                sum += grey[static_cast<std::size_t>(y * width + x)];
        return n ? sum / n : 0;
    }
    // Standard deviation of the grey levels: 0 for a picture of one colour.
    double spread() const {
        double m = mean(0, 0, width, height), sum = 0;
        for (double g : grey)
            sum += (g - m) * (g - m);
        return std::sqrt(sum / static_cast<double>(grey.size()));
    }
};

class FurnishedRooms : public ::testing::TestWithParam<Room> {
protected:
    // The driver is set in this process's environment, which the game started later inherits, so
    // the probe and the game ask for the same kind of window.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::SdlWindow probe;
        std::string error;
        if (!probe.open(platform::Settings{}, {}, &error))
            GTEST_SKIP() << "no offscreen OpenGL window: " << error;
        platform::Log log;
        if (!platform::ModelLibrary(log, {}).available())
            GTEST_SKIP() << "the furniture package is not installed";
    }
    platform::test::TempDir dir;
};

// The second night's start point moved to the room, the view turned to the model.
void placePlayer(const fs::path& scenes, const Room& room) {
    fs::path file = scenes / "gameplay.json";
    json scene = json::parse(std::ifstream(file));
    const float dx = room.tx - room.x, dz = room.tz - room.z, dy = room.ty - (room.y + 1.6f);
    const float yaw = std::atan2(dx, dz) * 180.0f / 3.14159265f;
    // Seen from 1.6 above the start point, the sofa is 2.8 ahead and 1.25 down, so pitch is about
    // +24 degrees; positive pitch looks down and yaw 0 faces +z.
    const float pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 180.0f / 3.14159265f;
    for (json& root : scene["objects"]) {
        if (root.value("name", "") == "StartPoints")
            for (json& c : root["children"])
                if (c["name"] == "Night 2") {
                    // Night 2 is level index 1 in the test's arguments. The turn goes on the start
                    // point and the tilt on the camera.
                    c["position"] = {room.x, room.y, room.z};
                    c["rotation"] = {0, yaw, 0};
                }
        if (root.value("name", "") == "Player")
            for (json& c : root["children"])
                if (c["name"] == "PlayerCam") c["rotation"] = {pitch, 0, 0};
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the game reads it.
    std::ofstream(file) << scene.dump();
}

TEST_P(FurnishedRooms, ShowTheirLitModelBrighterThanTheRoom) {
    const Room& room = GetParam();
    fs::path scenes = dir / "scenes";
    fs::copy(NINENIGHTS_SCENES_DIR, scenes, fs::copy_options::recursive);
    placePlayer(scenes, room);
    fs::path shot = dir / "room.png";
    test::GameRun r = test::runGame("--scene 3 --level 1 --scenes '" + scenes.string() + "' --data-dir '" +
                                    (dir / "data").string() +
                                    "' --windowed --no-interface --width 640 --height 360 "
                                    "--screenshot '" +
                                    shot.string() + "' --screenshot-at 1.5");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("models: "), std::string::npos) << r.out; // no model failed
    Picture p = Picture::load(shot);
    ASSERT_EQ(p.width, 640) << r.out;
    const double frame = p.mean(0, 0, p.width, p.height);
    // A 48 by 48 square, x 296 to 343 and y 156 to 203, where the view was aimed.
    const double model = p.mean(p.width / 2 - 24, p.height / 2 - 24, p.width / 2 + 24, p.height / 2 + 24);
    EXPECT_GT(p.spread(), 4.0) << "a blank picture";
    EXPECT_GT(model, frame * 1.4) << "the model " << model << ", the whole picture " << frame;
}

INSTANTIATE_TEST_SUITE_P(House, FurnishedRooms,
                         ::testing::Values(Room{"LivingRoomSofa", 88.2f, 0.1f, 157.3f, 88.2f, 0.45f, 160.1f},
                                           Room{"NapRoomCrib", 85.79f, 3.95f, 159.0f, 85.79f, 4.4f,
                                                161.317f}),
                         nn::testing::caseName);

} // namespace
} // namespace nn::app
