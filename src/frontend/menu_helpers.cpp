#include "frontend/menu_helpers.h"

#include <algorithm>

#include "flow/game_manager.h"
#include "flow/persisted_keys.h"
#include "platform/core/services.h"
#include "platform/services/key_value_store.h"

namespace nn::game {

void PanelSwitch::Show() {
    if (panel) panel->setActive(true);
}

void PanelSwitch::Hide() {
    if (panel) panel->setActive(false);
}

void NightCaption::start() {
    Refresh();
}

void NightCaption::Refresh() {
    auto& store = services().store;
    const bool ended = store.getInt(keys::EndingSeen) == 1;
    // The mark is a 0-based level index; anything outside the nine nights reads as the nearest one.
    int night = std::clamp(ended ? GameManager::currentLevel : store.getInt(keys::levelAt), 0, 8) + 1;
    std::string out = ended && !endingText.empty() ? endingText : text;
    const std::string placeholder = "{night}";
    if (auto at = out.find(placeholder); at != std::string::npos)
        out.replace(at, placeholder.size(), std::to_string(night));
    for (const auto& label : labels) {
        if (label) label->text = out;
    }
}

void EndingMark::start() {
    services().store.setInt(keys::EndingSeen, 1);
}

} // namespace nn::game
