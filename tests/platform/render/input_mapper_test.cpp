/*
 * Feeds made-up device states through an InputMapper and checks what the game then reads from an
 * InputState. The fixture rebinds Interact, and each test sets keys and buttons in the shared
 * devices before calling frame(). Devices keep their state between calls, while the InputState is
 * new each time.
 */
#include "platform/render/input_mapper.h"

#include <gtest/gtest.h>

namespace nn::platform {
namespace {

class InputMapperTest : public ::testing::Test {
protected:
    InputMapperTest() {
        KeyBindings b;
        b.keys[static_cast<std::size_t>(BoundAction::Interact)] = {"F", "Mouse Middle"};
        mapper.setBindings(b);
    }
    // The controls as the game reads them after one frame of these devices.
    InputState frame(bool inPlay, std::array<bool, kActions> wentDown = {}) {
        InputState input;
        mapper.apply(devices, {0, 0}, {}, inPlay, wentDown, input);
        // The checks read the state only after beginFrame(), as the last test relies on for its
        // press.
        input.beginFrame();
        return input;
    }
    InputMapper mapper;
    DeviceState devices;
};

TEST_F(InputMapperTest, ReboundKeysAndButtonsHoldTheirActionAndTheOldKeyNoLonger) {
    devices.keys[SDL_SCANCODE_E] = true;
    EXPECT_FALSE(frame(true).held(Action::Interact));
    devices.keys[SDL_SCANCODE_F] = true;
    EXPECT_TRUE(frame(true).held(Action::Interact));
    // Lets go of F, so that the mouse button alone has to hold the action.
    devices = {};
    devices.mouseButtons[SDL_BUTTON_MIDDLE] = true;
    EXPECT_TRUE(frame(true).held(Action::Interact));
}

TEST_F(InputMapperTest, WithAPanelUpTheArrowsAndTheGamepadsAWalkTheFocusInstead) {
    devices.keys[SDL_SCANCODE_UP] = true;
    devices.padButtons[SDL_CONTROLLER_BUTTON_A] = true;
    InputState play = frame(true);
    EXPECT_FLOAT_EQ(play.axis(InputAxis::MoveY), 1);
    EXPECT_TRUE(play.held(Action::Interact));
    InputState panel = frame(false);
    EXPECT_FLOAT_EQ(panel.axis(InputAxis::MoveY), 0);
    EXPECT_FALSE(panel.held(Action::Interact));
    // Up is still down but gave 0 just before, so the 1 comes from W.
    devices.keys[SDL_SCANCODE_W] = true;
    EXPECT_FLOAT_EQ(frame(false).axis(InputAxis::MoveY), 1) << "a letter key still walks";
    EXPECT_EQ(focusStepOfKey(SDL_SCANCODE_TAB, true), UiNav::Previous);
    EXPECT_EQ(focusStepOfKey(SDL_SCANCODE_SPACE, false), UiNav::Activate);
    EXPECT_EQ(focusStepOfKey(SDL_SCANCODE_E, false), std::nullopt);
}

TEST_F(InputMapperTest, APressDownAndUpWithinAFrameStillCountsOnce) {
    std::array<bool, kActions> wentDown{};
    // devices never shows F down; only wentDown carries the tap into the frame.
    mapper.keyWentDown(SDL_SCANCODE_F, wentDown);
    EXPECT_TRUE(frame(true, wentDown).pressed(Action::Interact));
    EXPECT_FALSE(frame(true).pressed(Action::Interact));
}

} // namespace
} // namespace nn::platform
