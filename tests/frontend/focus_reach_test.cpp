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

// One panel to walk: the name labels the test case, the scene is the index given to load, and the
// panel is the object's path in that scene.
struct PanelCase {
    const char* name;
    int scene;
    const char* panel;
};

class FocusReach : public ::testing::TestWithParam<PanelCase> {
protected:
    void SetUp() override {
        world.useGameScenesAsAReturningPlayer();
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
    // The gameplay scene gets four seconds to play its intro; the menu needs just a moment to
    // start.
    world.tick(c.scene == 3 ? 4 : 0.1);
    SceneObject* panel = world.at(c.panel);
    ASSERT_NE(panel, nullptr);
    // Switched on directly and before its controls are gathered, so the walk does not depend on
    // the buttons that lead here.
    panel->setActive(true);
    std::set<SceneObject*> want = controls(panel);
    // With no controls the loop below would not run, the two empty sets would match, and
    // order.front() would have nothing to return.
    ASSERT_FALSE(want.empty());
    platform::UiInteraction ui;
    std::set<SceneObject*> met;
    std::vector<std::string> order;
    // Takes as many steps as there are controls, so one repeat leaves another control out. With
    // three controls, a walk A, B, A gives a set of two and fails the comparison; a control from
    // outside the panel fails it too.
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

// The path alone does not identify a panel: Canvas/Options appears with scene 0 for the menu and
// with scene 3 for the pause options.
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

namespace nn::game {
namespace {

// The focus keeps its place through the real menu: on a switch that swaps its On and Off, back on the
// button that opened a panel, within a column, and on the safe choice of a dialog that ends the game.
class FocusPlace : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenesAsAReturningPlayer();
        world.load(0);
        world.tick(0.1);
        nav(platform::UiNav::Show);
    }
    // One key, then the frame the window would run before the next: the panel settles the focus.
    void nav(platform::UiNav key) {
        ui.navigate(world.engine(), key, kWindow);
        world.frames(1);
        ui.navigate(world.engine(), platform::UiNav::Show, kWindow);
    }
    std::string focused() { return ui.focused() ? ui.focused()->path() : "(none)"; }
    // Down until the focus is on the control at path.
    void downTo(const std::string& path) {
        for (int i = 0; i < 20 && focused() != path; ++i)
            nav(platform::UiNav::Down);
        ASSERT_EQ(focused(), path);
    }
    testing::TestWorld world;
    platform::UiInteraction ui;
};

TEST_F(FocusPlace, ASwitchKeepsTheFocusAndBackReturnsToTheOpener) {
    EXPECT_EQ(focused(), "Canvas/Start/Play");
    downTo("Canvas/Start/Settings");
    nav(platform::UiNav::Activate);
    EXPECT_EQ(focused(), "Canvas/Settings/SoundsOn") << "a panel new on top: its first control";
    downTo("Canvas/Settings/MusicOn");
    nav(platform::UiNav::Activate);
    EXPECT_EQ(focused(), "Canvas/Settings/MusicOff") << "the switch's other half, in its place";
    nav(platform::UiNav::Activate);
    EXPECT_EQ(focused(), "Canvas/Settings/MusicOn");
    downTo("Canvas/Settings/Options");
    nav(platform::UiNav::Activate);
    ASSERT_TRUE(world.at("Canvas/Options")->activeInHierarchy());
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/Options/Back"));
    world.frames(1);
    nav(platform::UiNav::Show);
    EXPECT_EQ(focused(), "Canvas/Settings/Options") << "back on the button that opened the options";
    downTo("Canvas/Settings/Back");
    nav(platform::UiNav::Activate);
    EXPECT_EQ(focused(), "Canvas/Start/Settings") << "back on the button that opened Settings";
}

TEST_F(FocusPlace, UpAndDownStayInTheirColumnOfTheOptions) {
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/Start/Settings"));
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/Settings/Options"));
    world.frames(1);
    nav(platform::UiNav::Show);
    for (const char* column :
         {"Canvas/Options/MasterVolume/Slider", "Canvas/Options/LookSensitivity/Slider"}) {
        SCOPED_TRACE(column);
        for (int i = 0; i < 10 && focused() != "Canvas/Options/MasterVolume/Slider"; ++i)
            nav(platform::UiNav::Up);
        // Tab goes on in reading order, to the row's other half.
        if (focused() != column) nav(platform::UiNav::Next);
        ASSERT_EQ(focused(), column);
        const float x = ui.focused()->parent()->get<platform::UiRect>()->offset.x;
        std::set<std::string> met;
        for (int i = 0; i < 8; ++i) {
            nav(platform::UiNav::Down);
            met.insert(focused());
            // Rows of the column, or the row of buttons under both.
            const platform::SceneObject* row = ui.focused();
            if (row->parent()->name() != "Options") row = row->parent();
            if (row->get<platform::Button>()) continue;
            EXPECT_EQ(row->get<platform::UiRect>()->offset.x, x) << row->path() << " is in the other column";
        }
        EXPECT_GE(met.size(), 6u);
    }
}

TEST_F(FocusPlace, TheQuitDialogFocusesStay) {
    downTo("Canvas/Start/Quit");
    nav(platform::UiNav::Activate);
    ASSERT_TRUE(world.at("Canvas/QuitDialog")->activeInHierarchy());
    EXPECT_EQ(focused(), "Canvas/QuitDialog/No");
    nav(platform::UiNav::Activate);
    EXPECT_FALSE(world.device.quitCalled) << "Enter at once keeps the game";
    EXPECT_EQ(focused(), "Canvas/Start/Quit");
}

} // namespace
} // namespace nn::game

namespace nn::game {
namespace {

// With the banner on screen every panel of the menu and of the house is laid out below it.
TEST(BannerLayout, EveryPanelLiesBelowTheBanner) {
    testing::TestWorld world;
    world.useGameScenesAsAReturningPlayer();
    struct Scene {
        int index;
        std::vector<const char*> panels;
    };
    for (const Scene& scene : {Scene{0,
                                     {"Canvas/Settings", "Canvas/Page1", "Canvas/QuitDialog",
                                      "Canvas/Options", "Canvas/AdvertChoice", "Canvas/NewGameConfirm",
                                      "Canvas/PolicyPanel", "Canvas/ConsentPanel"}},
                               Scene{3,
                                     {"Canvas/Pause", "Canvas/LevelFailed", "Canvas/LevelComplete",
                                      "Canvas/GameEnded", "Canvas/HUD"}}}) {
        world.load(scene.index);
        world.frames(1);
        world.ads.completeInitialize();
        world.frames(1);
        for (platform::AdId ad : world.ads.loading(platform::AdFormat::Banner))
            world.ads.fill(ad);
        world.tick(scene.index == 3 ? 4 : 0.1);
        for (const char* path : scene.panels) {
            SCOPED_TRACE(path);
            world.at(path)->setActive(true);
            float bannerBottom = -1, panelTop = -1;
            for (const platform::UiNode& n : platform::layoutUi(world.engine(), kWindow)) {
                if (n.object->path() == "AdsManager/Advert/Ad/Banner") bannerBottom = n.box.min.y;
                if (n.object->path() == path) panelTop = n.box.max.y;
            }
            ASSERT_GT(bannerBottom, 0) << "the banner is up";
            ASSERT_GT(panelTop, 0);
            EXPECT_LE(panelTop, bannerBottom + 0.5f);
            world.at(path)->setActive(false);
        }
    }
}

} // namespace
} // namespace nn::game

namespace nn::game {
namespace {

// One button lit at a time on the real time-out panel: the keys' focus, or the one under the mouse.
class OneLit : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.settings.brightnessCalibrated = true;
        GameManager::currentLevel = 1;
        world.load(3);
        world.tick(4);
    }
    platform::Vec2 middleOf(const std::string& path) {
        for (const platform::UiNode& n : platform::layoutUi(world.engine(), kWindow))
            if (n.object == world.at(path)) return {n.box.center().x, kWindow.y - n.box.center().y};
        ADD_FAILURE() << "no " << path;
        return {0, 0};
    }
    void mouseTo(const std::string& path) {
        ui.pointer(world.engine(),
                   {platform::UiPointerEvent::Kind::Move, platform::UiPointerEvent::kMouse, middleOf(path)},
                   kWindow);
    }
    // What the renderer lights: the focused button and the one under the mouse.
    std::set<std::string> lit() {
        std::set<std::string> out;
        if (ui.focused()) out.insert(ui.focused()->path());
        if (ui.hover().present) {
            if (SceneObject* t =
                    ui.targetAt(platform::layoutUi(world.engine(), kWindow), ui.hover().position))
                out.insert(t->path());
        }
        return out;
    }
    testing::TestWorld world;
    platform::UiInteraction ui;
};

TEST_F(OneLit, TheTimeOutPanelLightsOneButton) {
    using Lit = std::set<std::string>;
    // The mouse rests where the panel's Menu button comes up; the player last used the keys.
    world.at("Canvas/LevelFailed")->setActive(true);
    mouseTo("Canvas/LevelFailed/Menu2");
    world.at("Canvas/LevelFailed")->setActive(false);
    ui.navigate(world.engine(), platform::UiNav::Show, kWindow);
    world.at("Canvas/LevelFailed")->setActive(true);
    ui.navigate(world.engine(), platform::UiNav::Show, kWindow);
    EXPECT_EQ(lit(), Lit{"Canvas/LevelFailed/MoreTime"});

    // The mouse moved onto a button takes the focus; a key takes it back from the mouse.
    mouseTo("Canvas/LevelFailed/Menu2");
    EXPECT_EQ(lit(), Lit{"Canvas/LevelFailed/Menu2"});
    ui.navigate(world.engine(), platform::UiNav::Down, kWindow);
    EXPECT_EQ(lit(), Lit{"Canvas/LevelFailed/SkipNight"});
    ui.navigate(world.engine(), platform::UiNav::Up, kWindow);
    EXPECT_EQ(lit(), Lit{"Canvas/LevelFailed/Menu2"}) << "the walk goes on from where the mouse left it";
}

} // namespace
} // namespace nn::game
