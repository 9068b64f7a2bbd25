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
    enum class eDoorState { CLOSED, CLOSING, OPENING, OPEN };

    platform::ObjectRef thePlayer;
    platform::ObjectRef doorA;
    platform::ObjectRef doorB;
    platform::ObjectRef walkBlocker;
    platform::Vec3 doorAOpenPosition{0};
    platform::Vec3 doorAClosedPosition{0};
    platform::Vec3 doorBOpenPosition{0};
    platform::Vec3 doorBClosedPosition{0};
    float doorMovementSpeed = 3.0f;
    float doorAutoCloseTime = 3.0f;
    float doorAutoCloseCountdown = 0;
    float doorAutoCloseZoneRadius = 2.0f;
    bool doAutoOpenClose = false;
    bool doorLocked = true;
    eDoorState currentDoorState = eDoorState::CLOSED;

    void awake() override;
    void update() override;
    bool isDoorLocked() const { return doorLocked; }
    void unlockTheDoor() { doorLocked = false; }

    template <class D>
    static void describe(D& d) {
        using S = DemoSlidingDoorScript;
        d.field("thePlayer", &S::thePlayer)
            .field("doorA", &S::doorA)
            .field("doorB", &S::doorB)
            .field("walkBlocker", &S::walkBlocker)
            .field("doorAOpenPosition", &S::doorAOpenPosition)
            .field("doorAClosedPosition", &S::doorAClosedPosition)
            .field("doorBOpenPosition", &S::doorBOpenPosition)
            .field("doorBClosedPosition", &S::doorBClosedPosition)
            .field("doorMovementSpeed", &S::doorMovementSpeed)
            .field("doorAutoCloseTime", &S::doorAutoCloseTime)
            .field("doorAutoCloseCountdown", &S::doorAutoCloseCountdown)
            .field("doorAutoCloseZoneRadius", &S::doorAutoCloseZoneRadius)
            .field("doAutoOpenClose", &S::doAutoOpenClose)
            .field("doorLocked", &S::doorLocked)
            .enumField("currentDoorState", &S::currentDoorState, {"CLOSED", "CLOSING", "OPENING", "OPEN"})
            .op("unlockTheDoor", &S::unlockTheDoor);
    }

private:
    void playSound();
    void setBlocking(bool on);
    bool moveLeaves(platform::Vec3 a, platform::Vec3 b, float snapDistance);
    bool ready_ = false;
};

// The key-card scanner beside a sliding door (its parent).
class DemoDoorCardScannerScript : public KelInteractableActivateScript {
public:
    platform::Material lockedMaterial;
    platform::Material errorMaterial;
    platform::Material unlockedMaterial;
    platform::ClipRef doorUnlockFailure;
    platform::ClipRef doorUnlockSuccess;
    platform::ObjectRef statusLight;
    platform::CompRef<platform::Light> lightSource;
    float errorLightTime = 0;
    float errorLightBlinkInterval = 0.2f;
    float doorOpenDelay = 0;

    void awake() override;
    void start() override;
    void update() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        using S = DemoDoorCardScannerScript;
        d.template inherit<KelInteractableActivateScript>()
            .field("lockedMaterial", &S::lockedMaterial)
            .field("errorMaterial", &S::errorMaterial)
            .field("unlockedMaterial", &S::unlockedMaterial)
            .field("doorUnlockFailure", &S::doorUnlockFailure)
            .field("doorUnlockSuccess", &S::doorUnlockSuccess)
            .field("statusLight", &S::statusLight)
            .field("lightSource", &S::lightSource)
            .field("errorLightTime", &S::errorLightTime)
            .field("errorLightBlinkInterval", &S::errorLightBlinkInterval)
            .field("doorOpenDelay", &S::doorOpenDelay);
    }

private:
    void showStatus(const platform::Material& material, platform::Color color);
    DemoSlidingDoorScript* door() const;
    bool showingError_ = false;
};

// An idol on a pressure plate: taking it springs the trap (plate sinks, bars shut, sign rises, bars open).
class DemoIdolPickupScript : public KelInteractablePickupScript {
public:
    platform::Material lightOn;
    platform::Material lightOff;
    platform::ClipRef stoneScrape;
    platform::ClipRef trapStartSound;
    platform::ClipRef trapReleaseSound;
    platform::ObjectRef trapTriggerPlate;
    platform::ObjectRef trapSign;
    platform::ObjectRef trapLight;
    platform::ObjectRef trapLightbulb;
    platform::ObjectRef trapBars;
    bool idolRemoved = false;
    bool startTrap = false;
    platform::Vec3 signPosition{0};
    platform::Vec3 platePosition{0};
    bool plateDoneMoving = false;
    float barsDisableCounter = 2.5f;
    bool trapStartSoundPlayed = false;
    bool trapReleaseSoundPlayed = false;
    bool releaseBars = false;
    platform::Vec3 releasedBarsPosition{0};
    platform::Vec3 barsLockedPosition{0};

    void awake() override;
    void update() override;
    void doPickupPutdown(bool putback) override;

    template <class D>
    static void describe(D& d) {
        using S = DemoIdolPickupScript;
        d.template inherit<KelInteractablePickupScript>()
            .field("lightOn", &S::lightOn)
            .field("lightOff", &S::lightOff)
            .field("stoneScrape", &S::stoneScrape)
            .field("trapStartSound", &S::trapStartSound)
            .field("trapReleaseSound", &S::trapReleaseSound)
            .field("trapTriggerPlate", &S::trapTriggerPlate)
            .field("trapSign", &S::trapSign)
            .field("trapLight", &S::trapLight)
            .field("trapLightbulb", &S::trapLightbulb)
            .field("trapBars", &S::trapBars)
            .field("idolRemoved", &S::idolRemoved)
            .field("startTrap", &S::startTrap)
            .field("signPosition", &S::signPosition)
            .field("platePosition", &S::platePosition)
            .field("plateDoneMoving", &S::plateDoneMoving)
            .field("barsDisableCounter", &S::barsDisableCounter)
            .field("trapStartSoundPlayed", &S::trapStartSoundPlayed)
            .field("trapReleaseSoundPlayed", &S::trapReleaseSoundPlayed)
            .field("releaseBars", &S::releaseBars)
            .field("releasedBarsPosition", &S::releasedBarsPosition)
            .field("barsLockedPosition", &S::barsLockedPosition);
    }

private:
    void playOnPlate(const platform::ClipRef& clip);
    bool ready_ = false;
};

class DemoRadioSimpleScript : public KelInteractableActivateScript {
public:
    bool radioOn = false;

    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>().field("radioOn", &DemoRadioSimpleScript::radioOn);
    }
};

// A radio with a power knob, a switch click and flickering dial lights.
class DemoRadioComplexScript : public KelInteractableActivateScript {
public:
    platform::ClipRef switchOn;
    platform::ClipRef switchOff;
    platform::Material radioIlluminated;
    platform::Material radioRegular;
    platform::ObjectRef switchSound;
    bool radioOn = false;
    std::vector<platform::CompRef<platform::Light>> radioLights;
    float lightFlickerInterval = 1;
    float lightFlickerCounter = 0;
    platform::ObjectRef powerKnob;
    platform::Quat powerOffKnobRotation{1, 0, 0, 0};
    platform::Quat powerOnKnobRotation{1, 0, 0, 0};

    void awake() override;
    void update() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        using S = DemoRadioComplexScript;
        d.template inherit<KelInteractableActivateScript>()
            .field("switchOn", &S::switchOn)
            .field("switchOff", &S::switchOff)
            .field("radioIlluminated", &S::radioIlluminated)
            .field("radioRegular", &S::radioRegular)
            .field("switchSound", &S::switchSound)
            .field("radioOn", &S::radioOn)
            .field("radioLights", &S::radioLights)
            .field("lightFlickerInterval", &S::lightFlickerInterval)
            .field("lightFlickerCounter", &S::lightFlickerCounter)
            .field("powerKnob", &S::powerKnob);
    }

private:
    void switchTo(bool on, const platform::Material& look);
    std::minstd_rand random_{20261223};
};

// A push-button light switch; the light stays on while the switch's parent plays its sound.
class DemoSwitchActivationScript : public KelInteractableActivateScript {
public:
    platform::Material lightOnMaterial;
    platform::Material lightOffMaterial;
    platform::ObjectRef childSwitch;
    bool buttonActionInProgress = false;
    platform::ObjectRef demoSwitchLightBulb;
    platform::ObjectRef demoSwitchLightSource;

    void awake() override;
    void update() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        using S = DemoSwitchActivationScript;
        d.template inherit<KelInteractableActivateScript>()
            .field("lightOnMaterial", &S::lightOnMaterial)
            .field("lightOffMaterial", &S::lightOffMaterial)
            .field("childSwitch", &S::childSwitch)
            .field("buttonActionInProgress", &S::buttonActionInProgress)
            .field("demoSwitchLightBulb", &S::demoSwitchLightBulb)
            .field("demoSwitchLightSource", &S::demoSwitchLightSource);
    }

private:
    void setLit(bool on);
};

// The toilet's animator and cooldowns; its handle and seat drive it.
class DemoToiletScript : public platform::Component {
public:
    bool seatUp = false;
    bool canMoveSeat = true;
    float seatCooldown = 0.5f;
    float seatCountdown = 0;
    bool canFlush = true;
    float flushCooldown = 1.5f;
    float reflushCountdown = 0;

    void update() override;
    bool flushToilet();
    bool openCloseToiletSeat();
    void setSeatState(bool state);
    bool isSeatUp() const { return seatUp; }

    template <class D>
    static void describe(D& d) {
        using S = DemoToiletScript;
        d.field("seatUp", &S::seatUp)
            .field("canMoveSeat", &S::canMoveSeat)
            .field("seatCooldown", &S::seatCooldown)
            .field("seatCountdown", &S::seatCountdown)
            .field("canFlush", &S::canFlush)
            .field("flushCooldown", &S::flushCooldown)
            .field("reflushCountdown", &S::reflushCountdown)
            .op("setSeatState", &S::setSeatState);
    }

private:
    void trigger(const char* name);
};

class DemoToiletFlushScript : public KelInteractableActivateScript {
public:
    platform::ObjectRef toiletRoot;

    void awake() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableActivateScript>().field("toiletRoot",
                                                                  &DemoToiletFlushScript::toiletRoot);
    }
};

class DemoToiletSeatScript : public KelInteractableActivateScript {
public:
    platform::ClipRef toiletSeatUp;
    platform::ClipRef toiletSeatDown;
    platform::ObjectRef toiletRoot;

    void awake() override;
    void activate() override;

    template <class D>
    static void describe(D& d) {
        using S = DemoToiletSeatScript;
        d.template inherit<KelInteractableActivateScript>()
            .field("toiletSeatUp", &S::toiletSeatUp)
            .field("toiletSeatDown", &S::toiletSeatDown)
            .field("toiletRoot", &S::toiletRoot);
    }
};

// A spinning marker that sounds its alarm and goes once the special box rests in its volume.
class DemoLevelBoxTriggerIndicator : public platform::Component {
public:
    platform::Vec3 myRotation{0};
    bool destroyMe = false;
    platform::ClipRef alarmSound;
    platform::ObjectRef indicatorMesh;

    void start() override;
    void update() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        using S = DemoLevelBoxTriggerIndicator;
        d.field("myRotation", &S::myRotation)
            .field("destroyMe", &S::destroyMe)
            .field("alarmSound", &S::alarmSound)
            .field("indicatorMesh", &S::indicatorMesh);
    }

private:
    void checkStaying(platform::SceneObject& body);
    // Bodies inside the volume: the engine reports entering and leaving, not staying.
    std::vector<platform::ObjectRef> inside_;
    bool removed_ = false;
};

// Quits the application on the back key.
class DemoDebugHelperScript : public platform::Component {
public:
    void update() override;
};

} // namespace nn::game
