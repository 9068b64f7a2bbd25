// Rebinding through the real keys panel: a press waits for a key, a clash swaps and says so, Escape
// leaves the key as it was, and every change is saved.

#include <string>

#include <gtest/gtest.h>

#include "frontend/key_rebinder.h"
#include "platform/core/input.h"
#include "platform/core/ui.h"
#include "platform/services/settings.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::BoundAction;

// Opens the keys panel through the menu's own buttons, then rebinds in two halves: pressing a
// key's button makes the input wait, and pressKey supplies the answer the window would give.
class KeyRebinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenesAsAReturningPlayer();
        world.load(0);
        world.frames(1);
        // The order matters, as each button sits on the panel that the one before it opens.
        for (const char* p : {"Canvas/Start/Settings", "Canvas/Settings/Options", "Canvas/Options/Keys"})
            ASSERT_TRUE(platform::pressButton(world.engine(), p)) << p;
        world.frames(1);
    }
    std::string shows(const std::string& button) {
        return world.at("Canvas/Keys/" + button + "/Label")->get<platform::Label>()->text;
    }
    std::string message() { return world.at("Canvas/Keys/Message")->get<platform::Label>()->text; }
    // The window names the next key pressed; the panel takes it on its next frame.
    void pressKey(const std::string& name) {
        // Holds only after a key's button was pressed. A failure here leaves this helper but not
        // the calling test, which goes on to its own checks.
        ASSERT_TRUE(world.engine().input().captureNextKey);
        world.engine().input().captureNextKey = false;
        world.engine().input().capturedKey = name;
        world.frames(1);
    }
    testing::TestWorld world;
};

TEST_F(KeyRebinderTest, TheButtonsShowTheKeysAndAPressWaitsForTheNext) {
    EXPECT_EQ(shows("Interact 1"), "E");
    EXPECT_EQ(shows("Interact 2"), "Mouse Left");
    EXPECT_EQ(shows("Close 2"), "-");
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/Keys/Close 2"));
    EXPECT_EQ(shows("Close 2"), "Press a key");
    pressKey("Q");
    EXPECT_EQ(shows("Close 2"), "Q");
    // Button names count the slots from 1 and the bindings from 0, so "Close 2" is slot 1.
    EXPECT_EQ(world.settings.bindings.key(BoundAction::Close, 1), "Q");
    EXPECT_EQ(world.keeper.saves, 1);
    EXPECT_EQ(world.keeper.saved.bindings, world.settings.bindings);
}

TEST_F(KeyRebinderTest, AClashSwapsTheTwoAndSaysSo) {
    platform::pressButton(world.engine(), "Canvas/Keys/Interact 1");
    // Left Shift belongs to Examine at this point, so Examine gets the E that Interact gives up
    // and neither slot ends up empty.
    pressKey("Left Shift");
    EXPECT_EQ(shows("Interact 1"), "Left Shift");
    EXPECT_EQ(shows("Examine 1"), "E");
    EXPECT_NE(message().find("Examine now uses E"), std::string::npos) << message();
}

TEST_F(KeyRebinderTest, EscapeOrAnUnusableKeyLeavesItAsItWas) {
    // A full copy, so the comparisons below would also catch a change to some other action's key.
    platform::KeyBindings before = world.settings.bindings;
    platform::pressButton(world.engine(), "Canvas/Keys/Move forward 1");
    pressKey("Escape");
    EXPECT_EQ(world.settings.bindings, before);
    EXPECT_EQ(shows("Move forward 1"), "W");
    platform::pressButton(world.engine(), "Canvas/Keys/Move forward 1");
    pressKey("Application Key Of Nowhere");
    EXPECT_EQ(world.settings.bindings, before);
    // Covers both attempts above: a refused key must not write the settings either.
    EXPECT_EQ(world.keeper.saves, 0);
    // Leaving the panel while it waits lets the keys go back to playing.
    platform::pressButton(world.engine(), "Canvas/Keys/Move forward 1");
    platform::pressButton(world.engine(), "Canvas/Keys/Back");
    EXPECT_FALSE(world.engine().input().captureNextKey);
    EXPECT_FALSE(world.at("Canvas/Keys")->activeSelf());
}

TEST_F(KeyRebinderTest, ResetPutsEveryKeyBack) {
    platform::pressButton(world.engine(), "Canvas/Keys/Move left 1");
    pressKey("J");
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/Keys/Reset"));
    // A default-constructed KeyBindings holds the standard keys, which makes it the yardstick for
    // a reset.
    EXPECT_EQ(world.settings.bindings, platform::KeyBindings{});
    EXPECT_EQ(shows("Move left 1"), "A");
    // One save for binding J and one for the reset.
    EXPECT_EQ(world.keeper.saves, 2);
}

} // namespace
} // namespace nn::game
