#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::game {

// Shows or hides one panel from a button: the popups of the menu that no controller owns.
class PanelSwitch : public platform::Component {
public:
    platform::ObjectRef panel;

    void Show();
    void Hide();

    template <class D>
    static void describe(D& d) {
        d.field("panel", &PanelSwitch::panel).op("Show", &PanelSwitch::Show).op("Hide", &PanelSwitch::Hide);
    }
};

// Writes the night that play will start (the stored progress mark, 1-based) into labels, in place of
// "{night}" in text, so the level pages say which night the play button starts.
class NightCaption : public platform::Component {
public:
    std::vector<platform::CompRef<platform::Label>> labels;
    std::string text = "Night {night}";

    void start() override;
    void Refresh();

    template <class D>
    static void describe(D& d) {
        d.field("labels", &NightCaption::labels)
            .field("text", &NightCaption::text)
            .op("Refresh", &NightCaption::Refresh);
    }
};

} // namespace nn::game
