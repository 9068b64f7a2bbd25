// The game's one frame function, as the window loop (and a browser's) calls it.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

using ::testing::ElementsAre;

// Notes each part of the window's frame, with the engine's frame count as it runs.
class RecordingView final : public FrameView {
public:
    explicit RecordingView(GameApp& app) : app_(app) {}
    bool poll() override {
        note("poll");
        return open;
    }
    void prepareModels() override { note("models"); }
    void draw() override { note("draw"); }
    void present() override { note("present"); }

    bool open = true;
    std::vector<std::string> parts;

private:
    void note(const char* part) {
        parts.push_back(std::string(part) + " " + std::to_string(app_.engine().time().frame));
    }
    GameApp& app_;
};

TEST(GameFrame, TheWindowsPartsRunAroundTheEnginesFrameAndAClosedWindowStopsIt) {
    platform::test::TempDir dir;
    AppOptions options;
    options.scene = "3";
    options.dataDir = dir.path();
    GameApp app(options);
    std::string error;
    ASSERT_TRUE(app.start(&error)) << error;
    RecordingView view(app);

    ASSERT_TRUE(app.frame(1.0 / 60.0, &view));
    EXPECT_THAT(view.parts, ElementsAre("poll 0", "models 1", "draw 1", "present 1"));

    view.parts.clear();
    view.open = false;
    EXPECT_FALSE(app.frame(1.0 / 60.0, &view));
    EXPECT_THAT(view.parts, ElementsAre("poll 1"));
    EXPECT_EQ(app.engine().time().frame, 1u) << "nothing else of the frame ran";
}

} // namespace
} // namespace nn::app
