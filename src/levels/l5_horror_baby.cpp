#include "levels/l5_horror_baby.h"

#include "levels/l5_almari.h"
#include "levels/level_steps.h"
#include "platform/core/engine.h"
#include "platform/core/tween.h"

namespace nn::game {

using namespace steps;

namespace {

// The volume is armed as soon as the player nears the cupboard; until the cupboard has let the possessed
// baby out there is nobody to pacify, and the feeder must not end the night before the scare.
bool horrorBabyOut() {
    L5Almari* level = L5Almari::instance;
    return level && level->HorrorBaby && level->HorrorBaby->activeInHierarchy();
}

} // namespace

void L5HorrorBaby::start() {
    show(feeder);
}

void L5HorrorBaby::onTriggerEnter(SceneObject& other) {
    if (tagged(other, "Player")) {
        if (!horrorBabyOut()) return;
        play(&GameManager::shocksound);
        playerCamMove(true);
        announce("Pacify the baby. Bring the feeder.");
        setTask("- Pacify the baby. Bring the feeder.");
        startSequence(Task());
        return;
    }
    if (tagged(other, "Feed")) {
        if (!horrorBabyOut()) return;
        beginClosing();
        // Pacified: the crying ends in a giggle.
        stop(&GameManager::cryloop);
        playIfSoundsOn(&GameManager::laughsimple);
        clearTask();
        startSequence(L5End());
        disarm(*this);
        L5Almari& level = *L5Almari::instance;
        for (std::size_t i = 0; i < level.WallReal.size(); ++i) {
            show(level.WallReal[i]);
            if (i < level.WallScary.size()) hide(level.WallScary[i]);
        }
    }
}

platform::Sequence L5HorrorBaby::Task() {
    co_await wait(1);
    playerCamMove(false);
    co_await wait(3);
    clearPopupText();
    popUpOk();
}

platform::Sequence L5HorrorBaby::L5End() {
    Object horrorBaby = L5Almari::instance ? L5Almari::instance->HorrorBaby : Object{};
    if (horrorBaby) {
        engine().tweens().killAll(*horrorBaby);
        engine().tweens().move(*horrorBaby, {86.25f, 5, 155.925f}, 2);
    }
    hideHud();
    if (feeder) hideCarried(*this, *feeder);
    co_await wait(1);

    playerCamMove(false);
    show(dummybABY);
    hide(horrorBaby);
    co_await wait(2);

    stop(&GameManager::BGMSound);
    hide(dummybABY);
    show(Cuts);
    co_await wait(2.5);

    hide(Cuts);
    completeLevel();
}

} // namespace nn::game
