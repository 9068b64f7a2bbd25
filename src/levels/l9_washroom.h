#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 9, the bathtub: the baby set down there, the bath cut, then the feeder is to go upstairs. The
// volume stays armed.
class L9Washroom : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object CutScene;
    Object Waters;
    Object gas;
    Object next;

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        using L = L9Washroom;
        d.field("CutScene", &L::CutScene)
            .field("Waters", &L::Waters)
            .field("gas", &L::gas)
            .field("next", &L::next);
    }
};

} // namespace nn::game
