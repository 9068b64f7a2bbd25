#include "levels/lightrening.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void Lightrening::start() {
    startSequence(Flicker());
}

platform::Sequence Lightrening::Flicker() {
    show(Light1);
    co_await wait(0.2);
    hide(Light1);
    co_await wait(0.2);
    show(Light1);
    co_await wait(0.2);
    hide(Light1);
    co_await wait(0.2);
    show(Light1);
    co_await wait(0.2);
    // Off and on again within one frame: the flash runs on.
    hide(Light1);
    show(Light1);
    co_await wait(0.2);
    hide(Light1);
    co_await wait(0.2);
    show(Light1);
    co_await wait(0.2);
    hide(Light1);
}

} // namespace nn::game
