/*
 * Turns what the backends wrote since the last frame into held states, press and release edges and
 * look axes, by comparing it with what was held before.
 */
#include "platform/core/input.h"

namespace nn::platform {

void InputState::beginFrame() {
    for (std::size_t i = 0; i < kActions; ++i) {
        bool now = next_[i] || tapped_[i];
        pressed_[i] = now && !held_[i];
        released_[i] = !now && held_[i];
        // A tap alone counts as held for this one frame, so the next frame reports its release.
        held_[i] = next_[i] || (tapped_[i] && !held_[i]);
        tapped_[i] = false;
    }
    axes_[2] = lookNext_.x;
    axes_[3] = lookNext_.y;
    lookNext_ = {0, 0};
}

void InputState::clear() {
    *this = InputState();
}

std::string_view actionName(Action a) {
    switch (a) {
    case Action::Interact:
        return "Interact";
    case Action::Examine:
        return "Examine";
    case Action::Close:
        return "Close";
    case Action::Back:
        return "Back";
    case Action::Count:
        break;
    }
    return "?";
}

} // namespace nn::platform
