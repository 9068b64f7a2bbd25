/*
 * Small independent scene scripts: one loads the following scene as soon as it starts, one writes
 * the current level's number on a label, and one resets a list of pick-up points so that only the
 * first has its collider enabled.
 */
#include "flow/scene_flow.h"

#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"

namespace nn::game {

void Tutorial::start() {
    SkipButton();
}

void Tutorial::SkipButton() {
    if (services().store.getInt(keys::Sounds) == 1 && Click) Click->play();
    if (skipbut) {
        if (auto* b = skipbut->get<platform::Button>()) b->usable = false;
    }
    engine().loadScene(engine().activeSceneIndex() + 1);
}

void Level::UpdateLevel() {
    platform::SceneObject* o = engine().find("GameLevel");
    auto* label = o ? o->get<platform::Label>() : nullptr;
    if (!label) {
        services().log.error("Level: no active label named GameLevel");
        return;
    }
    // The level index counts from 0, so index 4 reads "Level 5".
    label->text = "Level " + std::to_string(GameManager::currentLevel + 1);
}

void LevelFiveScript::start() {
    claimInstance(this);
    Pointsnumber = 0;
}

void LevelFiveScript::ReplaySetting() {
    Pointsnumber = 0;
    auto colliderOf = [](const platform::ObjectRef& o) -> platform::Collider* {
        return o ? o->get<platform::Collider>() : nullptr;
    };
    // Every collider goes off before the first comes on, so a replay from halfway leaves no later
    // point armed.
    for (const platform::ObjectRef& p : Pickuppoints) {
        if (auto* c = colliderOf(p)) c->setEnabled(false);
    }
    if (!Pickuppoints.empty()) {
        if (auto* c = colliderOf(Pickuppoints.front())) c->setEnabled(true);
    }
}

} // namespace nn::game
