// Every operation of the outcome and pause panels, pressed on the real gameplay scene's buttons: which
// buttons become unusable, the time scale, the listener, what is shown, what loads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "frontend/rate_us_script.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Button;

// The state a row starts from. reach() gets to each one through the game's own calls or buttons,
// except GameEnded, where it only switches the panel on.
enum class From { Playing, Completed, Failed, Paused, GameEnded };
// What has to happen to the scene after the presses: nothing, a load of the gameplay scene within
// one frame, or the loading screen first and the main menu a few seconds later.
enum class Load { None, Reload, MenuThroughLoading };

// The rows fill this by position, so a field added or moved here has to be added or moved in each
// row of the table as well.
struct OperationCase {
    const char* name;
    int level;
    From from;
    std::vector<const char*> presses;
    // Checked through the button's usable flag rather than by pressing, so the check itself cannot
    // trigger another operation.
    std::vector<const char*> unusable; // buttons a second press cannot reach
    float timeScale;
    float listenerVolume; // < 0: not checked
    bool listenerPaused;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
    Load load;
    // Compared with currentLevel straight after the presses and, for a reload, with the stored
    // mark once the new scene has started.
    int levelAfter;
};

// OutcomeTest derives from this and runs with TEST_F, where there is no row. SetUp() and reach()
// therefore must not call GetParam(), which aborts outside a parameterized test.
class OutcomeOperation : public ::testing::TestWithParam<OperationCase> {
protected:
    // The three settings are stored before a scene loads. The listener volumes in the table and
    // the vibration counted in the failure sequence depend on them.
    void SetUp() override {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
        world.store.setInt(keys::Music, 1);
        world.store.setInt(keys::VibrateMode, 1);
    }
    // Loads the gameplay scene afresh on each call, so one test can use it several times. Read
    // GameManager::instance again afterwards, because an earlier pointer belongs to the scene that
    // was replaced.
    void reach(int level, From from) {
        GameManager::currentLevel = level;
        world.load(scenes::kGameplayPosition);
        world.tick(4); // past the intro
        GameManager* gm = GameManager::instance;
        switch (from) {
        case From::Playing:
            break;
        case From::Completed:
            gm->CompleteLevel();
            break;
        case From::Failed:
            // Lets the clock run out by itself from 0.01 s, so the failure goes through the same
            // path as in play.
            gm->timestart = 0.01f;
            world.frames(2);
            break;
        case From::Paused:
            // If this fails it leaves only reach(), and the test goes on from the wrong state,
            // with the failure already recorded.
            ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/PauseButton"));
            break;
        case From::GameEnded:
            // Showing the panel neither completes the night nor stops time, which is why the rows
            // starting here still expect a time scale of 1, and a listener that is not paused when
            // the player stays.
            gm->GameEndedPanel->setActive(true);
            break;
        }
    }
    bool shown(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    testing::TestWorld world;
};

TEST_P(OutcomeOperation, DoesWhatItsRowSays) {
    const OperationCase& c = GetParam();
    reach(c.level, c.from);
    // Counted after reach(), whose own load must not be mistaken for one caused by the presses.
    int loads = world.engine().sceneLoads();
    // No frame runs between the presses of a row, so a button on a panel opened by the first press
    // must be usable at once, as with Quit followed by No.
    for (const char* p : c.presses)
        ASSERT_TRUE(platform::pressButton(world.engine(), p)) << p;
    for (const char* b : c.unusable)
        EXPECT_FALSE(world.at(b)->get<Button>()->usable) << b;
    // From here to the level check no frame has run since the last press. These values must be set
    // by the operation itself, not by a later update or by the scene it loads.
    EXPECT_EQ(world.engine().timeScale(), c.timeScale);
    if (c.listenerVolume >= 0) {
        EXPECT_EQ(world.engine().audio().listenerVolume(), c.listenerVolume);
    }
    EXPECT_EQ(world.engine().audio().listenerPaused(), c.listenerPaused);
    for (const char* s : c.shown)
        EXPECT_TRUE(shown(s)) << s;
    for (const char* h : c.hidden)
        EXPECT_FALSE(shown(h)) << h;
    EXPECT_EQ(GameManager::currentLevel, c.levelAfter);

    // A requested load is carried out during a frame, so the load count can only be judged after
    // this one.
    world.frames(1);
    switch (c.load) {
    case Load::None:
        EXPECT_EQ(world.engine().sceneLoads(), loads);
        break;
    case Load::Reload:
        // The gameplay scene was active before as well, so its index alone would not prove a
        // reload. The count does, and it also rules out a double load.
        EXPECT_EQ(world.engine().sceneLoads(), loads + 1);
        EXPECT_EQ(world.engine().activeSceneIndex(), scenes::kGameplayPosition);
        // The new scene needs a frame of its own to start up and write the mark.
        world.frames(1);
        EXPECT_EQ(world.store.getInt(keys::levelAt), c.levelAfter);
        break;
    case Load::MenuThroughLoading:
        // The menu is not loaded straight away: after one frame the count is unchanged, with the
        // loading screen up, and the scene changes within the 3.4 s that follow.
        EXPECT_EQ(world.engine().sceneLoads(), loads);
        world.tick(3.4);
        EXPECT_EQ(world.engine().activeSceneName(), "Main Menu");
        break;
    }
}

// Levels count from 0, so level 5 is shown as Night 6. After a win on level 3, both Next and Menu
// leave 4, while Replay keeps 3; the menu at the end of level 8 goes back to 0. An ordinary pause
// stops time and pauses the listener, but on the last night its panel opens over a running game:
// time scale 1, listener not paused and HUD still shown. Leaving an outcome panel locks buttons on
// both the complete and the failed panel, so some rows list buttons of the panel that is not open.
INSTANTIATE_TEST_SUITE_P(
    Panels, OutcomeOperation,
    ::testing::Values(OperationCase{"NextNight",
                                    3,
                                    From::Completed,
                                    {"Canvas/LevelComplete/Nextt1"},
                                    {"Canvas/LevelComplete/Menu1", "Canvas/LevelComplete/REplay1",
                                     "Canvas/LevelFailed/Menu2"},
                                    1,
                                    0,
                                    false,
                                    {},
                                    {},
                                    Load::Reload,
                                    4},
                      OperationCase{"ReplayTheNight",
                                    3,
                                    From::Completed,
                                    {"Canvas/LevelComplete/REplay1"},
                                    {"Canvas/LevelComplete/Menu1", "Canvas/LevelComplete/Nextt1"},
                                    1,
                                    0,
                                    false,
                                    {},
                                    {},
                                    Load::Reload,
                                    3},
                      OperationCase{"MenuAfterTheNight",
                                    3,
                                    From::Completed,
                                    {"Canvas/LevelComplete/Menu1"},
                                    {"Canvas/LevelComplete/REplay1", "Canvas/LevelComplete/Nextt1",
                                     "Canvas/LevelFailed/Restart2"},
                                    1,
                                    0,
                                    true,
                                    {"Canvas/Loading"},
                                    {"Canvas/HUD"},
                                    Load::MenuThroughLoading,
                                    4},
                      OperationCase{"RestartAfterTimeOut",
                                    2,
                                    From::Failed,
                                    {"Canvas/LevelFailed/Restart2"},
                                    {"Canvas/LevelFailed/Menu2"},
                                    1,
                                    0,
                                    false,
                                    {},
                                    {},
                                    Load::Reload,
                                    2},
                      OperationCase{"MenuAfterTimeOut",
                                    2,
                                    From::Failed,
                                    {"Canvas/LevelFailed/Menu2"},
                                    {"Canvas/LevelFailed/Restart2"},
                                    1,
                                    0,
                                    true,
                                    {"Canvas/Loading"},
                                    {"Canvas/HUD"},
                                    Load::MenuThroughLoading,
                                    2},
                      OperationCase{"Pause",
                                    5,
                                    From::Playing,
                                    {"Canvas/PauseButton"},
                                    {},
                                    0,
                                    1,
                                    true,
                                    {"Canvas/Pause", "Canvas/PauseDim"},
                                    {"Levels/Night 6", "Canvas/Controls", "Canvas/HUD"},
                                    Load::None,
                                    5},
                      OperationCase{"Resume",
                                    5,
                                    From::Paused,
                                    {"Canvas/Pause/Resume"},
                                    {},
                                    1,
                                    1,
                                    false,
                                    {"Levels/Night 6", "Canvas/Controls", "Canvas/HUD"},
                                    {"Canvas/Pause", "Canvas/PauseDim"},
                                    Load::None,
                                    5},
                      OperationCase{"MenuFromThePause",
                                    5,
                                    From::Paused,
                                    {"Canvas/Pause/Menu"},
                                    {},
                                    1,
                                    0,
                                    true,
                                    {"Canvas/Loading"},
                                    {"Canvas/HUD", "Canvas/PauseDim"},
                                    Load::MenuThroughLoading,
                                    5},
                      OperationCase{"QuitFromThePause",
                                    5,
                                    From::Paused,
                                    {"Canvas/Pause/Quit"},
                                    {},
                                    0,
                                    1,
                                    true,
                                    {"Canvas/InGameQuit"},
                                    {"Canvas/Pause"},
                                    Load::None,
                                    5},
                      OperationCase{"StayAfterAll",
                                    5,
                                    From::Paused,
                                    {"Canvas/Pause/Quit", "Canvas/InGameQuit/No"},
                                    {},
                                    0,
                                    1,
                                    true,
                                    {"Canvas/Pause"},
                                    {"Canvas/InGameQuit"},
                                    Load::None,
                                    5},
                      OperationCase{"PauseOnTheLastNight",
                                    8,
                                    From::Playing,
                                    {"Canvas/PauseButton"},
                                    {},
                                    1,
                                    1,
                                    false,
                                    {"Canvas/PauseLastNight", "Levels/Night 9", "Canvas/HUD"},
                                    {"Canvas/Pause"},
                                    Load::None,
                                    8},
                      OperationCase{"ResumeOnTheLastNight",
                                    8,
                                    From::Playing,
                                    {"Canvas/PauseButton", "Canvas/PauseLastNight/Resume"},
                                    {},
                                    1,
                                    1,
                                    false,
                                    {"Levels/Night 9"},
                                    {"Canvas/PauseLastNight"},
                                    Load::None,
                                    8},
                      OperationCase{"MenuAtTheEnd",
                                    8,
                                    From::GameEnded,
                                    {"Canvas/GameEnded/Menu"},
                                    {},
                                    1,
                                    0,
                                    true,
                                    {"Canvas/Loading"},
                                    {"Canvas/GameEnded", "Canvas/PauseLastNight"},
                                    Load::MenuThroughLoading,
                                    0},
                      OperationCase{"QuitAtTheEndThenBack",
                                    8,
                                    From::GameEnded,
                                    {"Canvas/GameEnded/Quit", "Canvas/QuitConfirm/No"},
                                    {},
                                    1,
                                    1,
                                    false,
                                    {"Canvas/GameEnded"},
                                    {"Canvas/QuitConfirm"},
                                    Load::None,
                                    8}),
    nn::testing::caseName);

// Gives tests that need no row the same set-up, reach() and shown(), under a suite name of their
// own.
class OutcomeTest : public OutcomeOperation {
protected:
    // The ad manager comes with the menu and outlives it, as in a player's run.
    void withAdManager() {
        // Has to come before reach(), which replaces this scene with the gameplay one. The frame
        // lets the manager start before that happens.
        world.load(0);
        world.frames(1);
    }
};

// Counts lines equal to the whole text, not lines containing it, so rewording the message in the
// game brings the count to 0. Tests clear the log first to count from a known point.
int logged(testing::TestWorld& world, const std::string& text) {
    int n = 0;
    for (const auto& [level, line] : world.logged.lines())
        n += line == text;
    return n;
}

// Counts requests, not adverts on screen. The tests here never complete the ad network's
// initialization, so the log line is what shows that the game asked.
int interstitials(testing::TestWorld& world) {
    return logged(world, "ads: in-game interstitial requested");
}

TEST_F(OutcomeTest, ThePauseAsksForTheBannerAndAnInterstitial) {
    withAdManager();
    reach(4, From::Playing);
    // Drops what was logged while the menu and the night were loading, so both counts below come
    // from the press alone.
    world.logged.clear();
    platform::pressButton(world.engine(), "Canvas/PauseButton");
    EXPECT_EQ(interstitials(world), 1);
    EXPECT_EQ(logged(world, "ads: banner requested"), 1);
}

TEST_F(OutcomeTest, TheLevelCompletePanelAsksForAnInterstitialTheFirstTimeItShows) {
    withAdManager();
    reach(2, From::Playing);
    world.logged.clear();
    GameManager::instance->CompleteLevel();
    // The request comes from a component on the panel that starts in the frame after the panel is
    // first shown.
    world.frames(1);
    EXPECT_EQ(interstitials(world), 1);
    // Shown again in the same load: its component has started already; the bindable operation asks again.
    GameManager::instance->PLAYNEXTLEVEL->setActive(false);
    GameManager::instance->PLAYNEXTLEVEL->setActive(true);
    world.frames(1);
    EXPECT_EQ(interstitials(world), 1);
    GameManager::instance->levelcompleteAd();
    EXPECT_EQ(interstitials(world), 2);
    // The direct call asks only while the panel is active, so with the panel hidden the count
    // stays at 2.
    GameManager::instance->PLAYNEXTLEVEL->setActive(false);
    GameManager::instance->levelcompleteAd();
    EXPECT_EQ(interstitials(world), 2);
}

TEST_F(OutcomeTest, ASecondButtonOfAPanelBeingLeftStartsNoSecondLoad) {
    for (const auto& [first, second] :
         {std::pair{"Canvas/LevelComplete/Nextt1", "Canvas/LevelComplete/REplay1"},
          std::pair{"Canvas/LevelComplete/Menu1", "Canvas/LevelComplete/Nextt1"},
          std::pair{"Canvas/LevelComplete/REplay1", "Canvas/LevelComplete/Menu1"}}) {
        SCOPED_TRACE(first);
        reach(3, From::Completed);
        int loads = world.engine().sceneLoads();
        ASSERT_TRUE(platform::pressButton(world.engine(), first));
        // Pressed before a frame runs, while the old panel is still there. It must be refused
        // because the first press locked it, not because the scene has gone.
        EXPECT_FALSE(platform::pressButton(world.engine(), second));
        world.frames(1);
        // Next and Replay load once within this frame, while Menu is still on its loading screen
        // and has loaded nothing, so the bound is at most one.
        EXPECT_LE(world.engine().sceneLoads(), loads + 1);
    }
    reach(2, From::Failed);
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/LevelFailed/Menu2"));
    EXPECT_FALSE(platform::pressButton(world.engine(), "Canvas/LevelFailed/Restart2"));
}

TEST_F(OutcomeTest, ResetAndSkip) {
    // Starts the stored mark at 6 so that its fall to 0 is visible.
    world.store.setInt(keys::levelAt, 6);
    reach(6, From::Failed);
    GameManager::instance->ResetLevels();
    // Both the running level and the stored mark are back at 0 before a frame runs, so the scene
    // loaded next already starts from the first night.
    EXPECT_EQ(GameManager::currentLevel, 0);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 0);
    EXPECT_FALSE(world.at("Canvas/LevelFailed/Menu2")->get<Button>()->usable);
    EXPECT_EQ(world.engine().audio().listenerVolume(), 0);
    world.frames(2);
    EXPECT_EQ(world.engine().activeSceneIndex(), scenes::kGameplayPosition);

    reach(4, From::Failed);
    // Taken after the second reach(), so skipping from level 4 to 5 must account for exactly one
    // more load.
    int loads = world.engine().sceneLoads();
    GameManager::instance->skiplevel();
    world.frames(1);
    EXPECT_EQ(GameManager::currentLevel, 5);
    EXPECT_EQ(world.engine().sceneLoads(), loads + 1);
}

TEST_F(OutcomeTest, HudOperations) {
    reach(1, From::Playing);
    GameManager* gm = GameManager::instance;
    auto* pause = world.at("Canvas/PauseButton")->get<Button>();
    // PointerUp() locks the pause button and PointerDown() frees it again. CharacterMovement() is
    // called while the button is usable, so the lock seen afterwards is its own doing.
    gm->PointerUp();
    EXPECT_FALSE(pause->usable);
    gm->PointerDown();
    EXPECT_TRUE(pause->usable);
    gm->CharacterMovement();
    EXPECT_FALSE(pause->usable);

    // Stopped first, so that a playing sound afterwards proves the call started it.
    gm->Clicksss->stop();
    gm->ResetCarPosition();
    EXPECT_TRUE(gm->Clicksss->isPlaying());
    // With this set, the click is still heard while the listener is paused, as it is behind the
    // pause panel.
    EXPECT_TRUE(gm->Clicksss->ignoreListenerPause);

    gm->RateButton();
    // A fatal check, because the next line indexes the list and would read past its end if no page
    // had been opened.
    ASSERT_EQ(world.device.openedPages.size(), 1u);
    EXPECT_EQ(world.device.openedPages[0], world.settings.otherGameUrl);
}

TEST_F(OutcomeTest, TheFailureSequenceShowsThePanelTwoSecondsAfterItsAdvert) {
    withAdManager();
    reach(2, From::Playing);
    world.logged.clear();
    GameManager* gm = GameManager::instance;
    // The sequence runs up to its first wait inside this call, so the HUD is already hidden and
    // the advert requested before a frame passes.
    gm->startSequence(gm->PlayAdsAfterFaill());
    EXPECT_FALSE(shown("Canvas/HUD"));
    EXPECT_EQ(interstitials(world), 1);
    // 1.9 s falls just short of the two-second wait and the further 0.2 s makes 2.1 s, so the
    // panel has to appear between the two checks.
    world.tick(1.9);
    EXPECT_FALSE(shown("Canvas/LevelFailed"));
    world.tick(0.2);
    EXPECT_TRUE(shown("Canvas/LevelFailed"));
    EXPECT_TRUE(world.engine().audio().listenerPaused());
    // Exactly one vibration for the whole sequence, with the vibrate setting stored as 1 in
    // SetUp().
    EXPECT_EQ(world.device.vibrations, 1);
}

} // namespace
} // namespace nn::game

namespace nn::game {
namespace {

TEST_F(OutcomeTest, TheGameEndedPanelsRateUsOpensTheStorePageAndStopsThePrompt) {
    withAdManager();
    reach(8, From::GameEnded);
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/GameEnded/Rate"));
    ASSERT_EQ(world.device.openedPages.size(), 1u);
    // The market scheme is the one Android passes to its store app, and the package name comes
    // from the settings, so the test holds for whatever name is configured there.
    EXPECT_EQ(world.device.openedPages[0], "market://details?id=" + world.settings.packageName);
    EXPECT_EQ(world.store.getInt(keys::IsWeRated), 1);
    ASSERT_NE(RateUsScript::instance, nullptr);
    // Asks for the prompt directly, so the stored rating has to hold it back however it is
    // requested.
    RateUsScript::instance->ShowRateUsPopUp();
    EXPECT_FALSE(shown("Canvas/RateUsPopup")) << "the prompt does not come back once rated";
}

} // namespace
} // namespace nn::game
