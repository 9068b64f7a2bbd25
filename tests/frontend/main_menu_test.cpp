// The main menu through the real menu scene: first run, the unlock pass, choosing a level, the pages,
// the settings toggles, the music tracks, the back key and the banner.

#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_manager.h"
#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "frontend/main_menu.h"
#include "keys/persisted_keys.h"
#include "platform/core/input.h"
#include "platform/core/ui.h"
#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Button;
using platform::LogLevel;

// Presses buttons by their scene path, calls the menu directly where no button fits, and reads
// back the stored keys, the objects' active flags, the log and the device's records. A test first
// puts the store, the settings and the current level in place and then calls open(), because the
// menu reads them as it starts. Tests move time themselves with frames and ticks, so a delay can
// be checked just before and just after it ends. The parameterized fixtures derive from the same
// base and run one body over a table of cases, while kLoading is the scene index expected once a
// night has been chosen.
constexpr int kLoading = 2;

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { world.useGameScenes(); }
    // A returning player: the first run, the consent and the brightness check are behind them.
    void returning() {
        world.settings.brightnessCalibrated = true;
        world.store.setInt(keys::FirstTime, 1);
        // The three switches start on. A test that needs one off stores 0 after this call, since
        // calling it later would write 1 over it. The level mark and the ending flag are left
        // alone, so progress is up to the test.
        world.store.setInt(keys::Sounds, 1);
        world.store.setInt(keys::Music, 1);
        world.store.setInt(keys::VibrateMode, 1);
        world.store.setInt(keys::ConsentSet, 1);
    }
    // Call it after the store and settings are prepared. The frame after the load lets the menu
    // start before anything is checked. A gtest ASSERT needs a void function, so the menu is
    // handed over through the member and not returned.
    void open() {
        world.load(scenes::kMainMenuPosition);
        world.frames(1);
        menu = world.at("Menu")->get<MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
    // Reads the object's own flag and ignores its parents: a marker on page 2 counts as shown even
    // while the start screen is up and the page is hidden.
    bool shown(const std::string& path) { return world.at(path)->activeSelf(); }
    // Reads the flag without pressing, so a closed button can be checked with no side effects.
    bool usable(const std::string& path) { return world.at(path)->get<Button>()->usable; }
    bool press(const std::string& path) { return platform::pressButton(world.engine(), path); }
    void back() {
        // The tap goes in ahead of the frame so that this frame's update sees it. With the release
        // below, two calls in a row count as two presses, which the quit dialog test relies on.
        world.engine().input().tap(platform::Action::Back);
        world.frames(1);
        world.frames(1); // the key is let go before the next press
    }
    // Whether the click of the sound manager is sounding now.
    bool clicking() {
        // The first sound of that name decides. A missing name and a sound without a source both
        // read as silent, so the tests that check for silence also check for a click elsewhere in
        // their body.
        for (const Sound& s : AudioManager::instance->sounds)
            if (s.name == "ClickSound") return s.source && s.source->isPlaying();
        return false;
    }
    // Call it after the presses that lead up to a check, so that a click left over from them is
    // not taken for a new one.
    void quietClick() {
        world.tick(0.3); // the click is 0.12 s long
    }
    // Counts over the log since it was last cleared, adding 1 for each line that matches in full.
    // A test that may have earlier requests has to compare two counts.
    int interstitials() {
        int n = 0;
        for (const auto& [level, line] : world.logged.lines())
            n += line == "ads: in-game interstitial requested";
        return n;
    }
    // Works like interstitials(). The banner test clears the log at the top of each pass, or the
    // second pass would count the first one's request again.
    int banners() {
        int n = 0;
        for (const auto& [level, line] : world.logged.lines())
            n += line == "ads: banner requested";
        return n;
    }

    // gtest builds a new fixture for each test, so the store, settings and log are not shared
    // between tests. Within one test they outlive a scene load, which is how the checks of the
    // next start work.
    testing::TestWorld world;
    // Null until open() runs, and then the menu of the scene that call loaded. After another load,
    // go through open() again before using it.
    MainMenu* menu = nullptr;
};

// Leaving out returning() is what makes this a first run.
TEST_F(MenuTest, FirstStartSwitchesTheSettingsOnAndShowsThePolicy) {
    open();
    for (const char* key : {keys::Sounds, keys::Music, keys::VibrateMode, keys::FirstTime, keys::OnceOnly})
        EXPECT_EQ(world.store.getInt(key), 1) << key;
    // The mark has to stay missing and not become 0: the unlock pass treats the two differently,
    // falling back on the current level when there is no mark.
    EXPECT_FALSE(world.store.hasKey(keys::levelAt));
    EXPECT_TRUE(shown("Canvas/PolicyPanel"));
    for (const char* on : {"SoundsOn", "MusicOn", "VibrateOn"})
        EXPECT_TRUE(shown(std::string("Canvas/Settings/") + on)) << on;
    EXPECT_FALSE(AudioManager::instance->isSoundMute);
    EXPECT_TRUE(world.device.neverSleep);
    // Only the first night's button is open, and that from the scene itself.
    EXPECT_TRUE(usable("Canvas/Page1/Night 1"));
    EXPECT_FALSE(usable("Canvas/Page1/Night 2"));
    EXPECT_TRUE(world.analytics.initialized);
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(world.analytics.events.empty());
    EXPECT_EQ(world.analytics.events.front().id, "screenName:Main Menu");

    press("Canvas/PolicyPanel/Accept");
    EXPECT_FALSE(shown("Canvas/PolicyPanel"));
    EXPECT_TRUE(shown("Canvas/Title"));
    // Accepting stores nothing: the next start is no longer a first one anyway.
    world.load(scenes::kMainMenuPosition);
    world.frames(1);
    EXPECT_FALSE(shown("Canvas/PolicyPanel"));
}

// Lies outside the marks the cases use, the negative one of -5 included, so it can mean that the
// key is not written.
constexpr int kAbsent = -1000;

// One row of progress going in and the number of open buttons coming out. Rows are filled by
// position, so endingSeen stays last and the rows that do not need it leave it out.
struct UnlockCase {
    const char* name;
    int levelAt; // kAbsent: not stored
    int currentLevel;
    int open; // buttons 0..open-1 lose their locks
    bool endingSeen = false;
};

class MenuUnlock : public MenuTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(MenuUnlock, TheNightsUpToTheMarkOpenAndAllOnceTheEndingIsSeen) {
    const UnlockCase& c = GetParam();
    returning();
    if (c.levelAt != kAbsent) world.store.setInt(keys::levelAt, c.levelAt);
    if (c.endingSeen) world.store.setInt(keys::EndingSeen, 1);
    // A static, set before open() because the menu falls back on it when no mark is stored. With a
    // mark of 3 and a level of 0 the mark wins and four nights open.
    GameManager::currentLevel = c.currentLevel;
    open();
    auto* canvas = world.at("Canvas")->get<MainMenuCanvas>();
    // Stops here if the count is off, because the loop indexes nine buttons.
    ASSERT_EQ(canvas->lvlButtons.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        // In the NegativeMark case open is 0, so this is false even for button 0. The i == 0 terms
        // below then still expect that button usable and without a lock. In MarkThree it is true
        // for 0 to 3, and buttons 4 to 8 must keep their locks.
        bool opened = static_cast<int>(i) < c.open;
        SCOPED_TRACE(i);
        // The first night's button is open from the scene itself.
        EXPECT_EQ(canvas->lvlButtons[i]->usable, opened || i == 0);
        EXPECT_EQ(canvas->LockedImage[i]->activeSelf(), !opened && i != 0);
    }
}

// The number of open nights is the mark plus one, held between 0 and 9: a mark of 3 gives 4, 12
// gives 9 and -5 gives 0. Without a mark the current level takes its place, so 4 gives 5. Once the
// ending is seen the mark no longer counts: 2 would give 3, yet all 9 are open.
INSTANTIATE_TEST_SUITE_P(Progress, MenuUnlock,
                         ::testing::Values(UnlockCase{"FreshInstall", kAbsent, 0, 1},
                                           UnlockCase{"MissingMarkUsesTheCurrentLevel", kAbsent, 4, 5},
                                           UnlockCase{"MarkZero", 0, 0, 1}, UnlockCase{"MarkThree", 3, 0, 4},
                                           UnlockCase{"MarkEight", 8, 0, 9},
                                           UnlockCase{"MarkBeyondTheButtons", 12, 0, 9},
                                           UnlockCase{"NegativeMark", -5, 0, 0},
                                           UnlockCase{"EndingSeen", 2, 0, 9, true}),
                         nn::testing::caseName);

TEST_F(MenuTest, ALevelButtonMarksItsNightButPlayStartsAtTheMark) {
    returning();
    // Marks count from 0 and nights from 1, so 5 stands for Night 6, and Night 7 on the next page
    // is still closed.
    world.store.setInt(keys::levelAt, 5);
    open();
    // The night the mark starts is open, marked as the next, and the play buttons start it.
    EXPECT_TRUE(usable("Canvas/Page2/Night 6"));
    EXPECT_FALSE(shown("Canvas/Page2/Night 6/Lock"));
    EXPECT_TRUE(shown("Canvas/Page2/Night 6/Marker"));
    EXPECT_TRUE(usable("Canvas/Page1/Selectbutton"));
    EXPECT_EQ(world.at("Canvas/Page1/Selectbutton/Label")->get<platform::Label>()->text, "Play Night 6");
    EXPECT_FALSE(usable("Canvas/Page3/Night 7"));
    press("Canvas/Start/Play");
    // Night 2 lies below the mark, so it can be pressed. The choice moves the marker away from
    // Night 6 but not the level that will start.
    ASSERT_TRUE(press("Canvas/Page1/Night 2"));
    EXPECT_TRUE(shown("Canvas/Page1/Night 2/Marker"));
    EXPECT_FALSE(shown("Canvas/Page2/Night 6/Marker"));
    EXPECT_FALSE(shown("Canvas/Page1/Night 1/Marker"));
    EXPECT_TRUE(usable("Canvas/Page1/Selectbutton"));
    EXPECT_TRUE(usable("Canvas/Page2/Select2"));
    // The way back and the arrow close with the choice, so the page cannot be turned while the
    // load is pending.
    EXPECT_FALSE(usable("Canvas/Page1/Back1"));
    EXPECT_FALSE(usable("Canvas/Page1/Arrow12"));
    // Had the press on Night 2 counted, this would be 1. It is checked again after the load, in
    // case the level were set only then.
    EXPECT_EQ(GameManager::currentLevel, 5);
    // The load comes about half a second after the choice: at 0.45 s the menu is still the active
    // scene, at 0.55 s it is the loading scene.
    world.tick(0.45);
    EXPECT_EQ(world.engine().activeSceneIndex(), scenes::kMainMenuPosition);
    world.tick(0.1);
    EXPECT_EQ(world.engine().activeSceneIndex(), kLoading);
    EXPECT_EQ(GameManager::currentLevel, 5);
}

TEST_F(MenuTest, OnceTheEndingIsSeenEachNightPlaysTheNightPressedUntilANewGame) {
    returning();
    world.store.setInt(keys::levelAt, 8);
    world.store.setInt(keys::EndingSeen, 1);
    open();
    press("Canvas/Start/Play");
    press("Canvas/Page1/Arrow12");
    EXPECT_EQ(world.at("Canvas/Page2/Caption")->get<platform::Label>()->text,
              "Every night is open: play the one you choose.");
    ASSERT_TRUE(press("Canvas/Page2/Night 5"));
    EXPECT_EQ(world.at("Canvas/Page2/Select2/Label")->get<platform::Label>()->text, "Play Night 5");
    world.tick(0.6);
    EXPECT_EQ(world.engine().activeSceneIndex(), kLoading);
    // Night 5 is level 4. Had the mark still decided, as it does before the ending is seen, this
    // would be 8.
    EXPECT_EQ(GameManager::currentLevel, 4);

    // A new game, from Settings, asks first; Keep my nights leaves everything as it was.
    open();
    press("Canvas/Start/Settings");
    ASSERT_TRUE(press("Canvas/Settings/NewGame"));
    EXPECT_TRUE(shown("Canvas/NewGameConfirm"));
    ASSERT_TRUE(press("Canvas/NewGameConfirm/No"));
    EXPECT_FALSE(shown("Canvas/NewGameConfirm"));
    EXPECT_EQ(world.store.getInt(keys::EndingSeen), 1);
    press("Canvas/Settings/NewGame");
    // Taken right before the press, so the difference is the reload that Yes causes. The scene
    // index alone could not show it, being the main menu's both before and after.
    const int loads = world.engine().sceneLoads();
    ASSERT_TRUE(press("Canvas/NewGameConfirm/Yes"));
    world.frames(2);
    EXPECT_EQ(world.engine().sceneLoads(), loads + 1);
    EXPECT_EQ(world.engine().activeSceneIndex(), scenes::kMainMenuPosition);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 0);
    EXPECT_EQ(world.store.getInt(keys::EndingSeen), 0);
    EXPECT_EQ(GameManager::currentLevel, 0);
    EXPECT_TRUE(usable("Canvas/Page1/Night 1"));
    EXPECT_FALSE(usable("Canvas/Page1/Night 2"));
}

TEST_F(MenuTest, OnlyTheFirstChoiceAfterOpeningClicks) {
    returning();
    world.store.setInt(keys::levelAt, 2);
    open();
    press("Canvas/Start/Play");
    quietClick();
    press("Canvas/Page1/Night 1");
    EXPECT_TRUE(clicking());
    // A first start leaves 1 here, and the first choice turns it to 0. The choice after that is
    // expected to stay silent.
    EXPECT_EQ(world.store.getInt(keys::OnceOnly), 0);
    // The 0.3 s outlast the click but end before the load that follows a choice by about half a
    // second, so the menu pointer still belongs to the active scene.
    quietClick();
    menu->LevelSelected(1);
    EXPECT_FALSE(clicking());
}

TEST_F(MenuTest, PagesTurnForwardAndBackAndStopAtTheirEnds) {
    returning();
    open();
    press("Canvas/Start/Play");
    EXPECT_TRUE(shown("Canvas/Page1"));
    EXPECT_FALSE(shown("Canvas/Start"));
    // Going from page 1 to the start screen belongs to the Back1 button, pressed at the end of
    // this test, and not to this call.
    menu->BackLevels(); // on page 1: nothing
    EXPECT_TRUE(shown("Canvas/Page1"));
    press("Canvas/Page1/Arrow12");
    press("Canvas/Page2/Next");
    EXPECT_TRUE(shown("Canvas/Page3"));
    EXPECT_FALSE(shown("Canvas/Page2"));
    menu->ArrowButton(); // on page 3: nothing
    EXPECT_TRUE(shown("Canvas/Page3"));
    press("Canvas/Page3/Previous");
    press("Canvas/Page2/Back2");
    EXPECT_TRUE(shown("Canvas/Page1"));
    press("Canvas/Page1/Back1");
    EXPECT_TRUE(shown("Canvas/Start"));
    EXPECT_FALSE(shown("Canvas/Page1"));
}

TEST_F(MenuTest, ALockedNightSaysSo) {
    returning();
    open();
    press("Canvas/Start/Play");
    // The lock is a button of its own under the night's button. Pressing it brings up a notice.
    ASSERT_TRUE(press("Canvas/Page1/Night 3/Lock"));
    EXPECT_TRUE(shown("Canvas/NoLevelSelected"));
    press("Canvas/NoLevelSelected/Okay");
    EXPECT_FALSE(shown("Canvas/NoLevelSelected"));
}

// Each switch has two indicators, and the one on show is the one to press. Pressing SoundsOn while
// the sound is on stores 0, hides SoundsOn and shows SoundsOff.
struct ToggleCase {
    const char* name;
    const char* press; // the indicator pressed
    const char* key;
    int stored;
    const char* nowShown;
    const char* nowHidden;
};

class MenuToggle : public MenuTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(MenuToggle, StoresTheSettingAndSwapsItsIndicators) {
    const ToggleCase& c = GetParam();
    returning();
    // An Off indicator is on show when its key is 0, so these cases start from there. The write
    // has to follow returning(), which stores 1. SoundOn, for example, goes from 0 through a press
    // on SoundsOff to 1.
    if (std::string(c.press).ends_with("Off")) world.store.setInt(c.key, 0);
    open();
    press("Canvas/Start/Settings");
    ASSERT_TRUE(press(std::string("Canvas/Settings/") + c.press));
    EXPECT_EQ(world.store.getInt(c.key), c.stored);
    EXPECT_TRUE(shown(std::string("Canvas/Settings/") + c.nowShown));
    EXPECT_FALSE(shown(std::string("Canvas/Settings/") + c.nowHidden));
    // Kept for the next start.
    world.load(scenes::kMainMenuPosition);
    world.frames(1);
    EXPECT_EQ(world.store.getInt(c.key), c.stored);
    EXPECT_TRUE(shown(std::string("Canvas/Settings/") + c.nowShown));
}

// Each of the three settings comes twice, once from on and once from off. The indicator pressed is
// the one that must be hidden afterwards.
INSTANTIATE_TEST_SUITE_P(
    Settings, MenuToggle,
    ::testing::Values(
        ToggleCase{"SoundOff", "SoundsOn", keys::Sounds, 0, "SoundsOff", "SoundsOn"},
        ToggleCase{"SoundOn", "SoundsOff", keys::Sounds, 1, "SoundsOn", "SoundsOff"},
        ToggleCase{"MusicOff", "MusicOn", keys::Music, 0, "MusicOff", "MusicOn"},
        ToggleCase{"MusicOn", "MusicOff", keys::Music, 1, "MusicOn", "MusicOff"},
        ToggleCase{"VibrationOff", "VibrateOn", keys::VibrateMode, 0, "VibrateOff", "VibrateOn"},
        ToggleCase{"VibrationOn", "VibrateOff", keys::VibrateMode, 1, "VibrateOn", "VibrateOff"}),
    nn::testing::caseName);

TEST_F(MenuTest, SoundTogglesTheListenerAndOnlyTurningItOnClicks) {
    returning();
    open();
    quietClick();
    menu->SoundSet(false);
    EXPECT_FALSE(clicking());
    EXPECT_TRUE(AudioManager::instance->isSoundMute);
    // The mute works through the listener's volume, so it is undone by bringing that back to 1.
    EXPECT_EQ(world.engine().audio().listenerVolume(), 0);
    menu->SoundSet(true);
    EXPECT_TRUE(clicking());
    EXPECT_EQ(world.engine().audio().listenerVolume(), 1);
}

TEST_F(MenuTest, VibrationOnShakesOnce) {
    returning();
    // Written after returning(), so that the menu opens with vibration off and the count starts
    // from no shake.
    world.store.setInt(keys::VibrateMode, 0);
    open();
    menu->Vibration(false);
    EXPECT_EQ(world.device.vibrations, 0);
    EXPECT_FALSE(AudioManager::instance->canVibrate);
    menu->Vibration(true);
    EXPECT_EQ(world.device.vibrations, 1);
    EXPECT_TRUE(AudioManager::instance->canVibrate);
}

TEST_F(MenuTest, TheSecondTrackLeadsAndTheFirstFollowsFiveSecondsLater) {
    returning();
    open();
    EXPECT_TRUE(menu->BGM2->isPlaying());
    EXPECT_FALSE(menu->BGMSound->isPlaying());
    // The sound switch takes the listener's volume to 0. A track that ignores this volume is not
    // silenced by it, which keeps music and sound apart.
    EXPECT_TRUE(menu->BGMSound->ignoreListenerVolume);
    // Just past the five seconds, so the delayed start has happened.
    world.tick(5.1);
    EXPECT_TRUE(menu->BGMSound->isPlaying());
}

// Music off, whenever it is pressed, silences every track at once and keeps them silent; the music
// slider of the options says the same, and music on brings back the volume it had.
TEST_F(MenuTest, MusicOffSilencesEveryTrackAndTheSliderAgrees) {
    // At 2.0 s the first track is still waiting for its five seconds, so a pending start has to be
    // dropped as well. At 7.0 s both tracks have had time to start and have to be stopped.
    for (double offAt : {2.0, 7.0}) {
        SCOPED_TRACE(offAt);
        // Both passes share one world, so the switches and the volume are put back before the menu
        // is loaded again.
        returning();
        world.settings.musicVolume = 0.7f;
        open();
        world.tick(offAt);
        press("Canvas/Start/Settings");
        ASSERT_TRUE(press("Canvas/Settings/MusicOn"));
        EXPECT_FALSE(menu->BGM2->isPlaying());
        EXPECT_FALSE(menu->BGMSound->isPlaying());
        // In the 2.0 pass the delayed start would have been due three seconds after the press,
        // well within these ten.
        world.tick(10);
        EXPECT_FALSE(menu->BGM2->isPlaying()) << "a track started after music went off";
        EXPECT_FALSE(menu->BGMSound->isPlaying()) << "a track started after music went off";
        EXPECT_EQ(world.settings.musicVolume, 0) << "every music source is silent";
        EXPECT_EQ(world.store.getInt(keys::Music), 0);
        press("Canvas/Settings/Options");
        EXPECT_EQ(world.at("Canvas/Options/MusicVolume/Slider")->get<platform::Slider>()->value, 0);
        EXPECT_EQ(world.at("Canvas/Options/MusicVolume/Value")->get<platform::Label>()->text, "0%");
        press("Canvas/Options/Back");

        ASSERT_TRUE(press("Canvas/Settings/MusicOff"));
        // Switching off wrote 0 over the setting, so the 0.7 has to come back from a value kept
        // apart from it.
        EXPECT_FLOAT_EQ(world.settings.musicVolume, 0.7f);
        // In the 2.0 pass this track had not started before the music went off, and it still has
        // to play now.
        EXPECT_TRUE(menu->BGMSound->isPlaying());
    }
}

TEST_F(MenuTest, ASliderAtZeroTurnsItsSwitchOffAndUpAgainOn) {
    returning();
    open();
    press("Canvas/Start/Settings");
    press("Canvas/Settings/Options");
    // Both sliders are fetched once and used again after the panel is closed and reopened, which
    // works because the scene is not loaded in between.
    auto* music = world.at("Canvas/Options/MusicVolume/Slider")->get<platform::Slider>();
    auto* effects = world.at("Canvas/Options/EffectsVolume/Slider")->get<platform::Slider>();
    music->setValue(0);
    effects->setValue(0);
    press("Canvas/Options/Back");
    // The indicators belong to the settings page behind the options, so they have to follow a
    // change made on another panel.
    EXPECT_TRUE(shown("Canvas/Settings/MusicOff"));
    EXPECT_FALSE(shown("Canvas/Settings/MusicOn"));
    EXPECT_TRUE(shown("Canvas/Settings/SoundsOff"));
    EXPECT_EQ(world.store.getInt(keys::Music), 0);
    EXPECT_EQ(world.store.getInt(keys::Sounds), 0);
    EXPECT_FALSE(menu->BGM2->isPlaying());
    EXPECT_FALSE(menu->BGMSound->isPlaying());

    press("Canvas/Settings/Options");
    music->setValue(0.5f);
    press("Canvas/Options/Back");
    EXPECT_TRUE(shown("Canvas/Settings/MusicOn"));
    EXPECT_EQ(world.store.getInt(keys::Music), 1);
    EXPECT_TRUE(menu->BGMSound->isPlaying());

    // A switch stored off with a volume left above 0 (an older install) reads as off in both places.
    world.store.setInt(keys::Sounds, 0);
    world.settings.effectsVolume = 0.8f;
    open();
    // The stored switch wins over the volume: 0.8 is brought down to 0, so that slider and switch
    // agree.
    EXPECT_EQ(world.settings.effectsVolume, 0);
    EXPECT_TRUE(shown("Canvas/Settings/SoundsOff"));
}

TEST_F(MenuTest, MusicOffAtStartPlaysNeitherTrack) {
    returning();
    world.store.setInt(keys::Music, 0);
    open();
    // Goes past the five seconds, so the delayed track would have started by now if it were still
    // coming.
    world.tick(6);
    EXPECT_FALSE(menu->BGM2->isPlaying());
    EXPECT_FALSE(menu->BGMSound->isPlaying());
}

// A row leads from the freshly opened menu to one panel and tells what a single back key does
// there.
struct BackCase {
    const char* name;
    bool firstRun;
    std::vector<const char*> presses; // what opens the panel; none for the start screen
    bool quitDialog;                  // the quit dialog is up after the back key
    int interstitials;
};

class MenuBackKey : public MenuTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(MenuBackKey, OnlyTheStartScreenAndTheQuitDialogAnswer) {
    const BackCase& c = GetParam();
    if (!c.firstRun) returning();
    open();
    for (const char* p : c.presses)
        ASSERT_TRUE(press(p)) << p;
    // Counted after the panel is open and before the idle update, so requests made on the way in
    // are left out, while one made without a key press would show in the difference.
    int before = interstitials();
    menu->update(); // nothing pressed: nothing happens
    back();
    EXPECT_EQ(shown("Canvas/QuitDialog"), c.quitDialog);
    EXPECT_EQ(interstitials() - before, c.interstitials);
}

// In the QuitDialog row the dialog is up before the key is pressed: it has to stay up and ask for
// an interstitial. The last row presses nothing either, like StartScreen, but on a first run the
// policy covers the menu and the key does nothing.
INSTANTIATE_TEST_SUITE_P(
    Panels, MenuBackKey,
    ::testing::Values(
        BackCase{"StartScreen", false, {}, true, 1},
        BackCase{"QuitDialog", false, {"Canvas/Start/Quit"}, true, 1},
        BackCase{"Settings", false, {"Canvas/Start/Settings"}, false, 0},
        BackCase{"LevelPage", false, {"Canvas/Start/Play"}, false, 0},
        BackCase{"LaterLevelPage", false, {"Canvas/Start/Play", "Canvas/Page1/Arrow12"}, false, 0},
        BackCase{"PolicyFromSettings", false, {"Canvas/Start/Settings", "Canvas/Settings/Privacy"}, false, 0},
        BackCase{"PolicyOnTheFirstRun", true, {}, false, 0}),
    nn::testing::caseName);

TEST_F(MenuTest, TheBackKeyAgainInTheQuitDialogAsksForAnotherInterstitial) {
    returning();
    open();
    back();
    back();
    EXPECT_TRUE(shown("Canvas/QuitDialog"));
    // One request for opening the dialog with the key and one for the key pressed while it is
    // open.
    EXPECT_EQ(interstitials(), 2);
    press("Canvas/QuitDialog/No");
    EXPECT_FALSE(shown("Canvas/QuitDialog"));
    EXPECT_TRUE(shown("Canvas/Start"));
    press("Canvas/Start/Quit");
    press("Canvas/QuitDialog/Yes");
    // The device records the request to quit, so the test can go on and check it.
    EXPECT_TRUE(world.device.quitCalled);
}

TEST_F(MenuTest, TheBannerComesASecondAfterAnOnlineStartOnly) {
    for (bool online : {true, false}) {
        SCOPED_TRACE(online);
        // The log outlives a scene load, and the request of the online pass would otherwise be
        // counted in the offline one.
        world.logged.clear();
        world.device.online = online;
        returning();
        open();
        // The two ticks lie on either side of the one second: nothing at 0.9 s, the request by 1.1
        // s.
        world.tick(0.9);
        EXPECT_EQ(banners(), 0);
        world.tick(0.2);
        EXPECT_EQ(banners(), online ? 1 : 0);
    }
}

TEST_F(MenuTest, PagesOpenOutsideTheGame) {
    returning();
    open();
    press("Canvas/Start/Rate");
    press("Canvas/Start/Settings");
    press("Canvas/Settings/Privacy");
    press("Canvas/AdvertChoice/Policy");
    EXPECT_FALSE(shown("Canvas/Title"));
    // True while the policy is open over the menu, with the title hidden. Read turns it off and
    // brings the title back.
    EXPECT_TRUE(menu->IsMainMenu);
    press("Canvas/PolicyPanel/Read");
    EXPECT_TRUE(shown("Canvas/Title"));
    EXPECT_FALSE(menu->IsMainMenu);
    // Stops here if a page is missing, because both entries are indexed. Their order is that of
    // the presses: Rate first, Read second.
    ASSERT_EQ(world.device.openedPages.size(), 2u);
    EXPECT_EQ(world.device.openedPages[0], world.settings.storePageUrl);
    EXPECT_EQ(world.device.openedPages[1], world.settings.privacyPolicyUrl);
}

TEST_F(MenuTest, CustomUnlockOnlyRaisesTheMark) {
    returning();
    world.store.setInt(keys::levelAt, 4);
    open();
    auto* canvas = world.at("Canvas")->get<MainMenuCanvas>();
    // The stored mark is 4, so a request for 2 must not lower it, while 6 replaces it.
    canvas->CustumUnlockLevel(2);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 4);
    canvas->CustumUnlockLevel(6);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 6);
}

} // namespace
} // namespace nn::game
