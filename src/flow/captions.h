#pragma once

#include <string>

#include "platform/core/audio.h"
#include "platform/core/component.h"

namespace nn::game {

// The caption of the sound source on its object: shown by the caption line while the sound plays.
class SoundCaption : public platform::Component {
public:
    NN_FIELDS(SoundCaption);
    NN_FIELD(text, std::string);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// A label that shows the captions of the sounds playing now, newest at the bottom, when captions are on.
class CaptionLine : public platform::Component {
public:
    NN_FIELDS(CaptionLine);
    NN_FIELD(maxLines, int) = 2;

    void update() override;

    // The player's captions setting, on unless turned off.
    bool captionsOn() const;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
