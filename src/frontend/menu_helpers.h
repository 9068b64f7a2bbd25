#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::game {

// Shows or hides one panel from a button: the popups of the menu that no controller owns.
class PanelSwitch : public platform::Component {
public:
    NN_FIELDS(PanelSwitch);
    NN_FIELD(panel, platform::ObjectRef);

    void Show();
    void Hide();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Show", &PanelSwitch::Show).op("Hide", &PanelSwitch::Hide);
    }
};

// Writes the night that play will start (the stored progress mark, 1-based) into labels, in place of
// "{night}" in text, so the level pages say which night the play button starts. Once the ending is seen
// play starts the night chosen: endingText (when given) stands in for text, "{night}" for the choice.
class NightCaption : public platform::Component {
public:
    NN_FIELDS(NightCaption);
    NN_FIELD(labels, std::vector<platform::CompRef<platform::Label>>);
    NN_FIELD(text, std::string) = "Night {night}";
    NN_FIELD(endingText, std::string);

    void start() override;
    void Refresh();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Refresh", &NightCaption::Refresh);
    }
};

// Remembers that the player has seen the ending, when the panel it sits on first shows.
class EndingMark : public platform::Component {
public:
    void start() override;

    template <class D>
    static void describe(D&) {}
};

} // namespace nn::game

namespace nn::game {

// The sound and music switches of Settings and the effects and music sliders of Options are one state:
// the volume in the settings file. The store's "Sounds" and "Music" say whether it is above 0, and a
// switch turned off puts its volume to 0, turned on brings back the volume it had.
void setMusicSwitch(platform::Services& services, bool on);
void setSoundSwitch(platform::Services& services, bool on);
// A slider moved: the volume, and the switch that follows it.
void setMusicVolume(platform::Services& services, float volume);
void setEffectsVolume(platform::Services& services, float volume);
// At start-up: a switch stored off with a volume above 0 (an older install) holds the volume at 0.
void alignSoundSwitches(platform::Services& services);
// Full screen on or off, kept for the next start as the options screen keeps it (F11 and its toggle are
// one setting).
void setFullscreen(platform::Services& services, bool on);

} // namespace nn::game
