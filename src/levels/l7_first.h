#pragma once

#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

class KelInteractableInventoryItemScript;

// Night 7: the baby put down in the tub turns the water to blood and brings out the snakes; the shampoo
// and the soap then appear one after the other (their story effects). Holds every object of the night.
class L7First : public platform::Component, public platform::SingleInstance<L7First> {
public:
    NN_FIELDS(L7First);
    using Object = platform::ObjectRef;

    NN_FIELD(CutScene, Object);
    NN_FIELD(RealBaby, Object);
    NN_FIELD(DummyBaby, Object);
    NN_FIELD(Water, Object);
    NN_FIELD(Gas, Object);
    NN_FIELD(Thunder, Object);
    NN_FIELD(blood, Object);
    NN_FIELD(next, Object);
    NN_FIELD(Shampoo, Object);
    NN_FIELD(soap, Object);
    NN_FIELD(dummyactual, Object);
    NN_FIELD(Snake, std::vector<Object>);
    NN_FIELD(SnakeSound, platform::CompRef<platform::SoundSource>);
    // Where the snakes wriggle down to and crawl towards: the washroom floor and its door side.
    NN_FIELD(snakeLowY, float) = 0.315f;
    NN_FIELD(snakeCrawlX, float) = 93.1f;

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence babba();
    void SnakeOut();
    platform::Sequence Bijli();
    // The story effects of the shampoo and the soap.
    static void ShampooCollected(KelInteractableInventoryItemScript& item);
    static void SoapCollected(KelInteractableInventoryItemScript& item);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
