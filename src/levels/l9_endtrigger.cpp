/*
 * Sends the player on once an object tagged Baby enters: the trigger disarms and shows next, and
 * the sequence takes the popup down after three seconds.
 */
#include "levels/l9_endtrigger.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L9endtrigger::onTriggerEnter(SceneObject& other) {
    // Carried in is enough.
    if (!tagged(other, "Baby")) return;
    disarm(*this);
    show(next);
    announce("Take the baby to the bathtub.");
    startSequence(TextEnd());
}

platform::Sequence L9endtrigger::TextEnd() {
    setTask("- Take the baby to the bath tub.");
    co_await wait(3);
    hidePopup();
    clearPopupText();
}

} // namespace nn::game
