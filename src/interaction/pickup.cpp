/*
 * Moves a carriable object between resting, held and put back, with the sounds and story effects
 * of each change. takeInHands() and putDown() both go through doPickupPutdown(), which flips on
 * pickedUp, and then switch the body and collider between carried and solid. A pickup's sounds
 * share one source, so beingPutBack and playImpactSounds decide when an impact may play. Put-back
 * places are tied to their pickup by instance id and keep themselves in one static list while
 * enabled.
 */
#include "interaction/pickup.h"

#include <algorithm>

#include "flow/carrying.h"
#include "flow/game_manager.h"
#include "flow/story_effects.h"
#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"

namespace nn::game {

using platform::SceneObject;
using platform::SoundSource;

void setLayerRecursively(SceneObject& object, int layer) {
    // A negative layer changes nothing, so a failed layer lookup can be passed straight in.
    if (layer < 0) return;
    object.setLayer(layer);
    for (SceneObject* c : object.children())
        setLayerRecursively(*c, layer);
}

namespace {

void show(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

void pulsePickButton(bool on) {
    GameManager* gm = GameManager::instance;
    if (!gm || !gm->PickButtonsprite) return;
    if (auto* anim = gm->PickButtonsprite->get<platform::AnimationController>()) anim->setEnabled(on);
}

platform::ClipRef genericClip(platform::Engine& engine, const char* name) {
    platform::ClipRef ref;
    ref.name = name;
    if (const platform::SceneLibrary* lib = engine.sceneLibrary()) ref.clip = lib->clips().find(name);
    return ref;
}

} // namespace

void KelInteractablePickupScript::awake() {
    claimInstance(this);
    KelInteractableBaseScript::awake();
    canInteractWithWhileHoldingObject = true;
    interactionType = eInteractionType::PICKUP;
    if (int layer = engine().layerIndex("KelPickupObjects"); layer >= 0) object().setLayer(layer);
    if (enableSounds) {
        auto* source = object().get<SoundSource>();
        if (!source) {
            services().log.error(
                "KelInteractablePickupScript:: Pickup object '" + object().name() +
                "' has sounds enabled but no sound source: add one, or switch enableSounds off");
        } else {
            source->loop = false;
            source->playOnStart = false;
        }
        // Each empty list gets one generic clip, as playRandom() stays silent on an empty list.
        if (pickupSounds.empty()) pickupSounds.push_back(genericClip(engine(), "genericPickup"));
        if (putBackSounds.empty()) putBackSounds.push_back(genericClip(engine(), "genericPutBack"));
        if (impactSounds.empty()) impactSounds.push_back(genericClip(engine(), "genericPhysicsImpact"));
    }
    if (autoGeneratePutBackObject) createPutBackPlace();
}

// The place takes the pickup's pose at awake as its own, and later moves of the pickup do not
// carry over.
void KelInteractablePickupScript::createPutBackPlace() {
    SceneObject& me = object();
    SceneObject* place = engine().createObject(me.name() + "PutBackObject");
    place->setPosition(me.position());
    place->setRotation(me.rotation());
    place->setLocalScale(me.localScale());
    // The place copies the pickup's own collider shape, as a trigger.
    if (auto* mesh = me.get<platform::MeshCollider>()) {
        auto* c = place->add<platform::MeshCollider>();
        c->isTrigger = true;
        (void)mesh;
    } else if (auto* sphere = me.get<platform::SphereCollider>()) {
        auto* c = place->add<platform::SphereCollider>();
        c->center = sphere->center;
        c->radius = sphere->radius;
        c->isTrigger = true;
    } else if (auto* capsule = me.get<platform::CapsuleCollider>()) {
        auto* c = place->add<platform::CapsuleCollider>();
        c->center = capsule->center;
        c->radius = capsule->radius;
        c->height = capsule->height;
        c->isTrigger = true;
    } else if (auto* box = me.get<platform::BoxCollider>()) {
        auto* c = place->add<platform::BoxCollider>();
        c->center = box->center;
        c->size = box->size;
        c->isTrigger = true;
    } else {
        services().log.warning("KelInteractablePickupScript:: '" + me.name() +
                               "' tries to create a put-back place for a collider kind that is not handled");
    }
    auto* putBack = place->add<KelPutBackScript>();
    // The id alone ties the place to its pickup: myPickupObject stays unset here, so
    // KelPutBackScript::awake() does not replace it.
    putBack->pickupObjectID = static_cast<int>(me.instanceId());
}

void KelInteractablePickupScript::playRandom(const std::vector<platform::ClipRef>& clips, float volume) {
    auto* source = object().get<SoundSource>();
    if (!source || clips.empty()) return;
    source->stop();
    source->volume = volume;
    // Both bounds are inclusive, hence size - 1; the empty check above keeps that from wrapping
    // round.
    std::uniform_int_distribution<std::size_t> pick(0, clips.size() - 1);
    source->clip = clips[pick(random_)];
    source->play();
}

void KelInteractablePickupScript::update() {
    if (!enableSounds) return;
    if (!playImpactSounds) {
        // Impacts stay mute until the countdown runs out: from 1.0, with frames of 0.25, the
        // fourth frame lets them through.
        impactSoundCountdown -= engine().time().deltaTime;
        if (impactSoundCountdown <= 0) playImpactSounds = true;
    }
    if (beingPutBack) {
        auto* source = object().get<SoundSource>();
        // Holding the flag until the put-back sound ends keeps an impact from cutting it off on
        // the shared source.
        if (!source || !source->isPlaying()) beingPutBack = false;
    }
}

void KelInteractablePickupScript::onCollisionEnter(SceneObject& /*other*/, float relativeSpeed) {
    auto* body = object().get<platform::Rigidbody>();
    // takeInHands() makes the body kinematic, so what a carried object brushes against makes no
    // impact sound.
    if (body && body->isKinematic) return;
    if (!playImpactSounds || beingPutBack || !enableSounds) return;
    // Speed 1 gives 0.2, raised to the default minimum of 0.5; speed 4 gives 0.8; anything from 5
    // up gives 1.
    float volume = std::max(minImpactSoundVolume, std::min(1.0f, relativeSpeed / 5.0f));
    playRandom(impactSounds, volume);
}

// The branch taken depends on pickedUp alone; putback matters only when setting down, where it
// turns on the put-back sound.
void KelInteractablePickupScript::doPickupPutdown(bool putback) {
    const bool baby = object().tag() == "Baby";
    auto* anim = object().get<platform::AnimationController>();
    SceneObject* dummyObj = object().child("DummyObj");

    if (!pickedUp) {
        pulsePickButton(false);
        PlacedBack = false;
        if (MeshObj) {
            if (auto* skin = MeshObj->get<platform::SkinnedMeshStandIn>()) skin->setEnabled(true);
        }
        show(DummyBaby, false);
        beingPutBack = false;
        pickedUp = true;
        if (baby) {
            if (anim) anim->setBool("isDrop", false);
            if (dummyObj) dummyObj->setLocalEulerAngles({16, 180, 0});
            for (const platform::ObjectRef* o : {&Dummy4, &Dummy5, &Dummy6, &dummy9, &dummy9m})
                show(*o, false);
        }
        if (enableSounds) playRandom(pickupSounds, 1);
        // Runs last, so effects see pickedUp and PlacedBack already changed.
        runStoryEffects(StoryMoment::PickedUp, *this, object().tag());
        return;
    }

    pulsePickButton(false);
    if (baby) {
        if (anim) anim->setBool("isDrop", true);
        if (dummyObj) dummyObj->setLocalEulerAngles({0, 180, 0});
    }
    pickedUp = false;
    PlacedBack = true;
    if (putback && enableSounds) {
        beingPutBack = true;
        playRandom(putBackSounds, 1);
    }
    runStoryEffects(StoryMoment::PutDown, *this, object().tag());
}

void KelInteractablePickupScript::takeInHands() {
    // Call this only while the object is not held: doPickupPutdown() toggles, and would otherwise
    // set it down.
    doPickupPutdown(false);
    SceneObject& o = object();
    if (auto* body = o.get<platform::Rigidbody>()) body->isKinematic = true;
    if (auto* collider = o.get<platform::Collider>()) collider->isTrigger = true;
}

void KelInteractablePickupScript::putDown(const SceneObject* place) {
    // The PutDown effects run in here, before the move below, so they still see the object where
    // it was held.
    doPickupPutdown(true);
    SceneObject& o = object();
    if (place) {
        o.setParent(nullptr, true);
        o.setPosition(place->position());
        o.setRotation(place->rotation());
    }
    // Solid again only after the move, so it does not collide at the spot where it was carried.
    if (auto* collider = o.get<platform::Collider>()) collider->isTrigger = false;
    if (auto* body = o.get<platform::Rigidbody>()) {
        body->isKinematic = false;
        body->velocity = platform::Vec3(0);
        body->angularVelocity = platform::Vec3(0);
    }
}

namespace {
std::vector<KelPutBackScript*>& places() {
    static std::vector<KelPutBackScript*> list;
    return list;
}
} // namespace

KelPutBackScript::~KelPutBackScript() {
    // Covers a place destroyed without a prior onDisable(); after one, nothing is left to erase.
    std::erase(places(), this);
}

void KelPutBackScript::onEnable() {
    // The search keeps a place from being listed twice when onEnable() repeats.
    if (std::find(places().begin(), places().end(), this) == places().end()) places().push_back(this);
}

void KelPutBackScript::onDisable() {
    std::erase(places(), this);
}

const std::vector<KelPutBackScript*>& KelPutBackScript::takingPart() {
    // This is the live list: enabling or disabling a place while looping over it invalidates the
    // loop's iterators.
    return places();
}

void KelPutBackScript::awake() {
    if (auto* collider = object().get<platform::Collider>()) collider->isTrigger = true;
    if (int layer = engine().layerIndex("KelPutBackObjects"); layer >= 0) object().setLayer(layer);
    if (myPickupObject) pickupObjectID = static_cast<int>(myPickupObject->instanceId());
}

void answerCarryingFromPickups() {
    // The first answer reads the given item, the second the single claimed instance; either is
    // false when there is no pickup.
    carrying::answerWith({
        [](const platform::SceneObject& item) {
            auto* pickup = item.get<KelInteractablePickupScript>();
            return pickup && pickup->pickedUp;
        },
        [] {
            const KelInteractablePickupScript* pickup = KelInteractablePickupScript::instance;
            return pickup && pickup->PlacedBack;
        },
    });
}

} // namespace nn::game
