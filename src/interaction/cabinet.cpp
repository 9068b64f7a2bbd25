#include "interaction/cabinet.h"

#include "flow/game_manager.h"
#include "flow/persisted_keys.h"
#include "levels/l5_almari.h"
#include "levels/l5_baby.h"
#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"

namespace nn::game {

namespace {

void show(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

void play(const platform::CompRef<platform::SoundSource>& source) {
    if (auto* s = source.get()) s->play();
}

} // namespace

void DemoCabinetScript::setOpenerLabel(const char* text) {
    auto* opener = doorOpenerLeft ? doorOpenerLeft->get<KelInteractableActivateScript>() : nullptr;
    if (!opener) {
        services().log.error("DemoCabinetScript:: '" + object().name() +
                             "' has no doorOpenerLeft with an activatable interactable");
        return;
    }
    opener->interactionString = text;
}

void DemoCabinetScript::fire(const char* first, const char* second) {
    auto* animator = object().get<platform::AnimationController>();
    if (!animator) {
        services().log.error("DemoCabinetScript:: '" + object().name() + "' has no animation controller");
        return;
    }
    animator->setTrigger(first);
    animator->setTrigger(second);
}

void DemoCabinetScript::openCabinet() {
    GameManager* gm = GameManager::instance;
    if (GameManager::currentLevel == 8 && gm) show(gm->feeder, true);
    // Outside level 5 no L5Almari is live; an "Almari" cabinet there is an ordinary one.
    if (object().compareTag("Almari") && L5Almari::instance && L5Almari::instance->L5Bool) almariScare();
    setOpenerLabel("Close the door.");
    fire("OpenCabinet", "OpenCab");
}

void DemoCabinetScript::almariScare() {
    L5Almari& level = *L5Almari::instance;
    GameManager* gm = GameManager::instance;
    if (gm) {
        show(gm->feeder, true);
        if (gm->Level4Text) gm->Level4Text->text = "Pacify the baby. Bring the feeder.";
    }
    show(level.Bats, true);
    level.L5Bool = false;
    show(level.Realbaby, false);
    if (L5Baby::instance) show(L5Baby::instance->dummy5, false);
    show(level.HorrorBaby, true);
    if (level.WallScary.size() < level.WallReal.size())
        services().log.error("DemoCabinetScript:: L5Almari.WallScary has fewer entries than WallReal");
    for (std::size_t i = 0; i < level.WallReal.size(); ++i) {
        show(level.WallReal[i], false);
        if (i < level.WallScary.size()) show(level.WallScary[i], true);
    }
    if (gm) {
        play(gm->shocksound);
        play(gm->BGMSound);
    }
    startSequence(Bats());
}

platform::Sequence DemoCabinetScript::Bats() {
    co_await wait(5);
    if (L5Almari::instance) show(L5Almari::instance->Bats, false);
}

void DemoCabinetScript::closeCabinet() {
    setOpenerLabel("Open the door.");
    fire("CloseCabinet", "CloseCab");
}

void DemoCabinetInteractionScript::awake() {
    // The plain creation step: a handle stays usable while the player carries something.
    KelInteractableBaseScript::awake();
    canInteractWithWhileHoldingObject = true;
    interactionType = eInteractionType::ACTIVATE;
    if (!cabinet)
        services().log.error("DemoCabinetInteractionScript:: the cabinet object of '" + object().name() +
                             "' cannot be found");
}

void DemoCabinetInteractionScript::playOwn(const platform::ClipRef& clip) {
    auto* source = object().get<platform::SoundSource>();
    if (!source) return;
    source->clip = clip;
    source->play();
}

void DemoCabinetInteractionScript::activate() {
    auto* target = cabinet ? cabinet->get<DemoCabinetScript>() : nullptr;
    if (!target) {
        // Already reported at creation when the reference is missing.
        if (cabinet)
            services().log.error("DemoCabinetInteractionScript:: '" + cabinet->name() +
                                 "' carries no DemoCabinetScript");
        return;
    }
    if (target->cabinetOpen) {
        target->closeCabinet();
        playOwn(cabinetClose);
        return;
    }
    target->openCabinet();
    playOwn(cabinetOpen);
    startSequence(Delay());
}

platform::Sequence DemoCabinetInteractionScript::Delay() {
    co_await wait(1);
    if (!object().compareTag("UpdoorFree")) co_return;
    int level = GameManager::currentLevel;
    auto& store = services().store;
    if ((level == 4 || level == 7) && store.getInt(keys::Ekbaar) == 0) {
        store.setInt(keys::Ekbaar, 1);
        if (GameManager* gm = GameManager::instance) play(gm->Scream);
    }
}

} // namespace nn::game
