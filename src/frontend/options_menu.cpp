/*
 * Moves values between the live settings and the on-screen controls, and routes the Back key to a
 * button. Refresh pushes settings into the controls; a control's setter goes the other way,
 * limiting the value, writing it, then redrawing the texts and saving through changed(). The
 * refreshing_ flag separates the two directions, so values put by code are not taken for the
 * player's input. Vibration is the exception: it lives in the store and not in the settings.
 */
#include "frontend/options_menu.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "audio/audio_manager.h"
#include "frontend/menu_helpers.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/settings.h"
#include "platform/ui/layout.h"

namespace nn::game {

namespace {

// Controls are optional: an unset reference is skipped, so a screen may leave some out.
template <class T>
void put(const platform::CompRef<T>& control, float v) {
    if (control) control->setValue(v);
}

// Chosen over the template for toggles because a bool argument matches it without conversion to
// float.
void put(const platform::CompRef<platform::Toggle>& control, bool on) {
    if (control) control->setOn(on);
}

void say(const platform::CompRef<platform::Label>& label, const std::string& text) {
    if (label) label->text = text;
}

} // namespace

// Rounds to the nearest whole percent instead of cutting off, so 0.756 reads "76%".
std::string OptionsMenu::percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100))) + "%";
}

std::string OptionsMenu::degrees(float v) {
    return std::to_string(static_cast<int>(std::lround(v))) + "\u00b0";
}

// Two fixed decimals, so 1.5 reads "1.50" and the text keeps its width while the slider moves
// between 0.1 and 9.99.
std::string OptionsMenu::factor(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

void OptionsMenu::onEnable() {
    Refresh();
}

void OptionsMenu::update() {
    // F11 with the screen open: the toggle shows what the key switched.
    const bool on = services().settings.fullscreen;
    // Compared on each update, and the toggle is touched only on a difference. The flag around
    // setOn makes SetFullscreen return at once if the toggle reports the change, so nothing is
    // saved again.
    if (fullscreen && fullscreen->isOn != on) {
        refreshing_ = true;
        fullscreen->setOn(on);
        refreshing_ = false;
    }
}

void OptionsMenu::Refresh() {
    const platform::Settings& s = services().settings;
    // Must be set before the first put and cleared after the last: a setter called in between
    // would write and save in the middle of the refresh. The texts are written afterwards,
    // straight from the settings, so they don't depend on those setters running.
    refreshing_ = true;
    put(masterVolume, s.masterVolume);
    put(musicVolume, s.musicVolume);
    put(effectsVolume, s.effectsVolume);
    put(brightness, s.brightness);
    put(fieldOfView, s.fieldOfView);
    put(lookSensitivity, s.lookSensitivity);
    put(invertY, s.invertY);
    put(captions, s.captions);
    put(vibration, services().store.getInt(keys::VibrateMode) == 1);
    put(fullscreen, s.fullscreen);
    put(vsync, s.vsync);
    refreshing_ = false;
    showValues();
}

void OptionsMenu::showValues() {
    const platform::Settings& s = services().settings;
    say(masterValue, percent(s.masterVolume));
    say(musicValue, percent(s.musicVolume));
    say(effectsValue, percent(s.effectsVolume));
    say(brightnessValue, factor(s.brightness));
    say(fieldOfViewValue, degrees(s.fieldOfView));
    say(lookSensitivityValue, factor(s.lookSensitivity));
    say(timeLimits, timeLimitsText(s.timeLimits));
}

std::string OptionsMenu::timeLimitsText(platform::TimeLimits limits) {
    switch (limits) {
    case platform::TimeLimits::Relaxed:
        return "Time limits: relaxed (+50%)";
    case platform::TimeLimits::Off:
        return "Time limits: off";
    // Leaves the switch to share the final return, which also answers for a value outside the
    // named ones.
    case platform::TimeLimits::AsDesigned:
        break;
    }
    return "Time limits: as designed";
}

void OptionsMenu::NextTimeLimits() {
    using platform::TimeLimits;
    // A reference, so the assignment below changes the live settings before changed() shows and
    // saves them.
    TimeLimits& t = services().settings.timeLimits;
    t = t == TimeLimits::AsDesigned ? TimeLimits::Relaxed
        : t == TimeLimits::Relaxed  ? TimeLimits::Off
                                    : TimeLimits::AsDesigned;
    changed();
}

// Called after the new value is in the settings, since both the texts and the saved file are taken
// from there.
void OptionsMenu::changed() {
    showValues();
    services().settingsKeeper.save(services().settings);
}

void OptionsMenu::SetMasterVolume(float v) {
    if (refreshing_) return;
    services().settings.masterVolume = std::clamp(v, 0.0f, 1.0f);
    changed();
}

void OptionsMenu::SetMusicVolume(float v) {
    if (refreshing_) return;
    setMusicVolume(services(), v);
    changed();
}

void OptionsMenu::SetEffectsVolume(float v) {
    if (refreshing_) return;
    setEffectsVolume(services(), v);
    // Read back after the helper has limited the volume, so a v of -0.2 is stored as 0 and counts
    // as mute. The audio manager may not exist, in which case only the settings and the store
    // change.
    if (AudioManager::instance) AudioManager::instance->isSoundMute = services().settings.effectsVolume <= 0;
    changed();
}

void OptionsMenu::SetBrightness(float v) {
    if (refreshing_) return;
    // The lower limit keeps brightness above 0; the calibration screen uses the same range, so
    // either screen accepts what the other has set.
    services().settings.brightness = std::clamp(v, 0.3f, 2.0f);
    changed();
}

void OptionsMenu::SetFieldOfView(float v) {
    if (refreshing_) return;
    services().settings.fieldOfView = std::clamp(v, 40.0f, 100.0f);
    changed();
}

void OptionsMenu::SetLookSensitivity(float v) {
    if (refreshing_) return;
    services().settings.lookSensitivity = std::clamp(v, 0.1f, 10.0f);
    changed();
}

void OptionsMenu::SetInvertY(bool on) {
    if (refreshing_) return;
    services().settings.invertY = on;
    changed();
}

void OptionsMenu::SetCaptions(bool on) {
    if (refreshing_) return;
    services().settings.captions = on;
    changed();
}

void OptionsMenu::SetVibration(bool on) {
    if (refreshing_) return;
    // The same switch as the menu's vibration setting, kept in the store where the game reads it.
    services().store.setInt(keys::VibrateMode, on ? 1 : 0);
    if (AudioManager::instance) AudioManager::instance->canVibrate = on;
    // A single pulse lets the player feel the choice. The guard at the top keeps Refresh from
    // setting it off when the screen opens. No changed() is needed, as no setting was altered.
    if (on) services().device.vibrate();
}

void OptionsMenu::SetFullscreen(bool on) {
    if (refreshing_) return;
    services().settings.fullscreen = on;
    changed();
}

void OptionsMenu::SetVsync(bool on) {
    if (refreshing_) return;
    services().settings.vsync = on;
    changed();
}

// Runs until the screen has been offered or ruled out, then offered_ ends the work for this
// component's lifetime. While an awaited panel is still showing it simply returns and tries again
// on the next update.
void BrightnessCalibration::update() {
    if (offered_) return;
    if (!firstRun || services().settings.brightnessCalibrated) {
        offered_ = true;
        return;
    }
    for (const platform::ObjectRef& o : waitFor) {
        if (o && o->activeInHierarchy()) return;
    }
    offered_ = true;
    Open();
}

// Sets offered_ here too, so opening by hand before the wait is over prevents a second, automatic
// opening.
void BrightnessCalibration::Open() {
    offered_ = true;
    if (slider) slider->setValue(services().settings.brightness);
    if (value) value->text = OptionsMenu::factor(services().settings.brightness);
    if (panel) panel->setActive(true);
}

void BrightnessCalibration::SetBrightness(float v) {
    services().settings.brightness = std::clamp(v, 0.3f, 2.0f);
    if (value) value->text = OptionsMenu::factor(services().settings.brightness);
    services().settingsKeeper.save(services().settings);
}

// Only this marks the calibration as finished. SetBrightness saves the value but not the mark, so
// a player who leaves without Done can be offered the screen again on a later run.
void BrightnessCalibration::Done() {
    services().settings.brightnessCalibrated = true;
    services().settingsKeeper.save(services().settings);
    if (panel) panel->setActive(false);
}

void BackKeyNavigation::update() {
    auto& input = engine().input();
    if (!input.pressed(platform::Action::Back)) return;
    // The topmost panel with something to press, as the focus finds it; the size does not matter here.
    const platform::Vec2 window{1920, 1080};
    std::vector<platform::UiNode> nodes = platform::layoutUi(engine(), window);
    // Maps each laid-out object to its place in the list, so that a panel's own position can be
    // compared, not that of the control found on it.
    std::unordered_map<const platform::SceneObject*, std::size_t> order;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        order[nodes[i].object] = i;
    const platform::SceneObject* top = nullptr;
    std::size_t topAt = 0;
    std::size_t uncovered = platform::uiFirstUncovered(nodes, window);
    // Starts past whatever a screen-filling picture covers, and keeps the panel latest in the list
    // that holds a usable control. With such panels at 4 and 9, the one at 9 wins. If no control
    // sits on a panel, top stays null.
    for (std::size_t i = uncovered; i < nodes.size(); ++i) {
        const platform::UiNode& n = nodes[i];
        if (!platform::uiTargetUsable(*n.object)) continue;
        const platform::SceneObject* panel = platform::uiPanelOf(*n.object);
        auto at = panel ? order.find(panel) : order.end();
        if (at != order.end() && (!top || at->second > topAt)) {
            top = panel;
            topAt = at->second;
        }
    }
    // The order of the list decides between buttons on the same panel. A button must belong to
    // exactly the top panel, or to none when top is null, so Back cannot press something beneath
    // an open popup.
    for (const auto& b : buttons) {
        if (!b || !b->canPress()) continue;
        if (platform::uiPanelOf(b->object()) != top) continue;
        // A button on no panel under a picture that covers the screen is out of reach too.
        if (!top && uncovered > 0) continue;
        b->press();
        // Consumed only when a button was pressed; otherwise the key is left for other readers.
        // Returning here limits one press of Back to one button.
        input.consume(platform::Action::Back);
        return;
    }
}

} // namespace nn::game
