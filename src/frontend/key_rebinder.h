#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::game {

// The keys panel: each action's two keys on buttons; a press waits for the next key or mouse button and
// binds it there. A key another action had swaps places with the one it replaces, and the panel says so.
class KeyRebinder : public platform::Component {
public:
    NN_FIELDS(KeyRebinder);
    // Two per action, in the bindings' order (Forward, Backward, Left, Right, Interact, Examine, Close).
    NN_FIELD(keyLabels, std::vector<platform::CompRef<platform::Label>>);
    NN_FIELD(message, platform::CompRef<platform::Label>);
    NN_FIELD(waitingText, std::string) = "Press a key";
    NN_FIELD(emptyText, std::string) = "-";

    void update() override;
    void onEnable() override;
    void onDisable() override;

    // place = action * 2 + slot
    void Rebind(int place);
    void Cancel();
    void ResetKeys();

    // What the panel calls each action.
    static std::string actionTitle(int action);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Rebind", &KeyRebinder::Rebind)
            .op("Cancel", &KeyRebinder::Cancel)
            .op("ResetKeys", &KeyRebinder::ResetKeys);
    }

private:
    void showKeys();
    void say(const std::string& text);
    int waiting_ = -1;
};

} // namespace nn::game
