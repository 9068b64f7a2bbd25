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
    NN_FIELDS(KelInteractablePickupScript);
    enum class eRotationType { FREE, HORIZONTAL, VERTICAL, NONE };

    NN_FIELD(putBackString, std::string) = "<DEFAULT PUT BACK STRING>";
    NN_FIELD(postExaminationInteractionString, std::string);
    NN_FIELD(autoGeneratePutBackObject, bool) = false;
    NN_FIELD(examinationOffsetUp, float) = 0;
    NN_FIELD(examinationOffsetForward, float) = 0;
    NN_FIELD(pickupRotationOffset, platform::Vec3){0};
    NN_FIELD(tossStrength, float) = 1.0f;
    NN_FIELD(tossOffsetUp, float) = 0.1f;
    NN_FIELD(tossOffsetForward, float) = 0.1f;
    eRotationType rotationLockType = eRotationType::FREE;
    NN_FIELD(enableSounds, bool) = true;
    NN_FIELD(pickupSounds, std::vector<platform::ClipRef>);
    NN_FIELD(putBackSounds, std::vector<platform::ClipRef>);
    NN_FIELD(impactSounds, std::vector<platform::ClipRef>);
    NN_FIELD(impactSoundCountdown, float) = 1.0f;
    NN_FIELD(minImpactSoundVolume, float) = 0.5f;
    NN_FIELD(playImpactSounds, bool) = false;
    NN_FIELD(beingPutBack, bool) = false;
    NN_FIELD(pickedUp, bool) = false;
    NN_FIELD(PlacedBack, bool) = false;
    NN_FIELD(MeshObj, platform::ObjectRef);
    NN_FIELD(DummyBaby, platform::ObjectRef);
    NN_FIELD(Dummy4, platform::ObjectRef);
    NN_FIELD(Dummy5, platform::ObjectRef);
    NN_FIELD(Dummy6, platform::ObjectRef);
    NN_FIELD(dummy9, platform::ObjectRef);
    NN_FIELD(dummy9m, platform::ObjectRef);

    void awake() override;
    void update() override;
    void onCollisionEnter(platform::SceneObject& other, float relativeSpeed) override;

    virtual void doPickupPutdown(bool putback);
    bool isCurrentlyPickedUp() const { return pickedUp; }
    // Into the player's hands: picked up, and no longer a solid body (kinematic, a trigger), so it goes
    // through what it meets and still sets off the volumes it is carried into.
    void takeInHands();
    // Out of the hands and put back, at place (with its turn) when one is given, else where it is: a
    // solid body again, at rest.
    void putDown(const platform::SceneObject* place = nullptr);

    template <class D>
    static void describe(D& d) {
        using P = KelInteractablePickupScript;
        d.template inherit<KelInteractableBaseScript>();
        describeFields<NnSelf>(d);
        d.enumField("rotationLockType", &P::rotationLockType, {"FREE", "HORIZONTAL", "VERTICAL", "NONE"});
    }

private:
    // The sound lists above start empty, so a call may bring no clips at all, while a pick by
    // index needs at least one.
    void playRandom(const std::vector<platform::ClipRef>& clips, float volume);
    void createPutBackPlace();
    // The seed is fixed, so each pickup starts on the same sequence of numbers: runs can be
    // repeated, and two pickups get the same value on their first draw.
    std::minstd_rand random_{20261223};
};

// A place where one pickup may be set down.
class KelPutBackScript : public platform::Component {
public:
    NN_FIELDS(KelPutBackScript);
    NN_FIELD(myPickupObject, platform::ObjectRef);
    NN_FIELD(pickupObjectID, int) = 0;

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
        describeFields<NnSelf>(d);
        d.op("setPickupObjectID", &KelPutBackScript::setPickupObjectID);
    }
};

// Moves an object and everything under it to a layer.
void setLayerRecursively(platform::SceneObject& object, int layer);

// Answers the flow's questions about what the player carries (flow/carrying.h) from the pickups.
void answerCarryingFromPickups();

} // namespace nn::game
