#pragma once

#include "flow/game_manager.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/ui.h"

namespace nn::game {

// A self-contained countdown that writes minutes:seconds into the label on its own object.
class TimeCount : public platform::Component, public platform::SingleInstance<TimeCount> {
public:
    platform::CompRef<platform::Label> scoretext;
    float timeRemaining = 0;
    bool timerIsRunning = false;
    platform::CompRef<GameManager> gameManager;
    bool LevelCompleteBool = false;
    bool LevelFail = false;
    bool TimeOver = false;
    bool TickSound = false;

    void start() override;
    void update() override;
    void timecheck();

    // How a float reads when shown as it is: the shortest form that reads back the same.
    static std::string formatFloat(float value);

    template <class D>
    static void describe(D& d) {
        d.field("scoretext", &TimeCount::scoretext)
            .field("timeRemaining", &TimeCount::timeRemaining)
            .field("timerIsRunning", &TimeCount::timerIsRunning)
            .field("gameManager", &TimeCount::gameManager)
            .field("LevelCompleteBool", &TimeCount::LevelCompleteBool)
            .field("LevelFail", &TimeCount::LevelFail)
            .field("TimeOver", &TimeCount::TimeOver)
            .field("TickSound", &TimeCount::TickSound)
            .op("timecheck", &TimeCount::timecheck);
    }

private:
    void setLabel(const std::string& text);
};

} // namespace nn::game
