#pragma once

// From the devices to the game's controls, as tables: the player's bindings (keys and mouse buttons per
// action), the gamepad's buttons, the keys that walk the interface's focus. The SDL window feeds it what
// the devices did and hold; it writes InputState. Numbered as SDL numbers keys and buttons; no window.

#include <array>
#include <optional>

#include <SDL.h>

#include "platform/core/input.h"
#include "platform/services/key_bindings.h"
#include "platform/ui/pointer.h"

namespace nn::platform {

inline constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);

// What the devices hold, as the window last saw them.
struct DeviceState {
    std::array<bool, SDL_NUM_SCANCODES> keys{};
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> padButtons{};
    std::array<float, SDL_CONTROLLER_AXIS_MAX> padAxes{};
    std::array<bool, 6> mouseButtons{}; // by SDL button number; the left one only while the mouse looks
};

// A gamepad button: the action it holds and presses (some only in play, with no panel up), and the step
// of the focus it makes with a panel up.
struct PadBinding {
    SDL_GameControllerButton button;
    std::optional<Action> action;
    bool inPlayOnly = false;
    std::optional<UiNav> nav;
};
inline constexpr std::array<PadBinding, 9> kPadBindings{{
    {SDL_CONTROLLER_BUTTON_A, Action::Interact, true, UiNav::Activate},
    {SDL_CONTROLLER_BUTTON_X, Action::Examine, false, std::nullopt},
    {SDL_CONTROLLER_BUTTON_B, Action::Close, false, std::nullopt},
    {SDL_CONTROLLER_BUTTON_START, Action::Back, false, std::nullopt},
    {SDL_CONTROLLER_BUTTON_BACK, Action::Back, false, std::nullopt},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, std::nullopt, false, UiNav::Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, std::nullopt, false, UiNav::Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, std::nullopt, false, UiNav::Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, std::nullopt, false, UiNav::Right},
}};

// The keys that walk the focus of a panel (Tab with Shift walks back); nothing for any other key.
std::optional<UiNav> focusStepOfKey(SDL_Scancode key, bool shift);

class InputMapper {
public:
    // Remakes the table when the bindings changed.
    void setBindings(const KeyBindings& bindings);

    bool boundTo(BoundAction action, SDL_Scancode key) const;
    bool boundToAny(SDL_Scancode key) const;
    bool buttonBoundTo(BoundAction action, int button) const;
    // Held now: one of its keys (the arrows only when withArrows), or one of its mouse buttons.
    bool held(BoundAction action, const DeviceState& devices, bool withArrows) const;

    // The presses of the game's actions that a key's or a mouse button's going down makes.
    void keyWentDown(SDL_Scancode key, std::array<bool, kActions>& wentDown) const;
    void buttonWentDown(int button, std::array<bool, kActions>& wentDown) const;

    // This frame's controls: movement from the keys, the left stick and the on-screen stick, the actions
    // held, and a press for each that went down and up again within the frame. inPlay: no panel takes the
    // keys (the arrows then move the player, the gamepad's A interacts).
    void apply(const DeviceState& devices, Vec2 leftStick, const OnScreenInput& screen, bool inPlay,
               std::array<bool, kActions> wentDown, InputState& input) const;

private:
    std::optional<KeyBindings> applied_;
    std::array<std::array<SDL_Scancode, kKeysPerAction>, kBoundActions> keys_{};
    std::array<std::array<int, kKeysPerAction>, kBoundActions> buttons_{};
};

} // namespace nn::platform
