/*
 * Gives the level scripts one place to reach the game manager and the night's attempt, with the
 * null checks kept here. A trigger first passes its contact through tagged or babyPutDown, which
 * ask the attempt whether steps count; the script then changes props, sound, popup and HUD and
 * disarms its volume. Cuts, closing and winning are decided by the attempt, to which these
 * functions forward. No state is held here: the manager is read afresh on each call.
 */
#include "levels/level_steps.h"

#include "flow/game_manager.h"
#include "interaction/cabinet.h"
#include "interaction/interaction_manager.h"
#include "interaction/pickup.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"

namespace nn::game::steps {

namespace {

platform::Label* labelOf(SceneObject* o) {
    return o ? o->get<platform::Label>() : nullptr;
}

// Paused, closing, after the time-out or the win no step of the night fires, and its volume stays armed.
bool stepsCount() {
    GameManager* gm = GameManager::instance;
    return !gm || gm->attempt().stepCounts();
}

} // namespace

GameManager* manager() {
    return GameManager::instance;
}

bool tagged(const SceneObject& body, std::string_view tag) {
    // The tag is tested first, so an unrelated body is not reported to the attempt as a refused
    // contact.
    if (!body.compareTag(tag)) return false;
    if (stepsCount()) return true;
    // stepsCount is false only with a live manager, so the instance can be dereferenced here
    // without a check.
    GameManager::instance->attempt().contactRefused(body);
    return false;
}

bool babyPutDown(const SceneObject& body) {
    if (!body.compareTag("Baby")) return false;
    auto* pickup = body.get<KelInteractablePickupScript>();
    // A baby still held fails before the attempt is asked, so this contact is not reported as
    // refused either.
    if (!pickup || !pickup->PlacedBack) return false;
    if (stepsCount()) return true;
    GameManager::instance->attempt().contactRefused(body);
    return false;
}

void show(const ObjectRef& o) {
    if (o) o->setActive(true);
}

void hide(const ObjectRef& o) {
    if (o) o->setActive(false);
}

SceneObject* findNamed(const Component& from, std::string_view name) {
    platform::Engine& engine = from.engine();
    // The quick lookup goes first; the full walk covers what it misses, such as hidden objects,
    // and skips those waiting to be destroyed.
    if (SceneObject* o = engine.find(name)) return o;
    SceneObject* found = nullptr;
    engine.forEachObject([&](SceneObject& o) {
        // The walk is not cut short, so testing found keeps the first match when several objects
        // share the name.
        if (!found && !o.pendingDestroy() && o.name() == name) found = &o;
    });
    return found;
}

namespace {
void letGo(const Component& from, SceneObject& body) {
    if (SceneObject* hands = from.engine().find("KelInteractionManager")) {
        if (auto* manager = hands->get<KelInteractionManagerScript>()) manager->letGo(body);
    }
}
} // namespace

void removeCarried(const Component& from, SceneObject& body) {
    // The hands must let go while the body still exists, so this comes before destroy.
    letGo(from, body);
    from.engine().destroy(&body);
}

void hideCarried(const Component& from, SceneObject& body) {
    letGo(from, body);
    body.setActive(false);
}

void setTask(const std::string& text) {
    if (GameManager* gm = manager(); gm && gm->Level4Text) gm->Level4Text->text = text;
}

void clearTask() {
    setTask("");
}

void setPrompt(const Component& from, const std::string& text) {
    // The label sits in the HUD, which a scripted moment may have hidden: look for it hidden too.
    if (auto* label = labelOf(findNamed(from, "LockedText")))
        label->text = text;
    else
        from.services().log.error("no object named LockedText for the prompt \"" + text + "\"");
}

void clearPrompt(const Component& from) {
    // A missing label is not logged here, unlike in setPrompt: there is no text to remove.
    if (auto* label = labelOf(findNamed(from, "LockedText"))) label->text.clear();
}

void announce(const std::string& text) {
    GameManager* gm = manager();
    if (!gm) return;
    show(gm->startPopup);
    if (gm->StartText) gm->StartText->text = text;
}

void hidePopup() {
    if (GameManager* gm = manager()) hide(gm->startPopup);
}

void clearPopupText() {
    if (GameManager* gm = manager(); gm && gm->StartText) gm->StartText->text.clear();
}

void closeAnnouncementByManager(const std::string& task) {
    GameManager* gm = manager();
    if (!gm) return;
    if (gm->StartText) gm->StartText->text.clear();
    setTask(task);
    // Comes last, so the text and the task are already updated even if the resume is refused.
    popUpOk();
}

void closeAnnouncementDirectly(const std::string& task) {
    GameManager* gm = manager();
    if (!gm) return;
    hide(gm->startPopup);
    if (gm->StartText) gm->StartText->text.clear();
    setTask(task);
}

void hideHud() {
    if (GameManager* gm = manager()) gm->attempt().cutBegins();
}

void showHud() {
    if (GameManager* gm = manager()) gm->attempt().cutEnds();
}

void popUpOk() {
    if (GameManager* gm = manager()) gm->PopUpOkBtn();
}

void playerCamMove(bool on) {
    GameManager* gm = manager();
    if (!gm || !gm->PlayerCam) return;
    if (auto* anim = gm->PlayerCam->get<platform::AnimationController>()) anim->setEnabled(on);
}

bool slamShut(SceneObject* door) {
    auto* cabinet = door ? door->get<DemoCabinetScript>() : nullptr;
    if (!cabinet) return false;
    cabinet->closeCabinet();
    return true;
}

void disarm(Component& script) {
    // Only a BoxCollider is looked for; without one the call does nothing.
    if (auto* volume = script.object().get<platform::BoxCollider>()) volume->setEnabled(false);
}

void vibrate(const Component& from) {
    if (from.services().store.getInt(keys::VibrateMode) == 1) from.services().device.vibrate();
}

void playIfSoundsOn(const Source& s) {
    if (!s) return;
    // The source brings its own services, so the caller need not pass a component to read the
    // setting.
    if (s->services().store.getInt(keys::Sounds) == 1) s->play();
}

void play(const Source& s) {
    if (s) s->play();
}

void stop(const Source& s) {
    if (s) s->stop();
}

void playIfSoundsOn(ManagerSource s) {
    // The member pointer picks the source out of the live manager: play(&GameManager::Knock) ends
    // up as play(gm->Knock), handled by the overload for a plain source.
    if (GameManager* gm = manager()) playIfSoundsOn(gm->*s);
}

void play(ManagerSource s) {
    if (GameManager* gm = manager()) play(gm->*s);
}

void stop(ManagerSource s) {
    if (GameManager* gm = manager()) stop(gm->*s);
}

bool beginClosing() {
    GameManager* gm = manager();
    return gm && gm->attempt().beginClosing();
}

bool closing() {
    GameManager* gm = manager();
    return gm && gm->attempt().closing();
}

void completeLevel() {
    if (GameManager* gm = manager()) gm->CompleteLevel();
}

void endGame() {
    GameManager* gm = manager();
    // win() decides and must come before the panel: when it refuses, the panel stays hidden.
    if (!gm || !gm->attempt().win()) return;
    show(gm->GameEndedPanel);
}

// The unnamed parameter lets this be handed straight to setStoryEffect.
void hideFeeder(Component&) {
    if (GameManager* gm = manager()) hide(gm->feeder);
}

void showFeeder(Component&) {
    if (GameManager* gm = manager()) show(gm->feeder);
}

void screamOnce(Component& where) {
    auto& store = where.services().store;
    // The first call reads 0, stores 1 and screams; the next reads 1 and returns, until the value
    // is set back to 0.
    if (store.getInt(keys::Ekbaar) != 0) return;
    store.setInt(keys::Ekbaar, 1);
    play(&GameManager::Scream);
}

} // namespace nn::game::steps
