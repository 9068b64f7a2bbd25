#pragma once

#include <string>

#include "platform/core/audio.h"
#include "platform/core/component.h"

namespace nn::game {

// The caption of the sound source on its object: shown by the caption line while the sound plays.
class SoundCaption : public platform::Component {
public:
    std::string text;

    template <class D>
    static void describe(D& d) {
        d.field("text", &SoundCaption::text);
    }
};

// A label that shows the captions of the sounds playing now, newest at the bottom, when captions are on.
class CaptionLine : public platform::Component {
public:
    int maxLines = 2;

    void update() override;

    // The player's captions setting, on unless turned off.
    bool captionsOn() const;

    template <class D>
    static void describe(D& d) {
        d.field("maxLines", &CaptionLine::maxLines);
    }
};

} // namespace nn::game
