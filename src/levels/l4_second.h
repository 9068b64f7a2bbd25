#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 4, step 2: the toy car drives off by itself as the player comes near.
class L4Second : public platform::Component {
public:
    platform::ObjectRef Car;
    platform::ObjectRef Next;

    void onTriggerEnter(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        d.field("Car", &L4Second::Car).field("Next", &L4Second::Next);
    }
};

} // namespace nn::game
