#pragma once

// The player's controls, whatever drives them: keyboard and mouse, a gamepad, the on-screen controls,
// or a play script. Backends write into it; game code reads actions and axes by name.

#include <array>
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace nn::platform {

enum class Action { Interact, Examine, Close, Back, Count };

// Axes: movement (-1..1 each), and look as this frame's change in degrees-like units.
enum class InputAxis { MoveX, MoveY, LookX, LookY, Count };

class InputState {
public:
    // Held this frame.
    bool held(Action a) const { return held_[index(a)]; }
    // Went down this frame.
    bool pressed(Action a) const { return pressed_[index(a)]; }
    bool released(Action a) const { return released_[index(a)]; }
    float axis(InputAxis a) const { return axes_[static_cast<std::size_t>(a)]; }

    // Backends: set what is held; the edges are worked out at beginFrame.
    void setHeld(Action a, bool down) { next_[index(a)] = down; }
    // A press that comes and goes within one frame still counts once.
    void tap(Action a) { tapped_[index(a)] = true; }
    void setMove(Vec2 v) {
        axes_[0] = v.x;
        axes_[1] = v.y;
    }
    void addLook(Vec2 delta) {
        lookNext_.x += delta.x;
        lookNext_.y += delta.y;
    }
    // Takes this frame's press away from whatever reads it later in the frame (a key that closed a
    // panel must not also act on the screen it uncovered).
    void consume(Action a) { pressed_[index(a)] = false; }
    // Called once per frame before anything reads it.
    void beginFrame();
    void clear();

    // Whether movement and look reach the player (switched off during scripted moments).
    bool lookCaptured = false;
    // A finger has touched the screen in this run: the on-screen controls show from then on.
    bool touchSeen = false;
    // Rebinding: while set, the next key or mouse button pressed is only named here ("E", "Mouse Left",
    // "Escape") and does nothing else; the backend clears the flag when it fills the name.
    bool captureNextKey = false;
    std::string capturedKey;

private:
    static std::size_t index(Action a) { return static_cast<std::size_t>(a); }
    static constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);
    std::array<bool, kActions> held_{}, pressed_{}, released_{}, next_{}, tapped_{};
    std::array<float, static_cast<std::size_t>(InputAxis::Count)> axes_{};
    Vec2 lookNext_{0, 0};
};

std::string_view actionName(Action a);

} // namespace nn::platform
