#pragma once

#include <random>
#include <vector>

#include "interaction/interactable_base.h"
#include "interaction/pickup.h"
#include "platform/core/audio.h"
#include "platform/core/render_components.h"
#include "platform/core/world_components.h"

namespace nn::game {

// A double sliding door that opens while the player is near, once unlocked.
class DemoSlidingDoorScript : public platform::Component {
public:
    NN_FIELDS(DemoSlidingDoorScript);
    enum class eDoorState { CLOSED, CLOSING, OPENING, OPEN };

    NN_FIELD(thePlayer, platform::ObjectRef);
    NN_FIELD(doorA, platform::ObjectRef);
    NN_FIELD(doorB, platform::ObjectRef);
    NN_FIELD(walkBlocker, platform::ObjectRef);
    NN_FIELD(doorAOpenPosition, platform::Vec3){0};
    NN_FIELD(doorAClosedPosition, platform::Vec3){0};
    NN_FIELD(doorBOpenPosition, platform::Vec3){0};
    NN_FIELD(doorBClosedPosition, platform::Vec3){0};
    NN_FIELD(doorMovementSpeed, float) = 3.0f;
    NN_FIELD(doorAutoCloseTime, float) = 3.0f;
    NN_FIELD(doorAutoCloseCountdown, float) = 0;
    NN_FIELD(doorAutoCloseZoneRadius, float) = 2.0f;
    NN_FIELD(doAutoOpenClose, bool) = false;
    NN_FIELD(doorLocked, bool) = true;
    eDoorState currentDoorState = eDoorState::CLOSED;

    void awake() override;
    void update() override;
    bool isDoorLocked() const { return doorLocked; }
    // Moves nothing itself: the door opens in a later update, once the player is within the
    // radius.
    void unlockTheDoor() { doorLocked = false; }

    template <class D>
    static void describe(D& d) {
        using S = DemoSlidingDoorScript;
        describeFields<NnSelf>(d);
        d.enumField("currentDoorState", &S::currentDoorState, {"CLOSED", "CLOSING", "OPENING", "OPEN"})
            .op("unlockTheDoor", &S::unlockTheDoor);
    }

private:
    void playSound();
    void setBlocking(bool on);
    bool moveLeaves(platform::Vec3 a, platform::Vec3 b, float snapDistance);
    // Set once awake has found both leaves and the blocker; until then update returns at once.
    bool ready_ = false;
};

// The key-card scanner beside a sliding door (its parent).
class DemoDoorCardScannerScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoDoorCardScannerScript);
    NN_FIELD(lockedMaterial, platform::Material);
    NN_FIELD(errorMaterial, platform::Material);
    NN_FIELD(unlockedMaterial, platform::Material);
    NN_FIELD(doorUnlockFailure, platform::ClipRef);
    NN_FIELD(doorUnlockSuccess, platform::ClipRef);
    NN_FIELD(statusLight, platform::ObjectRef);
    NN_FIELD(lightSource, platform::CompRef<platform::Light>);
    NN_FIELD(errorLightTime, float) = 0;
    NN_FIELD(errorLightBlinkInterval, float) = 0.2f;
    NN_FIELD(doorOpenDelay, float) = 0;

    void awake() override;
    void start() override;
    void update() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }

private:
    void showStatus(const platform::Material& material, platform::Color color);
    // Null when the parent is missing or is no sliding door.
    DemoSlidingDoorScript* door() const;
    // Which of its two looks the blink shows: true for error, false for locked.
    bool showingError_ = false;
};

// An idol on a pressure plate: taking it springs the trap (plate sinks, bars shut, sign rises, bars open).
class DemoIdolPickupScript : public KelInteractablePickupScript {
public:
    NN_FIELDS(DemoIdolPickupScript);
    NN_FIELD(lightOn, platform::Material);
    NN_FIELD(lightOff, platform::Material);
    NN_FIELD(stoneScrape, platform::ClipRef);
    NN_FIELD(trapStartSound, platform::ClipRef);
    NN_FIELD(trapReleaseSound, platform::ClipRef);
    NN_FIELD(trapTriggerPlate, platform::ObjectRef);
    NN_FIELD(trapSign, platform::ObjectRef);
    NN_FIELD(trapLight, platform::ObjectRef);
    NN_FIELD(trapLightbulb, platform::ObjectRef);
    NN_FIELD(trapBars, platform::ObjectRef);
    NN_FIELD(idolRemoved, bool) = false;
    NN_FIELD(startTrap, bool) = false;
    NN_FIELD(signPosition, platform::Vec3){0};
    NN_FIELD(platePosition, platform::Vec3){0};
    NN_FIELD(plateDoneMoving, bool) = false;
    NN_FIELD(barsDisableCounter, float) = 2.5f;
    NN_FIELD(trapStartSoundPlayed, bool) = false;
    NN_FIELD(trapReleaseSoundPlayed, bool) = false;
    NN_FIELD(releaseBars, bool) = false;
    NN_FIELD(releasedBarsPosition, platform::Vec3){0};
    NN_FIELD(barsLockedPosition, platform::Vec3){0};

    void awake() override;
    void update() override;
    void doPickupPutdown(bool putback) override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractablePickupScript>();
        describeFields<NnSelf>(d);
    }

private:
    void playOnPlate(const platform::ClipRef& clip);
    // Stays false when a trap part is missing, which keeps update from running the trap with unset
    // target positions.
    bool ready_ = false;
};

class DemoRadioSimpleScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoRadioSimpleScript);
    NN_FIELD(radioOn, bool) = false;

    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }
};

// A radio with a power knob, a switch click and flickering dial lights.
class DemoRadioComplexScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoRadioComplexScript);
    NN_FIELD(switchOn, platform::ClipRef);
    NN_FIELD(switchOff, platform::ClipRef);
    NN_FIELD(radioIlluminated, platform::Material);
    NN_FIELD(radioRegular, platform::Material);
    NN_FIELD(switchSound, platform::ObjectRef);
    NN_FIELD(radioOn, bool) = false;
    NN_FIELD(radioLights, std::vector<platform::CompRef<platform::Light>>);
    NN_FIELD(lightFlickerInterval, float) = 1;
    NN_FIELD(lightFlickerCounter, float) = 0;
    NN_FIELD(powerKnob, platform::ObjectRef);
    platform::Quat powerOffKnobRotation{1, 0, 0, 0};
    platform::Quat powerOnKnobRotation{1, 0, 0, 0};

    void awake() override;
    void update() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }

private:
    void switchTo(bool on, const platform::Material& look);
    // The fixed seed gives each radio the same flicker sequence in each run.
    std::minstd_rand random_{20261223};
};

// A push-button light switch; the light stays on while the switch's parent plays its sound.
class DemoSwitchActivationScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoSwitchActivationScript);
    NN_FIELD(lightOnMaterial, platform::Material);
    NN_FIELD(lightOffMaterial, platform::Material);
    NN_FIELD(childSwitch, platform::ObjectRef);
    NN_FIELD(buttonActionInProgress, bool) = false;
    NN_FIELD(demoSwitchLightBulb, platform::ObjectRef);
    NN_FIELD(demoSwitchLightSource, platform::ObjectRef);

    void awake() override;
    void update() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }

private:
    void setLit(bool on);
};

// The toilet's animator and cooldowns; its handle and seat drive it.
class DemoToiletScript : public platform::Component {
public:
    NN_FIELDS(DemoToiletScript);
    NN_FIELD(seatUp, bool) = false;
    NN_FIELD(canMoveSeat, bool) = true;
    NN_FIELD(seatCooldown, float) = 0.5f;
    NN_FIELD(seatCountdown, float) = 0;
    NN_FIELD(canFlush, bool) = true;
    NN_FIELD(flushCooldown, float) = 1.5f;
    NN_FIELD(reflushCountdown, float) = 0;

    void update() override;
    // Both requests return false during their own cooldown and then change nothing.
    bool flushToilet();
    bool openCloseToiletSeat();
    // Also registered in describe as an operation, the one way shown here for seatUp to follow the
    // seat's movement.
    void setSeatState(bool state);
    bool isSeatUp() const { return seatUp; }

    template <class D>
    static void describe(D& d) {
        using S = DemoToiletScript;
        describeFields<NnSelf>(d);
        d.op("setSeatState", &S::setSeatState);
    }

private:
    void trigger(const char* name);
};

class DemoToiletFlushScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoToiletFlushScript);
    NN_FIELD(toiletRoot, platform::ObjectRef);

    void awake() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }
};

class DemoToiletSeatScript : public KelInteractableActivateScript {
public:
    NN_FIELDS(DemoToiletSeatScript);
    NN_FIELD(toiletSeatUp, platform::ClipRef);
    NN_FIELD(toiletSeatDown, platform::ClipRef);
    NN_FIELD(toiletRoot, platform::ObjectRef);

    void awake() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>();
        describeFields<NnSelf>(d);
    }
};

// A spinning marker that sounds its alarm and goes once the special box rests in its volume.
class DemoLevelBoxTriggerIndicator : public platform::Component {
public:
    NN_FIELDS(DemoLevelBoxTriggerIndicator);
    NN_FIELD(myRotation, platform::Vec3){0};
    NN_FIELD(destroyMe, bool) = false;
    NN_FIELD(alarmSound, platform::ClipRef);
    NN_FIELD(indicatorMesh, platform::ObjectRef);

    void start() override;
    void update() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    // Called on entry and again from update, since a box may be carried in first and released
    // later.
    void checkStaying(platform::SceneObject& body);
    // Bodies inside the volume: the engine reports entering and leaving, not staying.
    std::vector<platform::ObjectRef> inside_;
    // Set just before the object is destroyed, so that a further update returns at once.
    bool removed_ = false;
};

// Quits the application on the back key.
class DemoDebugHelperScript : public platform::Component {
public:
    void update() override;
};

} // namespace nn::game
