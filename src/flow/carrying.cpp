/*
 * Forwards the two carrying questions to function pointers set through answerWith, and answers
 * false while one is null.
 */
#include "flow/carrying.h"

namespace nn::game::carrying {

namespace {
Answers answers;
}

void answerWith(Answers given) {
    answers = given;
}

bool inHands(const platform::SceneObject& item) {
    return answers.inHands && answers.inHands(item);
}

bool babyPutBack() {
    return answers.babyPutBack && answers.babyPutBack();
}

} // namespace nn::game::carrying
