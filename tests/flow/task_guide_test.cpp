// The task in view and the way to it, through the real gameplay scene: the objective line, the new-task
// banner, the way a hint shows, the room names, the lights over the places, the prompts kept out of popups.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "flow/camera_helpers.h"
#include "flow/task_guide.h"
#include "levels/level_steps.h"
#include "levels/night_fixture.h"
#include "platform/core/physics_world.h"
#include "platform/physics/character.h"
#include "support/named_case.h"

namespace nn::game {
namespace {

using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

class TheWay : public test::NightFixture {
protected:
    void startNight(int night) {
        if (night > 1) return start(night - 1);
        world.useGameScenes();
        GameManager::currentLevel = 0;
        world.load(3);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
        world.tick(7.2); // the opening cut, the caption and the start text
        ASSERT_TRUE(active("Levels/Night 1"));
    }
    TaskGuide& guide() { return *at("Way")->get<TaskGuide>(); }
    std::string objective() { return active("Canvas/HUD/Objective") ? label("Canvas/HUD/Objective") : ""; }
    std::string banner() { return active("Canvas/HUD/NewTask") ? label("Canvas/HUD/NewTask/Text") : ""; }
    std::string label(const std::string& path) { return at(path)->get<platform::Label>()->text; }
    bool wayShown() {
        const bool on = active("Player/PlayerCam/Compass");
        EXPECT_EQ(active("Canvas/HUD/Direction"), on);
        return on;
    }
    Vec3 next() { return at("Way/Next")->position(); }
    Vec3 point(const std::string& name) { return at("Way/Points/" + name)->position(); }
    // The eyes a standing player looks from, at a place on the floor.
    void eyesAt(Vec3 feet) { stand(feet); }
};

TEST_F(TheWay, TheObjectiveLineKeepsTheTaskAndTheBannerAnnouncesEachNewOne) {
    startNight(1);
    ASSERT_EQ(task(), "");
    EXPECT_EQ(objective(), "Feed the baby from the feeder\nthe feeder: downstairs kitchen, in the fridge")
        << "from the hand-over, before the night writes its first task";
    EXPECT_EQ(banner(), "") << "not news yet";
    world.tick(3.1);
    EXPECT_EQ(task(), "- Feed the baby from the feeder in the fridge");
    EXPECT_EQ(objective(), "Feed the baby from the feeder\nthe feeder: downstairs kitchen, in the fridge")
        << "what to do, and where";
    EXPECT_EQ(banner(), "Feed the baby from the feeder in the fridge");
    world.tick(guide().bannerSeconds + 0.2);
    EXPECT_EQ(banner(), "") << "the banner goes";
    EXPECT_EQ(label("Canvas/Pause/Task"), objective()) << "the pause panel says it too";
    EXPECT_EQ(objective(), "Feed the baby from the feeder\nthe feeder: downstairs kitchen, in the fridge")
        << "the objective stays";

    // The feeding announces the nap on the popup: the banner waits until the popup has gone.
    bringFeederTo("Levels/Night 1/Feeding");
    world.tick(0.5);
    ASSERT_NE(popup(), "");
    EXPECT_EQ(banner(), "");
    world.tick(1.2);
    EXPECT_EQ(popup(), "");
    EXPECT_EQ(banner(), "Take the baby to the room on first floor for a nap.");
    EXPECT_EQ(objective(),
              "Take the baby to the room on first floor for a nap\nthe baby: downstairs living room, "
              "in the bouncer");
}

// Steps that change the task with no popup of their own still announce it.
TEST_F(TheWay, AStepWithoutAPopupAnnouncesItsTask) {
    struct Case {
        int night;
        const char* volume;
        double after;
        const char* announced;
    };
    for (Case c :
         {Case{3, "Levels/Night 3/Changing room door", 0.1, "Catch the diaper and change baby's diaper."},
          Case{6, "Levels/Night 6/Kitchen", 1.2, "Find the key to get out."}}) {
        SCOPED_TRACE(c.night);
        startNight(c.night);
        world.tick(guide().bannerSeconds + 2.5); // the night's first task, announced and gone
        at(c.volume)->setActive(true);
        standIn(c.volume);
        world.tick(c.after);
        EXPECT_EQ(banner(), c.announced);
        const std::string what = c.announced;
        EXPECT_EQ(objective().substr(0, objective().find('\n')), what.substr(0, what.size() - 1));
        world.load(0);
    }
}

TEST_F(TheWay, AHintShowsTheWayFromTheItemToThePlaceAndKeepsItWhileItIsWalked) {
    startNight(1);
    world.tick(3.1 + guide().bannerSeconds);
    EXPECT_FALSE(wayShown());
    gm->hintshow();
    world.frames(2);
    ASSERT_TRUE(wayShown());
    EXPECT_TRUE(active("Canvas/HUD/Objective")) << "the objective stays, the hint's whole task line under it";
    const Vec3 feeder = at("House/Kitchen/Fridge/Feeder")->position();
    EXPECT_LT(glm::distance(at("Way/Destination")->position(), feeder), 0.01f) << "first to the feeder";
    // From the living room the kitchen is reached by its door.
    eyesAt({90.3f, 0.05f, 155.2f});
    EXPECT_LT(glm::distance(next(), point("Kitchen door")), 0.01f);
    world.tick(0.3); // the trail is laid again
    const std::vector<Vec3> trail = guide().crumbsShown();
    ASSERT_GE(trail.size(), 4u);
    EXPECT_LT(glm::distance(Vec2(trail.back().x, trail.back().z), Vec2(feeder.x, feeder.z)), 1.0f)
        << "the trail goes all the way";
    for (Vec3 c : trail) {
        if (glm::distance(Vec2(c.x, c.z), Vec2(feeder.x, feeder.z)) > 1.2f) {
            EXPECT_LT(c.y, 0.2f) << "on the floor, not in the air";
        }
    }
    eyesAt({94.0f, 0.05f, 159.0f});
    EXPECT_LT(glm::distance(next(), feeder), 0.01f) << "in the kitchen, straight to it";

    // Carried, the feeder is brought to the baby.
    carry(*at("House/Kitchen/Fridge/Feeder"), {94.0f, 1.0f, 159.0f});
    EXPECT_LT(
        glm::distance(at("Way/Destination")->position(), at("Levels/Night 1/Bouncer/BabyDummy")->position()),
        0.01f);
    world.tick(5.1);
    EXPECT_FALSE(active("Canvas/HUD/TaskLine")) << "the hint's task line is gone";
    EXPECT_TRUE(wayShown()) << "the way outlasts it";
    world.tick(guide().waySeconds - 5.0);
    EXPECT_FALSE(wayShown()) << "its seconds over and not walked: the way goes";
    EXPECT_TRUE(guide().crumbsShown().empty());
    EXPECT_TRUE(active("Canvas/HUD/Objective"));

    // Walked, it stays past its seconds; stood still again, it goes.
    world.tick(0.5);
    gm->hintshow();
    world.frames(2);
    // Short of the baby: at its side the feeder would feed it and end the task.
    for (Vec3 feet : {Vec3{94.0f, 0.05f, 158.4f}, Vec3{93.6f, 0.05f, 157.8f}, Vec3{93.2f, 0.05f, 157.3f},
                      Vec3{92.8f, 0.05f, 157.0f}, Vec3{92.3f, 0.05f, 156.9f}}) {
        world.tick(2.0);
        stand(feet);
    }
    world.tick(0.5);
    EXPECT_TRUE(wayShown()) << "followed for 10.5 s";
    world.tick(guide().wayIdleSeconds + 0.2);
    EXPECT_FALSE(wayShown()) << "not followed for its idle seconds";
}

// A goal on the other floor: no marker seen through the floor, the pointer says which floor, the arrow
// turns the player left or right rather than down through the floor, and the trail climbs the stairs.
TEST_F(TheWay, AGoalOnTheOtherFloorIsNamedNotMarkedThroughTheFloor) {
    startNight(1);
    world.tick(3.1 + guide().bannerSeconds);
    bringFeederTo("Levels/Night 1/Feeding");
    world.tick(3.5);
    ASSERT_EQ(task(), "- Take the baby to the room on first floor for a nap.");
    carry("Levels/Night 1/Baby", {90.5f, 1.0f, 157.0f});
    gm->hintshow();
    // In the living room, facing the front of the house, away from the stairs behind.
    at("Player")->get<platform::FirstPersonController>()->teleport({90.5f, 0.05f, 160.0f},
                                                                   lookRotation(Vec3(0, 0, -1)));
    world.tick(0.3);
    ASSERT_TRUE(wayShown());
    EXPECT_FALSE(active("Way/Destination")) << "the crib is upstairs: no marker through the ceiling";
    ASSERT_TRUE(active("Canvas/HUD/Direction/Pointer/Floor"));
    EXPECT_EQ(label("Canvas/HUD/Direction/Pointer/Floor"), "upstairs");
    const std::string arrow = label("Canvas/HUD/Direction/Pointer");
    EXPECT_TRUE(arrow == "\u2190" || arrow == "\u2192") << "turn left or right, not " << arrow;
    const std::vector<Vec3> trail = guide().crumbsShown();
    const Vec3 crib = at("Levels/Night 1/BabyPutBack Crib")->position();
    ASSERT_FALSE(trail.empty());
    EXPECT_GT(trail.back().y, 3.8f) << "it ends upstairs";
    EXPECT_LT(glm::distance(Vec2(trail.back().x, trail.back().z), Vec2(crib.x, crib.z)), 1.0f);
    EXPECT_TRUE(std::any_of(trail.begin(), trail.end(), [](Vec3 c) { return c.y > 0.5f && c.y < 3.5f; }))
        << "by the stairs";

    // Upstairs, the marker is back and the word goes.
    stand({85.5f, 3.95f, 162.1f});
    world.frames(2);
    EXPECT_TRUE(active("Way/Destination"));
    EXPECT_FALSE(active("Canvas/HUD/Direction/Pointer/Floor"));
}

TEST_F(TheWay, AWayToTheOtherFloorGoesByTheStairsAndTheDoors) {
    startNight(1);
    world.tick(3.1);
    auto& g = guide();
    const Vec3 crib = at("Levels/Night 1/BabyPutBack Crib")->position();
    const Vec3 kitchen = at("House/Kitchen/Fridge/Feeder")->position();
    // Night 3's walk from the tub to the clean diaper in the changing room, behind the nap room.
    const Vec3 diaper = Vec3(83.5f, 4.9f, 157.5f);
    struct Case {
        const char* where;
        Vec3 eyes, goal;
        const char* next; // a point of the way, or empty for the goal itself
    };
    for (Case c : {Case{"living room, to the crib", {90.5f, 1.6f, 157.5f}, crib, "Stairs foot"},
                   Case{"kitchen, to the crib", {94.5f, 1.6f, 160.0f}, crib, "Kitchen door"},
                   Case{"landing, to the crib", {88.0f, 5.5f, 165.5f}, crib, "Nap room door"},
                   Case{"nap room, to the crib", {84.0f, 5.5f, 162.5f}, crib, ""},
                   Case{"nap room, to the fridge", {84.0f, 5.5f, 162.5f}, kitchen, "Nap room door"},
                   Case{"landing, to the fridge", {88.0f, 5.5f, 165.5f}, kitchen, "Stairs head"},
                   Case{"on the stairs, to the crib", {91.8f, 3.0f, 162.0f}, crib, "Nap room door"},
                   Case{"washroom, to the diaper", {95.5f, 5.5f, 162.5f}, diaper, "Washroom door"},
                   Case{"corridor, to the diaper", {93.0f, 5.5f, 161.0f}, diaper, "Corridor"},
                   // Just through the hall's opening, the arrow turns on to the kitchen's door, not back.
                   Case{"hall, just past its opening", {89.4f, 1.6f, 164.5f}, kitchen, "Kitchen door"},
                   // The changing room is seen across the gallery's void; the way goes round by the landing.
                   Case{"corridor, across the gallery", {92.9f, 5.5f, 156.0f}, diaper, "Corridor"},
                   Case{"landing, to the diaper", {90.0f, 5.5f, 165.5f}, diaper, "Nap room door"},
                   Case{"nap room, to the diaper", {86.0f, 5.5f, 162.0f}, diaper, "Changing room door"},
                   Case{"changing room, to the diaper", {84.5f, 5.5f, 156.0f}, diaper, ""}}) {
        Vec3 want = *c.next ? point(c.next) : c.goal;
        EXPECT_LT(glm::distance(g.nextPoint(c.goal, c.eyes), want), 0.01f) << c.where;
    }
}

TEST_F(TheWay, ARoomSaysItsNameTheFirstTimeThePlayerWalksIn) {
    startNight(2);
    world.tick(3.5);
    stand({94.0f, 0.05f, 159.0f});
    ASSERT_TRUE(active("Canvas/HUD/Room"));
    EXPECT_EQ(label("Canvas/HUD/Room"), "Kitchen");
    world.tick(guide().roomNameSeconds + 0.1);
    EXPECT_FALSE(active("Canvas/HUD/Room"));
    standAside();
    stand({94.0f, 0.05f, 159.0f});
    EXPECT_FALSE(active("Canvas/HUD/Room")) << "once is enough";
}

// Doorways near and in view say where they lead; the room the player is in stays small in a corner.
TEST_F(TheWay, DoorwaysInViewNameTheRoomsTheyLeadTo) {
    startNight(1);
    world.tick(3.5 + guide().bannerSeconds); // the first task announced and its banner gone
    auto signsShown = [&] {
        std::set<std::string> names;
        for (int i = 1; i <= 3; ++i) {
            const std::string path = "Canvas/HUD/Signs/Sign " + std::to_string(i);
            if (active(path)) names.insert(label(path));
        }
        return names;
    };
    struct Case {
        const char* where;
        Vec3 feet, lookAt;
        std::set<std::string> signs;
        const char* here;
    };
    const Case cases[] = {
        {"living room, facing the kitchen door",
         {91.0f, 0.05f, 156.3f},
         {92.45f, 1.2f, 156.85f},
         {"Kitchen"},
         "Living room \u00B7 downstairs"},
        {"kitchen, facing its door",
         {94.0f, 0.05f, 157.0f},
         {92.45f, 1.2f, 156.85f},
         {"Living room"},
         "Kitchen \u00B7 downstairs"},
        {"living room, facing the stairs",
         {90.3f, 0.05f, 156.0f},
         {91.8f, 1.2f, 158.6f},
         {"Kitchen", "Stairs up"},
         "Living room \u00B7 downstairs"},
        {"living room, facing the hall",
         {90.0f, 0.05f, 160.0f},
         {89.3f, 1.2f, 164.0f},
         {"Entrance hall"},
         "Living room \u00B7 downstairs"},
        {"living room, facing the wall",
         {89.0f, 0.05f, 156.0f},
         {88.8f, 1.6f, 153.0f},
         {},
         "Living room \u00B7 downstairs"},
        {"landing, facing the nap room door",
         {88.0f, 3.95f, 165.5f},
         {85.05f, 5.1f, 164.0f},
         {"Nap room"},
         "Landing \u00B7 upstairs"},
        {"half way up the stairs", {91.8f, 1.3f, 162.2f}, {91.8f, 5.1f, 165.0f}, {}, "Stairs"},
        // The washroom's door is seen over the stairwell; the way to it is the corridor's.
        {"landing, facing the washroom door",
         {89.5f, 3.95f, 165.5f},
         {93.65f, 5.1f, 163.05f},
         {"Corridor", "Stairs down"},
         "Landing \u00B7 upstairs"},
        {"nap room, right before its door",
         {85.05f, 3.95f, 163.4f},
         {85.05f, 5.1f, 164.5f},
         {"Landing"},
         "Nap room \u00B7 upstairs"},
    };
    auto* body = at("Player")->get<platform::FirstPersonController>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const Vec3 eye = c.feet + Vec3(0, 1.6f, 0);
        body->teleport(c.feet, lookRotation(Vec3(c.lookAt.x, eye.y, c.lookAt.z) - eye));
        world.frames(3);
        EXPECT_EQ(signsShown(), c.signs);
        EXPECT_EQ(label("Canvas/HUD/Here"), c.here);
    }
    // Nothing over the banner of a new task.
    body->teleport(cases[0].feet, lookRotation(Vec3(1, 0, 0.4f)));
    steps::setTask("- A word");
    world.frames(3);
    EXPECT_TRUE(active("Canvas/HUD/NewTask"));
    EXPECT_TRUE(signsShown().empty());
}

// Nights 6 and 9 light the room downstairs while the baby is carried to it, as the others do.
TEST_F(TheWay, TheRoomDownstairsIsLitWhileTheBabyIsCarriedThere) {
    struct Case {
        int night;
        const char* volume;
    };
    for (Case c : {Case{6, "Levels/Night 6/Room downstairs"}, Case{9, "Levels/Night 9/Changing"}}) {
        SCOPED_TRACE(c.night);
        startNight(c.night);
        world.tick(2.2);
        const std::string light = "Levels/Night " + std::to_string(c.night) + "/Indication";
        EXPECT_FALSE(active(light));
        carry("House/Upstairs/Nap room/BabyT", {91.0f, 1.0f, 158.0f});
        EXPECT_TRUE(active(light));
        putDownIn("House/Upstairs/Nap room/BabyT", c.volume);
        world.frames(2);
        EXPECT_FALSE(active(light)) << "the step is done";
        world.load(0);
    }
}

TEST_F(TheWay, NoPromptIsDrawnOverTheStartPopup) {
    startNight(2);
    auto* prompt = at("Canvas/HUD/LockedText")->get<platform::Label>();
    auto* aim = at("KelInteractionManager/UI/InteractionTextLabel/Text")->get<platform::Label>();
    // The zoom control's icon and its words, shown in play: the icon goes with its words, never alone.
    auto* icon = at("KelInteractionManager/UI/MouseRMBHelperIcon")->get<platform::Image>();
    ASSERT_TRUE(active("KelInteractionManager/UI/MouseRMBHelperIcon"));
    steps::announce("A word");
    world.frames(2);
    EXPECT_FALSE(prompt->enabled());
    EXPECT_FALSE(aim->enabled());
    EXPECT_FALSE(icon->enabled());
    steps::hidePopup();
    world.frames(2);
    EXPECT_TRUE(prompt->enabled());
    EXPECT_TRUE(aim->enabled());
    EXPECT_TRUE(icon->enabled());
}

// Every task a night's own script expects has its way, on that night, and every way leads somewhere.
TEST_F(TheWay, EveryTaskOfEveryNightHasItsWay) {
    startNight(2);
    const TaskGuide& g = guide();
    for (const TaskGuide::Step& s : g.steps)
        EXPECT_TRUE(s.place) << s.task;
    const std::regex expectTask(R"re(^expect task "(.+)"$)re");
    for (int night = 1; night <= 9; ++night) {
        GameManager::currentLevel = night - 1;
        std::ifstream in(std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(night) +
                         ".txt");
        ASSERT_TRUE(in) << night;
        std::string line;
        int tasks = 0;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_match(line, m, expectTask)) continue;
            ++tasks;
            EXPECT_NE(g.stepFor(m[1]), nullptr) << "night " << night << ": " << m[1];
        }
        EXPECT_GT(tasks, 0) << night;
    }
    GameManager::currentLevel = 1;
}

// Every step of every night says where its place is, on which floor and in which room, and where its
// item lies while it is still to be fetched.
struct WhereCase {
    int night;
    const char* task;
    const char* item; // the floor and room of the item, or empty for a step without one
    const char* place;
};
const WhereCase kWhere[] = {
    {1, "- Feed the baby from the feeder in the fridge", "downstairs kitchen", "downstairs living room"},
    {1, "- Take the baby to the room on first floor for a nap.", "downstairs living room",
     "upstairs nap room"},
    {1, "-Take some rest on sofa downstairs.", "", "downstairs living room"},
    {2, "- Feed the baby from the feeder in the fridge.", "downstairs kitchen", "downstairs kitchen"},
    {3, "- Take the baby to the washroom tub to change diaper.", "upstairs nap room", "upstairs washroom"},
    {3, "- Change baby's diaper by putting on the new one.", "", "upstairs changing room"},
    {3, "- Catch the diaper and change baby's diaper.", "upstairs landing", "upstairs washroom"},
    {4, "- Take the baby to the play room on the ground floor.", "upstairs nap room", "downstairs play room"},
    {4, "- Find the baby's toy car.", "", "downstairs play room"},
    {4, "- Find the baby's horse.", "", "downstairs play room"},
    {4, "- Find the baby's ball.", "", "upstairs landing"},
    {4, "- Go to the baby in the room below.", "", "downstairs play room"},
    {5, "- Change baby's clothes in the room upstairs.", "upstairs nap room", "upstairs changing room"},
    {5, "- Grab the baby's clothes from the cupboard.", "", "upstairs changing room"},
    {5, "Pacify the baby. Bring the feeder.", "downstairs kitchen", "upstairs changing room"},
    {5, "- Pacify the baby. Bring the feeder.", "downstairs kitchen", "upstairs changing room"},
    {6, "- Bring baby in the room downstairs and feed him.", "upstairs nap room", "downstairs living room"},
    {6, "- Bring the baby's feeder from the kitchen.", "", "downstairs kitchen"},
    {6, "- Find the key to get out.", "", "downstairs kitchen"},
    {6, "- Take the feeder to the baby.", "downstairs kitchen", "downstairs living room"},
    {7, "- Take the baby to the washroom tub for a bath.", "upstairs nap room", "upstairs washroom"},
    {7, "- Bring the shampoo and soap", "", "upstairs washroom"},
    {7, "- Grab the soap.", "", "upstairs washroom"},
    {7, "- Give baby a bath.", "", "upstairs washroom"},
    {8, "- Feed the baby from the feeder on the kitchen island", "downstairs kitchen",
     "downstairs living room"},
    {8, "- Take the baby to the room on first floor for a nap.", "downstairs living room",
     "upstairs nap room"},
    {8, "-Take some rest on sofa downstairs.", "", "downstairs living room"},
    {9, "- Take the baby to the room downstairs for change.", "upstairs nap room", "downstairs study"},
    {9, "- Find the key to the room, then find the baby.", "", "downstairs study"},
    {9, "- Find the baby.", "", "downstairs play room"},
    {9, "- Take the baby to the bath tub.", "downstairs play room", "upstairs washroom"},
    {9, "- Take the baby's feeder to room upstairs.", "downstairs kitchen", "upstairs nap room"},
};

class TheWayEachNight : public TheWay, public ::testing::WithParamInterface<int> {};

TEST_P(TheWayEachNight, EveryStepSaysWhereItsThingsAre) {
    const int night = GetParam();
    startNight(night);
    const TaskGuide& g = guide();
    std::size_t rows = 0, checked = 0;
    for (const WhereCase& c : kWhere)
        rows += c.night == night;
    for (const TaskGuide::Step& s : g.steps) {
        if (s.level != night - 1) continue;
        SCOPED_TRACE(s.task);
        const WhereCase* c = nullptr;
        for (const WhereCase& k : kWhere)
            if (k.night == night && s.task == k.task) c = &k;
        ASSERT_NE(c, nullptr) << "a step with no row";
        ++checked;
        ASSERT_TRUE(s.place);
        EXPECT_FALSE(s.placeSpot.empty());
        EXPECT_EQ(g.whereOf(s, *s.place), std::string(c->place) + ", " + s.placeSpot);
        if (!*c->item) {
            EXPECT_FALSE(s.item);
            continue;
        }
        ASSERT_TRUE(s.item);
        EXPECT_EQ(g.whereOf(s, *s.item), s.itemName + ": " + c->item + ", " + s.itemSpot);
    }
    EXPECT_EQ(checked, rows) << "a row with no step";
}

// From the hand-over the objective line says the night's first task, the one its script writes first.
TEST_P(TheWayEachNight, TheObjectiveIsThereFromTheHandOver) {
    const int night = GetParam();
    std::ifstream in(std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(night) + ".txt");
    ASSERT_TRUE(in);
    const std::regex expectTask(R"re(^expect task "(.+)"$)re");
    std::string line, first;
    std::smatch m;
    while (first.empty() && std::getline(in, line))
        if (std::regex_match(line, m, expectTask)) first = m[1];
    startNight(night);
    const TaskGuide::Step* step = guide().firstStep();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->task, first);
    if (task().empty()) {
        EXPECT_EQ(objective().substr(0, objective().find('\n')),
                  guide().objectiveFor(first).substr(0, objective().find('\n')));
    }
    EXPECT_NE(objective(), "");
}

// Every night's first hint, from where the night hands over: the arrow turns to a point in sight, and
// the trail runs all the way to the goal, on the goal's floor.
TEST_P(TheWayEachNight, TheFirstHintLeadsFromTheStartToTheGoal) {
    const int night = GetParam();
    startNight(night);
    for (int i = 0; i < 48 && !guide().currentGoal(); ++i)
        world.tick(0.25); // the night's first task
    ASSERT_NE(guide().currentGoal(), nullptr) << task();
    gm->hintshow();
    world.tick(0.3);
    ASSERT_TRUE(wayShown());
    const Vec3 eyes = at("Player/PlayerCam")->position();
    platform::PhysicsWorld* physics = world.engine().physics();
    const Vec3 to = next();
    platform::RaycastHit hit;
    platform::QueryOptions options;
    options.ignore = at("Player/PlayerCam");
    const float length = glm::distance(eyes, to);
    // A shut door may stand in its own doorway, just short of the point.
    EXPECT_FALSE(physics->raycast(eyes, (to - eyes) / length, length - 0.6f, physics->layerMask({"Default"}),
                                  hit, options))
        << "the arrow turns to a point behind " << (hit.object ? hit.object->name() : "?");
    const Vec3 goal = guide().currentGoal()->position();
    const std::vector<Vec3> trail = guide().crumbsShown();
    ASSERT_FALSE(trail.empty());
    EXPECT_LT(glm::distance(Vec2(trail.back().x, trail.back().z), Vec2(goal.x, goal.z)), 1.5f);
    EXPECT_EQ(trail.back().y > 2.5f, goal.y > 2.5f) << "the trail ends on the goal's floor";
}

INSTANTIATE_TEST_SUITE_P(Nights, TheWayEachNight, ::testing::Range(1, 10),
                         nn::testing::caseName.by([](int night) { return "Night" + std::to_string(night); }));

// Night 2 in play: the objective line says where the feeder is, then, feeder in hand, where the baby is.
TEST_F(TheWay, TheObjectiveLineFollowsTheFeederToTheBaby) {
    startNight(2);
    world.tick(3.5);
    ASSERT_EQ(task(), "- Feed the baby from the feeder in the fridge.");
    EXPECT_EQ(objective(), "Feed the baby from the feeder\nthe feeder: downstairs kitchen, in the fridge");
    carry(*at("House/Kitchen/Fridge/Feeder"), {94.0f, 1.0f, 159.0f});
    world.frames(2);
    EXPECT_EQ(objective(), "Feed the baby from the feeder\ndownstairs kitchen, the baby in the high chair");
}

} // namespace
} // namespace nn::game
