// Reach, through the real scene files: every carriable item and put-down place of every night gives its
// prompt to eyes 2 m from its middle with the aiming dot a few degrees off it.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/camera_helpers.h"
#include "flow/task_guide.h"
#include "interaction/cabinet.h"
#include "interaction/interaction_manager.h"
#include "interaction/inventory.h"
#include "levels/night_fixture.h"
#include "platform/core/physics_world.h"
#include "platform/physics/character.h"
#include "support/named_case.h"

namespace nn::game {
namespace {

using platform::SceneObject;
using platform::Vec3;

constexpr float kFrom = 2.0f;    // metres from the eyes to the thing's middle
constexpr float kOffDegrees = 4; // how far the dot sits off it

class Reach : public test::NightFixture, public ::testing::WithParamInterface<int> {
protected:
    void startNight(int night) {
        if (night > 1) return start(night - 1);
        world.useGameScenes();
        GameManager::currentLevel = 0;
        world.load(3);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
        world.tick(7.2);
    }
    KelInteractionManagerScript& hands() {
        return *at("KelInteractionManager")->get<KelInteractionManagerScript>();
    }
    std::string prompt() {
        return at("KelInteractionManager/UI/InteractionTextLabel/Text")->get<platform::Label>()->text;
    }
    Vec3 middle(const SceneObject& o) {
        if (auto* box = o.get<platform::BoxCollider>()) return o.position() + o.rotation() * box->center;
        return o.position();
    }
    platform::FirstPersonController& body() { return *at("Player")->get<platform::FirstPersonController>(); }
    float eyeHeight() { return at("Player/PlayerCam")->position().y - at("Player")->position().y; }

    // Stands in the thing's room where the eyes are kFrom from its middle and looks kOffDegrees beside
    // it, round the thing until the prompt shows. False when no place round it gives the prompt.
    bool promptsFromTwoMetres(const SceneObject& thing, const std::string& expected) {
        platform::PhysicsWorld* physics = world.engine().physics();
        const TaskGuide& guide = *at("Way")->get<TaskGuide>();
        const Vec3 c = middle(thing);
        const float floor = c.y > 2.5f ? 3.9f : 0.0f;
        const float eyeY = floor + eyeHeight();
        const float dy = c.y - eyeY;
        const float flat = std::sqrt(std::max(kFrom * kFrom - dy * dy, 0.25f));
        const std::uint32_t solid = physics->layerMask({"Default", "Interactable", "KelPickupObjects"});
        for (int i = 0; i < 24; ++i) {
            const float a = glm::radians(15.0f * static_cast<float>(i));
            const Vec3 eye{c.x + std::sin(a) * flat, eyeY, c.z + std::cos(a) * flat};
            const Vec3 feet{eye.x, floor + 0.02f, eye.z};
            if (guide.roomAt(eye) != guide.roomAt(c)) continue;
            if (glm::length(physics->depenetrateCapsule(0.3f, 1.8f, feet + Vec3(0, 0.95f, 0), solid,
                                                        at("Player"))) > 0.01f)
                continue;
            const Vec3 beside = glm::angleAxis(glm::radians(kOffDegrees), Vec3(0, 1, 0)) * (c - eye);
            body().teleport(feet, lookRotation(beside));
            world.frames(3);
            if (prompt() == expected) return true;
        }
        return false;
    }
    void openWhatHolds(SceneObject& thing) {
        for (SceneObject* p = &thing; p; p = p->parent()) {
            if (auto* cabinet = p->get<DemoCabinetScript>(); cabinet && !cabinet->isCabinetOpen()) {
                cabinet->openCabinet();
                world.tick(1.5);
            }
        }
    }
    void showAll(SceneObject& thing) {
        for (SceneObject* p = &thing; p; p = p->parent())
            if (!p->activeSelf()) p->setActive(true);
        world.frames(2);
    }
    // Taken into the hands as a player takes it: right before the eyes, interact.
    bool hold(SceneObject& pickup) {
        if (hands().currentHeldObject.get() == &pickup) return true;
        showAll(pickup);
        SceneObject* eyes = at("Player/PlayerCam");
        pickup.setPosition(eyes->position() + eyes->rotation() * Vec3(0, 0, 0.6f));
        world.frames(2);
        world.engine().input().tap(platform::Action::Interact);
        world.frames(2);
        return hands().currentHeldObject.get() == &pickup;
    }
};

TEST_P(Reach, EveryItemAndPutDownPlacePromptsFromTwoMetresAFewDegreesOff) {
    const int night = GetParam();
    startNight(night);
    const TaskGuide& guide = *at("Way")->get<TaskGuide>();

    std::vector<SceneObject*> items, places;
    auto add = [](std::vector<SceneObject*>& list, SceneObject* o) {
        if (o && std::find(list.begin(), list.end(), o) == list.end()) list.push_back(o);
    };
    for (const TaskGuide::Step& s : guide.steps) {
        if (s.level != night - 1) continue;
        for (SceneObject* o : {s.item.get(), s.place.get()}) {
            if (!o) continue;
            if (o->get<KelPutBackScript>())
                add(places, o);
            else if (o->get<KelInteractablePickupScript>() || o->get<KelInteractableInventoryItemScript>())
                add(items, o);
        }
    }
    ASSERT_FALSE(items.empty() && places.empty());

    int prompted = 0;
    for (SceneObject* item : items) {
        SCOPED_TRACE(item->name());
        showAll(*item);
        openWhatHolds(*item);
        const bool ok =
            promptsFromTwoMetres(*item, item->get<KelInteractableBaseScript>()->interactionString);
        EXPECT_TRUE(ok);
        prompted += ok;
    }
    for (SceneObject* place : places) {
        SCOPED_TRACE(place->name());
        auto* putBack = place->get<KelPutBackScript>();
        SceneObject* pickup = putBack->myPickupObject.get();
        ASSERT_NE(pickup, nullptr) << "a put-down place names what it takes";
        ASSERT_TRUE(hold(*pickup));
        const bool ok =
            promptsFromTwoMetres(*place, pickup->get<KelInteractablePickupScript>()->putBackString);
        EXPECT_TRUE(ok);
        prompted += ok;
        // Put down there, from where it stands: the hands are free for the next.
        world.engine().input().tap(platform::Action::Interact);
        world.frames(2);
        EXPECT_EQ(hands().currentHeldObject.get(), nullptr);
    }
    RecordProperty("prompted", prompted);
    RecordProperty("targets", static_cast<int>(items.size() + places.size()));
}

// The prompt and its caption name the key the player bound, in the controls table's words.
TEST_F(Reach, APromptNamesTheBoundKeyInTheControlsWords) {
    startNight(2);
    world.tick(0.5);
    auto& keys = world.engine().services().settings.bindings;
    SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
    openWhatHolds(*feeder);
    auto* aim = at("KelInteractionManager/UI/InteractionTextLabel/Text")->get<platform::Label>();
    auto* caption = at("KelInteractionManager/UI/MouseLMBHelperText")->get<platform::Label>();
    for (const char* key : {"E", "F"}) {
        keys.assign(platform::BoundAction::Interact, 0, key);
        ASSERT_TRUE(promptsFromTwoMetres(*feeder, "Take the feeder"));
        EXPECT_EQ(aim->badge, key);
        EXPECT_EQ(caption->text, "Interact");
        EXPECT_EQ(caption->badge, key);
    }
    EXPECT_EQ(at("KelInteractionManager/UI/MouseRMBHelperText")->get<platform::Label>()->badge, "Left Shift");
}

INSTANTIATE_TEST_SUITE_P(Nights, Reach, ::testing::Range(1, 10),
                         nn::testing::caseName.by([](int night) { return "Night" + std::to_string(night); }));

} // namespace
} // namespace nn::game
