// The window backend: the real binary drawing into SDL's offscreen driver and saving a screenshot, the
// controls read from pushed SDL events, and the UI's layout, hit-testing, focus and on-screen controls.
// Tests that need an OpenGL 3.3 core context skip where none can be made. Under AddressSanitizer run
// with ASAN_OPTIONS=detect_leaks=0: Mesa keeps a few allocations until exit.

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/run_game.h"
#include "app/windowed.h"
#include "flow/game_manager.h"
#include "platform/core/ui.h"
#include "platform/render/gl_screenshot.h"
#include "platform/render/gl_ui_renderer.h"
#include "platform/render/sdl_window.h"
#include "platform/services/key_bindings.h"
#include "support/temp_dir.h"
#include "support/test_world.h"

#include <stb/stb_image.h>

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using platform::Action;
using platform::InputAxis;
using platform::SceneObject;
using platform::UiInteraction;
using platform::UiNav;
using platform::UiPointerEvent;
using platform::Vec2;
using platform::test::TempDir;
using platform::test::writeFile;
using test::GameRun;
using test::runGame;

// Empty: an offscreen GL window can be made here; else why not.
const std::string& glSkipReason() {
    // The optional starts empty, so the first caller pays for opening a probe window and later
    // calls return the stored answer.
    static std::optional<std::string> reason;
    // The variable set here also reaches the game processes: runGame starts them through a shell
    // that inherits this environment, so they too draw offscreen.
    if (!reason) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The probe lives in this block, so it is destroyed before a test opens a window of its
        // own.
        platform::SdlWindow probe;
        std::string error;
        // Success is stored as an empty string. The fixed prefix keeps a failure non-empty even
        // when open leaves no message, so callers can test with empty() alone.
        reason = probe.open(platform::Settings{}, {}, &error) ? "" : "no offscreen OpenGL window: " + error;
    }
    return *reason;
}

// Counts the presses its bindings deliver.
class PressCounter : public platform::Component {
public:
    // Counts up and is not reset, so a test that presses several times compares with the value
    // before the step.
    int presses = 0;
    void hit() { ++presses; }

    // The scene's onClick entries find hit() through the name registered here; renaming "Hit"
    // means changing kUiScene as well.
    template <class D>
    static void describe(D& d) {
        d.op("Hit", &PressCounter::hit);
    }
};

// The window and the image

struct Png {
    // Both stay 0 when the file can't be read. Tests assert the size first, so a missing
    // screenshot shows up as a wrong width.
    int width = 0, height = 0;
    // Four bytes a pixel, row after row from the top, without padding.
    std::vector<unsigned char> rgba;

    // A failed load returns an empty image and reports nothing itself; the caller has to check the
    // size.
    static Png load(const fs::path& file) {
        Png png;
        int channels = 0;
        // The last argument makes stb_image deliver four channels whatever the file holds, which
        // the stride of 4 in the readers below relies on. The file's own channel count lands in
        // channels and isn't used.
        unsigned char* data = stbi_load(file.c_str(), &png.width, &png.height, &channels, 4);
        if (data) {
            // Casting the width first makes the whole product a size_t, so it is not computed in
            // int.
            png.rgba.assign(data, data + static_cast<std::size_t>(png.width) * png.height * 4);
            stbi_image_free(data);
        }
        return png;
    }
    // Rows y0..y1 and columns x0..x1 (exclusive), top row first.
    template <class F>
    void each(int x0, int y0, int x1, int y1, F&& fn) const {
        // The rectangle is cut to the image, so one that reaches outside is visited in part, and
        // an empty image calls fn for nothing.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                // Pixel (2, 1) of a 960 wide image starts at byte (1 * 960 + 2) * 4 = 3848.
                const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                // Brightness is the plain average of red, green and blue, 0 to 255; alpha is left
                // out.
                fn((p[0] + p[1] + p[2]) / 3.0);
            }
        }
    }
    int brightPixels(int x0, int y0, int x1, int y1, double over = 180) const {
        int n = 0;
        // The comparison is strict and adds 0 or 1: a pixel of exactly 180 does not count at the
        // default limit.
        each(x0, y0, x1, y1, [&](double v) { n += v > over; });
        return n;
    }
    double mean(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        int n = 0;
        each(x0, y0, x1, y1, [&](double v) {
            sum += v;
            ++n;
        });
        // A rectangle with no pixels inside the image gives 0 instead of a division by zero.
        return n ? sum / n : 0;
    }
};

class WindowRun : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below need no check of their
    // own.
    void SetUp() override {
        if (!glSkipReason().empty()) GTEST_SKIP() << glSkipReason();
    }
    // The path is quoted because runGame hands the line to a shell. GoogleTest builds a new
    // fixture for each test, so saves and settings of one test don't reach the next.
    std::string common() { return "--data-dir '" + (dir / "data").string() + "'"; }
    TempDir dir;
};

TEST_F(WindowRun, GameplayShowsTheCountdownAtTheTopCentre) {
    fs::path shot = dir / "gameplay.png";
    GameRun r = runGame(common() + " --scene 3 --width 960 --height 540 --screenshot '" + shot.string() +
                        "' --screenshot-at 8");
    // Stops here on a failed run and shows what the game printed, since the image checks would say
    // little about the cause.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    Png png = Png::load(shot);
    ASSERT_EQ(png.width, 960) << r.out;
    ASSERT_EQ(png.height, 540);

    // A coarse check over the whole window, so a picture with nothing in it is told apart from one
    // where just the countdown is missing.
    EXPECT_GT(png.brightPixels(0, 0, 960, 540), 200) << "the image is blank";
    // The timer is 320x100 reference pixels, 70 below the top edge (below the banner's strip when one
    // is up; this run has none); at 960x540 the canvas scale is 0.5. Left of it the room's name shows,
    // right of it, before the hint button, is plain background.
    int timer = png.brightPixels(400, 10, 560, 60);
    // The timer box is 320 * 0.5 = 160 by 100 * 0.5 = 50 pixels round (480, 35), hence columns 400
    // to 560 and rows 10 to 60 above. This patch takes the same rows further right.
    int background = png.brightPixels(590, 10, 720, 60);
    EXPECT_GT(timer, 150) << "no countdown text at the top centre";
    // Multiplied instead of divided, so a background of 0 works: with 200 bright timer pixels the
    // background may have 19 at most.
    EXPECT_LT(background * 10, timer) << "plain background is as bright as the countdown";
}

TEST_F(WindowRun, ALampLightsItsBoxAboveTheDarkAround) {
    // The test brings a scene folder of its own, which --scenes points the game to, so changes to
    // the real rooms can't move the numbers below.
    fs::create_directories(dir / "scenes");
    writeFile(dir / "scenes" / "build.json",
              R"({"clips": "clips.json", "scenes": [{"name": "Lamp", "file": "lamp.json"}]})");
    // An empty clip table, because build.json names this file.
    writeFile(dir / "scenes" / "clips.json", "{}");
    // The camera at (0, 1, 0) looks along +Z; the box's front face fills the middle of the lower half.
    writeFile(dir / "scenes" / "lamp.json", R"({
      "name": "Lamp",
      "objects": [
        {"name": "Eye", "position": [0, 1, 0], "components": [{"class": "Camera", "fieldOfView": 60}]},
        {"name": "Floor", "position": [0, 0, 5], "scale": [10, 1, 10],
         "components": [{"class": "MeshRenderer", "shape": "plane", "materials": [{"color": [0.5, 0.5, 0.5]}]}]},
        {"name": "Box", "position": [0, 0.5, 4],
         "components": [{"class": "MeshRenderer", "materials": [{"color": [0.9, 0.9, 0.9]}]}]},
        {"name": "Bulb", "position": [0, 2, 2.5],
         "components": [{"class": "Light", "kind": "point", "range": 4, "intensity": 3}]}
      ]
    })");
    fs::path shot = dir / "lamp.png";
    // Scene 0 is the single entry of the build.json written above. The shot is taken after 0.2
    // seconds, as nothing in the scene moves.
    GameRun r = runGame(common() + " --scenes '" + (dir / "scenes").string() +
                        "' --scene 0 --width 640 --height 360 --screenshot '" + shot.string() +
                        "' --screenshot-at 0.2");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    Png png = Png::load(shot);
    ASSERT_EQ(png.width, 640) << r.out;
    // The three patches are the box round the middle column 320, the space above it, and the floor
    // far to the left in the same rows as the box, 205 to 245.
    double box = png.mean(300, 205, 340, 245);
    double above = png.mean(280, 20, 360, 80);
    double farFloor = png.mean(40, 205, 120, 245);
    EXPECT_GT(box, 60) << "the lit box is dark";
    // The factor asks for contrast and the 20 keeps it meaningful near black: if the space above
    // averages 30, the box must exceed 80.
    EXPECT_GT(box, above * 2 + 20);
    EXPECT_GT(box, farFloor * 2 + 20);
}

TEST_F(WindowRun, StatsReportTheStartUpAndTheFramesAfterTheWarmUp) {
    // 45 frames less 30 of warm-up leave 15, but the first of those has only its start to give, so
    // the second pattern expects 14 timed frames.
    GameRun r = runGame(common() + " --scene 3 --width 640 --height 360 --frames 45 --stats");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::smatch m;
    // The pattern fixes the wording and the order of the parts but accepts any figures, since
    // times differ between machines. The neighbouring raw strings join into one pattern.
    EXPECT_TRUE(std::regex_search(
        r.out, m,
        std::regex(
            R"(start-up: first frame shown at [0-9.]+ s \(window [0-9]+ ms, renderers [0-9]+ ms, game )"
            R"([0-9]+ ms more, sound [0-9]+ ms, models [0-9]+ ms, first frame [0-9]+ ms\))")))
        << r.out;
    // Frames 32 to 45 are timed: each from the start of the one before.
    EXPECT_TRUE(std::regex_search(
        r.out, m,
        std::regex(
            R"(frame times after 30 warm-up frames: 14 frames, mean [0-9.]+ ms \([0-9.]+ fps\), p99 [0-9.]+ ms, max [0-9.]+ ms, render scale at the end [0-9]+%)")))
        << r.out;
}

// The game starts while the window opens; with no display at all it plays headless instead.
TEST_F(WindowRun, WithoutADisplayTheGamePlaysHeadless) {
    // The optional tells a variable that was unset from one that was set to an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // SDL_VIDEODRIVER has to go as well: glSkipReason set it to offscreen, and a child that
    // inherited it could still open a window.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        // The value is copied into a string before unsetenv, because the pointer from getenv may
        // not survive a change to the environment.
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    GameRun r = runGame(common() + " --scene 3 --level 0 --seconds 0.5");
    // Put back before the checks. The later tests need the offscreen driver again, and
    // glSkipReason won't set it a second time because its answer is stored.
    for (const auto& [name, value] : saved)
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("No window: playing headless"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(build position 3), level index 0, game time 0.50 s"), std::string::npos) << r.out;
}

TEST_F(WindowRun, AScreenshotLaterThanTheRunEndsIsAnError) {
    // The run is over after 0.2 seconds of play, long before the 5 seconds at which the shot is
    // due.
    GameRun r = runGame(common() + " --seconds 0.2 --screenshot '" + (dir / "never.png").string() +
                        "' --screenshot-at 5");
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("before the screenshot"), std::string::npos) << r.out;
    // A failed request must leave no file behind that a script could take for the picture.
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

// The stand-in ad network's adverts, drawn from the game's own advert screen (the real template and
// pictures) in a scene whose buttons ask for them.
class AdvertShot : public WindowRun {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from the base SetUp alone, so this one has to ask IsSkipped() before
        // it goes on.
        WindowRun::SetUp();
        if (IsSkipped()) return;
        const fs::path scenes = dir / "scenes";
        // The folder must exist before the copy below: fs::copy puts a file under its own name
        // into an existing directory, but would otherwise treat the path as the new file's name.
        fs::create_directories(scenes / "templates");
        fs::copy(fs::path(NINENIGHTS_SCENES_DIR) / "templates" / "ads_manager.json", scenes / "templates");
        // Without the recursive option fs::copy makes the target directory and copies the files
        // directly inside it, not the contents of subfolders.
        fs::copy(fs::path(NINENIGHTS_SCENES_DIR) / "pictures", scenes / "pictures");
        writeFile(scenes / "build.json",
                  R"({"clips": "clips.json", "scenes": [{"name": "Adverts", "file": "adverts.json"}]})");
        writeFile(scenes / "clips.json", "{}");
        // The two buttons are small and 40 units apart so they don't overlap. They have no Image,
        // which leaves the picture to the advert, and shoot() presses them by their path under
        // Canvas.
        writeFile(scenes / "adverts.json", R"({"name": "Adverts", "objects": [
            {"template": "ads_manager"},
            {"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
              {"name": "Interstitial", "components": [{"class": "UiRect", "size": [10, 10]}, {"class": "Button",
                "onClick": [{"target": "AdsManager", "class": "TarnAdsNetwork", "op": "ShowInterstitial1"}]}]},
              {"name": "Rewarded", "components": [{"class": "UiRect", "offset": [40, 0], "size": [10, 10]}, {"class": "Button",
                "onClick": [{"target": "AdsManager", "class": "TarnAdsNetwork", "op": "ShowRewardedAd"}]}]}]}]})");
        // The same folder that common() passes as --data-dir, filled before the game starts so the
        // run reads these settings.
        fs::create_directories(dir / "data");
        // A load of 0.2 seconds is over well before the press at 1 second, and a video of 8
        // seconds puts the shot at 5 seconds halfway through it.
        writeFile(dir / "data" / "settings.json", R"({"adLoadSeconds": 0.2, "adVideoSeconds": 8})");
    }
    // A 960x540 screenshot at the given time, after pressing the button (if any) at 1 s.
    Png shoot(const std::string& name, const std::string& button, double at) {
        fs::path shot = dir / (name + ".png");
        // The text after @ is the time of the press. With no button the option is left out, and
        // the run shows what comes up by itself.
        std::string press = button.empty() ? "" : " --press Canvas/" + button + "@1";
        GameRun r = runGame(common() + " --online yes --ad-consent yes --scenes '" +
                            (dir / "scenes").string() + "' --scene 0 --width 960 --height 540" + press +
                            " --screenshot '" + shot.string() + "' --screenshot-at " + std::to_string(at));
        // An EXPECT, since the fatal ASSERT macros need a function that returns void and this one
        // returns the image.
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return Png::load(shot);
    }
    // Averages each channel separately, red, green, blue, where Png::mean mixes them. Unlike
    // Png::each it does not cut the rectangle to the image, so the corners must lie inside it.
    static std::array<double, 3> colour(const Png& png, int x0, int y0, int x1, int y1) {
        std::array<double, 3> sum{};
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x, ++n) {
                for (int c = 0; c < 3; ++c)
                    sum[static_cast<std::size_t>(c)] +=
                        png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4 + c];
            }
        }
        // For an empty rectangle the divisor becomes 1 and the result stays 0.
        for (double& v : sum)
            v /= std::max(n, 1);
        return sum;
    }
};

// At 960x540 the canvas scale is 0.5: the banner is the top 50 pixels, its picture 80x45 at the left.
TEST_F(AdvertShot, TheBannerIsAStripAtTheTopWithAPictureAndALine) {
    Png png = shoot("banner", "", 1.5);
    ASSERT_EQ(png.width, 960);
    // The patch keeps a few pixels inside the 80x45 picture, and the text patch below starts at
    // 100, to the right of it.
    EXPECT_GT(png.mean(8, 4, 84, 46), 20) << "no picture at the banner's left";
    EXPECT_GT(png.brightPixels(100, 5, 860, 45), 100) << "no line of text in the banner";
    // Starts ten rows below the 50 pixel strip, so a soft lower edge does not count as covering
    // the view.
    EXPECT_LT(png.mean(0, 60, 960, 540), 3) << "the banner covers more than its strip";
}

TEST_F(AdvertShot, AnInterstitialCoversTheScreenAndItsCloseWaits) {
    // Pressed at 1 second and shot at 2, the advert has been up for about a second and its close
    // button is still counting down.
    Png png = shoot("interstitial", "Interstitial", 2);
    // The picture: 640x360, its centre 40 above the window's.
    EXPECT_GT(png.mean(170, 60, 790, 400), 20) << "no picture";
    // The picture spans columns 480 - 320 = 160 to 800, so this patch to the left of it shows the
    // backing. It starts at row 120, clear of the banner.
    EXPECT_LT(png.mean(10, 120, 150, 400), 8) << "the backing does not cover the screen";
    // With its centre at row 270 - 40 = 230 and 360 rows high, the picture ends at row 410; the
    // line of text is looked for from 420 on.
    EXPECT_GT(png.brightPixels(100, 420, 860, 500), 100) << "no line under the picture";
    EXPECT_GT(png.brightPixels(700, 10, 880, 45), 20) << "no countdown by the close button";
}

TEST_F(AdvertShot, ARewardedVideoShowsHowFarItHasPlayed) {
    // Pressed at 1 second, shot at 5: 4 of the 8 seconds have played, so the bar should change
    // colour at its middle, column 480.
    Png png = shoot("rewarded", "Rewarded", 5);
    EXPECT_GT(png.mean(170, 60, 790, 400), 20) << "no picture";
    // The bar, 640 wide, 27 above the bottom: red for the half played, grey for the rest.
    auto played = colour(png, 180, 510, 460, 517);
    // The bar runs from column 160 to 800, 80 pixels for each second of video. Both samples stop
    // 20 pixels short of the middle, which allows the playback to be a quarter of a second off.
    auto rest = colour(png, 500, 510, 780, 517);
    // Red high with green low means the played part; for the rest the test is turned round, with
    // red held down and green well above black.
    EXPECT_GT(played[0], 150);
    EXPECT_LT(played[1], 60);
    EXPECT_LT(rest[0], 100);
    EXPECT_GT(rest[1], 40);
}

// Layout, hit-testing, focus

constexpr Vec2 kWindow{960, 540};

// Sizes are in reference units of a 1920x1080 canvas, y up. Cover, Panel and Controls start
// inactive and each test raises what it needs. Low is listed before High on purpose of order:
// walking the file's order and walking from top to bottom give different results. Middle can't be
// used, and High's press does nothing, so a count of presses tells which button was hit.
const char* kUiScene = R"({
  "name": "Ui",
  "objects": [
    {"name": "Counter", "components": [{"class": "PressCounter"}]},
    {"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
      {"name": "Go", "components": [
        {"class": "UiRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "offset": [100, -100],
         "size": [400, 200]},
        {"class": "Image", "sprite": "button"},
        {"class": "Button", "onClick": [{"target": "Counter", "class": "PressCounter", "op": "Hit"}]}],
       "children": [
        {"name": "Label", "components": [
          {"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
          {"class": "Label", "text": "Go"}]}]},
      {"name": "Bar", "components": [
        {"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "offset": [0, 20],
         "size": [-200, 50]}]},
      {"name": "Badge", "scale": [2, 2, 1], "components": [
        {"class": "UiRect", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "offset": [-200, 0], "size": [100, 100]}],
       "children": [
        {"name": "Inner", "components": [
          {"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-20, -20]}]}]},
      {"name": "Cover", "active": false, "components": [
        {"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
        {"class": "Image", "color": [0, 0, 0, 0.6]}]},
      {"name": "Panel", "active": false, "components": [
        {"class": "UiRect", "size": [1000, 760]},
        {"class": "Image", "sprite": "panel"}],
       "children": [
        {"name": "Low", "components": [
          {"class": "UiRect", "offset": [0, -200], "size": [420, 110]},
          {"class": "Button", "onClick": [{"target": "Counter", "class": "PressCounter", "op": "Hit"}]}]},
        {"name": "High", "components": [
          {"class": "UiRect", "offset": [0, 100], "size": [420, 110]},
          {"class": "Button", "onClick": []}]},
        {"name": "Middle", "components": [
          {"class": "UiRect", "offset": [0, -50], "size": [420, 110]},
          {"class": "Button", "usable": false, "onClick": []}]}]},
      {"name": "Controls", "active": false, "components": [
        {"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}],
       "children": [
        {"name": "Stick", "components": [
          {"class": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "offset": [260, 260], "size": [300, 300]},
          {"class": "Image", "sprite": "stick"}]},
        {"name": "Interact", "components": [
          {"class": "UiRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "offset": [-220, 460], "size": [150, 150]},
          {"class": "Image", "sprite": "interact"}]}]}
    ]}
  ]
})";

// Tests the UI without a window: layout, clicks and focus go straight to UiInteraction, with
// positions given for an assumed 960x540 window.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the scene is loaded, because the scene names the class and its op.
        world.addClass<PressCounter>("PressCounter");
        std::vector<std::string> errors;
        ASSERT_TRUE(world.tryLoad(kUiScene, errors)) << (errors.empty() ? "" : errors[0]);
        world.frames(1);
    }
    SceneObject* at(const std::string& path) { return world.engine().findByPath(path); }
    // Follows both lookups without a check, so it needs the scene of SetUp to be loaded.
    int presses() { return at("Counter")->get<PressCounter>()->presses; }
    // Lays the whole UI out anew on each call, so it reflects the objects as they are now. The box
    // is in window pixels with y up from the bottom, while pointer positions count y down from the
    // top.
    platform::UiBox box(const std::string& path, Vec2 window = kWindow) {
        for (const platform::UiNode& n : platform::layoutUi(world.engine(), window))
            if (n.object == at(path)) return n.box;
        // Marks the test as failed but lets it run on with an empty box, since a function that
        // returns a value can't use a fatal assertion.
        ADD_FAILURE() << path << " is not laid out";
        return {};
    }
    // A press and release at window pixels, y down.
    void click(Vec2 down, Vec2 up, std::int64_t id = UiPointerEvent::kMouse) {
        // Both events carry the same id, which makes them one pointer. Two different positions
        // stand for a drag.
        ui.pointer(world.engine(), {UiPointerEvent::Kind::Down, id, down}, kWindow);
        ui.pointer(world.engine(), {UiPointerEvent::Kind::Up, id, up}, kWindow);
    }

    nn::testing::TestWorld world;
    // Keeps focus and held pointers between calls, so the order of events within a test matters.
    UiInteraction ui;
};

// Half a pixel of slack absorbs the float rounding of scales such as 1000 / 1920.
void expectBox(const platform::UiBox& b, Vec2 min, Vec2 max, const std::string& what) {
    EXPECT_NEAR(b.min.x, min.x, 0.5) << what;
    EXPECT_NEAR(b.min.y, min.y, 0.5) << what;
    EXPECT_NEAR(b.max.x, max.x, 0.5) << what;
    EXPECT_NEAR(b.max.y, max.y, 0.5) << what;
}

TEST_F(UiTest, TheCanvasScalesByTheSmallerRatioAndAnchorsPinToTheWindowEdges) {
    struct Case {
        Vec2 window;
        float scale; // the smaller of the width and height ratios to 1920x1080
    };
    // 1000x1000 is limited by its width: 1000 / 1920 is about 0.52, while 1000 / 1080 is about
    // 0.93. 2560x1080 is limited by its height, so the scale stays 1 and the extra width goes to
    // the anchors.
    for (Case c : {Case{{1920, 1080}, 1}, Case{{960, 540}, 0.5f}, Case{{1000, 1000}, 1000 / 1920.0f},
                   Case{{2560, 1080}, 1}}) {
        std::string what = std::to_string(int(c.window.x)) + "x" + std::to_string(int(c.window.y));
        // At 960x540 this puts Go at x 50 to 250 and y 390 to 490, counted from the bottom; from
        // the top that is 50 to 150.
        float s = c.scale, w = c.window.x, h = c.window.y;
        // Pinned to the top-left corner, y up.
        expectBox(box("Canvas/Go", c.window), {100 * s, h - 300 * s}, {500 * s, h - 100 * s}, "Go " + what);
        // Stretched along the bottom edge, 100 short of each side.
        expectBox(box("Canvas/Bar", c.window), {100 * s, 20 * s}, {w - 100 * s, 70 * s}, "Bar " + what);
        // Scaled twice about its pivot, and its child with it.
        Vec2 centre{w - 200 * s, h / 2};
        // The Badge is 100 units square and drawn at twice that, so its edges lie 100 units from
        // the centre.
        expectBox(box("Canvas/Badge", c.window), centre - 100 * s, centre + 100 * s, "Badge " + what);
        // Stretched over its parent with a size of -20, Inner is 80 units across, 160 after the
        // parent's scale, so 80 to each side.
        expectBox(box("Canvas/Badge/Inner", c.window), centre - 80 * s, centre + 80 * s, "Inner " + what);
    }
}

TEST_F(UiTest, AClickPressesAButtonOnlyInsideItAndOnlyWhenItCanBePressed) {
    // At 960x540 "Go" covers x 50..250 and y 50..150 from the top-left.
    struct Case {
        const char* what;
        Vec2 down, up;
        bool usable = true;
        bool covered = false;
        // By how much the counter must rise for this case, not its total.
        int presses;
    };
    // The edge cases lie two pixels to either side of the border: row 148 is inside and row 152 is
    // past the bottom edge at 150. The two drags show that press and release must both fall on the
    // button.
    const Case cases[] = {
        {"on its label", {150, 100}, {150, 100}, true, false, 1},
        {"near a corner", {52, 148}, {52, 148}, true, false, 1},
        {"outside", {300, 100}, {300, 100}, true, false, 0},
        {"just below", {150, 152}, {150, 152}, true, false, 0},
        {"released outside", {150, 100}, {400, 300}, true, false, 0},
        {"pressed outside, released inside", {400, 300}, {150, 100}, true, false, 0},
        {"unusable", {150, 100}, {150, 100}, false, false, 0},
        {"under an image", {150, 100}, {150, 100}, true, true, 0},
    };
    for (const Case& c : cases) {
        // Both states are set for every case, so none inherits them from the case before.
        at("Canvas/Go")->get<platform::Button>()->usable = c.usable;
        // Cover's Image fills the window and comes after Go in the scene, so it lies on top and
        // takes the click although it is no button.
        at("Canvas/Cover")->setActive(c.covered);
        int before = presses();
        click(c.down, c.up);
        EXPECT_EQ(presses() - before, c.presses) << c.what;
    }
}

TEST_F(UiTest, FocusWalksTheTopmostPanelTopToBottomAndActivatePresses) {
    platform::Engine& e = world.engine();
    at("Canvas/Panel")->setActive(true);
    EXPECT_TRUE(platform::panelWithButtonsUp(e));

    // Nothing has focus yet, so the first Next picks the top button. High is 100 units above the
    // panel's centre and Low 200 below it.
    ui.navigate(e, UiNav::Next, kWindow);
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/High")) << "the HUD-level Go button is not part of the panel";
    ui.navigate(e, UiNav::Next, kWindow);
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/Low")) << "the unusable Middle button is skipped";
    ui.navigate(e, UiNav::Next, kWindow);
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/High")) << "wraps around";
    // From the first button, Previous wraps to the last one.
    ui.navigate(e, UiNav::Previous, kWindow);
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/Low"));
    // Low's press reaches the counter and High's list is empty, so a count of 1 also shows which
    // one was activated.
    ui.navigate(e, UiNav::Activate, kWindow);
    EXPECT_EQ(presses(), 1);

    at("Canvas/Panel")->setActive(false);
    EXPECT_FALSE(platform::panelWithButtonsUp(e)) << "buttons straight on the canvas are no panel";
}

TEST_F(UiTest, OnScreenControlsReadAsMoveAndInteract) {
    platform::Engine& e = world.engine();
    // Stick centre at 960x540: (130, 540 - 130) from the top-left, radius 75.
    ui.pointer(e, {UiPointerEvent::Kind::Down, 7, {130 + 75, 410}}, kWindow);
    // The press above landed where the stick's rim would be, but Controls is still inactive.
    EXPECT_FALSE(ui.takeOnScreenInput(e).visible);
    EXPECT_EQ(ui.takeOnScreenInput(e).move, Vec2(0, 0)) << "hidden controls take nothing";

    at("Canvas/Controls")->setActive(true);
    // A true result means the UI took the pointer; the window must then not use it for looking.
    ASSERT_TRUE(ui.pointer(e, {UiPointerEvent::Kind::Down, 1, {130, 410}}, kWindow));
    // The drag is 200 pixels from the centre, far beyond the radius of 75. Later moves of pointer
    // 1 keep steering even though they left the stick.
    ui.pointer(e, {UiPointerEvent::Kind::Move, 1, {130, 410 - 200}}, kWindow);
    platform::OnScreenInput in = ui.takeOnScreenInput(e);
    EXPECT_TRUE(in.visible);
    EXPECT_NEAR(in.move.x, 0, 1e-4);
    EXPECT_NEAR(in.move.y, 1, 1e-4) << "dragged up past the rim: full forward";

    // A second finger on Interact (centre 960 - 110, 540 - 230) while the first still holds the stick.
    ui.pointer(e, {UiPointerEvent::Kind::Down, 2, {850, 310}}, kWindow);
    in = ui.takeOnScreenInput(e);
    // The tap marks the press itself and held the state that lasts, so a finger that has just
    // landed reports both.
    EXPECT_TRUE(in.interactHeld && in.interactTapped);
    EXPECT_NEAR(in.move.y, 1, 1e-4);
    // Lifting pointer 2 must not disturb pointer 1, which is why each finger has its own id.
    ui.pointer(e, {UiPointerEvent::Kind::Up, 2, {850, 310}}, kWindow);
    ui.pointer(e, {UiPointerEvent::Kind::Up, 1, {130, 210}}, kWindow);
    in = ui.takeOnScreenInput(e);
    // The tap was already handed out by the take before, so it doesn't turn up a second time.
    EXPECT_FALSE(in.interactHeld || in.interactTapped);
    EXPECT_EQ(in.move, Vec2(0, 0));

    // The middle of the window touches neither the stick nor Interact, so the UI leaves this
    // finger alone.
    EXPECT_FALSE(ui.pointer(e, {UiPointerEvent::Kind::Down, 3, {480, 270}}, kWindow))
        << "the open view is the window's to use";
}

// The controls from SDL events

class OpenWindow : public UiTest {
protected:
    void SetUp() override {
        // Checked before the base SetUp, so no scene is loaded for a test that is going to be
        // skipped.
        if (!glSkipReason().empty()) GTEST_SKIP() << glSkipReason();
        UiTest::SetUp();
        platform::WindowOptions options;
        options.width = static_cast<int>(kWindow.x);
        options.height = static_cast<int>(kWindow.y);
        options.fullscreen = false;
        std::string error;
        ASSERT_TRUE(window.open(world.settings, options, &error)) << error;
        // The positions pushed below are computed for 960x540; a window of another size would make
        // them miss.
        ASSERT_EQ(window.size().width, 960);
        window.setUi(&ui);
        // Opening a window can queue events of its own. They are gathered and thrown away, so the
        // tests see just what they push, and one frame is then played for a settled start.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        step();
    }
    // Polls what was pushed, then runs a frame so the edges are worked out.
    void step() {
        // Polling comes first: the frame that follows turns the new key states into pressed and
        // released. A failed assertion leaves step(), not the test that called it.
        ASSERT_TRUE(window.pollEvents(world.engine()));
        world.frames(1);
    }
    platform::InputState& input() { return world.engine().input(); }

    // Puts the event on SDL's queue; nothing changes until the next step(). This holds for the
    // other helpers here too.
    static void key(SDL_Scancode sc, bool down) {
        // Zeroed, so fields not set below, such as the repeat flag, read as 0: a fresh press and
        // not a repeated one.
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        // SDL copies the event into its queue, so the local may go out of scope.
        SDL_PushEvent(&e);
    }
    // Positions are window pixels, y down. The default is the window's centre, where the scene has
    // no button until Panel is raised.
    static void mouseButton(Uint8 button, bool down, Vec2 at = {480, 270}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<int>(at.x);
        e.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }
    // Looking uses the relative part, so the position stays fixed at the centre. SDL counts y
    // downwards: a negative dy moves the mouse up.
    static void mouseMove(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = 480;
        e.motion.y = 270;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    static void padButton(SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // SDL's range is -32768 to 32767, with positive values to the right and down.
    static void padAxis(SDL_GameControllerAxis a, Sint16 value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = value;
        SDL_PushEvent(&e);
    }
    // SDL gives touches as a share of the window, 0 to 1, so pixels are divided: x 850 becomes
    // about 0.885. The ids are fixed, so successive calls describe the same finger.
    static void finger(Uint32 type, Vec2 at) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 5;
        e.tfinger.x = at.x / kWindow.x;
        e.tfinger.y = at.y / kWindow.y;
        SDL_PushEvent(&e);
    }
    void windowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(id);
        SDL_PushEvent(&e);
    }

    // Down for a frame, held the next, then up: the edges each action must show.
    void expectPressHoldRelease(const std::function<void(bool)>& press, Action a, const std::string& what) {
        // The callback gets true for down and false for up, which lets one check serve keys, mouse
        // buttons and pad buttons.
        press(true);
        step();
        EXPECT_TRUE(input().pressed(a) && input().held(a)) << what;
        step();
        // The second frame pushes nothing: the action stays held, but the pressed edge must be
        // gone after one frame.
        EXPECT_TRUE(input().held(a) && !input().pressed(a)) << what;
        press(false);
        step();
        EXPECT_TRUE(input().released(a) && !input().held(a)) << what;
        // Down and up between two frames still counts once.
        press(true);
        press(false);
        // Both events arrive in a single poll. Looking at the final state alone would lose the
        // tap, so the press has to be remembered until the frame has seen it.
        step();
        EXPECT_TRUE(input().pressed(a)) << what << ", tapped";
        step();
        // The extra frame shows that a tap does not leave the action stuck.
        EXPECT_FALSE(input().held(a) || input().pressed(a)) << what << ", tapped";
    }

    // A member of the derived class, so it is destroyed before ui and world, which it works with.
    platform::SdlWindow window;
};

TEST_F(OpenWindow, KeysMouseButtonsAndGamepadButtonsGiveTheActions) {
    EXPECT_TRUE(input().lookCaptured);
    struct KeyCase {
        SDL_Scancode key;
        Action action;
    };
    // Escape comes last because it frees the mouse, and the mouse checks below start from that
    // state.
    for (KeyCase c :
         {KeyCase{SDL_SCANCODE_E, Action::Interact}, KeyCase{SDL_SCANCODE_LSHIFT, Action::Examine},
          KeyCase{SDL_SCANCODE_X, Action::Close}, KeyCase{SDL_SCANCODE_ESCAPE, Action::Back}})
        expectPressHoldRelease([&](bool d) { key(c.key, d); }, c.action, SDL_GetScancodeName(c.key));

    // Escape let the mouse go; a click on the open view takes it back without interacting.
    mouseButton(SDL_BUTTON_LEFT, true);
    mouseButton(SDL_BUTTON_LEFT, false);
    step();
    EXPECT_FALSE(input().pressed(Action::Interact));
    // The button checks need the mouse captured again, or their first click would be spent on
    // capturing it.
    ASSERT_TRUE(window.mouseLook());
    expectPressHoldRelease([](bool d) { mouseButton(SDL_BUTTON_LEFT, d); }, Action::Interact, "left button");
    expectPressHoldRelease([](bool d) { mouseButton(SDL_BUTTON_RIGHT, d); }, Action::Examine, "right button");

    struct PadCase {
        SDL_GameControllerButton button;
        Action action;
    };
    // Start and Back both lead to Action::Back.
    for (PadCase c :
         {PadCase{SDL_CONTROLLER_BUTTON_A, Action::Interact},
          PadCase{SDL_CONTROLLER_BUTTON_X, Action::Examine}, PadCase{SDL_CONTROLLER_BUTTON_B, Action::Close},
          PadCase{SDL_CONTROLLER_BUTTON_START, Action::Back},
          PadCase{SDL_CONTROLLER_BUTTON_BACK, Action::Back}})
        expectPressHoldRelease([&](bool d) { padButton(c.button, d); }, c.action,
                               SDL_GameControllerGetStringForButton(c.button));
}

TEST_F(OpenWindow, ReboundKeysAndMouseButtonsGiveTheirActions) {
    // These are the settings the window was opened with; the new bindings apply to the next event
    // without reopening it.
    platform::KeyBindings& b = world.settings.bindings;
    // Slot 0 held E, so F takes its place; the check with E below shows that the old key went
    // away.
    b.assign(platform::BoundAction::Interact, 0, "F");
    b.assign(platform::BoundAction::Examine, 1, "Mouse Middle");
    b.assign(platform::BoundAction::Forward, 0, "I");
    expectPressHoldRelease([&](bool d) { key(SDL_SCANCODE_F, d); }, Action::Interact, "F");
    key(SDL_SCANCODE_E, true);
    step();
    EXPECT_FALSE(input().pressed(Action::Interact)) << "E no longer interacts";
    key(SDL_SCANCODE_E, false);
    mouseButton(SDL_BUTTON_LEFT, true); // takes the mouse
    mouseButton(SDL_BUTTON_LEFT, false);
    step();
    expectPressHoldRelease([](bool d) { mouseButton(SDL_BUTTON_MIDDLE, d); }, Action::Examine,
                           "middle button");
    key(SDL_SCANCODE_I, true);
    step();
    // One key alone gives the full axis, and letting it go returns the axis to 0 in the next
    // frame.
    EXPECT_FLOAT_EQ(input().axis(InputAxis::MoveY), 1);
    key(SDL_SCANCODE_I, false);
    step();
    EXPECT_FLOAT_EQ(input().axis(InputAxis::MoveY), 0);
}

TEST_F(OpenWindow, WhileRebindingTheNextKeyOrButtonIsOnlyNamed) {
    for (auto [press, name] :
         {std::pair<std::function<void(bool)>, const char*>{[](bool d) { key(SDL_SCANCODE_E, d); }, "E"},
          {[](bool d) { key(SDL_SCANCODE_ESCAPE, d); }, "Escape"},
          {[](bool d) { mouseButton(SDL_BUTTON_RIGHT, d); }, "Mouse Right"}}) {
        // Set anew for each case, because a capture switches itself off once it has its key.
        input().captureNextKey = true;
        // Cleared so the name of the case before can't pass for this one.
        input().capturedKey.clear();
        press(true);
        step();
        EXPECT_EQ(input().capturedKey, name);
        EXPECT_FALSE(input().captureNextKey);
        // The captured key is bound to one of these three actions, and choosing it for a binding
        // must not also carry the action out.
        EXPECT_FALSE(input().pressed(Action::Interact) || input().pressed(Action::Back) ||
                     input().pressed(Action::Examine))
            << name;
        // Lets the key up again, so the next case starts with nothing held.
        press(false);
        step();
    }
}

TEST_F(OpenWindow, KeysAndSticksMoveAndTheMouseAndRightStickLook) {
    struct MoveCase {
        std::vector<SDL_Scancode> keys;
        Vec2 move;
    };
    // About 0.707. Two keys at right angles give a direction of length 1, so walking diagonally is
    // no faster than straight ahead.
    const float d = std::sqrt(0.5f);
    const MoveCase cases[] = {
        {{SDL_SCANCODE_W}, {0, 1}},
        {{SDL_SCANCODE_S}, {0, -1}},
        {{SDL_SCANCODE_A}, {-1, 0}},
        {{SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT}, {d, d}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {d, d}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0, 0}},
    };
    // The same step is made with letters and arrows, and opposite keys cancel to 0.
    for (const MoveCase& c : cases) {
        for (SDL_Scancode k : c.keys)
            key(k, true);
        step();
        std::string what = SDL_GetScancodeName(c.keys[0]);
        EXPECT_NEAR(input().axis(InputAxis::MoveX), c.move.x, 1e-4) << what;
        EXPECT_NEAR(input().axis(InputAxis::MoveY), c.move.y, 1e-4) << what;
        for (SDL_Scancode k : c.keys)
            key(k, false);
        step();
        EXPECT_EQ(input().axis(InputAxis::MoveY), 0) << what;
    }

    // Right and up is positive; the sensitivity scales it.
    mouseMove(10, -5);
    step();
    float lookX = input().axis(InputAxis::LookX), lookY = input().axis(InputAxis::LookY);
    EXPECT_GT(lookX, 0);
    // 10 to the right and 5 up: lookY is positive and half of lookX, so both axes share one scale
    // and up is turned into a positive value.
    EXPECT_NEAR(lookY * 2, lookX, 1e-4);
    step();
    EXPECT_EQ(input().axis(InputAxis::LookX), 0) << "look is this frame's change";
    // Changed while the window is open, so the next movement must already use it.
    world.settings.lookSensitivity = 2;
    mouseMove(10, -5);
    step();
    EXPECT_NEAR(input().axis(InputAxis::LookX), 2 * lookX, 1e-4);

    // About 9% of the full range.
    padAxis(SDL_CONTROLLER_AXIS_LEFTX, 3000); // inside the deadzone
    step();
    EXPECT_EQ(input().axis(InputAxis::MoveX), 0);
    // Centred again before the other axis is tried, so the next check sees a pure forward push.
    padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    padAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    step();
    EXPECT_NEAR(input().axis(InputAxis::MoveY), 1, 1e-3) << "stick pushed up walks forward";
    padAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    padAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    padAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    step();
    EXPECT_EQ(input().axis(InputAxis::MoveY), 0);
    EXPECT_GT(input().axis(InputAxis::LookX), 0);
    EXPECT_LT(input().axis(InputAxis::LookY), 0) << "stick pulled down looks down";
    // Nothing new is pushed here. The stick's last position keeps counting, unlike a mouse
    // movement, which is used up by one frame.
    step();
    EXPECT_GT(input().axis(InputAxis::LookX), 0) << "a held stick keeps turning";
}

TEST_F(OpenWindow, PlayedWithTheKeysAPanelComesUpWithItsFirstButtonHighlighted) {
    // A tap on a key makes the keyboard the device last used, which decides whether a new panel
    // highlights a button.
    key(SDL_SCANCODE_E, true);
    key(SDL_SCANCODE_E, false);
    step();
    at("Canvas/Panel")->setActive(true);
    step();
    step();
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/High"));
    // Played with the mouse, nothing is highlighted until a key asks.
    at("Canvas/Panel")->setActive(false);
    step();
    // Now the mouse is the device last used.
    mouseButton(SDL_BUTTON_RIGHT, true);
    mouseButton(SDL_BUTTON_RIGHT, false);
    step();
    // A new UiInteraction has no focus left over from the first half, so a null focus can't be
    // hidden by the old highlight.
    platform::UiInteraction fresh;
    window.setUi(&fresh);
    at("Canvas/Panel")->setActive(true);
    step();
    step();
    EXPECT_EQ(fresh.focused(), nullptr);
    // The local one ends with this test while the window lives on in the fixture, so the pointer
    // is set back first.
    window.setUi(&ui);
}

TEST_F(OpenWindow, APanelReleasesTheLookAndTheKeysWalkItsButtons) {
    at("Canvas/Panel")->setActive(true);
    step();
    EXPECT_FALSE(input().lookCaptured);
    EXPECT_FALSE(window.mouseLook());

    mouseMove(10, 0);
    // At 960x540 the panel covers x 230 to 730 and y 80 to 460, so (10, 500) lies outside it. Even
    // there a click must not reach the game.
    mouseButton(SDL_BUTTON_LEFT, true, {10, 500});
    mouseButton(SDL_BUTTON_LEFT, false, {10, 500});
    step();
    EXPECT_EQ(input().axis(InputAxis::LookX), 0);
    EXPECT_FALSE(input().pressed(Action::Interact)) << "the mouse belongs to the panel";

    key(SDL_SCANCODE_DOWN, true);
    key(SDL_SCANCODE_DOWN, false);
    step();
    // The down arrow also walks backwards in play; with a panel up it moves the focus and nothing
    // else.
    EXPECT_EQ(input().axis(InputAxis::MoveY), 0);
    EXPECT_EQ(ui.focused(), at("Canvas/Panel/High"));
    // Tab and Return arrive in one poll and are handled in order: the focus goes from High to Low,
    // then Low is pressed.
    key(SDL_SCANCODE_TAB, true);
    key(SDL_SCANCODE_TAB, false);
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_RETURN, false);
    step();
    EXPECT_EQ(presses(), 1) << "Low pressed from the keyboard";
    // The focus is still on Low, so the pad's A presses it again instead of interacting.
    padButton(SDL_CONTROLLER_BUTTON_A, true);
    padButton(SDL_CONTROLLER_BUTTON_A, false);
    step();
    EXPECT_EQ(presses(), 2) << "and from the gamepad";
    EXPECT_FALSE(input().pressed(Action::Interact));

    // Low sits 200 reference pixels below the centre: (480, 270 + 100) at 960x540.
    mouseButton(SDL_BUTTON_LEFT, true, {480, 370});
    mouseButton(SDL_BUTTON_LEFT, false, {480, 370});
    step();
    EXPECT_EQ(presses(), 3) << "and by a click on it";

    at("Canvas/Panel")->setActive(false);
    step();
    EXPECT_TRUE(input().lookCaptured);
    EXPECT_TRUE(window.mouseLook()) << "the mouse looks again once the panel goes";

    // The game shows the cursor by itself: the window lets the mouse go until the game takes it back.
    input().lookCaptured = false;
    // With lookCaptured off, a click on the open view does not take the mouse back; that is up to
    // the game, unlike after Escape.
    mouseButton(SDL_BUTTON_LEFT, true, {10, 500});
    mouseButton(SDL_BUTTON_LEFT, false, {10, 500});
    step();
    EXPECT_FALSE(input().lookCaptured);
    EXPECT_FALSE(window.mouseLook());
    EXPECT_FALSE(input().pressed(Action::Interact));
    input().lookCaptured = true;
    step();
    EXPECT_TRUE(window.mouseLook());
}

TEST_F(OpenWindow, FingersOnTheOnScreenControlsActLikeTheKeys) {
    at("Canvas/Controls")->setActive(true);
    step();
    // The centre of Interact: 960 - 110 across and 540 - 230 down.
    finger(SDL_FINGERDOWN, {850, 310});
    step();
    EXPECT_TRUE(input().pressed(Action::Interact));
    finger(SDL_FINGERUP, {850, 310});
    step();
    EXPECT_TRUE(input().released(Action::Interact));

    // Dragged over the open view, a finger looks.
    finger(SDL_FINGERDOWN, {480, 270});
    finger(SDL_FINGERMOTION, {500, 270});
    step();
    // The finger moved 20 pixels to the right, which is the positive direction for the mouse as
    // well.
    EXPECT_GT(input().axis(InputAxis::LookX), 0);
    finger(SDL_FINGERUP, {500, 270});
    step();
}

// In play a click is Interact; held, Alt lets the cursor go so a button of the open view (the pause)
// can be clicked, and let go the mouse looks again.
TEST_F(OpenWindow, HoldingAltLetsTheCursorGoToClickAButtonOfTheView) {
    ASSERT_TRUE(window.mouseLook());
    key(SDL_SCANCODE_LALT, true);
    step();
    EXPECT_FALSE(window.mouseLook());
    EXPECT_TRUE(input().lookCaptured) << "the game still plays";
    mouseMove(30, 0);
    // Go spans x 50 to 250 and y 50 to 150, so this is its middle.
    mouseButton(SDL_BUTTON_LEFT, true, {150, 100}); // on Go
    mouseButton(SDL_BUTTON_LEFT, false, {150, 100});
    step();
    EXPECT_EQ(presses(), 1);
    EXPECT_FALSE(input().pressed(Action::Interact));
    EXPECT_EQ(input().axis(InputAxis::LookX), 0) << "the free cursor does not turn the view";
    key(SDL_SCANCODE_LALT, false);
    step();
    EXPECT_TRUE(window.mouseLook());
    mouseButton(SDL_BUTTON_LEFT, true, {150, 100});
    mouseButton(SDL_BUTTON_LEFT, false, {150, 100});
    step();
    // The same click on the same spot, but with the mouse looking it goes to the game and the
    // button's count stays.
    EXPECT_EQ(presses(), 1);
    EXPECT_TRUE(input().pressed(Action::Interact)) << "looking again, a click is Interact";
}

TEST_F(OpenWindow, LosingFocusLetsEverythingGoAndCallsBackOnce) {
    int calls = 0;
    window.onFocusLost = [&] { ++calls; };
    // Neither key is let go in this test. A window without focus may get no key-up events, so the
    // loss itself has to clear what is held.
    key(SDL_SCANCODE_W, true);
    key(SDL_SCANCODE_E, true);
    step();
    ASSERT_TRUE(input().held(Action::Interact));
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    step();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(input().held(Action::Interact));
    EXPECT_EQ(input().axis(InputAxis::MoveY), 0);
    EXPECT_FALSE(window.mouseLook());
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    step();
    EXPECT_FALSE(window.mouseLook()) << "the mouse waits for a click after coming back";
    // Still one call: coming back must not run the callback again.
    EXPECT_EQ(calls, 1);
}

// Drawing the UI

TEST_F(OpenWindow, LabelsSitWhereTheirAlignmentPutsThem) {
    // Created after SetUp has opened the window, since it needs that OpenGL context. As a local it
    // is destroyed before the window.
    platform::GlUiRenderer renderer(world.log);
    ASSERT_TRUE(renderer.init());
    auto* label = at("Canvas/Go/Label")->get<platform::Label>();
    SceneObject* go = at("Canvas/Go");
    // The button picture would count as bright pixels and shift the measured middle.
    go->get<platform::Image>()->setEnabled(false);
    // Go stretched across the whole window, its label alone on black.
    auto* rect = go->get<platform::UiRect>();
    // With anchors at opposite corners and a size and offset of 0, the rectangle is the whole
    // window, and the label stretches over it in turn.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->offset = {0, 0};
    rect->size = {0, 0};
    rect->pivot = {0.5f, 0.5f};
    label->text = "Go";
    label->fontSize = 120;
    struct Case {
        platform::TextAlign align;
        double from, to; // where the text's middle must fall, as a share of the width
    };
    for (Case c : {Case{platform::TextAlign::Left, 0, 0.2}, Case{platform::TextAlign::Center, 0.4, 0.6},
                   Case{platform::TextAlign::Right, 0.8, 1}}) {
        label->alignment = c.align;
        // Cleared on each pass, so the text of the alignment before doesn't count.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.draw(world.engine(), 960, 540, &ui);
        EXPECT_EQ(renderer.stats().labels, 1);
        std::vector<std::uint8_t> rgba;
        std::string error;
        // Read straight after drawing, with no swap in between, so the pixels are the ones just
        // drawn.
        ASSERT_TRUE(platform::readFramebufferRgba(960, 540, rgba, &error)) << error;
        double sumX = 0, sumY = 0;
        int n = 0;
        for (int y = 0; y < 540; ++y) {
            for (int x = 0; x < 960; ++x) {
                // One channel is enough to find light text on black.
                if (rgba[(static_cast<std::size_t>(y) * 960 + x) * 4] > 128) {
                    sumX += x;
                    sumY += y;
                    ++n;
                }
            }
        }
        // Fatal, because the averages below divide by n.
        ASSERT_GT(n, 500) << "no text drawn";
        // The mean column of the lit pixels as a share of the width: column 480 gives 0.5.
        double middle = sumX / n / 960;
        EXPECT_GT(middle, c.from) << static_cast<int>(c.align);
        EXPECT_LT(middle, c.to) << static_cast<int>(c.align);
        EXPECT_NEAR(sumY / n, 270, 30) << "centred vertically";
    }
}

// White words over a white highlight: a rim or a panel behind them keeps them readable.
TEST_F(OpenWindow, ALabelStaysReadableOverABrightHighlight) {
    platform::GlUiRenderer renderer(world.log);
    ASSERT_TRUE(renderer.init());
    SceneObject* go = at("Canvas/Go");
    // White behind white text, so dark pixels can come from little else than the outline or the
    // backing.
    go->get<platform::Image>()->color = {1, 1, 1, 1};
    auto* rect = go->get<platform::UiRect>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->offset = {0, 0};
    rect->size = {0, 0};
    auto* label = at("Canvas/Go/Label")->get<platform::Label>();
    label->text = "Open the door.";
    label->fontSize = 80;
    label->color = {1, 1, 1, 1};
    struct Case {
        const char* name;
        float outline;
        platform::Color backing;
        int darkAtLeast, darkAtMost;
    };
    // The upper limits matter as much as the lower ones: of 518400 pixels the backing may darken
    // 200000, so it has to stay near the words and not fill the window.
    for (Case c : {Case{"bare", 0, {0, 0, 0, 0}, 0, 500}, Case{"outline", 3, {0, 0, 0, 0}, 2000, 60000},
                   Case{"backing", 0, {0, 0, 0, 0.75f}, 8000, 200000}}) {
        label->outline = c.outline;
        label->backing = c.backing;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.draw(world.engine(), 960, 540, &ui);
        std::vector<std::uint8_t> rgba;
        std::string error;
        ASSERT_TRUE(platform::readFramebufferRgba(960, 540, rgba, &error)) << error;
        // Dark means a red value under 100. By plain alpha blending, black at 0.75 over white
        // leaves about 64, so the backing counts.
        int dark = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            dark += rgba[i] < 100;
        EXPECT_GE(dark, c.darkAtLeast) << c.name << " " << dark;
        EXPECT_LE(dark, c.darkAtMost) << c.name;
    }
}

TEST_F(OpenWindow, TextsNoLongerShownAreFreed) {
    platform::GlUiRenderer renderer(world.log);
    ASSERT_TRUE(renderer.init());
    auto* label = at("Canvas/Go/Label")->get<platform::Label>();
    // Each pass shows a text not seen before, which is the worst case for a cache of drawn texts.
    for (int i = 0; i < 400; ++i) {
        label->text = std::to_string(i); // a countdown shows a new text every second
        renderer.draw(world.engine(), 960, 540, &ui);
    }
    int afterCountdown = renderer.stats().cachedTexts;
    // The limit lies between 1 and 400: old texts may stay for a while, but they must be dropped
    // while new ones keep coming.
    EXPECT_LT(afterCountdown, 150) << "old texts pile up";
    // The text no longer changes, so these frames give the remaining old ones time to go.
    for (int i = 0; i < 400; ++i)
        renderer.draw(world.engine(), 960, 540, &ui);
    EXPECT_EQ(renderer.stats().cachedTexts, 1) << "one text shown, one kept";
}

// Through the real gameplay scene: held, Alt lets the cursor go to the pause button; a click there
// pauses, and the cursor stays out on the pause panel.
TEST(WindowedGame, HoldingAltTheCursorClicksThePauseButtonAndStaysOutOnThePause) {
    // These tests have no fixture, so each makes the check itself.
    if (!glSkipReason().empty()) GTEST_SKIP() << glSkipReason();
    nn::testing::TestWorld world;
    world.useGameScenes();
    // A static value, set before the scene is loaded so the level starts with it.
    game::GameManager::currentLevel = 1;
    world.load(3);
    platform::SdlWindow window;
    platform::WindowOptions options;
    options.width = 960;
    options.height = 540;
    options.fullscreen = false;
    std::string error;
    ASSERT_TRUE(window.open(world.settings, options, &error)) << error;
    UiInteraction ui;
    window.setUi(&ui);
    auto step = [&] {
        ASSERT_TRUE(window.pollEvents(world.engine()));
        world.frames(1);
    };
    // Lets the level run for a few seconds before the window is first polled.
    world.tick(3.5);
    step();
    ASSERT_TRUE(window.mouseLook()) << "in play the mouse looks";
    // Starts empty, so the size check below fails if the layout holds no pause button.
    platform::UiBox pause{};
    for (const platform::UiNode& n : platform::layoutUi(world.engine(), {960, 540}))
        if (n.object == world.at("Canvas/PauseButton")) pause = n.box;
    ASSERT_GT(pause.size().x, 0);

    // Takes the event by value and SDL copies it again, so alt and b can be changed and pushed a
    // second time.
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    SDL_Event alt{};
    alt.type = SDL_KEYDOWN;
    alt.key.keysym.scancode = SDL_SCANCODE_LALT;
    push(alt);
    step();
    EXPECT_FALSE(window.mouseLook());
    SDL_Event b{};
    b.button.button = SDL_BUTTON_LEFT;
    b.button.x = static_cast<int>(pause.center().x);
    // The layout counts y up from the bottom and SDL down from the top: a centre at 500 becomes
    // row 40.
    b.button.y = static_cast<int>(540 - pause.center().y);
    b.type = SDL_MOUSEBUTTONDOWN;
    push(b);
    b.type = SDL_MOUSEBUTTONUP;
    push(b);
    step();
    // One more frame for the pause panel to come up after the click.
    world.frames(1);
    EXPECT_TRUE(world.at("Canvas/Pause")->activeSelf()) << "the button paused";
    // Alt goes up while the pause is showing. In play this would give the mouse back to looking.
    alt.type = SDL_KEYUP;
    push(alt);
    step();
    EXPECT_FALSE(window.mouseLook()) << "the cursor stays out on the pause";
}

// F11 is the same setting as the options screen's full-screen toggle: switched, kept for the next start,
// and switched back.
TEST(WindowedGame, FullScreenFromF11IsKeptForTheNextStart) {
    if (!glSkipReason().empty()) GTEST_SKIP() << glSkipReason();
    // All three runs share this folder; it is what carries the setting from one start to the next.
    platform::test::TempDir dir;
    AppOptions options;
    options.dataDir = dir.path();
    // One run: starts, F11 pressed once, its frame played; returns full screen as the game then has it.
    auto runPressingF11 = [&](bool* atStart) {
        // Built inside the lambda, so each call is a complete start and end of the game.
        GameApp app(options);
        std::string error;
        EXPECT_TRUE(app.start(&error)) << error;
        // A reference into the app, so it shows the change F11 makes during the frame.
        platform::Settings& settings = app.engine().services().settings;
        *atStart = settings.fullscreen;
        // Declared after the app and so destroyed before it, while the settings it was opened with
        // still exist.
        platform::SdlWindow window;
        platform::WindowOptions size;
        size.width = 960;
        size.height = 540;
        EXPECT_TRUE(window.open(settings, size, &error)) << error;
        WindowedFrame frame(app, window);
        // Down and up are both queued before the frame, so F11 counts as one press and is not left
        // held.
        SDL_Event e{};
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        // The window's events are handled inside this frame through the WindowedFrame, not by a
        // poll in the test.
        app.frame(1.0 / 60.0, &frame);
        return settings.fullscreen;
    };
    // Starts as true, so the check for false below proves that the run wrote it.
    bool atStart = true;
    EXPECT_TRUE(runPressingF11(&atStart));
    EXPECT_FALSE(atStart) << "a first start is windowed";
    // The second run begins in full screen, so the same key switches it off.
    EXPECT_FALSE(runPressingF11(&atStart));
    EXPECT_TRUE(atStart) << "the next start kept full screen";
    // What this run ends with is of no interest; its start shows that switching back was stored
    // too.
    runPressingF11(&atStart);
    EXPECT_FALSE(atStart) << "and the one after kept it switched back";
}

} // namespace
} // namespace nn::app
