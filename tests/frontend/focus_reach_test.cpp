// The keys and the gamepad reach every button of every panel of the real scenes: walking the focus
// through a panel meets each of its controls once before coming round again.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"
#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::SceneObject;

constexpr platform::Vec2 kWindow{1920, 1080};

struct PanelCase {
    const char* name;
    int scene;
    const char* panel;
};

class FocusReach : public ::testing::TestWithParam<PanelCase> {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.settings.brightnessCalibrated = true;
        for (const char* key :
             {keys::FirstTime, keys::Sounds, keys::Music, keys::VibrateMode, keys::ConsentSet})
            world.store.setInt(key, 1);
        world.store.setInt(keys::levelAt, 4); // some nights open, some locked
    }
    // The usable controls under the panel.
    std::set<SceneObject*> controls(SceneObject* panel) {
        std::set<SceneObject*> out;
        for (const platform::UiNode& n : platform::layoutUi(world.engine(), kWindow)) {
            for (SceneObject* a = n.object; a; a = a->parent())
                if (a == panel && platform::uiTargetUsable(*n.object)) out.insert(n.object);
        }
        return out;
    }
    testing::TestWorld world;
};

TEST_P(FocusReach, EveryControlOnce) {
    const PanelCase& c = GetParam();
    GameManager::currentLevel = 2;
    world.load(c.scene);
    world.tick(c.scene == 3 ? 4 : 0.1);
    SceneObject* panel = world.at(c.panel);
    ASSERT_NE(panel, nullptr);
    panel->setActive(true);
    std::set<SceneObject*> want = controls(panel);
    ASSERT_FALSE(want.empty());
    platform::UiInteraction ui;
    std::set<SceneObject*> met;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ui.navigate(world.engine(), platform::UiNav::Next, kWindow);
        ASSERT_NE(ui.focused(), nullptr);
        met.insert(ui.focused());
        order.push_back(ui.focused()->path());
    }
    EXPECT_EQ(met, want);
    ui.navigate(world.engine(), platform::UiNav::Next, kWindow);
    EXPECT_EQ(ui.focused()->path(), order.front()) << "comes round again";
}

INSTANTIATE_TEST_SUITE_P(
    Panels, FocusReach,
    ::testing::Values(
        PanelCase{"MenuStart", 0, "Canvas/Start"}, PanelCase{"LevelPage1", 0, "Canvas/Page1"},
        PanelCase{"LevelPage2", 0, "Canvas/Page2"}, PanelCase{"LevelPage3", 0, "Canvas/Page3"},
        PanelCase{"MenuSettings", 0, "Canvas/Settings"}, PanelCase{"MenuOptions", 0, "Canvas/Options"},
        PanelCase{"MenuKeys", 0, "Canvas/Keys"}, PanelCase{"QuitDialog", 0, "Canvas/QuitDialog"},
        PanelCase{"Policy", 0, "Canvas/PolicyPanel"}, PanelCase{"Locked", 0, "Canvas/NoLevelSelected"},
        PanelCase{"Consent", 0, "Canvas/ConsentPanel"}, PanelCase{"Calibration", 0, "Canvas/Calibration"},
        PanelCase{"Pause", 3, "Canvas/Pause"}, PanelCase{"PauseOptions", 3, "Canvas/Options"},
        PanelCase{"LevelComplete", 3, "Canvas/LevelComplete"},
        PanelCase{"LevelFailed", 3, "Canvas/LevelFailed"}, PanelCase{"InGameQuit", 3, "Canvas/InGameQuit"},
        PanelCase{"LastNightPause", 3, "Canvas/PauseLastNight"},
        PanelCase{"GameEnded", 3, "Canvas/GameEnded"}, PanelCase{"QuitConfirm", 3, "Canvas/QuitConfirm"},
        PanelCase{"RateUs", 3, "Canvas/RateUsPopup"}),
    nn::testing::caseName);

} // namespace
} // namespace nn::game
