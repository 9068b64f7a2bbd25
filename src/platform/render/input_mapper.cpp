#include "platform/render/input_mapper.h"

#include <string>
#include <utility>

#include <glm/glm.hpp>

namespace nn::platform {

namespace {

std::size_t slot(Action a) {
    return static_cast<std::size_t>(a);
}

Vec2 clampUnit(Vec2 v) {
    float len = glm::length(v);
    return len > 1 ? v / len : v;
}

// The rebindable actions that are presses of the game's own.
constexpr std::array<std::pair<BoundAction, Action>, 3> kPressedActions{{
    {BoundAction::Interact, Action::Interact},
    {BoundAction::Examine, Action::Examine},
    {BoundAction::Close, Action::Close},
}};

constexpr std::array<std::pair<const char*, int>, 5> kMouseButtonNames{{
    {"Mouse Left", SDL_BUTTON_LEFT},
    {"Mouse Middle", SDL_BUTTON_MIDDLE},
    {"Mouse Right", SDL_BUTTON_RIGHT},
    {"Mouse X1", SDL_BUTTON_X1},
    {"Mouse X2", SDL_BUTTON_X2},
}};

bool isArrow(SDL_Scancode k) {
    return k == SDL_SCANCODE_UP || k == SDL_SCANCODE_DOWN || k == SDL_SCANCODE_LEFT ||
           k == SDL_SCANCODE_RIGHT;
}

} // namespace

std::optional<UiNav> focusStepOfKey(SDL_Scancode key, bool shift) {
    switch (key) {
    case SDL_SCANCODE_TAB:
        return shift ? UiNav::Previous : UiNav::Next;
    case SDL_SCANCODE_UP:
        return UiNav::Up;
    case SDL_SCANCODE_DOWN:
        return UiNav::Down;
    case SDL_SCANCODE_LEFT:
        return UiNav::Left;
    case SDL_SCANCODE_RIGHT:
        return UiNav::Right;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE:
        return UiNav::Activate;
    default:
        return std::nullopt;
    }
}

void InputMapper::setBindings(const KeyBindings& b) {
    if (applied_ == b) return;
    applied_ = b;
    for (std::size_t a = 0; a < kBoundActions; ++a)
        for (std::size_t i = 0; i < kKeysPerAction; ++i) {
            const std::string& name = b.keys[a][i];
            keys_[a][i] = SDL_SCANCODE_UNKNOWN;
            buttons_[a][i] = 0;
            for (const auto& [mouseName, button] : kMouseButtonNames)
                if (name == mouseName) buttons_[a][i] = button;
            if (!buttons_[a][i] && !name.empty()) keys_[a][i] = SDL_GetScancodeFromName(name.c_str());
        }
}

bool InputMapper::boundTo(BoundAction a, SDL_Scancode sc) const {
    for (SDL_Scancode k : keys_[static_cast<std::size_t>(a)])
        if (k != SDL_SCANCODE_UNKNOWN && k == sc) return true;
    return false;
}

bool InputMapper::boundToAny(SDL_Scancode sc) const {
    for (std::size_t a = 0; a < kBoundActions; ++a)
        if (boundTo(static_cast<BoundAction>(a), sc)) return true;
    return false;
}

bool InputMapper::buttonBoundTo(BoundAction a, int button) const {
    for (int b : buttons_[static_cast<std::size_t>(a)])
        if (b && b == button) return true;
    return false;
}

bool InputMapper::held(BoundAction a, const DeviceState& d, bool withArrows) const {
    for (std::size_t i = 0; i < kKeysPerAction; ++i) {
        SDL_Scancode k = keys_[static_cast<std::size_t>(a)][i];
        if (k != SDL_SCANCODE_UNKNOWN && d.keys[static_cast<std::size_t>(k)] && (withArrows || !isArrow(k)))
            return true;
        int b = buttons_[static_cast<std::size_t>(a)][i];
        if (b > 0 && b < static_cast<int>(d.mouseButtons.size()) &&
            d.mouseButtons[static_cast<std::size_t>(b)])
            return true;
    }
    return false;
}

void InputMapper::keyWentDown(SDL_Scancode key, std::array<bool, kActions>& wentDown) const {
    for (auto [bound, action] : kPressedActions)
        if (boundTo(bound, key)) wentDown[slot(action)] = true;
}

void InputMapper::buttonWentDown(int button, std::array<bool, kActions>& wentDown) const {
    for (auto [bound, action] : kPressedActions)
        if (buttonBoundTo(bound, button)) wentDown[slot(action)] = true;
}

void InputMapper::apply(const DeviceState& d, Vec2 leftStick, const OnScreenInput& screen, bool inPlay,
                        std::array<bool, kActions> wentDown, InputState& input) const {
    // With a panel up the arrow keys move the focus, not the player.
    auto axisOf = [&](BoundAction plus, BoundAction minus) {
        return (held(plus, d, inPlay) ? 1.0f : 0.0f) - (held(minus, d, inPlay) ? 1.0f : 0.0f);
    };
    Vec2 move{axisOf(BoundAction::Right, BoundAction::Left),
              axisOf(BoundAction::Forward, BoundAction::Backward)};
    input.setMove(clampUnit(clampUnit(move) + leftStick + screen.move));

    std::array<bool, kActions> on{};
    for (auto [bound, action] : kPressedActions)
        on[slot(action)] = held(bound, d, true);
    on[slot(Action::Back)] = d.keys[SDL_SCANCODE_ESCAPE];
    for (const PadBinding& p : kPadBindings)
        if (p.action && d.padButtons[static_cast<std::size_t>(p.button)] && (inPlay || !p.inPlayOnly))
            on[slot(*p.action)] = true;
    on[slot(Action::Interact)] = on[slot(Action::Interact)] || screen.interactHeld;
    on[slot(Action::Examine)] = on[slot(Action::Examine)] || screen.examineHeld;
    if (screen.interactTapped) wentDown[slot(Action::Interact)] = true;
    if (screen.examineTapped) wentDown[slot(Action::Examine)] = true;
    for (std::size_t i = 0; i < kActions; ++i) {
        auto a = static_cast<Action>(i);
        input.setHeld(a, on[i]);
        // Down and up again within one poll still counts as one press.
        if (wentDown[i] && !on[i]) input.tap(a);
    }
}

} // namespace nn::platform
