/*
 * Plays short scripted scenes as timed steps, either sequences that wait between actions or tweens
 * that run by themselves. Each component begins in start(). Missing scene objects are skipped
 * while the timing goes on unchanged.
 */
#include "flow/cutscenes.h"

#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/services/key_value_store.h"

namespace nn::game {

using platform::AnimationController;
using platform::Axis;
using platform::Space;
using platform::Vec3;

namespace {

AnimationController* animatorOf(const platform::ObjectRef& o) {
    return o ? o->get<AnimationController>() : nullptr;
}

void trigger(const platform::ObjectRef& o, const char* name) {
    if (auto* anim = animatorOf(o)) anim->setTrigger(name);
}

void showCut(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

} // namespace

void CutScene::start() {
    if (auto* anim = animatorOf(door2)) anim->setEnabled(true);
    startSequence(Play());
}

// Counting from the start, the first figure shows at 2 s, the view changes at 4, the second
// cabinet opens at 5, the cry starts at 7 and stops at 9.
platform::Sequence CutScene::Play() {
    trigger(door, "OpenCabinet");
    doorOpen_ = true;
    co_await wait(2);

    showCut(bacha1, true);
    co_await wait(2);

    showCut(bacha1, false);
    trigger(door, "CloseCabinet");
    doorOpen_ = false;
    showCut(cam2, true);
    co_await wait(1);

    trigger(door3, "OpenCabinet");
    door3Open_ = true;
    showCut(bacha2, true);
    co_await wait(2);

    if (auto* anim = animatorOf(cam2)) anim->setEnabled(true);
    if (Cry && services().store.getInt(keys::Sounds) == 1) Cry->play();
    // The animator goes off before the angle is set, so that it does not drive the door away from
    // it.
    if (auto* anim = animatorOf(door2)) anim->setEnabled(false);
    if (door2) door2->setEulerAngles({0, 90, 0});
    co_await wait(2);

    if (Cry) Cry->stop();
}

void CutScene::onDisable() {
    if (doorOpen_) trigger(door, "CloseCabinet");
    // Play() has no step that closes the third cabinet, so this also closes it after a cut that
    // ran to its end.
    if (door3Open_) trigger(door3, "CloseCabinet");
    doorOpen_ = door3Open_ = false;
    if (Cry) Cry->stop();
}

void CutLvl2::start() {
    startSequence(Play());
}

platform::Sequence CutLvl2::Play() {
    co_await wait(1);
    if (Lights) engine().tweens().fadeLightColor(*Lights.get(), {0, 0, 0, 1}, 1);
    // As long as the fade to black, so the red fade begins when the first has finished.
    co_await wait(1);
    if (Lights) engine().tweens().fadeLightColor(*Lights.get(), {1, 0, 0, 1}, 1);
}

void CamCut1::start() {
    engine().tweens().move(object(), Vec3(89.18f, 0.929f, 158.58f), 2);
    engine().tweens().rotate(object(), Vec3(-20, 47.64f, 0), 2);
}

void BachaCut::start() {
    engine().tweens().moveAxis(object(), Axis::Z, 159.04f, 2);
    // Height and depth are tweened as separate axes, so the endless bob leaves the single slide
    // alone.
    engine().tweens().moveAxis(object(), Axis::Y, 5.6f, 2).loopBackAndForth();
}

void StartCutNeck::start() {
    startSequence(Turn());
}

platform::Sequence StartCutNeck::Turn() {
    co_await wait(3);
    engine().tweens().rotate(object(), Vec3(2.245f, 8, 0.45f), 3, Space::Local);
}

void StartCutScript::start() {
    engine().tweens().move(object(), Vec3(89.74f, 1.6f, 154.74f), 3, Space::Local);
    startSequence(TurnNeck());
}

platform::Sequence StartCutScript::TurnNeck() {
    if (Neck) engine().tweens().rotate(*Neck, Vec3(2.245f, 63, 0.45f), 3, Space::Local);
    // Matches the first turn's 3 seconds; a shorter wait would leave two tweens turning the same
    // neck.
    co_await wait(3);
    if (Neck) engine().tweens().rotate(*Neck, Vec3(-5.81f, -0.11999f, -10.7f), 3, Space::Local);
}

} // namespace nn::game
