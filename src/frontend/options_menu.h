#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ui.h"
#include "platform/services/settings.h"

namespace nn::game {

// The options a PC player looks for, kept in the settings file: volumes, look, view, brightness,
// window, captions and vibration. Every change takes effect at once and is saved at once.
class OptionsMenu : public platform::Component {
public:
    NN_FIELDS(OptionsMenu);
    template <class T>
    using Ref = platform::CompRef<T>;
    using Slider = platform::Slider;
    using Toggle = platform::Toggle;
    using Label = platform::Label;

    NN_FIELD(masterVolume, Ref<Slider>);
    NN_FIELD(musicVolume, Ref<Slider>);
    NN_FIELD(effectsVolume, Ref<Slider>);
    NN_FIELD(brightness, Ref<Slider>);
    NN_FIELD(fieldOfView, Ref<Slider>);
    NN_FIELD(lookSensitivity, Ref<Slider>);
    NN_FIELD(masterValue, Ref<Label>);
    NN_FIELD(musicValue, Ref<Label>);
    NN_FIELD(effectsValue, Ref<Label>);
    NN_FIELD(brightnessValue, Ref<Label>);
    NN_FIELD(fieldOfViewValue, Ref<Label>);
    NN_FIELD(lookSensitivityValue, Ref<Label>);
    NN_FIELD(invertY, Ref<Toggle>);
    NN_FIELD(captions, Ref<Toggle>);
    NN_FIELD(vibration, Ref<Toggle>);
    NN_FIELD(fullscreen, Ref<Toggle>);
    NN_FIELD(vsync, Ref<Toggle>);
    // The time limits button's label: it says the choice in force.
    NN_FIELD(timeLimits, Ref<Label>);

    void onEnable() override;
    void update() override;

    // Puts every control at the value now in force.
    void Refresh();
    void SetMasterVolume(float v);
    void SetMusicVolume(float v);
    void SetEffectsVolume(float v);
    void SetBrightness(float v);
    void SetFieldOfView(float v);
    void SetLookSensitivity(float v);
    void SetInvertY(bool on);
    void SetCaptions(bool on);
    void SetVibration(bool on);
    void SetFullscreen(bool on);
    void SetVsync(bool on);
    // As designed, relaxed (+50%), off, and round again; a night takes the longer time when it starts.
    void NextTimeLimits();
    static std::string timeLimitsText(platform::TimeLimits limits);

    // The texts of the values as the options show them.
    static std::string percent(float v);
    static std::string degrees(float v);
    static std::string factor(float v);

    template <class D>
    static void describe(D& d);

private:
    void changed();
    void showValues();
    bool refreshing_ = false;
};

template <class D>
void OptionsMenu::describe(D& d) {
    using O = OptionsMenu;
    describeFields<NnSelf>(d);
    d.op("Refresh", &O::Refresh)
        .op("NextTimeLimits", &O::NextTimeLimits)
        .op("SetMasterVolume", &O::SetMasterVolume)
        .op("SetMusicVolume", &O::SetMusicVolume)
        .op("SetEffectsVolume", &O::SetEffectsVolume)
        .op("SetBrightness", &O::SetBrightness)
        .op("SetFieldOfView", &O::SetFieldOfView)
        .op("SetLookSensitivity", &O::SetLookSensitivity)
        .op("SetInvertY", &O::SetInvertY)
        .op("SetCaptions", &O::SetCaptions)
        .op("SetVibration", &O::SetVibration)
        .op("SetFullscreen", &O::SetFullscreen)
        .op("SetVsync", &O::SetVsync);
}

// The brightness calibration screen: a symbol drawn through the scene's brightness curve, to be made
// barely visible. It opens by itself once, on the first run, when the panels it waits for are gone.
class BrightnessCalibration : public platform::Component {
public:
    NN_FIELDS(BrightnessCalibration);
    NN_FIELD(panel, platform::ObjectRef);
    NN_FIELD(slider, platform::CompRef<platform::Slider>);
    NN_FIELD(value, platform::CompRef<platform::Label>);
    NN_FIELD(firstRun, bool) = false; // opens by itself until the player has been through it
    NN_FIELD(waitFor, std::vector<platform::ObjectRef>); // the first-run panels that come before it

    void update() override;

    void Open();
    void Done();
    void SetBrightness(float v);

    template <class D>
    static void describe(D& d) {
        using B = BrightnessCalibration;
        describeFields<NnSelf>(d);
        d.op("Open", &B::Open).op("Done", &B::Done).op("SetBrightness", &B::SetBrightness);
    }

private:
    bool offered_ = false;
};

// Escape (or the gamepad's Start or Back) presses the first of these buttons that can be pressed: in
// play the pause button, on a panel its way back. A button on no panel is passed over while a panel is up.
class BackKeyNavigation : public platform::Component {
public:
    NN_FIELDS(BackKeyNavigation);
    NN_FIELD(buttons, std::vector<platform::CompRef<platform::Button>>);

    void update() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
