// The gameplay scene's screen as a player meets it: every control that takes a press can be seen, and
// a click on the pause button where it is drawn pauses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::SceneObject;
using platform::UiPointerEvent;
using platform::Vec2;

constexpr Vec2 kSmallWindow{1280, 720};

class GameplayScreen : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
        GameManager::currentLevel = 1;
        world.load(3);
        world.tick(4); // past the intro
    }
    platform::UiBox box(SceneObject* o) {
        for (const platform::UiNode& n : platform::layoutUi(world.engine(), kSmallWindow))
            if (n.object == o) return n.box;
        return {};
    }
    // A click as the window sends it: y down.
    void click(Vec2 yUp) {
        Vec2 p{yUp.x, kSmallWindow.y - yUp.y};
        ui.pointer(world.engine(), {UiPointerEvent::Kind::Down, UiPointerEvent::kMouse, p}, kSmallWindow);
        ui.pointer(world.engine(), {UiPointerEvent::Kind::Up, UiPointerEvent::kMouse, p}, kSmallWindow);
    }
    static bool seen(const SceneObject& o) {
        if (auto* img = o.get<platform::Image>(); img && img->enabled() && img->color.a > 0.05f) return true;
        for (SceneObject* c : o.children()) {
            auto* l = c->get<platform::Label>();
            if (c->activeInHierarchy() && l && l->enabled() && !l->text.empty()) return true;
        }
        return false;
    }
    std::vector<std::string> unseenControls() {
        std::vector<std::string> out;
        for (const platform::UiNode& n : platform::layoutUi(world.engine(), kSmallWindow))
            if (platform::uiTargetUsable(*n.object) && !seen(*n.object)) out.push_back(n.object->path());
        return out;
    }
    testing::TestWorld world;
    platform::UiInteraction ui;
};

TEST_F(GameplayScreen, TheWholePauseButtonPauses) {
    SceneObject* pause = world.at("Canvas/PauseButton");
    platform::UiBox b = box(pause);
    ASSERT_GT(b.size().x, 0);
    // Its centre and its lower-left part, where the journal's hidden close button lies over it.
    for (Vec2 at : {b.center(), b.min + b.size() * 0.2f}) {
        SCOPED_TRACE(at.x);
        ASSERT_FALSE(world.at("Canvas/Pause")->activeSelf());
        click(at);
        EXPECT_TRUE(world.at("Canvas/Pause")->activeSelf());
        GameManager::instance->CloseButton();
    }
}

// While the mouse looks, the hint is reached by its key; under the pause panel the key does nothing.
TEST_F(GameplayScreen, TheHintKeyPressesTheHintButtonOnlyWhileItCanBeReached) {
    int before = GameManager::hintcounter;
    ASSERT_GT(before, 0);
    EXPECT_TRUE(ui.pressHotkey(world.engine(), "h", kSmallWindow));
    EXPECT_EQ(GameManager::hintcounter, before - 1);
    EXPECT_FALSE(ui.pressHotkey(world.engine(), "H", kSmallWindow)) << "unusable while the hint shows";
    world.tick(6);
    GameManager::instance->GameOptions();
    EXPECT_FALSE(ui.pressHotkey(world.engine(), "H", kSmallWindow)) << "under the pause panel";
    EXPECT_EQ(GameManager::hintcounter, before - 1);
    GameManager::instance->CloseButton();
    EXPECT_TRUE(ui.pressHotkey(world.engine(), "H", kSmallWindow));
    EXPECT_FALSE(ui.pressHotkey(world.engine(), "", kSmallWindow));
}

TEST_F(GameplayScreen, EveryControlThatTakesAPressCanBeSeen) {
    EXPECT_EQ(unseenControls(), std::vector<std::string>{}) << "during play";
    for (const char* panel :
         {"Canvas/Pause", "Canvas/LevelComplete", "Canvas/LevelFailed", "Canvas/InGameQuit",
          "Canvas/GameEnded", "Canvas/QuitConfirm", "Canvas/RateUsPopup"}) {
        world.at(panel)->setActive(true);
        EXPECT_EQ(unseenControls(), std::vector<std::string>{}) << panel;
        world.at(panel)->setActive(false);
    }
}

} // namespace
} // namespace nn::game
