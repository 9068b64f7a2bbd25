#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 4, step 4: the toy horse comes alive in a flash of lightning and thunder.
class L4third : public platform::Component, public platform::SingleInstance<L4third> {
public:
    using Object = platform::ObjectRef;

    Object Dummyhorse;
    Object actualhorse;
    Object Lightening;
    Object next;

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence LevelHorse();

    template <class D>
    static void describe(D& d) {
        using L = L4third;
        d.field("Dummyhorse", &L::Dummyhorse)
            .field("actualhorse", &L::actualhorse)
            .field("Lightening", &L::Lightening)
            .field("next", &L::next);
    }
};

} // namespace nn::game
