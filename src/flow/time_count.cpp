/*
 * Counts a level's time down, shows it as a clock on this object's label and fails the level when
 * it runs out. start arms the count and timecheck picks its length from the current level; update
 * then takes off frame time. Once less than a second is left, the final pass opens the fail panel.
 */
#include "flow/time_count.h"

#include <cmath>

#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/number_text.h"

namespace nn::game {

namespace {
constexpr float kTimes[] = {300, 300, 300, 300, 280, 250, 250, 230, 200};
}

std::string TimeCount::formatFloat(float value) {
    return platform::shortestFloatText(value);
}

void TimeCount::setLabel(const std::string& text) {
    if (auto* label = object().get<platform::Label>()) label->text = text;
}

void TimeCount::start() {
    if (scoretext) scoretext->text = formatFloat(timeRemaining);
    TickSound = false;
    claimInstance(this);
    timerIsRunning = true;
    timecheck();
}

void TimeCount::timecheck() {
    int level = GameManager::currentLevel;
    // Index 4 gives 280 and index 8 gives 200; an index outside the table, such as -1 or 9, gets
    // 300.
    timeRemaining = level >= 0 && level <= 8 ? kTimes[level] : 300;
}

void TimeCount::update() {
    if (!timerIsRunning || LevelCompleteBool) {
        LevelCompleteBool = false;
        return;
    }
    GameManager* gm = gameManager.get();
    if (timeRemaining >= 1) {
        timeRemaining -= engine().time().deltaTime;
        setLabel(GameManager::formatClock(timeRemaining));
        // TickSound lets this start once, not on each frame below ten.
        if (timeRemaining <= 10 && !TickSound) {
            TickSound = true;
            if (gm && gm->TimeOutttt) gm->TimeOutttt->play();
        }
        return;
    }
    if (gm && gm->TimeOutttt) gm->TimeOutttt->stop();
    // Makes later updates return early, so the failure runs once.
    timerIsRunning = false;
    timeRemaining = 0;
    TimeOver = true;
    LevelFail = true;
    if (GameManager::instance && GameManager::instance->FailLevel)
        GameManager::instance->FailLevel->setActive(true);
    if (services().store.getInt(keys::VibrateMode) == 1) services().device.vibrate();
    setLabel("00:00");
}

} // namespace nn::game
