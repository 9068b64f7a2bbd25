// The options through the real scenes: every control changes its setting at once and saves it, the
// panel shows what is in force when it opens, the first run's brightness check, and the back key.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_manager.h"
#include "flow/game_manager.h"
#include "frontend/menu_helpers.h"
#include "frontend/options_menu.h"
#include "keys/persisted_keys.h"
#include "platform/core/input.h"
#include "platform/core/ui.h"
#include "platform/ui/pointer.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Label;
using platform::Settings;
using platform::Slider;
using platform::Toggle;

// Works the options panel from the main menu and from the pause, and compares the settings in
// force, the copy the keeper saved and what the screen shows. Settings a test wants to see are put
// in place before the panel opens, and keeper.saves tells how often a change was saved. The row
// helpers build paths under Canvas/Options, which exists in both scenes, so they serve either one.
// The later tests follow the back key from panel to panel, under the loading screen and over the
// outcome panels.
class OptionsTest : public ::testing::Test {
protected:
    // Starts behind the first run. The brightness test undoes this by replacing the store and
    // clearing the calibrated flag.
    void SetUp() override { world.useGameScenesAsAReturningPlayer(); }
    // Takes the way a player would, from the start screen through Settings. What the panel should
    // show has to be set before this call.
    void openMenuOptions() {
        world.load(0);
        world.frames(1);
        ASSERT_TRUE(press("Canvas/Start/Settings"));
        ASSERT_TRUE(press("Canvas/Settings/Options"));
        ASSERT_TRUE(shown("Canvas/Options"));
    }
    bool press(const std::string& path) { return platform::pressButton(world.engine(), path); }
    // Counts the parents too, so a panel whose own flag is on still reads as hidden when something
    // above it is off.
    bool shown(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    // For rows with a Slider and a Value below them. Toggle rows carry their component on the row
    // itself and are read with on().
    Slider* slider(const std::string& row) {
        return world.at("Canvas/Options/" + row + "/Slider")->get<Slider>();
    }
    std::string value(const std::string& row) {
        return world.at("Canvas/Options/" + row + "/Value")->get<Label>()->text;
    }
    bool on(const std::string& row) { return world.at("Canvas/Options/" + row)->get<Toggle>()->isOn; }
    // The first frame takes the key and the second lets it go.
    void back() {
        world.engine().input().tap(platform::Action::Back);
        world.frames(2);
    }
    testing::TestWorld world;
};

TEST_F(OptionsTest, OpenOnTheSettingsInForce) {
    world.settings.masterVolume = 0.4f;
    world.settings.fieldOfView = 75;
    world.settings.lookSensitivity = 2.5f;
    world.settings.invertY = true;
    world.settings.fullscreen = true;
    // Vibration is not among the settings. Its toggle is read from the store, under the key of the
    // menu's own switch.
    world.store.setInt(keys::VibrateMode, 0);
    openMenuOptions();
    EXPECT_FLOAT_EQ(slider("MasterVolume")->value, 0.4f);
    EXPECT_EQ(value("MasterVolume"), "40%");
    EXPECT_EQ(value("FieldOfView"), "75\u00b0");
    EXPECT_EQ(value("LookSensitivity"), "2.50");
    // Not set above, so this is the brightness the world starts with. The same goes for the
    // captions below.
    EXPECT_EQ(value("Brightness"), "1.50");
    EXPECT_TRUE(on("InvertY"));
    EXPECT_TRUE(on("Fullscreen"));
    EXPECT_FALSE(on("Vibration"));
    EXPECT_TRUE(on("Captions"));
    // Opening changes nothing and saves nothing.
    EXPECT_EQ(world.keeper.saves, 0);
}

// F11 switches the same setting: an open screen's toggle follows it, and nothing is saved twice.
TEST_F(OptionsTest, FullScreenSwitchedByTheKeyShowsOnTheOpenToggle) {
    openMenuOptions();
    setFullscreen(world.services, true);
    // The open toggle catches up with the setting in a frame.
    world.frames(1);
    EXPECT_TRUE(on("Fullscreen"));
    EXPECT_TRUE(world.keeper.saved.fullscreen);
    // The one save belongs to the call above. If the toggle's own change counted as a press, there
    // would be a second.
    EXPECT_EQ(world.keeper.saves, 1);
}

struct ControlCase {
    const char* name;
    const char* row;
    float sliderValue; // NaN: a toggle, pressed once
    // Takes the settings as an argument, so the same check runs on those in force and on the saved
    // copy.
    std::function<bool(const Settings&)> took;
    const char* shows; // the value text afterwards, or ""
};

class OptionsControl : public OptionsTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(OptionsControl, ChangesItsSettingAtOnceAndSavesIt) {
    const ControlCase& c = GetParam();
    openMenuOptions();
    // NaN is not equal even to itself, so a plain comparison with kToggle would never hold.
    if (std::isnan(c.sliderValue))
        ASSERT_TRUE(press(std::string("Canvas/Options/") + c.row));
    else
        slider(c.row)->setValue(c.sliderValue);
    EXPECT_TRUE(c.took(world.settings));
    // One change, one save. Opening the panel must not have added another.
    EXPECT_EQ(world.keeper.saves, 1);
    EXPECT_TRUE(c.took(world.keeper.saved));
    if (*c.shows) {
        EXPECT_EQ(value(c.row), c.shows);
    }
}

// NaN cannot be mistaken for a slider position, whereas 0 is one of the values under test.
const float kToggle = std::numeric_limits<float>::quiet_NaN();

// 1.72 snaps to 1.70, compared with a small tolerance because the result of the stepping need not
// be exactly 1.7f, and 50 is held at the end of the track, 10. The toggle rows expect the opposite
// of the starting value: InvertY and Fullscreen come on, Captions and Vsync go off.
INSTANTIATE_TEST_SUITE_P(
    Controls, OptionsControl,
    ::testing::Values(
        ControlCase{"MasterVolume", "MasterVolume", 0.25f,
                    [](const Settings& s) { return s.masterVolume == 0.25f; }, "25%"},
        ControlCase{"MusicVolume", "MusicVolume", 0.5f,
                    [](const Settings& s) { return s.musicVolume == 0.5f; }, "50%"},
        ControlCase{"EffectsVolume", "EffectsVolume", 0,
                    [](const Settings& s) { return s.effectsVolume == 0; }, "0%"},
        ControlCase{"BrightnessSnapsToItsStep", "Brightness", 1.72f,
                    [](const Settings& s) { return std::abs(s.brightness - 1.7f) < 1e-4f; }, "1.70"},
        ControlCase{"FieldOfView", "FieldOfView", 90, [](const Settings& s) { return s.fieldOfView == 90; },
                    "90\u00b0"},
        ControlCase{"SensitivityClampedToTheTrack", "LookSensitivity", 50,
                    [](const Settings& s) { return s.lookSensitivity == 10; }, "10.00"},
        ControlCase{"InvertY", "InvertY", kToggle, [](const Settings& s) { return s.invertY; }, ""},
        ControlCase{"Captions", "Captions", kToggle, [](const Settings& s) { return !s.captions; }, ""},
        ControlCase{"Fullscreen", "Fullscreen", kToggle, [](const Settings& s) { return s.fullscreen; }, ""},
        ControlCase{"Vsync", "Vsync", kToggle, [](const Settings& s) { return !s.vsync; }, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OptionsTest, TimeLimitsGoRoundAsDesignedRelaxedAndOffAndAreKept) {
    openMenuOptions();
    // A function and not a stored string, because the text changes with each press.
    auto label = [&] { return world.at("Canvas/Options/TimeLimits/Label")->get<Label>()->text; };
    EXPECT_EQ(label(), "Time limits: as designed");
    struct Step {
        platform::TimeLimits limits;
        const char* says;
    };
    int saves = 0;
    // Starting from as designed, three presses go once round and end where they began. The
    // expected saves go 1, 2, 3, one for each press.
    for (Step step : {Step{platform::TimeLimits::Relaxed, "Time limits: relaxed (+50%)"},
                      Step{platform::TimeLimits::Off, "Time limits: off"},
                      Step{platform::TimeLimits::AsDesigned, "Time limits: as designed"}}) {
        ASSERT_TRUE(press("Canvas/Options/TimeLimits"));
        EXPECT_EQ(world.settings.timeLimits, step.limits);
        EXPECT_EQ(world.keeper.saved.timeLimits, step.limits);
        EXPECT_EQ(world.keeper.saves, ++saves);
        EXPECT_EQ(label(), step.says);
    }
}

TEST_F(OptionsTest, VibrationIsTheMenusOwnSwitch) {
    openMenuOptions();
    ASSERT_TRUE(press("Canvas/Options/Vibration"));
    EXPECT_EQ(world.store.getInt(keys::VibrateMode), 0);
    // The stored key and the audio manager's flag have to change together, since the manager keeps
    // its own copy.
    EXPECT_FALSE(AudioManager::instance->canVibrate);
    ASSERT_TRUE(press("Canvas/Options/Back"));
    EXPECT_FALSE(shown("Canvas/Options"));
    // The menu's indicator has to follow a change made in the options.
    EXPECT_TRUE(shown("Canvas/Settings/VibrateOff"));
    EXPECT_FALSE(shown("Canvas/Settings/VibrateOn"));
    press("Canvas/Settings/Options");
    ASSERT_TRUE(press("Canvas/Options/Vibration"));
    EXPECT_EQ(world.store.getInt(keys::VibrateMode), 1);
    // Two presses but one shake: switching off does not shake, switching on does.
    EXPECT_EQ(world.device.vibrations, 1);
}

TEST_F(OptionsTest, TheFirstRunChecksTheBrightnessAfterTheConsentAndThePolicy) {
    // The fixture set up a returning player, so the store is emptied and the flag below cleared to
    // get a first run.
    world.store = platform::MemoryKeyValueStore();
    world.settings.brightnessCalibrated = false;
    world.load(0);
    world.frames(2);
    EXPECT_TRUE(shown("Canvas/ConsentPanel"));
    EXPECT_TRUE(shown("Canvas/PolicyPanel"));
    EXPECT_FALSE(shown("Canvas/Calibration"));
    press("Canvas/ConsentPanel/Accept");
    world.frames(2);
    // The policy is still open, so the check has to wait. It comes up once both panels have been
    // accepted.
    EXPECT_FALSE(shown("Canvas/Calibration"));
    press("Canvas/PolicyPanel/Accept");
    world.frames(1);
    ASSERT_TRUE(shown("Canvas/Calibration"));
    // The symbol is drawn through the brightness curve; the rest of the screen is not.
    EXPECT_TRUE(world.at("Canvas/Calibration/Moon")->get<platform::Image>()->followsBrightness);
    auto* s = world.at("Canvas/Calibration/Slider")->get<Slider>();
    EXPECT_FLOAT_EQ(s->value, world.settings.brightness);
    s->setValue(1.2f);
    // In force while the slider moves, before Done is pressed, so the player can judge the symbol
    // by it.
    EXPECT_FLOAT_EQ(world.settings.brightness, 1.2f);
    EXPECT_EQ(world.at("Canvas/Calibration/Value")->get<Label>()->text, "1.20");
    ASSERT_TRUE(press("Canvas/Calibration/Done"));
    EXPECT_FALSE(shown("Canvas/Calibration"));
    EXPECT_TRUE(world.settings.brightnessCalibrated);
    EXPECT_TRUE(world.keeper.saved.brightnessCalibrated);
    EXPECT_FLOAT_EQ(world.keeper.saved.brightness, 1.2f);
    // The calibrated flag is now set, and a new start must not ask again.
    world.load(0);
    world.frames(2);
    EXPECT_FALSE(shown("Canvas/Calibration"));
}

TEST_F(OptionsTest, ThePauseHasTheSameOptions) {
    // Set before the scene is loaded, like in the other tests that use scene 3.
    GameManager::currentLevel = 2;
    world.load(3);
    world.tick(4);
    ASSERT_TRUE(press("Canvas/PauseButton"));
    ASSERT_TRUE(press("Canvas/Pause/Options"));
    // The same row helper as in the main menu, since the panel has the same path here.
    slider("LookSensitivity")->setValue(3);
    EXPECT_FLOAT_EQ(world.settings.lookSensitivity, 3);
    ASSERT_TRUE(press("Canvas/Options/Calibrate"));
    EXPECT_TRUE(shown("Canvas/Calibration"));
    // The calibration was opened from the options, so two steps lead back to the pause.
    press("Canvas/Calibration/Done");
    press("Canvas/Options/Back");
    EXPECT_TRUE(shown("Canvas/Pause"));
    // Still 0: going through the options and the calibration must not set the game running behind
    // the pause.
    EXPECT_EQ(world.engine().timeScale(), 0);
}

// A row opens a screen in the main menu (scene 0) or in play (scene 3), presses the back key once,
// and lists what must then be visible and what must not.
struct OptionsBackCase {
    const char* name;
    int scene;
    std::vector<const char*> presses; // what opens the screen
    std::vector<const char*> shownAfter;
    std::vector<const char*> hiddenAfter;
};

class BackKeyGoesBackOnePanel : public OptionsTest, public ::testing::WithParamInterface<OptionsBackCase> {};

TEST_P(BackKeyGoesBackOnePanel, OrPauses) {
    const OptionsBackCase& c = GetParam();
    GameManager::currentLevel = 2;
    world.load(c.scene);
    // Play gets four seconds before the first press, as in the other tests of scene 3. The menu
    // needs a short moment.
    world.tick(c.scene == 3 ? 4 : 0.1);
    for (const char* p : c.presses)
        ASSERT_TRUE(press(p)) << p;
    back();
    for (const char* s : c.shownAfter)
        EXPECT_TRUE(shown(s)) << s;
    for (const char* h : c.hiddenAfter)
        EXPECT_FALSE(shown(h)) << h;
}

// Most rows go back by one panel. PolicyStays is different, as the key closes neither the policy
// nor the choice below it. At the two ends, the start screen has nothing to go back to and opens
// the quit dialog, and play without a panel pauses.
INSTANTIATE_TEST_SUITE_P(
    Screens, BackKeyGoesBackOnePanel,
    ::testing::Values(
        OptionsBackCase{"LevelPageToStart",
                        0,
                        {"Canvas/Start/Play"},
                        {"Canvas/Start"},
                        {"Canvas/Page1", "Canvas/QuitDialog"}},
        OptionsBackCase{"SecondPageToFirst",
                        0,
                        {"Canvas/Start/Play", "Canvas/Page1/Arrow12"},
                        {"Canvas/Page1"},
                        {"Canvas/Page2"}},
        OptionsBackCase{"SettingsToStart",
                        0,
                        {"Canvas/Start/Settings"},
                        {"Canvas/Start"},
                        {"Canvas/Settings", "Canvas/QuitDialog"}},
        OptionsBackCase{"OptionsToSettings",
                        0,
                        {"Canvas/Start/Settings", "Canvas/Settings/Options"},
                        {"Canvas/Settings"},
                        {"Canvas/Options"}},
        OptionsBackCase{"PolicyStays",
                        0,
                        {"Canvas/Start/Settings", "Canvas/Settings/Privacy", "Canvas/AdvertChoice/Policy"},
                        {"Canvas/PolicyPanel", "Canvas/AdvertChoice"},
                        {}},
        OptionsBackCase{"AdvertChoiceBackToSettings",
                        0,
                        {"Canvas/Start/Settings", "Canvas/Settings/Privacy"},
                        {"Canvas/Settings"},
                        {"Canvas/AdvertChoice"}},
        OptionsBackCase{"StartOpensTheQuitDialog", 0, {}, {"Canvas/QuitDialog"}, {"Canvas/Start"}},
        OptionsBackCase{"PlayPauses", 3, {}, {"Canvas/Pause"}, {"Canvas/HUD"}},
        OptionsBackCase{"PauseResumes", 3, {"Canvas/PauseButton"}, {"Canvas/HUD"}, {"Canvas/Pause"}},
        OptionsBackCase{"OptionsBackToThePause",
                        3,
                        {"Canvas/PauseButton", "Canvas/Pause/Options"},
                        {"Canvas/Pause"},
                        {"Canvas/Options"}},
        OptionsBackCase{"QuitDialogBackToThePause",
                        3,
                        {"Canvas/PauseButton", "Canvas/Pause/Quit"},
                        {"Canvas/Pause"},
                        {"Canvas/InGameQuit"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OptionsTest, UnderTheLoadingScreenTheKeysReachNothing) {
    GameManager::currentLevel = 2;
    world.load(3);
    world.tick(4);
    ASSERT_TRUE(press("Canvas/PauseButton"));
    ASSERT_TRUE(press("Canvas/Pause/Menu"));
    // The keys are tested with this screen up, so the test stops if it did not appear.
    ASSERT_TRUE(shown("Canvas/Loading"));
    back();
    // A running level has this time scale too, so it does not tell whether the pause was resumed.
    // The hidden HUD below does.
    EXPECT_EQ(world.engine().timeScale(), 1);
    EXPECT_FALSE(shown("Canvas/HUD")) << "the pause was not resumed under the loading screen";
    platform::UiInteraction ui;
    // Nothing has the focus yet, so Next would settle on a button if one could be reached under
    // the loading screen. None may be.
    ui.navigate(world.engine(), platform::UiNav::Next, {1920, 1080});
    EXPECT_EQ(ui.focused(), nullptr);
}

TEST_F(OptionsTest, TheBackKeyLeavesTheOutcomePanelsAlone) {
    GameManager::currentLevel = 2;
    world.load(3);
    world.tick(4);
    // Called directly, so that the panel is up without playing the level through.
    GameManager::instance->CompleteLevel();
    back();
    EXPECT_TRUE(shown("Canvas/LevelComplete"));
    EXPECT_FALSE(shown("Canvas/Pause"));
    // A pause would have brought this down to 0, even if its panel were hidden behind the outcome.
    EXPECT_EQ(world.engine().timeScale(), 1);
}

} // namespace
} // namespace nn::game
