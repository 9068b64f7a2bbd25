/*
 * Brings the dummy horse to life with thunder and lightning when the player enters. LevelHorse
 * ends the scene in two stages: the horse goes after 1 s, the storm 2 s later.
 */
#include "levels/l4_third.h"

#include "levels/level_steps.h"
#include "platform/core/world_components.h"

namespace nn::game {

using namespace steps;

namespace {
// An empty reference and an object without an animation controller are both passed over.
void animate(const platform::ObjectRef& o, bool on) {
    if (!o) return;
    if (auto* clip = o->get<platform::AnimationController>()) clip->setEnabled(on);
}
} // namespace

void L4third::start() {
    show(actualhorse);
}

void L4third::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    playIfSoundsOn(&GameManager::shocksound);
    play(&GameManager::thunder);
    show(Lightening);
    animate(Dummyhorse, true);
    disarm(*this);
    startSequence(LevelHorse());
}

platform::Sequence L4third::LevelHorse() {
    co_await wait(1);
    hide(Dummyhorse);
    animate(Dummyhorse, false);
    show(next);
    co_await wait(2);
    stop(&GameManager::thunder);
    hide(Lightening);
}

} // namespace nn::game
