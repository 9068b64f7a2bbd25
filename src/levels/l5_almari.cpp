/*
 * Plays a lightning show when the player enters the volume. The trigger disarms itself, raises
 * L5Bool and hands over to a timed sequence, which flickers the lamp, starts the music part-way
 * and hides the lightning at the end.
 */
#include "levels/l5_almari.h"

#include "levels/level_steps.h"
#include "platform/core/engine.h"
#include "platform/core/tween.h"
#include "platform/core/world_components.h"

namespace nn::game {

using namespace steps;

void L5Almari::start() {
    if (HorrorBaby) engine().tweens().moveAxis(*HorrorBaby, platform::Axis::Y, 5.13f, 2).loopBackAndForth();
    L5Bool = false;
}

void L5Almari::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::shocksound);
    disarm(*this);
    show(next);
    L5Bool = true;
    startSequence(Lightening());
}

void L5Almari::lampIntensity(float intensity) {
    // With no lamp, or a lamp without a Light, the flicker does nothing while the waits and the
    // music go on.
    if (auto* light = lamp ? lamp->get<platform::Light>() : nullptr) light->intensity = intensity;
}

platform::Sequence L5Almari::Lightening() {
    show(thunder);
    lampIntensity(0);
    co_await wait(0.5);
    lampIntensity(1);
    co_await wait(0.5);
    play(&GameManager::BGMSound);
    lampIntensity(0);
    // Each pass is half a second dark and half a second lit, so the loop takes 3 seconds and ends
    // dark.
    for (int flash = 0; flash < 3; ++flash) {
        co_await wait(0.5);
        lampIntensity(1);
        co_await wait(0.5);
        lampIntensity(0);
    }
    co_await wait(0.5);
    lampIntensity(1);
    co_await wait(2);
    hide(thunder);
}

} // namespace nn::game
