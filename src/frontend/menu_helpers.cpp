/*
 * Keeps the menu's small pieces of state in step: popups, captions naming the night, the mark that
 * the ending was seen, and the sound switches. The store holds progress and on/off flags while the
 * settings hold volumes, so the audio functions bring both sides into agreement. The switch
 * functions save the settings themselves; the slider functions leave that to their caller.
 */
#include "frontend/menu_helpers.h"

#include <algorithm>
#include <tuple>

#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/core/services.h"
#include "platform/services/key_value_store.h"
#include "platform/services/settings.h"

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
    // Works on a copy so that the field keeps its placeholder for the next call. With the default
    // text a mark of 3 gives "Night 4", and a mark of 12 is held at 8 and gives "Night 9".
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

namespace nn::game {

namespace {

// The volumes before a switch turned them off, for the switch turned on again in this run.
float musicBeforeOff = 1;
float effectsBeforeOff = 1;

// Off records the volume only while it is above 0, so a repeated off does not lose it: 0.4, then
// off, off, on, ends at 0.4. On leaves a volume already above 0 alone.
void turn(platform::Services& s, const char* key, float& volume, float& before, bool on) {
    if (on) {
        if (volume <= 0) volume = before > 0 ? before : 1;
    } else if (volume > 0) {
        before = volume;
        volume = 0;
    }
    s.store.setInt(key, on ? 1 : 0);
    s.settingsKeeper.save(s.settings);
}

} // namespace

void setMusicSwitch(platform::Services& s, bool on) {
    turn(s, keys::Music, s.settings.musicVolume, musicBeforeOff, on);
}

void setSoundSwitch(platform::Services& s, bool on) {
    turn(s, keys::Sounds, s.settings.effectsVolume, effectsBeforeOff, on);
}

// The remembered volume is not touched: after the slider reaches 0, switching on brings back what
// the last switch-off recorded, or 1.
void setMusicVolume(platform::Services& s, float volume) {
    s.settings.musicVolume = std::clamp(volume, 0.0f, 1.0f);
    s.store.setInt(keys::Music, s.settings.musicVolume > 0 ? 1 : 0);
}

void setEffectsVolume(platform::Services& s, float volume) {
    s.settings.effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    s.store.setInt(keys::Sounds, s.settings.effectsVolume > 0 ? 1 : 0);
}

void setFullscreen(platform::Services& s, bool on) {
    s.settings.fullscreen = on;
    s.settingsKeeper.save(s.settings);
}

void alignSoundSwitches(platform::Services& s) {
    bool changed = false;
    for (auto [key, volume, before] :
         {std::tuple{keys::Music, &s.settings.musicVolume, &musicBeforeOff},
          std::tuple{keys::Sounds, &s.settings.effectsVolume, &effectsBeforeOff}}) {
        // Silence wins a disagreement: a flag that is not 1 zeroes the volume, and a flag of 1
        // with no volume is cleared.
        if (s.store.getInt(key) != 1 && *volume > 0) {
            *before = *volume;
            *volume = 0;
            changed = true;
        } else if (s.store.getInt(key) == 1 && *volume <= 0) {
            s.store.setInt(key, 0);
        }
    }
    if (changed) s.settingsKeeper.save(s.settings);
}

} // namespace nn::game
