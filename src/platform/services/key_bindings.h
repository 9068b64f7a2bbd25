#pragma once

// The keyboard and mouse keys of the player's actions: two for each, by the names players see ("W",
// "Left Shift", "Mouse Left"), kept in bindings.json beside settings.json. Escape stays the pause and
// back key whatever the bindings say, so a player can never lock themselves out of the menus.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nn::platform {

class Log;

enum class BoundAction { Forward, Backward, Left, Right, Interact, Examine, Close, Count };
inline constexpr std::size_t kBoundActions = static_cast<std::size_t>(BoundAction::Count);
inline constexpr std::size_t kKeysPerAction = 2;

struct KeyBindings {
    // Empty: no key in that place.
    std::array<std::array<std::string, kKeysPerAction>, kBoundActions> keys{{
        {"W", "Up"},
        {"S", "Down"},
        {"A", "Left"},
        {"D", "Right"},
        {"E", "Mouse Left"},
        {"Left Shift", "Mouse Right"},
        {"X", ""},
    }};

    const std::string& key(BoundAction a, std::size_t slot) const {
        return keys[static_cast<std::size_t>(a)][slot];
    }

    struct Place {
        BoundAction action;
        std::size_t slot;
    };
    // Where a key is bound, if anywhere.
    std::optional<Place> find(std::string_view name) const;

    // Puts the key in that place. A key already bound elsewhere swaps places with the one it replaces;
    // the other place is returned so the player can be told.
    std::optional<Place> assign(BoundAction a, std::size_t slot, const std::string& name);

    bool operator==(const KeyBindings&) const = default;
};

std::string_view boundActionName(BoundAction a); // "Forward", "Interact", ... as in bindings.json
std::optional<BoundAction> boundActionNamed(std::string_view name);

// A key the bindings may name: a key of the keyboard by its usual name, or one of the mouse buttons
// "Mouse Left", "Mouse Right", "Mouse Middle", "Mouse X1", "Mouse X2". Escape is not one: it is the
// pause and back key. Names are matched without regard to case and come back in their usual spelling.
std::optional<std::string> knownKeyName(std::string_view name);

// bindings.json: {"Interact": ["E", "Mouse Left"], ...}, one to two keys per action. A missing file gives
// the defaults; an unknown action or key, a wrong type or a key named twice is ignored for that entry
// with a warning naming it, and the rest is read.
KeyBindings loadKeyBindings(const std::filesystem::path& configDir, Log& log);
// Writes every action's keys through a temporary file renamed over bindings.json; false with an error
// line when it cannot.
bool saveKeyBindings(const std::filesystem::path& configDir, const KeyBindings& bindings, Log& log);

} // namespace nn::platform
