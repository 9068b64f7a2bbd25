// The menu and the options panel drawn in a window by the real game: not blank, and their texts where
// the layout puts them (the boxes come from laying out the same scene here).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_game.h"
#include "platform/core/ui.h"
#include "platform/render/sdl_window.h"
#include "platform/services/settings.h"
#include "platform/ui/layout.h"
#include "support/temp_dir.h"
#include "support/test_world.h"

#include <stb/stb_image.h>

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using platform::Vec2;

constexpr int kWidth = 1280, kHeight = 720;

const std::string& noWindow() {
    static std::optional<std::string> reason;
    if (!reason) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::SdlWindow probe;
        std::string error;
        reason = probe.open(platform::Settings{}, {}, &error) ? "" : "no offscreen OpenGL window: " + error;
    }
    return *reason;
}

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool load(const fs::path& file) {
        int channels = 0;
        unsigned char* data = stbi_load(file.c_str(), &width, &height, &channels, 4);
        if (!data) return false;
        rgba.assign(data, data + static_cast<std::size_t>(width) * height * 4);
        stbi_image_free(data);
        return true;
    }
    // Pixels inside a layout box (window pixels, y up) that pass the test.
    template <class F>
    int count(const platform::UiBox& b, F&& pass) const {
        int n = 0;
        for (int y = std::max(0, int(kHeight - b.max.y)); y < std::min(height, int(kHeight - b.min.y)); ++y)
            for (int x = std::max(0, int(b.min.x)); x < std::min(width, int(b.max.x)); ++x) {
                const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                n += pass(p[0], p[1], p[2]);
            }
        return n;
    }
    double mean() const {
        double sum = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            sum += (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3.0;
        return sum / (rgba.size() / 4.0);
    }
};

bool white(int r, int g, int b) {
    return r > 190 && g > 190 && b > 190;
}
bool red(int r, int g, int b) {
    return r > 150 && g < 90 && b < 90;
}

class MenuScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!noWindow().empty()) GTEST_SKIP() << noWindow();
        // A returning player: the first-run screens are behind them.
        platform::test::writeFile(temp / "settings.json", R"({"brightnessCalibrated": true})");
        world.useGameScenesAsAReturningPlayer();
        world.load(0);
        world.frames(1);
    }
    // The game's window after the presses, at 1 s; and the same presses laid out here.
    Shot shoot(const std::vector<std::string>& presses) {
        std::string args = "--data-dir '" + temp.path().string() + "' --width 1280 --height 720 --online no";
        double at = 0.3;
        for (const std::string& p : presses) {
            args += " --press '" + p + "@" + std::to_string(at) + "'";
            at += 0.2;
            EXPECT_TRUE(platform::pressButton(world.engine(), p)) << p;
        }
        // The store is made in the first run: consent and policy come first then.
        fs::path file = temp / "shot.png";
        test::GameRun run = test::runGame(args + " --screenshot '" + file.string() + "' --screenshot-at 1.2");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        Shot shot;
        EXPECT_TRUE(shot.load(file)) << run.out;
        return shot;
    }
    platform::UiBox box(const std::string& path) {
        for (const platform::UiNode& n : platform::layoutUi(world.engine(), Vec2(kWidth, kHeight)))
            if (n.object == world.at(path)) return n.box;
        ADD_FAILURE() << path << " is not laid out";
        return {};
    }
    void seedStore() {
        // The game's own store in the data folder, as a returning player left it.
        test::GameRun first = test::runGame("--headless --data-dir '" + temp.path().string() +
                                            "' --frames 10 --press Canvas/ConsentPanel/Accept@0.05 --press "
                                            "Canvas/PolicyPanel/Accept@0.08");
        ASSERT_EQ(first.exitCode, 0) << first.out;
    }
    platform::test::TempDir temp;
    testing::TestWorld world;
};

TEST_F(MenuScreenshot, TheStartScreenShowsTheTitleAndItsButtonsOverTheHouse) {
    seedStore();
    Shot shot = shoot({});
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_GT(shot.mean(), 8) << "blank";
    EXPECT_GT(shot.count(box("Canvas/Title/Name"), red), 800);
    for (const char* button : {"Canvas/Start/Play/Label", "Canvas/Start/Quit/Label"})
        EXPECT_GT(shot.count(box(button), white), 80) << button;
    // The house behind: the right half is not black.
    platform::UiBox right{{kWidth * 0.55f, 0}, {float(kWidth), float(kHeight)}};
    EXPECT_GT(shot.count(right, [](int r, int g, int b) { return r + g + b > 45; }), 20000);
}

TEST_F(MenuScreenshot, TheOptionsPanelShowsItsRowsWithTheirValues) {
    seedStore();
    Shot shot = shoot({"Canvas/Start/Settings", "Canvas/Settings/Options"});
    EXPECT_GT(shot.count(box("Canvas/Options/Title"), red), 500);
    for (const char* label : {"Canvas/Options/MasterVolume/Name", "Canvas/Options/MasterVolume/Value",
                              "Canvas/Options/LookSensitivity/Name", "Canvas/Options/Fullscreen/Label",
                              "Canvas/Options/Back/Label"})
        EXPECT_GT(shot.count(box(label), [](int r, int g, int b) { return r > 150 && g > 150 && b > 150; }),
                  60)
            << label;
    // A full volume track is red end to end.
    EXPECT_GT(shot.count(box("Canvas/Options/MasterVolume/Slider"), red), 300);
}

} // namespace
} // namespace nn::app
