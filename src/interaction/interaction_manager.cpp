#include "interaction/interaction_manager.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "flow/captions.h"
#include "flow/game_manager.h"
#include "flow/task_guide.h"
#include "interaction/inventory.h"
#include "interaction/journal.h"
#include "interaction/pickup.h"
#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::game {

using platform::Action;
using platform::InputAxis;
using platform::Quat;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;
using Type = KelInteractableBaseScript::eInteractionType;

namespace {

// Passes null through, so callers can hand over the get() of an empty reference unchecked.
KelInteractableBaseScript* interactableOn(SceneObject* o) {
    return o ? o->get<KelInteractableBaseScript>() : nullptr;
}

// Switches the image component and not the object, and ignores an unset reference or an object
// without an image.
void showImage(const platform::ObjectRef& o, bool on) {
    if (!o) return;
    if (auto* image = o->get<platform::Image>()) image->setEnabled(on);
}

void setText(const platform::ObjectRef& o, const std::string& text) {
    if (!o) return;
    if (auto* label = o->get<platform::Label>()) label->text = text;
}

// A control's icon shows only beside its words: whatever hides the words (a popup over them) hides the
// icon too, or it reads as a key cap with nothing on it.
void iconFollowsWords(const platform::ObjectRef& icon, const platform::ObjectRef& words) {
    if (!icon || !words) return;
    auto* image = icon->get<platform::Image>();
    auto* label = words->get<platform::Label>();
    if (image && label && image->enabled() != label->enabled()) image->setEnabled(label->enabled());
}

// Does nothing while there is no GameManager or its PickButtonsprite is unset, so the reticle
// methods call it without checks of their own.
void pickButtonPulse(bool on) {
    GameManager* gm = GameManager::instance;
    if (!gm || !gm->PickButtonsprite) return;
    if (auto* anim = gm->PickButtonsprite->get<platform::AnimationController>()) anim->setEnabled(on);
}

Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}

// q and -q are the same rotation, so w is taken by magnitude and both 1 and -1 count. In a unit
// quaternion, w that close to 1 leaves almost nothing for x, y and z.
bool isIdentity(Quat q) {
    return std::abs(std::abs(q.w) - 1.0f) < 1e-6f;
}

} // namespace

platform::Camera* KelInteractionManagerScript::mainCamera() const {
    // Looked up again only when the one found before is gone or switched off: a walk of the whole scene
    // every frame would cost more than everything else the manager does.
    if (platform::Camera* cached = camera_.get(); cached && cached->isActiveAndEnabled()) return cached;
    platform::Camera* best = nullptr;
    engine().forEachObject([&](SceneObject& o) {
        if (!o.activeInHierarchy()) return;
        auto* cam = o.get<platform::Camera>();
        if (!cam || !cam->enabled()) return;
        // The MainCamera tag beats any priority: an untagged camera of priority 5 gives way to a
        // tagged one of priority 0. Between cameras with equal tags the higher priority wins, and
        // on a tie the one visited first stays.
        if (!best || (o.tag() == "MainCamera" && best->object().tag() != "MainCamera") ||
            (o.tag() == best->object().tag() && cam->priority > best->priority))
            best = cam;
    });
    // With no usable camera this stores null, so the next call walks the scene again.
    camera_ = platform::CompRef<platform::Camera>(best);
    return best;
}

platform::FirstPersonController* KelInteractionManagerScript::controller() const {
    return thePlayer ? thePlayer->get<platform::FirstPersonController>() : nullptr;
}

// Casts one ray from the main camera, interactionRange long, against the named layers. hitObject
// is null on every false return, but distance is written only after a hit, so callers give it a
// value first.
bool KelInteractionManagerScript::castView(const std::vector<std::string>& layers, SceneObject*& hitObject,
                                           float& distance) const {
    hitObject = nullptr;
    platform::Camera* cam = mainCamera();
    platform::PhysicsWorld* physics = engine().physics();
    if (!cam || !physics) return false;
    std::uint32_t mask = 0;
    for (const std::string& l : layers) {
        int i = engine().layerIndex(l);
        // An index outside 0 to 31 is skipped, since shifting a 32-bit value by it is undefined.
        // Layers 3 and 5 give 8 + 32 = 40.
        if (i >= 0 && i < 32) mask |= 1u << i;
    }
    platform::RaycastHit hit;
    // Put-back places are trigger volumes; the things the player uses are solid.
    platform::QueryOptions options;
    // Compares addresses, not contents: the caller must pass the putbackLayerMask member itself,
    // as a copy holding the same names would not hit triggers.
    options.hitTriggers = &layers == &putbackLayerMask;
    if (!physics->raycastFromCamera(cam->object(), interactionRange, mask, hit, options)) return false;
    hitObject = hit.object;
    distance = hit.distance;
    return hitObject != nullptr;
}

// Searches everything below the manager depth first; the manager itself does not match even if it
// has the name. Children are taken from the back of the stack, so among siblings of one name the
// last wins. A missing part gives null, and is logged only if report is set.
SceneObject* KelInteractionManagerScript::findPart(const char* name, bool report) {
    SceneObject* found = nullptr;
    std::vector<SceneObject*> stack{&object()};
    while (!stack.empty() && !found) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o != &object() && o->name() == name) found = o;
        for (SceneObject* c : o->children())
            stack.push_back(c);
    }
    if (!found && report)
        services().log.error(std::string("KelInteractionManagerScript:: cannot find the UI part \"") + name +
                             "\"");
    return found;
}

void KelInteractionManagerScript::start() {
    auto part = [&](Object& field, const char* name) {
        if (!field) field = Object(findPart(name, true));
    };
    part(reticle, "Reticle");
    part(interactionLabel, "InteractionTextLabel");
    part(journalCloseButton, "CloseButton");
    part(journalPreviousButton, "PreviousButton");
    part(journalNextButton, "NextButton");
    part(journalBackground, "JournalBackground");
    part(journalPage, "JournalPage");
    part(journalText, "JournalText");
    part(journalPageNumber, "JournalPageNumber");
    part(journalKeys, "JournalKeys");
    part(audioDiaryLabel, "AudioDiaryTitleLabel");
    part(mouseLMBHelperIcon, "MouseLMBHelperIcon");
    part(mouseLMBHelperText, "MouseLMBHelperText");
    part(mouseRMBHelperIcon, "MouseRMBHelperIcon");
    part(mouseRMBHelperText, "MouseRMBHelperText");
    if (!reticleEnabled) showImage(reticle, false);
    if (!interactionTextEnabled) setLabelText("");

    auto find = [&](Object& field, const char* name) {
        field = Object(engine().find(name));
        if (!field)
            services().log.error(std::string("KelInteractionManagerScript:: cannot find \"") + name + "\"");
    };
    find(interactionObjectPickupLocation, "ObjectPickupLocation");
    find(interactionObjectExamineLocation, "ObjectExamineLocation");
    find(interactionObjectTossLocation, "ObjectTossLocation");
    thePlayer = Object(engine().findWithTag("Player"));
    if (!thePlayer)
        services().log.error("KelInteractionManagerScript:: cannot find the object tagged \"Player\"");
    find(audioDiaryPlayer, "KelAudioDiaryPlayer");
    find(journalSFXPlayer, "KelJournalSFX");
    for (const Object* marker : {&interactionObjectPickupLocation, &interactionObjectExamineLocation,
                                 &interactionObjectTossLocation}) {
        if (*marker) {
            if (auto* r = (*marker)->get<platform::MeshRenderer>()) r->setEnabled(false);
        }
    }
    rememberStartingMouseSensitivity();
    interactionLabelLargestScale = Vec3(1);
    interactionLabelSmallestScale = Vec3(0);
    interactionLabelTargetScale = interactionLabelSmallestScale;
    audioDiaryLabelLargestScale = Vec3(1.1f);
    audioDiaryLabelSmallestScale = Vec3(0.9f);
    diaryFadeColor = defaultDiaryColor;
    diaryFadeColor.a = 0;
    if (platform::Camera* cam = mainCamera()) unZoomedFOV = cam->fieldOfView;
    closeJournal(false);
    currentAudioDiary = {};
    playingAudioDiary = false;
    fadingDiaryText = false;
    fadingDiaryAudio = false;
    setText(audioDiaryLabel, "");
    setMouseHints("", "");
}

std::string KelInteractionManagerScript::boundKey(platform::BoundAction action) const {
    const platform::KeyBindings& b = services().settings.bindings;
    for (std::size_t slot = 0; slot < platform::kKeysPerAction; ++slot)
        if (!b.key(action, slot).empty()) return b.key(action, slot);
    return {};
}

void KelInteractionManagerScript::setLabelText(const std::string& text) {
    if (!interactionLabel) return;
    // A prompt names the key that does it, as the player has bound it.
    const std::string badge = text.empty() ? std::string() : boundKey(platform::BoundAction::Interact);
    // The label's text sits on the label itself or on its child.
    if (auto* label = interactionLabel->get<platform::Label>()) {
        label->text = text;
        label->badge = badge;
        return;
    }
    for (SceneObject* c : interactionLabel->children()) {
        if (auto* label = c->get<platform::Label>()) {
            label->text = text;
            label->badge = badge;
            return;
        }
    }
}

void KelInteractionManagerScript::setReticleSprite(const std::string& sprite) {
    if (!reticle) return;
    if (auto* image = reticle->get<platform::Image>()) image->sprite = sprite;
}

void KelInteractionManagerScript::activateReticle(const std::string& interactionString) {
    if (reticleEnabled) setReticleSprite(activeReticle);
    if (interactionTextEnabled) {
        setLabelText(interactionString);
        pickButtonPulse(true);
        // Only the target is set here; update() eases the label's real scale toward it, so the
        // label grows into view.
        interactionLabelTargetScale = interactionLabelLargestScale;
    }
}

void KelInteractionManagerScript::deactivateReticle() {
    if (reticleEnabled) {
        setReticleSprite(inactiveReticle);
        pickButtonPulse(false);
    }
    if (interactionTextEnabled) {
        setLabelText("");
        interactionLabelTargetScale = interactionLabelSmallestScale;
    }
}

void KelInteractionManagerScript::hideReticleAndInteractionLabel() {
    showImage(reticle, false);
    setLabelText("");
    pickButtonPulse(false);
}

void KelInteractionManagerScript::showReticleAndInteractionLabel() {
    showImage(reticle, true);
    // The label comes back empty; target() fills it again when something is in view.
    setLabelText("");
}

void KelInteractionManagerScript::setMouseHints(const std::string& LMBHintText,
                                                const std::string& RMBHintText) {
    auto pair = [](const Object& icon, const Object& caption, const std::string& text,
                   const std::string& key) {
        bool on = !text.empty();
        if (icon) icon->setActive(on);
        if (caption) {
            caption->setActive(on);
            setText(caption, text);
            if (auto* label = caption->get<platform::Label>()) label->badge = on ? key : std::string();
        }
    };
    pair(mouseLMBHelperIcon, mouseLMBHelperText, LMBHintText, boundKey(platform::BoundAction::Interact));
    pair(mouseRMBHelperIcon, mouseRMBHelperText, RMBHintText, boundKey(platform::BoundAction::Examine));
}

void KelInteractionManagerScript::setCursorVisibility(bool visible) {
    // A free cursor and a captured look exclude each other: opening the journal releases the look,
    // closing it captures it again.
    engine().input().lookCaptured = !visible;
}

// Takes the controller's present values as the resting sensitivity. Calling it while the mouse is
// slowed would make every later restore return to the slow value.
void KelInteractionManagerScript::rememberStartingMouseSensitivity() {
    if (auto* c = controller()) startingMouseSensitivity = Vec2(c->lookSensitivityX, c->lookSensitivityY);
    targetMouseSensitivity = startingMouseSensitivity;
}

void KelInteractionManagerScript::setMouseSensitivity(Vec2 sensitivity) {
    if (auto* c = controller()) {
        c->lookSensitivityX = sensitivity.x;
        c->lookSensitivityY = sensitivity.y;
    }
    // A directly set value has to end a running ease, or update() would pull the sensitivity back
    // toward the old target.
    smoothMouseChange = false;
}

void KelInteractionManagerScript::restorePreviousMouseSensitivity(bool smoothTransition) {
    if (smoothTransition) {
        targetMouseSensitivity = startingMouseSensitivity;
        // Only marks the ease; the sensitivity itself moves in update(), a share of the gap at a
        // time. The other branch applies the value at once and clears the flag.
        smoothMouseChange = true;
    } else {
        setMouseSensitivity(startingMouseSensitivity);
    }
}

void KelInteractionManagerScript::disableMouseLook() {
    if (auto* c = controller()) c->lookEnabled = false;
    mouseLookEnabled = false;
}

void KelInteractionManagerScript::enableMouseLook() {
    if (auto* c = controller()) c->lookEnabled = true;
    mouseLookEnabled = true;
}

bool KelInteractionManagerScript::playerInPlay() const {
    GameManager* gm = GameManager::instance;
    return !gm || gm->attempt().playerActs();
}

void KelInteractionManagerScript::holdStillWithoutControls() {
    // The night's attempt stops the player on every device, not only on the touch screen, so a scripted
    // moment or a closing step keeps the player where it found them.
    if (auto* c = controller()) c->movementEnabled = playerInPlay() && !examiningObject && !currentJournal;
}

void KelInteractionManagerScript::hideAim() {
    // The intro's own steps show the aiming dot before the hand-over.
    GameManager* gm = GameManager::instance;
    if (!gm || gm->attempt().state() != LevelAttempt::State::Starting) showImage(reticle, false);
    setLabelText("");
    setMouseHints("", "");
    pickButtonPulse(false);
    currentPutbackObject = {};
    if (auto* current = interactableOn(currentInteractableObject.get())) current->unHighlightObject();
    currentInteractableObject = {};
}

void KelInteractionManagerScript::disableMovement() {
    if (auto* c = controller()) c->movementEnabled = false;
}

void KelInteractionManagerScript::enableMovement() {
    if (auto* c = controller()) c->movementEnabled = true;
}

namespace {

// Where the aim looks for a thing: the middle of its box, or its origin.
Vec3 centreOf(const SceneObject& o) {
    if (auto* box = o.get<platform::BoxCollider>())
        return o.position() + o.rotation() * (box->center * o.localScale());
    return o.position();
}

// Where the view ray enters a thing's box, a little larger than the box so its edges forgive: the
// distance along the ray, or a negative number when the ray passes it by.
float rayEntersBox(const SceneObject& o, Vec3 eye, Vec3 forward) {
    auto* box = o.get<platform::BoxCollider>();
    if (!box) return -1;
    constexpr float kEdge = 0.03f;
    const Vec3 scale = glm::max(glm::abs(o.localScale()), Vec3(1e-4f));
    const Quat back = glm::inverse(o.rotation());
    // In the box's own frame, scaled to its size, where the box is an axis-aligned one.
    const Vec3 from = back * (eye - o.position()) / scale - box->center;
    const Vec3 dir = back * forward / scale;
    const Vec3 half = box->size * 0.5f + Vec3(kEdge) / scale;
    float enter = 0, leave = 1e9f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(dir[axis]) < 1e-9f) {
            if (std::abs(from[axis]) > half[axis]) return -1;
            continue;
        }
        float a = (-half[axis] - from[axis]) / dir[axis];
        float b = (half[axis] - from[axis]) / dir[axis];
        if (a > b) std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        if (enter > leave) return -1;
    }
    // The ray keeps its parameter through the change of frame: it is a distance in the world.
    return enter;
}

bool within(const SceneObject* part, const SceneObject& whole) {
    for (const SceneObject* p = part; p; p = p->parent())
        if (p == &whole) return true;
    return false;
}

// Whether a piece of furniture's box has the point inside it.
bool holds(const SceneObject& furniture, Vec3 point) {
    auto* box = furniture.get<platform::BoxCollider>();
    if (!box) return false;
    const Vec3 scale = glm::max(glm::abs(furniture.localScale()), Vec3(1e-4f));
    const Vec3 local =
        glm::inverse(furniture.rotation()) * (point - furniture.position()) / scale - box->center;
    const Vec3 half = box->size * 0.5f + Vec3(0.05f) / scale;
    return std::abs(local.x) <= half.x && std::abs(local.y) <= half.y && std::abs(local.z) <= half.z;
}

bool spent(const KelInteractableBaseScript* i) {
    auto* item = dynamic_cast<const KelInteractableInventoryItemScript*>(i);
    return item && item->hasBeenConsumed;
}

} // namespace

bool KelInteractionManagerScript::inSight(Vec3 eye, Vec3 to, const SceneObject& thing) const {
    platform::PhysicsWorld* physics = engine().physics();
    if (!physics) return true;
    Vec3 d = to - eye;
    float len = glm::length(d);
    if (len < 0.05f) return true;
    std::uint32_t mask = 0;
    for (const std::string& l : interactionLayerMask) {
        int i = engine().layerIndex(l);
        if (i >= 0 && i < 32) mask |= 1u << i;
    }
    platform::RaycastHit hit;
    platform::QueryOptions options;
    options.ignore = thePlayer ? thePlayer.get() : nullptr;
    if (!physics->raycast(eye, d / len, len, mask, hit, options)) return true;
    // What it stands in or on may be met just before its middle (a crib's rails, a fridge shelf), and a
    // place to put the baby down lies inside its tub or sofa.
    return within(hit.object, thing) || hit.distance >= len - 0.3f || (hit.object && holds(*hit.object, to));
}

SceneObject* KelInteractionManagerScript::aimNear(bool putBack, const SceneObject* held,
                                                  const SceneObject* exact) const {
    if (aimForgiveness <= 0) return nullptr;
    platform::Camera* cam = mainCamera();
    if (!cam) return nullptr;
    const SceneObject& eyes = cam->object();
    const Vec3 eye = eyes.position();
    const Vec3 forward = glm::normalize(eyes.rotation() * Vec3(0, 0, 1));
    const float cosCone = std::cos(glm::radians(aimForgiveness));
    // The task's own thing forgives more: a dot that strays onto the open door beside it still finds it.
    const float cosGoalCone = std::cos(glm::radians(aimForgiveness * 1.7f));
    const SceneObject* goal = TaskGuide::instance ? TaskGuide::instance->currentGoal() : nullptr;
    // The dot on the task's own thing: nothing can do better.
    if (exact && exact == goal) return nullptr;
    // Cheap tests first: most things lie far off, and only a few in the cone.
    const float coarseReach = aimReach + 1.0f;

    SceneObject* best = nullptr;
    float bestCos = -2;
    auto consider = [&](SceneObject& o, const KelInteractableBaseScript* i) {
        if (!o.activeInHierarchy() || &o == held) return;
        const Vec3 at = o.position() - eye;
        if (glm::dot(at, at) > coarseReach * coarseReach || &o.engine() != &engine() || spent(i)) return;
        const Vec3 c = centreOf(o);
        const Vec3 d = c - eye;
        const float len = glm::length(d);
        if (len < 0.05f || len > aimReach) return;
        const float cosAngle = glm::dot(d / len, forward);
        // The dot on its box outranks the dot near its middle; the nearer box first.
        const float entry = rayEntersBox(o, eye, forward);
        const bool onIt = entry >= 0;
        if (!onIt && cosAngle < (&o == goal ? cosGoalCone : cosCone)) return;
        // The task's own thing wins over the rest, and over what the dot happens to touch.
        const float score = (onIt ? 2.0f - 0.01f * entry : cosAngle) + (&o == goal ? 3.0f : 0.0f);
        if (score <= bestCos || !inSight(eye, onIt ? eye + forward * entry : c, o)) return;
        best = &o;
        bestCos = score;
    };
    if (putBack) {
        const int heldId = held ? static_cast<int>(held->instanceId()) : -1;
        for (KelPutBackScript* place : KelPutBackScript::takingPart())
            if (place->getPickupObjectID() == heldId) consider(place->object(), nullptr);
    } else {
        for (KelInteractableBaseScript* i : KelInteractableBaseScript::takingPart()) {
            if (!i->enabled() || (held && !i->interactionsAllowedWhenHoldingObject()) ||
                !i->answersHands(held))
                continue;
            consider(i->object(), i);
        }
    }
    // Short of the task's own thing, what the dot touches stands.
    if (exact && best != goal) return nullptr;
    return best;
}

void KelInteractionManagerScript::target() {
    SceneObject* hitObject = nullptr;
    float distance = 0;
    bool hit = castView(interactionLayerMask, hitObject, distance);
    KelInteractableBaseScript* found = hit ? interactableOn(hitObject) : nullptr;
    if (found && !found->answersHands(currentHeldObject.get())) found = nullptr;
    // A collected item lingers, unseen, while its sound and story play out: it is no longer a target.
    if (spent(found)) found = nullptr;
    if (found && distance >= found->getInteractionDistance()) found = nullptr;
    if (SceneObject* near = aimNear(false, currentHeldObject.get(), found ? &found->object() : nullptr)) {
        found = interactableOn(near);
        hit = true;
        distance = 0;
    }
    if (!found || distance >= found->getInteractionDistance()) {
        if (auto* current = interactableOn(currentInteractableObject.get())) current->unHighlightObject();
        currentInteractableObject = {};
        if (!hit) currentPutbackObject = {};
        deactivateReticle();
        if (showMouseControlHints) {
            if (currentJournal)
                setMouseHints("", "");
            else
                setMouseHints("", mouseHintZoomText);
        }
        if (!cameraZoomedIn) restorePreviousMouseSensitivity(true);
        return;
    }
    if (currentInteractableObject.get() != &found->object()) {
        if (auto* previous = interactableOn(currentInteractableObject.get())) previous->unHighlightObject();
    }
    currentInteractableObject = Object(&found->object());
    if (currentHeldObject && !found->interactionsAllowedWhenHoldingObject()) return;
    activateReticle(found->interactionString);
    found->highlightObject();
    if (slowMouseOnInteractableObjectHighlight) setMouseSensitivity(highlightedMouseSensitivity);
    if (!showMouseControlHints) return;
    if (!currentHeldObject) {
        switch (found->getInteractionType()) {
        case Type::PICKUP:
            setMouseHints(mouseHintPickUpText, mouseHintZoomText);
            break;
        case Type::JOURNAL:
            setMouseHints(mouseHintJournalText, mouseHintZoomText);
            break;
        case Type::ACTIVATE:
            setMouseHints(mouseHintActivateText, mouseHintZoomText);
            break;
        default:
            setMouseHints("", mouseHintZoomText);
            break;
        }
    } else {
        setMouseHints(mouseHintDropText, mouseHintExamineText);
    }
}

void KelInteractionManagerScript::carry() {
    SceneObject* held = currentHeldObject.get();
    SceneObject* location = interactionObjectPickupLocation.get();
    if (!held || !location) return;
    held->setPosition(location->position());
    keepOutOfWalls(*held);
    Quat goal = location->rotation() * lastObjectHeldRotation;
    held->setRotation(glm::slerp(held->rotation(), goal, 0.2f));

    SceneObject* hitObject = nullptr;
    float distance = 0;
    auto* place =
        castView(putbackLayerMask, hitObject, distance) ? hitObject->get<KelPutBackScript>() : nullptr;
    if (!place || place->getPickupObjectID() != static_cast<int>(held->instanceId())) {
        SceneObject* near = aimNear(true, held, nullptr);
        place = near ? near->get<KelPutBackScript>() : nullptr;
        hitObject = near;
    }
    if (place && place->getPickupObjectID() == static_cast<int>(held->instanceId())) {
        currentPutbackObject = Object(hitObject);
        if (auto* pickup = held->get<KelInteractablePickupScript>()) activateReticle(pickup->putBackString);
        if (showMouseControlHints) setMouseHints(mouseHintPutBackText, mouseHintExamineText);
        return;
    }
    currentPutbackObject = {};
    if (!currentInteractableObject) {
        deactivateReticle();
        if (showMouseControlHints) setMouseHints(mouseHintDropText, mouseHintExamineText);
        if (!cameraZoomedIn) restorePreviousMouseSensitivity(true);
    }
}

void KelInteractionManagerScript::keepOutOfWalls(SceneObject& held) const {
    platform::Camera* cam = mainCamera();
    platform::PhysicsWorld* physics = engine().physics();
    if (!cam || !physics) return;
    const Vec3 eye = cam->object().position();
    const Vec3 d = held.position() - eye;
    const float len = glm::length(d);
    if (len < 1e-3f) return;
    // Half the thing's size: its near side stays this side of the wall, not only its middle.
    float radius = 0.1f;
    if (auto* box = held.get<platform::BoxCollider>()) {
        const Vec3 size = glm::abs(box->size * held.localScale());
        radius = std::min(0.4f, std::max({size.x, size.y, size.z}) * 0.5f);
    }
    platform::RaycastHit hit;
    platform::QueryOptions options;
    options.ignore = thePlayer ? thePlayer.get() : nullptr;
    if (!physics->raycast(eye, d / len, len + radius, physics->layerMask({"Default"}), hit, options)) return;
    // Pulled nearer it would fill the view: what it gives up in distance it goes down instead.
    const float kept = std::max(hit.distance - radius, 0.45f);
    const Vec3 down = cam->object().rotation() * Vec3(0, -1, 0);
    held.setPosition(eye + d / len * kept + down * (std::max(len - kept, 0.0f) * 0.3f));
}

// Holds the object at the examine marker and turns it with the look input, which is free for this
// because beginExamine() has switched mouse look off.
void KelInteractionManagerScript::examineMotion() {
    SceneObject* held = currentHeldObject.get();
    SceneObject* location = interactionObjectExamineLocation.get();
    if (!held || !location) return;
    auto* pickup = held->get<KelInteractablePickupScript>();
    Vec3 up(0, 1, 0);
    Vec3 forward = location->rotation() * Vec3(0, 0, 1);
    Vec3 right = location->rotation() * Vec3(1, 0, 0);
    Vec3 locationUp = location->rotation() * up;
    float offsetUp = pickup ? pickup->examinationOffsetUp : 0;
    float offsetForward = pickup ? pickup->examinationOffsetForward : 0;
    // The lift follows the world's vertical, while the forward offset follows the marker's own
    // direction.
    held->setPosition(location->position() + up * offsetUp + forward * offsetForward);

    const platform::InputState& in = engine().input();
    float x = in.axis(InputAxis::LookX);
    float y = in.axis(InputAxis::LookY);
    // Input at or below the deadzone counts as none, so slight noise does not turn the object.
    // Larger input is used in full, without subtracting the deadzone.
    if (std::abs(x) <= examinationDeadzone) x = 0;
    if (std::abs(y) <= examinationDeadzone) y = 0;
    float yaw = -x * examineRotationSpeed;
    float pitch = y * examineRotationSpeed;
    auto lock = pickup ? pickup->rotationLockType : KelInteractablePickupScript::eRotationType::FREE;
    using R = KelInteractablePickupScript::eRotationType;
    Quat q = held->rotation();
    // Multiplying from the left turns the object about the marker's axes and not its own, so a
    // sideways movement still turns it sideways however far it has been turned. A HORIZONTAL lock
    // keeps only this turn, a VERTICAL one only the next.
    if (lock == R::FREE || lock == R::HORIZONTAL) q = glm::angleAxis(glm::radians(yaw), locationUp) * q;
    if (lock == R::FREE || lock == R::VERTICAL) q = glm::angleAxis(glm::radians(pitch), right) * q;
    held->setRotation(q);
    if (showMouseControlHints) setMouseHints("", "");
}

void KelInteractionManagerScript::collect(KelInteractableBaseScript& target) {
    // A target marked INVENTORY whose class is not an inventory item fails this cast and is
    // ignored without a log entry.
    auto* item = dynamic_cast<KelInteractableInventoryItemScript*>(&target);
    auto* inventory = object().get<KelInventoryManagerScript>();
    // Presses while its pick-up sound plays must not credit it again.
    if (!item || item->hasBeenConsumed) return;
    if (inventory)
        inventory->giveInventoryItem(item->getInventoryItemType(), item->getInventoryQuantity());
    else
        services().log.error(
            "KelInteractionManagerScript:: no KelInventoryManagerScript next to the manager");
    // Runs with or without an inventory. It follows the credit, so type and quantity are read
    // before the item is consumed.
    item->consumeInventoryItem();
}

void KelInteractionManagerScript::pickUp(KelInteractablePickupScript& pickup) {
    SceneObject& o = pickup.object();
    pickup.takeInHands();
    pickup.unHighlightObject();
    if (SceneObject* location = interactionObjectPickupLocation.get()) o.setPosition(location->position());
    currentHeldObject = Object(&o);
    currentInteractableObject = {};
    if (interactionLabel) interactionLabel->setLocalScale(interactionLabelSmallestScale);
    interactionLabelTargetScale = interactionLabelSmallestScale;
    setLayerRecursively(o, engine().layerIndex("KelObjectExamination"));
    cameraZoomedIn = false;
    restorePreviousMouseSensitivity(false);
}

void KelInteractionManagerScript::putBack() {
    SceneObject* held = currentHeldObject.get();
    SceneObject* place = currentPutbackObject.get();
    if (!held || !place) return;
    if (auto* pickup = held->get<KelInteractablePickupScript>()) pickup->putDown(place);
    setLayerRecursively(*held, engine().layerIndex("KelPickupObjects"));
    currentHeldObject = {};
    if (interactionLabel) interactionLabel->setLocalScale(interactionLabelSmallestScale);
    interactionLabelTargetScale = interactionLabelSmallestScale;
}

// Makes the manager forget an object that leaves the player's hands by another way than putBack().
// Calls for an object that is not held are ignored. Body, collider and layer are not touched.
void KelInteractionManagerScript::letGo(SceneObject& o) {
    if (currentHeldObject.get() != &o) return;
    // Has to come while the object is still held: endExamine() saves its rotation, and also turns
    // looking and movement back on.
    if (examiningObject) endExamine();
    currentHeldObject = {};
    currentPutbackObject = {};
    if (interactionLabel) interactionLabel->setLocalScale(interactionLabelSmallestScale);
    interactionLabelTargetScale = interactionLabelSmallestScale;
    deactivateReticle();
}

void KelInteractionManagerScript::interactPressed() {
    KelInteractableBaseScript* target = interactableOn(currentInteractableObject.get());
    if (!currentHeldObject) {
        if (!target) return;
        lastObjectHeldRotation = Quat(1, 0, 0, 0);
        switch (target->getInteractionType()) {
        case Type::PICKUP:
            if (auto* pickup = dynamic_cast<KelInteractablePickupScript*>(target)) pickUp(*pickup);
            break;
        case Type::STATIC:
            target->interact();
            break;
        case Type::JOURNAL:
            if (auto* journal = dynamic_cast<KelInteractableJournalScript*>(target)) {
                journal->activateJournal();
                cameraZoomedIn = false;
                currentJournal = Object(&journal->object());
                restorePreviousMouseSensitivity(false);
                openJournal();
            }
            break;
        case Type::ACTIVATE:
            if (auto* prop = dynamic_cast<KelInteractableActivateScript*>(target))
                prop->activate();
            else
                target->interact();
            break;
        case Type::INVENTORY:
            collect(*target);
            break;
        default:
            break;
        }
        return;
    }
    if (currentPutbackObject) {
        putBack();
        return;
    }
    if (!target || !target->interactionsAllowedWhenHoldingObject()) return;
    switch (target->getInteractionType()) {
    case Type::STATIC:
        target->interactHolding(*currentHeldObject);
        break;
    case Type::ACTIVATE:
        if (auto* prop = dynamic_cast<KelInteractableActivateScript*>(target)) prop->activate();
        break;
    case Type::INVENTORY:
        collect(*target);
        break;
    default:
        break;
    }
}

// Something must be held when this is called; update() tests that first. It lasts until the
// examine button is released.
void KelInteractionManagerScript::beginExamine() {
    SceneObject* held = currentHeldObject.get();
    hideReticleAndInteractionLabel();
    examiningObject = true;
    disableMouseLook();
    disableMovement();
    auto* pickup = held->get<KelInteractablePickupScript>();
    // This overwrites the field itself, so the new label stays after the object has been put back.
    if (pickup && !pickup->postExaminationInteractionString.empty())
        pickup->interactionString = pickup->postExaminationInteractionString;
    SceneObject* location = interactionObjectExamineLocation.get();
    if (location) held->setPosition(location->position());
    bool free = !pickup || pickup->rotationLockType == KelInteractablePickupScript::eRotationType::FREE;
    // A freely turning object that was examined before resumes the rotation it was left in. A
    // locked one, or one with the identity rotation, is turned to face the camera.
    if (free && !isIdentity(lastObjectHeldRotation)) {
        held->setRotation(lastObjectHeldRotation);
    } else if (platform::Camera* cam = mainCamera()) {
        Vec3 toCamera = cam->object().position() - held->position();
        // With the object practically at the camera there is no direction to normalize, so the
        // rotation stays as it is.
        if (glm::length(toCamera) > 1e-4f)
            held->setRotation(glm::quatLookAtLH(glm::normalize(toCamera), Vec3(0, 1, 0)));
    }
}

void KelInteractionManagerScript::endExamine() {
    // Read by carry(), which holds the object at this rotation relative to the marker, and by
    // beginExamine(), which resumes from it.
    if (SceneObject* held = currentHeldObject.get()) lastObjectHeldRotation = held->rotation();
    showReticleAndInteractionLabel();
    examiningObject = false;
    enableMouseLook();
    enableMovement();
}

void KelInteractionManagerScript::update() {
    const platform::InputState& in = engine().input();
    float dt = engine().time().deltaTime;
    const bool inPlay = playerInPlay();
    holdStillWithoutControls();
    if (inPlay) {
        if (!aimShown_ && reticleEnabled) showImage(reticle, true);
        aimShown_ = true;
        target();
    }
    if (currentHeldObject && !examiningObject) carry();
    if (!inPlay) {
        // Every frame, after the carry that aims at put-back places.
        hideAim();
        aimShown_ = false;
    }
    // A popup is read, not aimed through: the dot would sit on its words.
    if (GameManager* gm = GameManager::instance;
        gm && gm->startPopup && gm->startPopup->activeInHierarchy()) {
        showImage(reticle, false);
        aimShown_ = false;
    }
    if (currentHeldObject && examiningObject) examineMotion();
    // Before the interact press: the press that opens a journal does not also turn its page.
    journalKeysStep();
    if (inPlay && in.pressed(Action::Interact) && !examiningObject && !currentJournal) interactPressed();
    if (inPlay && currentHeldObject && in.pressed(Action::Examine) && !examiningObject)
        beginExamine();
    else if (currentHeldObject && in.released(Action::Examine) && examiningObject)
        endExamine();
    if (in.pressed(Action::Close) && currentAudioDiary) {
        if (auto* diary = currentAudioDiary->get<KelInteractableAudioDiaryScript>()) diary->stopAudioDiary();
        fadingDiaryText = true;
        fadingDiaryAudio = true;
    }
    if (!currentHeldObject && !currentJournal) {
        if (inPlay && in.pressed(Action::Examine))
            setMouseSensitivity(zoomedMouseSensitivity);
        else if (in.released(Action::Examine) || (!inPlay && cameraZoomedIn))
            restorePreviousMouseSensitivity(true);
        cameraZoomedIn = inPlay && in.held(Action::Examine);
    }
    if (platform::Camera* cam = mainCamera()) {
        float goal = cameraZoomedIn ? zoomedFOV : unZoomedFOV;
        cam->fieldOfView += (goal - cam->fieldOfView) * cameraZoomChangeRate;
    }
    if (interactionLabel)
        interactionLabel->setLocalScale(
            lerp(interactionLabel->localScale(), interactionLabelTargetScale, 0.25f));
    diaryStep(dt);
    iconFollowsWords(mouseLMBHelperIcon, mouseLMBHelperText);
    iconFollowsWords(mouseRMBHelperIcon, mouseRMBHelperText);
    if (smoothMouseChange) {
        if (auto* c = controller()) {
            c->lookSensitivityX += (targetMouseSensitivity.x - c->lookSensitivityX) * smoothMouseChangeRate;
            c->lookSensitivityY += (targetMouseSensitivity.y - c->lookSensitivityY) * smoothMouseChangeRate;
        }
    }
}

void KelInteractionManagerScript::playJournalSound(const platform::ClipRef& clip) {
    if (!journalSFXPlayer || !clip) return;
    if (auto* source = journalSFXPlayer->get<platform::SoundSource>()) {
        // One source serves all journal sounds, so a page turn cuts off a sound still playing.
        source->stop();
        source->clip = clip;
        source->play();
    }
}

void KelInteractionManagerScript::showJournalImages(bool on) {
    for (const Object* o :
         {&journalCloseButton, &journalPreviousButton, &journalNextButton, &journalBackground, &journalPage})
        showImage(*o, on);
}

namespace {

bool namesPicture(const std::string& page) {
    return page.size() > 4 && page.compare(page.size() - 4, 4, ".png") == 0;
}

} // namespace

void KelInteractionManagerScript::showJournalPage() {
    if (currentJournalPages.empty() || !journalPage) return;
    auto i = static_cast<std::size_t>(
        std::clamp(currentJournalPageIndex, 0, static_cast<int>(currentJournalPages.size()) - 1));
    const std::string& page = currentJournalPages[i];
    const bool picture = namesPicture(page);
    if (auto* image = journalPage->get<platform::Image>()) image->sprite = picture ? page : "panel";
    setText(journalText, picture ? std::string() : page);
    setText(journalPageNumber, currentJournalPages.size() > 1 ? std::to_string(i + 1) + " / " +
                                                                    std::to_string(currentJournalPages.size())
                                                              : std::string());
    std::string turn = boundKey(platform::BoundAction::Left) + " / " + boundKey(platform::BoundAction::Right);
    setText(journalKeys, (currentJournalPages.size() > 1 ? turn + ": turn the page      " : std::string()) +
                             boundKey(platform::BoundAction::Close) + " / Esc: close");
}

// While a journal is open: the Close key closes it, left and right turn its pages, as its buttons do.
void KelInteractionManagerScript::journalKeysStep() {
    const platform::InputState& in = engine().input();
    float turn = currentJournal ? in.axis(platform::InputAxis::MoveX) : 0;
    if (currentJournal) {
        // Escape puts a page away too: it is the key a reader reaches for first.
        if (in.pressed(Action::Close) || in.pressed(Action::Back)) {
            if (in.pressed(Action::Back)) engine().input().consume(Action::Back);
            closeJournal(true);
            turn = 0;
        } else if (turn > 0.5f && journalTurn_ <= 0.5f) {
            nextJournalPage();
        } else if (turn < -0.5f && journalTurn_ >= -0.5f) {
            previousJournalPage();
        }
    }
    journalTurn_ = turn;
}

void KelInteractionManagerScript::openJournal() {
    if (GameManager::instance) GameManager::instance->holdForReading();
    disableMovement();
    disableMouseLook();
    setCursorVisibility(true);
    playJournalSound(journalOpen);
    showJournalImages(true);
    auto* journal = currentJournal ? currentJournal->get<KelInteractableJournalScript>() : nullptr;
    currentJournalPages = journal ? journal->journalPages : std::vector<std::string>{};
    if (!currentJournalPages.empty())
        showJournalPage();
    else
        services().log.error("KelInteractionManagerScript:: the journal '" +
                             (currentJournal ? currentJournal->name() : std::string("?")) + "' has no pages");
}

void KelInteractionManagerScript::nextJournalPage() {
    if (currentJournalPages.empty()) return;
    // On the last page the index stays and no sound plays: with 3 pages, index 2 gives 2 + 1 >= 3
    // and returns.
    if (currentJournalPageIndex + 1 >= static_cast<int>(currentJournalPages.size())) {
        currentJournalPageIndex = static_cast<int>(currentJournalPages.size()) - 1;
        return;
    }
    ++currentJournalPageIndex;
    playJournalSound(journalPageTurn);
    showJournalPage();
}

void KelInteractionManagerScript::previousJournalPage() {
    // The first page stops here without a sound.
    if (currentJournalPageIndex - 1 < 0) {
        currentJournalPageIndex = 0;
        return;
    }
    --currentJournalPageIndex;
    playJournalSound(journalPageTurn);
    showJournalPage();
}

void KelInteractionManagerScript::closeJournal(bool playSound) {
    const bool wasOpen = static_cast<bool>(currentJournal);
    if (playSound) playJournalSound(journalClose);
    showJournalImages(false);
    if (currentJournal) {
        if (auto* journal = currentJournal->get<KelInteractableJournalScript>()) journal->deactivateJournal();
    }
    currentJournal = {};
    currentJournalPages.clear();
    currentJournalPageIndex = 0;
    for (const Object* label : {&journalText, &journalPageNumber, &journalKeys})
        setText(*label, "");
    if (wasOpen && GameManager::instance) GameManager::instance->endReading();
    setCursorVisibility(false);
    enableMouseLook();
    enableMovement();
}

void KelInteractionManagerScript::playNewAudioDiary(SceneObject& diary) {
    if (currentAudioDiary && currentAudioDiary.get() != &diary) {
        if (auto* other = currentAudioDiary->get<KelInteractableAudioDiaryScript>()) other->stopAudioDiary();
        setText(audioDiaryLabel, "");
    }
    auto* script = diary.get<KelInteractableAudioDiaryScript>();
    currentAudioDiary = Object(&diary);
    if (audioDiaryLabel) {
        if (auto* label = audioDiaryLabel->get<platform::Label>()) {
            label->text =
                "Playing '" + (script ? script->audioDiaryTitle : std::string()) + "' - Press 'X' to Skip";
            label->color = defaultDiaryColor;
        }
    }
    playingAudioDiary = true;
    fadingDiaryText = false;
    fadingDiaryAudio = false;
    audioDiaryLabelTargetScale = audioDiaryLabelLargestScale;
    if (audioDiaryPlayer && script) {
        if (auto* source = audioDiaryPlayer->get<platform::SoundSource>()) {
            source->stop();
            source->clip = script->audioDiaryClip;
            source->volume = 1;
            if (auto* caption = audioDiaryPlayer->get<SoundCaption>())
                caption->text = script->audioDiaryCaption;
            source->play();
        }
    }
}

// Leaves the text to the fade in diaryStep(). Clearing playingAudioDiary stops the title's pulsing
// and the check for the end of the clip.
void KelInteractionManagerScript::hideAudioDiaryTitle() {
    currentAudioDiary = {};
    fadingDiaryText = true;
    playingAudioDiary = false;
}

void KelInteractionManagerScript::diaryStep(float dt) {
    platform::SoundSource* source =
        audioDiaryPlayer ? audioDiaryPlayer->get<platform::SoundSource>() : nullptr;
    platform::Label* label = audioDiaryLabel ? audioDiaryLabel->get<platform::Label>() : nullptr;
    if (playingAudioDiary && audioDiaryLabel) {
        Vec3 scale = lerp(audioDiaryLabel->localScale(), audioDiaryLabelTargetScale, 0.01f);
        audioDiaryLabel->setLocalScale(scale);
        // Measured as vector length, so a uniform scale turns round when each axis is within about
        // 0.058 of its target. Between 0.9 and 1.1 the pulse therefore swings from about 0.96 to
        // 1.04 and does not reach either end.
        if (glm::length(scale - audioDiaryLabelTargetScale) < 0.1f) {
            audioDiaryLabelTargetScale = audioDiaryLabelTargetScale == audioDiaryLabelLargestScale
                                             ? audioDiaryLabelSmallestScale
                                             : audioDiaryLabelLargestScale;
        }
    }
    if (fadingDiaryText && label) {
        auto toward = [](float a, float b) { return a + (b - a) * 0.1f; };
        label->color = {toward(label->color.r, diaryFadeColor.r), toward(label->color.g, diaryFadeColor.g),
                        toward(label->color.b, diaryFadeColor.b), toward(label->color.a, diaryFadeColor.a)};
        // Each step keeps nine tenths of the alpha, so it would not reach 0 by itself. Starting at
        // 1, it falls below 0.1 on the 22nd update; then the text goes and the colour is restored
        // for the next title.
        if (label->color.a <= 0.1f) {
            label->text.clear();
            label->color = defaultDiaryColor;
            fadingDiaryText = false;
        }
    }
    // The clip has run out: the diary is told and its title starts to fade. This waits while the
    // volume fade runs, because that fade stops the source itself.
    if (playingAudioDiary && !fadingDiaryAudio && source && !source->isPlaying()) {
        if (currentAudioDiary) {
            if (auto* diary = currentAudioDiary->get<KelInteractableAudioDiaryScript>())
                diary->stopAudioDiary();
        }
        currentAudioDiary = {};
        fadingDiaryText = true;
        playingAudioDiary = false;
    }
    if (fadingDiaryAudio && source) {
        fadeCounter += dt;
        // Takes whole tenths of a second, so the fade follows time and not the frame rate. With
        // 0.03 left over and a dt of 0.25, two steps are taken and 0.08 is kept.
        while (fadeCounter >= 0.1f) {
            fadeCounter -= 0.1f;
            source->volume -= fadeAmountPerTenthSecond;
        }
        if (source->volume <= 0) {
            source->stop();
            // Restored after the stop, so the source is back at full volume without the faded clip
            // being heard again.
            source->volume = 1;
            fadingDiaryAudio = false;
            fadeCounter = 0;
        }
    }
}

} // namespace nn::game
