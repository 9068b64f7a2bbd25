/*
 * Runs the keys panel as a small state machine around waiting_, the place that wants a key, or -1
 * for none. Rebind arms the input's one-key capture, and update polls until a key arrives, then
 * binds, refuses or drops it. Changed bindings are saved at once, and the labels are redrawn from
 * the settings after each step.
 */
#include "frontend/key_rebinder.h"

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/services/key_bindings.h"
#include "platform/services/settings.h"

namespace nn::game {

using platform::BoundAction;
using platform::kKeysPerAction;

namespace {
// A place is action * 2 + slot: place 9 is action 4, "Interact", slot 1.
constexpr int kPlaces = static_cast<int>(platform::kBoundActions * kKeysPerAction);
constexpr const char* kTitles[] = {"Move forward", "Move back", "Move left", "Move right",
                                   "Interact",     "Examine",   "Close"};
} // namespace

std::string KeyRebinder::actionTitle(int action) {
    return action >= 0 && action < static_cast<int>(std::size(kTitles)) ? kTitles[action] : "?";
}

void KeyRebinder::onEnable() {
    say("");
    showKeys();
}

// Ends a pending capture, so that it does not outlast the panel.
void KeyRebinder::onDisable() {
    Cancel();
}

void KeyRebinder::showKeys() {
    const platform::KeyBindings& b = services().settings.bindings;
    for (int place = 0; place < kPlaces && place < static_cast<int>(keyLabels.size()); ++place) {
        if (!keyLabels[static_cast<std::size_t>(place)]) continue;
        const std::string& key = b.keys[static_cast<std::size_t>(place) / kKeysPerAction]
                                       [static_cast<std::size_t>(place) % kKeysPerAction];
        // The waiting place shows the prompt instead of its key, so waiting_ has to be updated
        // before this runs.
        std::string text = place == waiting_ ? waitingText : (key.empty() ? emptyText : key);
        keyLabels[static_cast<std::size_t>(place)]->text = text;
    }
}

void KeyRebinder::say(const std::string& text) {
    if (message) message->text = text;
}

void KeyRebinder::Rebind(int place) {
    if (place < 0 || place >= kPlaces) return;
    waiting_ = place;
    auto& input = engine().input();
    // Drops a key left from an earlier capture, which update would otherwise take as the answer.
    // Calling Rebind again while waiting just moves the wait to the new place.
    input.capturedKey.clear();
    input.captureNextKey = true;
    say(waitingText + " for " + actionTitle(place / static_cast<int>(kKeysPerAction)) +
        ", or Escape to leave it as it is.");
    showKeys();
}

void KeyRebinder::Cancel() {
    if (waiting_ < 0) return;
    waiting_ = -1;
    engine().input().captureNextKey = false;
    showKeys();
}

void KeyRebinder::ResetKeys() {
    // Cancels first, so a key pressed later cannot land in the fresh bindings.
    Cancel();
    services().settings.bindings = platform::KeyBindings{};
    services().settingsKeeper.save(services().settings);
    say("Every key is back to how it came.");
    showKeys();
}

void KeyRebinder::update() {
    if (waiting_ < 0) return;
    auto& input = engine().input();
    if (input.capturedKey.empty()) {
        // Something else took the capture away (the panel closed under it).
        if (!input.captureNextKey) Cancel();
        return;
    }
    std::string pressed = input.capturedKey;
    input.capturedKey.clear();
    int place = waiting_;
    // Cleared before the exits below, since each of them redraws the labels.
    waiting_ = -1;
    auto action = static_cast<BoundAction>(place / static_cast<int>(kKeysPerAction));
    std::size_t slot = static_cast<std::size_t>(place) % kKeysPerAction;
    std::string title = actionTitle(place / static_cast<int>(kKeysPerAction));
    // Tested ahead of the name lookup, so Escape always means leave it and cannot be bound here.
    if (pressed == "Escape") {
        say(title + " is unchanged.");
        showKeys();
        return;
    }
    std::optional<std::string> name = platform::knownKeyName(pressed);
    if (!name) {
        say(pressed + " cannot be bound.");
        showKeys();
        return;
    }
    platform::KeyBindings& b = services().settings.bindings;
    // Read before assign overwrites the slot; the swap message needs the old key.
    std::string before = b.key(action, slot);
    std::optional<platform::KeyBindings::Place> moved = b.assign(action, slot, *name);
    // A swap between the two slots of one action gets the plain message.
    if (moved && static_cast<int>(moved->action) != static_cast<int>(action)) {
        std::string other = actionTitle(static_cast<int>(moved->action));
        say(*name + " was " + other + "'s: the two swapped, and " + other + " now uses " +
            (before.empty() ? std::string("no key there") : before) + ".");
    } else {
        say(title + ": " + *name + ".");
    }
    services().settingsKeeper.save(services().settings);
    showKeys();
}

} // namespace nn::game
