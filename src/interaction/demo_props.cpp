/*
 * Runs a set of interactive props: a sliding door and its card scanner, a trapped idol, two
 * radios, a switch, a toilet, a box trigger and a quit key. Props that depend on other objects
 * find them by name while being set up and log an error if one is absent. A use by the player
 * arrives in activate, or in doPickupPutdown for the idol, and sets flags and timers that update
 * then works through frame by frame. Some scripts steer another: the scanner unlocks the door it
 * hangs under, and the flush and seat handles ask the toilet whether they may act.
 */
#include "interaction/demo_props.h"

#include <algorithm>
#include <string>

#include "interaction/inventory.h"
#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace nn::game {

using platform::Color;
using platform::Light;
using platform::Material;
using platform::SceneObject;
using platform::SoundSource;
using platform::Vec3;

namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kYellow{1, 1, 0, 1};

// The prefabs name their parts by path from the prop root ("doubleSlidingDoor/DoorA"): read it below the
// prop when the prop is that root, else below it, else from a scene root.
SceneObject* findPart(SceneObject& root, const std::string& path) {
    // For "doubleSlidingDoor/DoorA" the slash is at index 17, and the 17 characters before it must
    // equal the whole root name; then only "DoorA" is looked up below root. A path without a
    // slash, such as "WalkBlocker", goes straight to the next step.
    std::size_t slash = path.find('/');
    if (slash != std::string::npos && path.compare(0, slash, root.name()) == 0) {
        if (SceneObject* o = root.findChild(path.substr(slash + 1))) return o;
    }
    if (SceneObject* o = root.findChild(path)) return o;
    return root.engine().find(path);
}

// A child, grandchild or further descendant by name.
SceneObject* descendant(const SceneObject& root, const std::string& name) {
    // Depth first: a child's whole subtree is searched before its next sibling, and the first
    // match wins. The root's own name is not tested.
    for (SceneObject* c : root.children()) {
        if (c->name() == name) return c;
        if (SceneObject* o = descendant(*c, name)) return o;
    }
    return nullptr;
}

void setMaterial(const platform::ObjectRef& holder, const Material& material) {
    if (!holder) return;
    auto* r = holder->get<platform::MeshRenderer>();
    if (!r) return;
    // Only the first material slot changes; further slots of the mesh keep theirs. An empty list
    // gains its first entry, since front() on it would be undefined.
    if (r->materials.empty())
        r->materials.push_back(material);
    else
        r->materials.front() = material;
}

void setLight(const platform::ObjectRef& holder, bool on) {
    if (!holder) return;
    if (auto* l = holder->get<Light>()) l->setEnabled(on);
}

void playOn(SoundSource* source, const platform::ClipRef& clip) {
    if (!source) return;
    source->clip = clip;
    source->play();
}

Vec3 clampedLerp(Vec3 from, Vec3 to, float t) {
    // The clamp stops a long frame from overshooting: a speed of 3 over 0.5 seconds gives 1.5,
    // which becomes 1 and lands exactly on the target.
    return glm::mix(from, to, std::clamp(t, 0.0f, 1.0f));
}

} // namespace

void DemoSlidingDoorScript::awake() {
    SceneObject& self = object();
    if (!thePlayer) thePlayer = engine().findWithTag("Player");
    // References already set in the scene win; only empty ones are looked up.
    if (!doorA) doorA = findPart(self, "doubleSlidingDoor/DoorA");
    if (!doorB) doorB = findPart(self, "doubleSlidingDoor/DoorB");
    if (!walkBlocker) walkBlocker = findPart(self, "WalkBlocker");
    // A scene may hold the door without a player (the house behind the menu): it then stays shut, and
    // a player that comes later is found then.
    if (!doorA || !doorB || !walkBlocker) {
        services().log.error("DemoSlidingDoorScript:: '" + self.name() +
                             "' is missing a door leaf or its WalkBlocker");
        return;
    }
    // The leaves' places at this moment count as closed, so the scene must hold the door shut.
    // Leaf A opens 1.2 down the z axis and leaf B 1.2 up it: leaves at z 5 and z 6 open to 3.8 and
    // 7.2.
    doorAClosedPosition = doorA->position();
    doorAOpenPosition = doorAClosedPosition - Vec3(0, 0, 1.2f);
    doorBClosedPosition = doorB->position();
    doorBOpenPosition = doorBClosedPosition + Vec3(0, 0, 1.2f);
    ready_ = true;
}

void DemoSlidingDoorScript::playSound() {
    if (auto* s = object().get<SoundSource>()) s->play();
}

void DemoSlidingDoorScript::setBlocking(bool on) {
    if (auto* c = walkBlocker ? walkBlocker->get<platform::BoxCollider>() : nullptr) c->setEnabled(on);
}

// Moves both leaves towards a and b; true once leaf A is within snapDistance, with both leaves snapped.
bool DemoSlidingDoorScript::moveLeaves(Vec3 a, Vec3 b, float snapDistance) {
    // The step is a share of the distance left, so the leaves slow down as they near the target
    // and need the snap to finish. Leaf A alone is measured, which is enough while both leaves
    // travel equal distances with the same t.
    float t = doorMovementSpeed * engine().time().deltaTime;
    doorA->setPosition(clampedLerp(doorA->position(), a, t));
    doorB->setPosition(clampedLerp(doorB->position(), b, t));
    if (glm::distance(doorA->position(), a) >= snapDistance) return false;
    doorA->setPosition(a);
    doorB->setPosition(b);
    return true;
}

void DemoSlidingDoorScript::update() {
    if (!ready_ || !doorA || !doorB) return;
    if (!thePlayer) thePlayer = engine().findWithTag("Player");
    // With no player the distance is set to the radius itself, which the test below counts as
    // outside, so the door can close but does not open.
    float d = thePlayer ? glm::distance(object().position(), thePlayer->position()) : doorAutoCloseZoneRadius;
    if (d >= doorAutoCloseZoneRadius) {
        doAutoOpenClose = true;
    } else {
        doAutoOpenClose = false;
        // A door that is still closing turns round when the player comes back. The lock is checked
        // only here, so it prevents opening but does not stop a door that is already moving.
        if ((currentDoorState == eDoorState::CLOSED || currentDoorState == eDoorState::CLOSING) &&
            !doorLocked) {
            playSound();
            currentDoorState = eDoorState::OPENING;
        }
    }

    switch (currentDoorState) {
    case eDoorState::CLOSING:
        if (moveLeaves(doorAClosedPosition, doorBClosedPosition, 0.2f)) currentDoorState = eDoorState::CLOSED;
        break;
    case eDoorState::OPEN:
        // The countdown runs only while the player is outside the zone. Coming back pauses it
        // without refilling it; it is refilled when the door next finishes opening.
        if (!doAutoOpenClose) break;
        doorAutoCloseCountdown -= engine().time().deltaTime;
        if (doorAutoCloseCountdown <= 0) {
            currentDoorState = eDoorState::CLOSING;
            // The blocker returns as soon as closing starts, before the leaves have moved, so
            // nobody walks into the narrowing gap.
            setBlocking(true);
            playSound();
        }
        break;
    case eDoorState::OPENING: {
        float t = doorMovementSpeed * engine().time().deltaTime;
        doorA->setPosition(clampedLerp(doorA->position(), doorAOpenPosition, t));
        doorB->setPosition(clampedLerp(doorB->position(), doorBOpenPosition, t));
        float left = glm::distance(doorA->position(), doorAOpenPosition);
        // The way is cleared early: of the 1.2 to travel, just over 0.55 is done when less than
        // 0.65 is left. The leaves snap into place later, below 0.2.
        if (left < 0.65f) setBlocking(false);
        if (left < 0.2f) {
            doorA->setPosition(doorAOpenPosition);
            doorB->setPosition(doorBOpenPosition);
            currentDoorState = eDoorState::OPEN;
            doorAutoCloseCountdown = doorAutoCloseTime;
        }
        break;
    }
    case eDoorState::CLOSED:
        break;
    }
}

void DemoDoorCardScannerScript::awake() {
    KelInteractableActivateScript::awake();
    SceneObject* root = object().parent();
    // The light belongs to the door, so the search starts from this scanner's parent, while the
    // light source is the scanner's own child.
    if (SceneObject* s = root ? findPart(*root, "doubleSlidingDoor/StatusLight") : nullptr) statusLight = s;
    if (SceneObject* s = object().child("StatusLightSource")) lightSource = s->get<Light>();
    if (!statusLight || !lightSource)
        services().log.error("DemoDoorCardScannerScript:: '" + object().name() +
                             "' is missing its door's StatusLight or its own StatusLightSource light");
}

void DemoDoorCardScannerScript::showStatus(const Material& material, Color color) {
    setMaterial(statusLight, material);
    if (Light* l = lightSource.get()) l->color = color;
}

void DemoDoorCardScannerScript::start() {
    showStatus(lockedMaterial, kRed);
}

DemoSlidingDoorScript* DemoDoorCardScannerScript::door() const {
    // The scanner must be a direct child of the object carrying DemoSlidingDoorScript; a
    // grandparent is not searched.
    SceneObject* root = object().parent();
    return root ? root->get<DemoSlidingDoorScript>() : nullptr;
}

void DemoDoorCardScannerScript::activate() {
    SceneObject* holder = engine().find("KelInteractionManager");
    auto* inventory = holder ? holder->get<KelInventoryManagerScript>() : nullptr;
    if (!inventory)
        services().log.error("DemoDoorCardScannerScript:: no KelInteractionManager with an inventory; "
                             "the scan fails");
    // A missing inventory counts as zero cards, so the player still gets the failure sound, the
    // blinking and the prompt.
    int cards = inventory ? inventory->hasInventoryItem(eInventoryItems::KEYCARD) : 0;
    if (cards <= 0) {
        // Starts three seconds of blinking, which update carries out; another failed scan sets the
        // time back to three.
        errorLightTime = 3;
        playOn(object().get<SoundSource>(), doorUnlockFailure);
        interactionString = "I need a key card";
        return;
    }
    DemoSlidingDoorScript* d = door();
    if (!d) {
        services().log.error("DemoDoorCardScannerScript:: '" + object().name() +
                             "' is not a child of a DemoSlidingDoorScript");
        return;
    }
    if (!d->doorLocked) return;
    // Ends any blinking still running, whose last step in update would put the locked look back
    // over the green one. The light is switched on below because a blink may have left it off.
    errorLightTime = 0;
    // The door stays locked for one more second, until update clears doorLocked. A second scan
    // within that time passes the check above and starts the second again.
    doorOpenDelay = 1;
    showStatus(unlockedMaterial, kGreen);
    if (Light* l = lightSource.get()) l->setEnabled(true);
    playOn(object().get<SoundSource>(), doorUnlockSuccess);
    interactionString = "";
}

void DemoDoorCardScannerScript::update() {
    float dt = engine().time().deltaTime;
    if (errorLightTime > 0) {
        errorLightTime -= dt;
        errorLightBlinkInterval -= dt;
        if (errorLightBlinkInterval <= 0) {
            // Every 0.2 seconds the light source flips on or off and the look swaps between error
            // and locked, so three seconds hold about 15 flips.
            if (Light* l = lightSource.get()) l->setEnabled(!l->enabled());
            errorLightBlinkInterval = 0.2f;
            showingError_ = !showingError_;
            if (showingError_)
                showStatus(errorMaterial, kYellow);
            else
                showStatus(lockedMaterial, kRed);
        }
        // The blinking may stop on either half of a swap, so the light and the locked look are
        // restored explicitly.
        if (errorLightTime <= 0) {
            if (Light* l = lightSource.get()) l->setEnabled(true);
            showingError_ = false;
            showStatus(lockedMaterial, kRed);
        }
    }
    if (doorOpenDelay > 0) {
        doorOpenDelay -= dt;
        if (doorOpenDelay <= 0) {
            // The door is looked up again at this point, and its own update then opens it if the
            // player is within the zone.
            if (DemoSlidingDoorScript* d = door()) d->doorLocked = false;
        }
    }
}

void DemoIdolPickupScript::awake() {
    KelInteractablePickupScript::awake();
    trapTriggerPlate = engine().find("TrapTriggerPlate");
    trapSign = engine().find("TrapSign");
    trapLight = engine().find("TrapLight");
    trapLightbulb = engine().find("TrapLightBulb");
    trapBars = engine().find("TrapBars");
    if (!trapTriggerPlate || !trapSign || !trapLight || !trapLightbulb || !trapBars) {
        services().log.error("DemoIdolPickupScript:: Objects are missing. The trap needs TrapTriggerPlate, "
                             "TrapSign, TrapLight, TrapLightBulb and TrapBars");
        return;
    }
    // Targets are worked out from where the scene places each part: the sign moves 0.8 along z and
    // the plate sinks 0.1. The bars are placed in their raised, locked position, so they are
    // dropped by 3 here to wait; bars at y 1 wait at y -2.
    signPosition = trapSign->position() + Vec3(0, 0, 0.8f);
    platePosition = trapTriggerPlate->position() - Vec3(0, 0.1f, 0);
    barsLockedPosition = trapBars->position();
    releasedBarsPosition = barsLockedPosition - Vec3(0, 3, 0);
    trapBars->setPosition(releasedBarsPosition);
    ready_ = true;
}

void DemoIdolPickupScript::playOnPlate(const platform::ClipRef& clip) {
    playOn(trapTriggerPlate ? trapTriggerPlate->get<SoundSource>() : nullptr, clip);
}

void DemoIdolPickupScript::doPickupPutdown(bool putback) {
    // The base call comes first because the pickup state read below is the one it leaves behind.
    KelInteractablePickupScript::doPickupPutdown(putback);
    // idolRemoved is never cleared here, so the trap starts on the first pickup and not again when
    // the idol is put back and taken once more.
    if (isCurrentlyPickedUp() && !idolRemoved) {
        idolRemoved = true;
        startTrap = true;
        auto* plateSound = trapTriggerPlate ? trapTriggerPlate->get<SoundSource>() : nullptr;
        if (plateSound && !plateSound->isPlaying()) playOn(plateSound, stoneScrape);
    }
    if (putback) interactionString = "It's the artifact I returned. Nearly died for this thing.";
}

void DemoIdolPickupScript::update() {
    KelInteractablePickupScript::update();
    // startTrap can be set even when awake found parts missing; ready_ then keeps the trap still,
    // as its target positions were never worked out.
    if (!startTrap || !ready_ || !trapTriggerPlate || !trapSign || !trapBars) return;

    // Each frame covers 1.5 percent of the distance left, whatever the frame's length. From 0.1
    // away the plate needs about 153 frames to come within 0.01.
    trapTriggerPlate->setPosition(clampedLerp(trapTriggerPlate->position(), platePosition, 0.015f));
    if (releaseBars) {
        trapBars->setPosition(clampedLerp(trapBars->position(), releasedBarsPosition, 0.25f));
    } else {
        // Until the release, every frame puts the bars at their locked place, so they jump up on
        // the first trap frame instead of sliding.
        if (auto* c = trapBars->get<platform::BoxCollider>()) c->setEnabled(true);
        trapBars->setPosition(barsLockedPosition);
    }
    if (!plateDoneMoving && glm::distance(trapTriggerPlate->position(), platePosition) < 0.01f) {
        plateDoneMoving = true;
        if (Light* l = trapLight ? trapLight->get<Light>() : nullptr) l->color = kRed;
        setMaterial(trapLightbulb, lightOff);
    }
    // From here the stages run in order, each waiting for the one before: the plate settles, the
    // sign arrives, the counter runs out, the bars are released.
    if (!plateDoneMoving) return;

    if (!trapStartSoundPlayed) {
        playOnPlate(trapStartSound);
        trapStartSoundPlayed = true;
    }
    // A quarter of the distance left per frame brings the sign from 0.8 to within 0.01 in about 16
    // frames. The counter below starts only after that.
    trapSign->setPosition(clampedLerp(trapSign->position(), signPosition, 0.25f));
    if (glm::distance(trapSign->position(), signPosition) >= 0.01f) return;
    barsDisableCounter -= engine().time().deltaTime;
    if (barsDisableCounter > 0) return;
    // This part is reached on every frame after the release, so the flag keeps the sound from
    // starting over each time.
    if (!trapReleaseSoundPlayed) {
        playOnPlate(trapReleaseSound);
        trapReleaseSoundPlayed = true;
    }
    // The bars were handled earlier in this frame, so they begin to sink on the next one.
    releaseBars = true;
    setLight(trapLight, false);
}

void DemoRadioSimpleScript::activate() {
    auto* sound = object().get<SoundSource>();
    if (radioOn) {
        radioOn = false;
        interactionString = "Turn on simple radio";
        if (sound) sound->stop();
    } else {
        radioOn = true;
        interactionString = "Turn off simple radio";
        if (sound) sound->play();
    }
}

void DemoRadioComplexScript::awake() {
    KelInteractableActivateScript::awake();
    // Cleared first, so that running awake again would not list the same lights twice. The walk
    // covers this object and all its descendants with an explicit stack instead of recursion.
    radioLights.clear();
    std::vector<SceneObject*> stack{&object()};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (const auto& c : o->components()) {
            if (auto* l = dynamic_cast<Light*>(c.get())) radioLights.emplace_back(l);
        }
        for (SceneObject* child : o->children())
            stack.push_back(child);
    }
    powerKnob = descendant(object(), "RightKnob");
    switchSound = descendant(object(), "SwitchClick");
    if (!powerKnob || !switchSound)
        services().log.error("DemoRadioComplexScript:: '" + object().name() +
                             "' is missing its RightKnob or SwitchClick child");
    if (powerKnob) {
        powerOffKnobRotation = powerKnob->rotation();
        // The turn is multiplied on the right, so it is made about the knob's own x axis whatever
        // its resting rotation.
        powerOnKnobRotation = powerOffKnobRotation * SceneObject::fromEuler({50, 0, 0});
    }
}

void DemoRadioComplexScript::update() {
    if (powerKnob) {
        platform::Quat to = radioOn ? powerOnKnobRotation : powerOffKnobRotation;
        // Half of the remaining turn is made each frame, leaving an eighth after three frames.
        // This runs before the radioOn check so that the knob also turns back when the radio is
        // off.
        powerKnob->setRotation(glm::slerp(powerKnob->rotation(), to, 0.5f));
    }
    if (!radioOn) return;
    // The counter counts frames, not seconds: from an interval of 5, five frames count down and
    // the sixth draws a new range. Only lights on objects named "RadioLight2" flicker.
    if (lightFlickerCounter <= 0) {
        std::uniform_real_distribution<float> range(2.2f, 2.65f);
        for (const auto& ref : radioLights) {
            Light* l = ref.get();
            if (l && l->object().name() == "RadioLight2") l->range = range(random_);
        }
        lightFlickerCounter = lightFlickerInterval;
    } else {
        lightFlickerCounter -= 1;
    }
}

void DemoRadioComplexScript::switchTo(bool on, const Material& look) {
    radioOn = on;
    for (const auto& ref : radioLights) {
        if (Light* l = ref.get()) l->setEnabled(on);
    }
    std::vector<SceneObject*> stack{&object()};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Every object named "Radio" in the tree, this one included, gets the new look, so
        // renaming that part would leave it unchanged.
        if (o->name() == "Radio") setMaterial(o, look);
        for (SceneObject* child : o->children())
            stack.push_back(child);
    }
}

void DemoRadioComplexScript::activate() {
    auto* own = object().get<SoundSource>();
    auto* click = switchSound ? switchSound->get<SoundSource>() : nullptr;
    if (radioOn) {
        switchTo(false, radioRegular);
        interactionString = "Turn on complex radio";
        // The click plays from the SwitchClick child's source, so stopping or starting the radio's
        // own source does not cut it off.
        playOn(click, switchOff);
        if (own) own->stop();
    } else {
        switchTo(true, radioIlluminated);
        lightFlickerCounter = lightFlickerInterval;
        interactionString = "Turn off complex radio";
        playOn(click, switchOn);
        if (own) own->play();
    }
}

void DemoSwitchActivationScript::awake() {
    KelInteractableActivateScript::awake();
    childSwitch = object().child("testSwitch");
    demoSwitchLightBulb = engine().find("demoSwitchLightBulb");
    demoSwitchLightSource = engine().find("demoSwitchLightSource");
    if (!childSwitch || !demoSwitchLightBulb || !demoSwitchLightSource)
        services().log.error("DemoSwitchActivationScript:: '" + object().name() +
                             "' is missing testSwitch, demoSwitchLightBulb or demoSwitchLightSource");
}

void DemoSwitchActivationScript::setLit(bool on) {
    setMaterial(demoSwitchLightBulb, on ? lightOnMaterial : lightOffMaterial);
    setLight(demoSwitchLightSource, on);
    setLight(demoSwitchLightBulb, on);
}

void DemoSwitchActivationScript::activate() {
    // A push is ignored until update sees the parent's sound end and clears the flag.
    if (buttonActionInProgress) return;
    buttonActionInProgress = true;
    // The controller model has no clip playback: the push is a trigger named after the clip.
    if (auto* anim = childSwitch ? childSwitch->get<platform::AnimationController>() : nullptr)
        anim->setTrigger("SwitchTop|PushButton");
    setLit(true);
    if (SceneObject* parent = object().parent()) {
        if (auto* s = parent->get<SoundSource>()) s->play();
    }
}

void DemoSwitchActivationScript::update() {
    if (!buttonActionInProgress) return;
    SceneObject* parent = object().parent();
    auto* sound = parent ? parent->get<SoundSource>() : nullptr;
    // The sound's length sets how long the lamp stays lit. With no sound source on the parent, the
    // next update already switches it off.
    if (sound && sound->isPlaying()) return;
    buttonActionInProgress = false;
    setLit(false);
    interactionString = "Yay, what a fun switch!";
}

void DemoToiletScript::trigger(const char* name) {
    if (auto* anim = object().get<platform::AnimationController>()) anim->setTrigger(name);
}

bool DemoToiletScript::flushToilet() {
    // A false result tells the handle that nothing happened, so it plays no sound and keeps its
    // prompt. The seat method below works the same way with its own timer.
    if (!canFlush) return false;
    trigger("PressToiletHandle");
    canFlush = false;
    reflushCountdown = flushCooldown;
    return true;
}

bool DemoToiletScript::openCloseToiletSeat() {
    if (!canMoveSeat) return false;
    // seatUp is only read here to choose the trigger; setSeatState is what changes it.
    trigger(seatUp ? "PutSeatDown" : "PutSeatUp");
    canMoveSeat = false;
    seatCountdown = seatCooldown;
    return true;
}

void DemoToiletScript::setSeatState(bool state) {
    if (state) {
        seatUp = true;
        return;
    }
    seatUp = false;
    if (auto* anim = object().get<platform::AnimationController>()) anim->setBool("MoveSeatDown", false);
}

void DemoToiletScript::update() {
    float dt = engine().time().deltaTime;
    if (!canFlush) {
        // The two cooldowns run separately, so the seat can be moved while the flush is still
        // waiting.
        reflushCountdown -= dt;
        if (reflushCountdown <= 0) canFlush = true;
    }
    if (!canMoveSeat) {
        seatCountdown -= dt;
        if (seatCountdown <= 0) canMoveSeat = true;
    }
}

namespace {
DemoToiletScript* toiletOf(const platform::ObjectRef& root) {
    return root ? root->get<DemoToiletScript>() : nullptr;
}
} // namespace

void DemoToiletFlushScript::awake() {
    KelInteractableActivateScript::awake();
    toiletRoot = engine().find("toiletRoot");
    if (!toiletRoot) services().log.error("DemoToiletFlushScript:: \"toiletRoot\" cannot be found");
}

void DemoToiletFlushScript::activate() {
    DemoToiletScript* toilet = toiletOf(toiletRoot);
    // The order matters: a missing toilet ends the test before flushToilet is called on it.
    if (!toilet || !toilet->flushToilet()) return;
    if (auto* s = object().get<SoundSource>()) s->play();
}

void DemoToiletSeatScript::awake() {
    KelInteractableActivateScript::awake();
    toiletRoot = engine().find("toiletRoot");
    if (!toiletRoot) services().log.error("DemoToiletSeatScript:: \"toiletRoot\" cannot be found");
}

void DemoToiletSeatScript::activate() {
    DemoToiletScript* toilet = toiletOf(toiletRoot);
    if (!toilet || !toilet->openCloseToiletSeat()) return;
    auto* s = object().get<SoundSource>();
    // openCloseToiletSeat has not changed seatUp, so it still tells where the seat started: false
    // means the seat is now going up, and the next prompt offers to put it down.
    if (!toilet->seatUp) {
        playOn(s, toiletSeatUp);
        interactionString = "Put seat down";
    } else {
        playOn(s, toiletSeatDown);
        interactionString = "Lift seat";
    }
}

void DemoLevelBoxTriggerIndicator::start() {
    myRotation.y = 0.8f;
    indicatorMesh = object().child("IndicatorMesh");
    if (!indicatorMesh) services().log.error("DemoLevelBoxTriggerIndicator:: Indicator Mesh is missing.");
}

void DemoLevelBoxTriggerIndicator::update() {
    if (removed_) return;
    if (indicatorMesh)
        indicatorMesh->setLocalRotation(indicatorMesh->localRotation() * SceneObject::fromEuler(myRotation));
    // Bodies destroyed inside the trigger may never report leaving, so empty references are
    // dropped here.
    std::erase_if(inside_, [](const platform::ObjectRef& r) { return !r; });
    // Rechecked every frame, since a box carried in is let through at first and must set off the
    // alarm once it is released. Looping over a copy keeps the loop valid if the list changes
    // meanwhile.
    for (const platform::ObjectRef& body : std::vector<platform::ObjectRef>(inside_))
        if (body) checkStaying(*body);
    if (!destroyMe) return;
    auto* s = object().get<SoundSource>();
    // The alarm plays from this object's own source, so destruction waits for it to end. removed_
    // then prevents a second destroy call if update runs again.
    if (s && s->isPlaying()) return;
    removed_ = true;
    engine().destroy(&object());
}

void DemoLevelBoxTriggerIndicator::checkStaying(SceneObject& body) {
    // Only a box with exactly this name counts, and only once, as destroyMe stays set.
    if (destroyMe || body.name() != "demoCardboardBoxSpecial") return;
    auto* pickup = body.get<KelInteractablePickupScript>();
    if (pickup && pickup->isCurrentlyPickedUp()) return;
    playOn(object().get<SoundSource>(), alarmSound);
    destroyMe = true;
}

void DemoLevelBoxTriggerIndicator::onTriggerEnter(SceneObject& other) {
    platform::ObjectRef ref(&other);
    // A body reported twice is kept once, so a single exit is enough to remove it.
    if (std::find(inside_.begin(), inside_.end(), ref) == inside_.end()) inside_.push_back(ref);
    checkStaying(other);
}

void DemoLevelBoxTriggerIndicator::onTriggerExit(SceneObject& other) {
    std::erase(inside_, platform::ObjectRef(&other));
}

void DemoDebugHelperScript::update() {
    // The Back action quits the application at once, without asking, in any scene that holds this
    // script.
    if (engine().input().pressed(platform::Action::Back)) services().device.quit();
}

} // namespace nn::game
