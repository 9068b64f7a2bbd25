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
    using Object = platform::ObjectRef;

    Object CutScene;
    Object RealBaby;
    Object DummyBaby;
    Object Water;
    Object Gas;
    Object Thunder;
    Object blood;
    Object next;
    Object Shampoo;
    Object soap;
    Object dummyactual;
    std::vector<Object> Snake;
    platform::CompRef<platform::SoundSource> SnakeSound;
    // Where the snakes wriggle down to and crawl towards: the washroom floor and its door side.
    float snakeLowY = 0.315f;
    float snakeCrawlX = 93.1f;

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
        using L = L7First;
        d.field("CutScene", &L::CutScene)
            .field("RealBaby", &L::RealBaby)
            .field("DummyBaby", &L::DummyBaby)
            .field("Water", &L::Water)
            .field("Gas", &L::Gas)
            .field("Thunder", &L::Thunder)
            .field("blood", &L::blood)
            .field("next", &L::next)
            .field("Shampoo", &L::Shampoo)
            .field("soap", &L::soap)
            .field("dummyactual", &L::dummyactual)
            .field("Snake", &L::Snake)
            .field("SnakeSound", &L::SnakeSound)
            .field("snakeLowY", &L::snakeLowY)
            .field("snakeCrawlX", &L::snakeCrawlX);
    }
};

} // namespace nn::game
