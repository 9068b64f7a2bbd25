#pragma once

#include "flow/game_manager.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/ui.h"

namespace nn::game {

// A self-contained countdown that writes minutes:seconds into the label on its own object.
class TimeCount : public platform::Component, public platform::SingleInstance<TimeCount> {
public:
    NN_FIELDS(TimeCount);
    NN_FIELD(scoretext, platform::CompRef<platform::Label>);
    NN_FIELD(timeRemaining, float) = 0;
    NN_FIELD(timerIsRunning, bool) = false;
    NN_FIELD(gameManager, platform::CompRef<GameManager>);
    NN_FIELD(LevelCompleteBool, bool) = false;
    NN_FIELD(LevelFail, bool) = false;
    NN_FIELD(TimeOver, bool) = false;
    NN_FIELD(TickSound, bool) = false;

    void start() override;
    void update() override;
    void timecheck();

    // How a float reads when shown as it is: the shortest form that reads back the same.
    static std::string formatFloat(float value);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("timecheck", &TimeCount::timecheck);
    }

private:
    void setLabel(const std::string& text);
};

} // namespace nn::game
