#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 8: lightning strikes and a snake lunges, back and forth for good, when the player walks in.
class L8Trigger : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Thunder;
    Object Next;
    Object snake;
    Object Feeder;

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence L8Thund();

    template <class D>
    static void describe(D& d) {
        using L = L8Trigger;
        d.field("Thunder", &L::Thunder)
            .field("Next", &L::Next)
            .field("snake", &L::snake)
            .field("Feeder", &L::Feeder);
    }
};

} // namespace nn::game
