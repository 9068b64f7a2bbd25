#pragma once

// A night of the real gameplay scene, handed over to the player, with the moves the tests make in
// place of walking: the player's body put somewhere, a pickup carried (a trigger following the view) or
// set down (solid again), the feeder brought somewhere.

#include <string>

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "interaction/pickup.h"
#include "keys/persisted_keys.h"
#include "platform/core/audio.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace nn::game::test {

class NightFixture : public ::testing::Test {
protected:
    using SceneObject = platform::SceneObject;
    using Vec3 = platform::Vec3;

    // The baby of the nights that start in the nap room.
    static constexpr const char* kBaby = "House/Upstairs/Nap room/BabyT";

    // The scene at the level index, played up to the hand-over after the start text.
    void start(int level) {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
        world.store.setInt(keys::Music, 1);
        world.store.setInt(keys::VibrateMode, 1);
        GameManager::currentLevel = level;
        world.load(3);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
        world.tick(level == 0 ? 7.2 : 3.1); // the first night opens on its intro cut
        ASSERT_TRUE(active("Levels/Night " + std::to_string(level + 1)));
    }

    SceneObject* at(const std::string& path) {
        SceneObject* o = world.at(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool active(const std::string& path) { return at(path)->activeInHierarchy(); }
    bool armed(const std::string& path) { return at(path)->get<platform::BoxCollider>()->enabled(); }
    bool playing(const std::string& path) { return at(path)->get<platform::SoundSource>()->isPlaying(); }
    void stopSound(const std::string& path) { at(path)->get<platform::SoundSource>()->stop(); }
    std::string popup() { return gm->startPopup->activeSelf() ? gm->StartText->text : std::string(); }
    std::string task() { return gm->Level4Text->text; }

    // The player's body, standing at a place (the feet) or in the middle of a volume.
    void stand(Vec3 feet) {
        at("Player")->setPosition(feet);
        world.frames(3);
    }
    void standIn(const std::string& volume) { stand(at(volume)->position() - Vec3(0, 0.9f, 0)); }
    // Out of the way, on the ground floor's south side.
    void standAside() { stand({90.2f, 0.1f, 154.4f}); }

    void carry(SceneObject& o, Vec3 to) {
        auto* pickup = o.get<KelInteractablePickupScript>();
        if (!pickup->pickedUp) pickup->takeInHands();
        o.setPosition(to);
        world.frames(3);
    }
    void carry(const std::string& path, Vec3 to) { carry(*at(path), to); }
    void putDown(SceneObject& o) {
        o.get<KelInteractablePickupScript>()->putDown();
        world.frames(3);
    }
    // A baby carried into a volume and set down there.
    void putDownIn(const std::string& baby, const std::string& volume) {
        carry(baby, at(volume)->position());
        putDown(*at(baby));
    }
    void bringFeederTo(const std::string& volume) {
        SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
        feeder->setActive(true);
        carry(*feeder, at(volume)->position());
    }

    int completions() {
        int n = 0;
        for (const auto& e : world.analytics.events)
            n += e.kind == "progression" && e.status == "complete";
        return n;
    }

    testing::TestWorld world;
    GameManager* gm = nullptr;
};

} // namespace nn::game::test
