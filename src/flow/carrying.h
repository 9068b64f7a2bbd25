#pragma once

// What the player carries, as the flow asks it. The interaction layer, above the flow, answers: it
// registers its answers at start-up (registerCarryingAnswers). Unanswered, nothing is carried.

namespace nn::platform {
class SceneObject;
}

namespace nn::game::carrying {

struct Answers {
    // Whether the item is carriable and in the player's hands now.
    bool (*inHands)(const platform::SceneObject& item) = nullptr;
    // Whether the carriable baby has been put back in its place.
    bool (*babyPutBack)() = nullptr;
};

void answerWith(Answers answers);

bool inHands(const platform::SceneObject& item);
bool babyPutBack();

} // namespace nn::game::carrying
