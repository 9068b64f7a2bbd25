#pragma once

#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Passes its scene through at once, to the next build position.
class Tutorial : public platform::Component {
public:
    NN_FIELDS(Tutorial);
    NN_FIELD(skipbut, platform::ObjectRef); // carries a button
    NN_FIELD(Click, platform::CompRef<platform::SoundSource>);

    void start() override;
    void SkipButton();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("SkipButton", &Tutorial::SkipButton);
    }
};

// Names the level being played on the label called "GameLevel".
class Level : public platform::Component {
public:
    NN_FIELDS(Level);
    NN_FIELD(numcount, int) = 1;

    void UpdateLevel();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("UpdateLevel", &Level::UpdateLevel);
    }
};

// The fifth night's pick-up points, re-armed one at a time from the first.
class LevelFiveScript : public platform::Component, public platform::SingleInstance<LevelFiveScript> {
public:
    NN_FIELDS(LevelFiveScript);
    NN_FIELD(Pickuppoints, std::vector<platform::ObjectRef>); // each carries a collider
    NN_FIELD(ParkObject, std::vector<platform::ObjectRef>);
    NN_FIELD(TaskText, std::vector<std::string>);
    NN_FIELD(Pointsnumber, int) = 0;

    void start() override;
    void ReplaySetting();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("ReplaySetting", &LevelFiveScript::ReplaySetting);
    }
};

} // namespace nn::game
