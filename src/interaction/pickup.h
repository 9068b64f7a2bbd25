#pragma once

#include <random>
#include <string>
#include <vector>

#include "interaction/interactable_base.h"
#include "platform/core/audio.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// A carriable object: the baby, the feeder, the toys. It is set down only at one of its put-back places.
class KelInteractablePickupScript : public KelInteractableBaseScript,
                                    public platform::SingleInstance<KelInteractablePickupScript> {
public:
    enum class eRotationType { FREE, HORIZONTAL, VERTICAL, NONE };

    std::string putBackString = "<DEFAULT PUT BACK STRING>";
    std::string postExaminationInteractionString;
    bool autoGeneratePutBackObject = false;
    float examinationOffsetUp = 0;
    float examinationOffsetForward = 0;
    platform::Vec3 pickupRotationOffset{0};
    float tossStrength = 1.0f;
    float tossOffsetUp = 0.1f;
    float tossOffsetForward = 0.1f;
    eRotationType rotationLockType = eRotationType::FREE;
    bool enableSounds = true;
    std::vector<platform::ClipRef> pickupSounds;
    std::vector<platform::ClipRef> putBackSounds;
    std::vector<platform::ClipRef> impactSounds;
    float impactSoundCountdown = 1.0f;
    float minImpactSoundVolume = 0.5f;
    bool playImpactSounds = false;
    bool beingPutBack = false;
    bool pickedUp = false;
    bool PlacedBack = false;
    platform::ObjectRef MeshObj;
    platform::ObjectRef DummyBaby;
    platform::ObjectRef Dummy4;
    platform::ObjectRef Dummy5;
    platform::ObjectRef Dummy6;
    platform::ObjectRef dummy9;
    platform::ObjectRef dummy9m;

    void awake() override;
    void update() override;
    void onCollisionEnter(platform::SceneObject& other, float relativeSpeed) override;

    virtual void doPickupPutdown(bool putback);
    bool isCurrentlyPickedUp() const { return pickedUp; }

    template <class D>
    static void describe(D& d) {
        using P = KelInteractablePickupScript;
        d.template inherit<KelInteractableBaseScript>()
            .field("putBackString", &P::putBackString)
            .field("postExaminationInteractionString", &P::postExaminationInteractionString)
            .field("autoGeneratePutBackObject", &P::autoGeneratePutBackObject)
            .field("examinationOffsetUp", &P::examinationOffsetUp)
            .field("examinationOffsetForward", &P::examinationOffsetForward)
            .field("pickupRotationOffset", &P::pickupRotationOffset)
            .field("tossStrength", &P::tossStrength)
            .field("tossOffsetUp", &P::tossOffsetUp)
            .field("tossOffsetForward", &P::tossOffsetForward)
            .enumField("rotationLockType", &P::rotationLockType, {"FREE", "HORIZONTAL", "VERTICAL", "NONE"})
            .field("enableSounds", &P::enableSounds)
            .field("pickupSounds", &P::pickupSounds)
            .field("putBackSounds", &P::putBackSounds)
            .field("impactSounds", &P::impactSounds)
            .field("impactSoundCountdown", &P::impactSoundCountdown)
            .field("minImpactSoundVolume", &P::minImpactSoundVolume)
            .field("playImpactSounds", &P::playImpactSounds)
            .field("beingPutBack", &P::beingPutBack)
            .field("pickedUp", &P::pickedUp)
            .field("PlacedBack", &P::PlacedBack)
            .field("MeshObj", &P::MeshObj)
            .field("DummyBaby", &P::DummyBaby)
            .field("Dummy4", &P::Dummy4)
            .field("Dummy5", &P::Dummy5)
            .field("Dummy6", &P::Dummy6)
            .field("dummy9", &P::dummy9)
            .field("dummy9m", &P::dummy9m);
    }

private:
    void playRandom(const std::vector<platform::ClipRef>& clips, float volume);
    void createPutBackPlace();
    std::minstd_rand random_{20261223};
};

// A place where one pickup may be set down.
class KelPutBackScript : public platform::Component {
public:
    platform::ObjectRef myPickupObject;
    int pickupObjectID = 0;

    ~KelPutBackScript() override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    int getPickupObjectID() const { return pickupObjectID; }
    // The put-back places taking part now, of every engine.
    static const std::vector<KelPutBackScript*>& takingPart();
    void setPickupObjectID(int id) { pickupObjectID = id; }

    template <class D>
    static void describe(D& d) {
        d.field("myPickupObject", &KelPutBackScript::myPickupObject)
            .field("pickupObjectID", &KelPutBackScript::pickupObjectID)
            .op("setPickupObjectID", &KelPutBackScript::setPickupObjectID);
    }
};

// Moves an object and everything under it to a layer.
void setLayerRecursively(platform::SceneObject& object, int layer);

// Answers the flow's questions about what the player carries (flow/carrying.h) from the pickups.
void answerCarryingFromPickups();

} // namespace nn::game
