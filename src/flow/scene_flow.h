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
    platform::ObjectRef skipbut; // carries a button
    platform::CompRef<platform::SoundSource> Click;

    void start() override;
    void SkipButton();

    template <class D>
    static void describe(D& d) {
        d.field("skipbut", &Tutorial::skipbut)
            .field("Click", &Tutorial::Click)
            .op("SkipButton", &Tutorial::SkipButton);
    }
};

// Names the level being played on the label called "GameLevel".
class Level : public platform::Component {
public:
    int numcount = 1;

    void UpdateLevel();

    template <class D>
    static void describe(D& d) {
        d.field("numcount", &Level::numcount).op("UpdateLevel", &Level::UpdateLevel);
    }
};

// The fifth night's pick-up points, re-armed one at a time from the first.
class LevelFiveScript : public platform::Component, public platform::SingleInstance<LevelFiveScript> {
public:
    std::vector<platform::ObjectRef> Pickuppoints; // each carries a collider
    std::vector<platform::ObjectRef> ParkObject;
    std::vector<std::string> TaskText;
    int Pointsnumber = 0;

    void start() override;
    void ReplaySetting();

    template <class D>
    static void describe(D& d) {
        d.field("Pickuppoints", &LevelFiveScript::Pickuppoints)
            .field("ParkObject", &LevelFiveScript::ParkObject)
            .field("TaskText", &LevelFiveScript::TaskText)
            .field("Pointsnumber", &LevelFiveScript::Pointsnumber)
            .op("ReplaySetting", &LevelFiveScript::ReplaySetting);
    }
};

} // namespace nn::game
