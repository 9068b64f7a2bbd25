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

// The whole of a large thing answers the aim, not only its middle: the dot on any part of a door's leaf,
// of the fridge's door or of the baby (between the crib's bars too) gives the prompt, from where a player
// stands to use it, the eyes out to 2 m from its middle.
TEST_F(Reach, EveryPartOfALargeThingAnswersTheAim) {
    struct Case {
        int night;
        const char* thing;
        Vec3 side; // a place on the floor on the side the player comes from
        float far; // how far back the player may stand in that room
        const char* prompt;
    };
    const Case cases[] = {
        {1, "House/Kitchen/Kitchen door/Hinge/Leaf", {91.2f, 0, 156.9f}, 2.0f, "Open the door."},
        {1, "House/Kitchen/Fridge/FridgeDoor/Panel", {94.9f, 0, 162.9f}, 2.0f, "Open the door."},
        {1, "House/Living room/Play room door/Hinge/Leaf", {88.4f, 0, 161.4f}, 2.0f, "Open the door."},
        {1, "Levels/Night 1/Baby", {91.0f, 0, 158.0f}, 2.0f, "Pick up the baby"},
        {3, "House/Upstairs/Nap room/BabyT", {85.5f, 3.9f, 162.1f}, 2.0f, "Pick up the baby"},
        {3, "House/Upstairs/Nap room/BabyT", {84.9f, 3.9f, 160.6f}, 1.6f, "Pick up the baby"},
        {3,
         "House/Upstairs/Nap room/Changing room door/Hinge/Leaf",
         {83.6f, 3.9f, 159.6f},
         2.0f,
         "Open the door."},
        // The landing is narrow: farther back, the gallery's rail stands between.
        {3,
         "House/Upstairs/Washroom/Washroom door/Hinge/Leaf",
         {92.9f, 3.9f, 163.2f},
         1.6f,
         "Open the door."},
    };
    int night = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thing);
        if (c.night != night) startNight(night = c.night);
        SceneObject* thing = at(c.thing);
        showAll(*thing);
        auto* box = thing->get<platform::BoxCollider>();
        ASSERT_NE(box, nullptr);
        const Vec3 mid = middle(*thing);
        const Vec3 away = glm::normalize(Vec3(c.side.x - mid.x, 0, c.side.z - mid.z));
        std::vector<std::string> missed;
        const float dy = mid.y - (c.side.y + eyeHeight());
        // From the eyes to its middle, as the reach is measured.
        for (float from : {1.5f, c.far}) {
            const float flat = std::sqrt(std::max(from * from - dy * dy, 0.25f));
            const Vec3 feet = Vec3(mid.x, c.side.y + 0.02f, mid.z) + away * flat;
            // Points across the thing's box, most of the way to its edges, on its middle plane.
            for (float u : {-0.4f, 0.0f, 0.4f}) {
                for (float v : {-0.4f, 0.0f, 0.4f}) {
                    const Vec3 local = box->center + box->size * Vec3(u, v, 0);
                    const Vec3 point = thing->position() + thing->rotation() * (local * thing->localScale());
                    body().teleport(feet, lookRotation(point - at("Player/PlayerCam")->position()));
                    world.frames(1);
                    body().teleport(feet, lookRotation(point - at("Player/PlayerCam")->position()));
                    world.frames(3);
                    if (prompt() != c.prompt)
                        missed.push_back(std::to_string(from) + " m, (" + std::to_string(u) + ", " +
                                         std::to_string(v) + ")");
                }
            }
        }
        EXPECT_TRUE(missed.empty()) << missed.size() << " of 18 points give no prompt, the first at "
                                    << (missed.empty() ? "" : missed.front());
    }
}

// The open fridge's door beside the feeder does not take the aim from it: the task's own thing forgives
// more, so a dot that strays onto the door a little still gives the feeder.
TEST_F(Reach, TheOpenFridgeDoorDoesNotHideTheFeederFromTheAim) {
    startNight(1);
    world.tick(3.2); // the task names the feeder
    SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
    openWhatHolds(*feeder);
    SceneObject* panel = at("House/Kitchen/Fridge/FridgeDoor/Panel");
    const Vec3 feet{94.6f, 0.02f, 162.2f};
    body().teleport(feet, platform::Quat(1, 0, 0, 0));
    world.frames(1);
    const Vec3 eye = at("Player/PlayerCam")->position();
    const Vec3 toFeeder = glm::normalize(feeder->position() - eye);
    // Ten degrees off the feeder, toward the open door's leaf.
    const Vec3 toPanel = glm::normalize(middle(*panel) - eye);
    const Vec3 axis = glm::normalize(glm::cross(toFeeder, toPanel));
    const Vec3 aim = glm::angleAxis(glm::radians(10.0f), axis) * toFeeder;
    body().teleport(feet, lookRotation(aim));
    world.frames(3);
    EXPECT_EQ(prompt(), "Take the feeder");
}

// A held thing walked up to a wall stays this side of it, in sight, rather than sinking into it.
TEST_F(Reach, AHeldThingStaysThisSideOfAWall) {
    startNight(3);
    SceneObject* baby = at("House/Upstairs/Nap room/BabyT");
    ASSERT_TRUE(hold(*baby));
    platform::PhysicsWorld* physics = world.engine().physics();
    // Facing the nap room's west wall from a step away, then with the nose almost on it.
    for (float off : {0.9f, 0.45f}) {
        SCOPED_TRACE(off);
        const Vec3 feet{82.1f + off, 3.92f, 161.0f};
        body().teleport(feet, lookRotation({-1, -0.3f, 0}));
        world.frames(3);
        const Vec3 eye = at("Player/PlayerCam")->position();
        const Vec3 toBaby = baby->position() - eye;
        platform::RaycastHit wall;
        platform::QueryOptions options;
        options.ignore = at("Player");
        ASSERT_TRUE(
            physics->raycast(eye, glm::normalize(toBaby), 3, physics->layerMask({"Default"}), wall, options));
        EXPECT_LT(glm::length(toBaby) + 0.1f, wall.distance) << "its middle and near side before the wall";
        EXPECT_EQ(hands().currentHeldObject.get(), baby);
    }
}

// With the feeder in hand, the place the baby is fed at answers the aim from 2 m, and Interact feeds it
// as walking the feeder in does: the night's feeding step takes the feeder. (Nights 6 and 9 arm theirs
// after earlier steps, which this leaves out.)
TEST_F(Reach, TheFeedingPlaceAnswersTheAimWithTheFeederInHand) {
    struct Case {
        int night;
        const char* place;
    };
    for (Case c : {Case{1, "Levels/Night 1/Feeding"}, Case{2, "Levels/Night 2/L22"},
                   Case{8, "Levels/Night 8/Feeding"}}) {
        SCOPED_TRACE(c.place);
        startNight(c.night);
        SceneObject* place = at(c.place);
        showAll(*place);
        SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
        standAside();
        EXPECT_FALSE(promptsFromTwoMetres(*place, "Feed the baby")) << "nothing to give with empty hands";
        ASSERT_TRUE(hold(*feeder));
        ASSERT_TRUE(promptsFromTwoMetres(*place, "Feed the baby"));
        const platform::ObjectRef taken(feeder);
        world.engine().input().tap(platform::Action::Interact);
        world.frames(3);
        // Some nights hide the feeder, others remove it.
        EXPECT_TRUE(!taken || !taken->activeInHierarchy()) << "the step took the feeder";
        EXPECT_EQ(hands().currentHeldObject.get(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Nights, Reach, ::testing::Range(1, 10),
                         nn::testing::caseName.by([](int night) { return "Night" + std::to_string(night); }));

} // namespace
} // namespace nn::game
