#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 1, step 3: a rest on the sofa, the screen fades, the closing animation, the level is complete.
class L1Last : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object fade;
    Object LAstAnim;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        d.field("fade", &L1Last::fade).field("LAstAnim", &L1Last::LAstAnim);
    }
};

} // namespace nn::game
