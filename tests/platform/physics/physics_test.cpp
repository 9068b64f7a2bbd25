/*
 * Runs the physics world through whole engine frames on small scenes built as JSON, and checks
 * where bodies end, what rays hit and which notices objects hear. The helpers at the top compose
 * objects, colliders and bodies; the fixture registers the test components, loads the scenes and
 * finds objects by path. ContactRecorder stores notices as they arrive, while Mover pushes objects
 * along without the solver. Tests load first, then step the world, then read positions or events,
 * and some query between frames to prove that a change is seen without a step.
 */
#include "platform/physics/physics.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/render_components.h"
#include "platform/physics/character.h"
#include "support/engine_world.h"
#include "support/named_case.h"

namespace nn::platform {
namespace {

using nlohmann::json;
using testing::EngineWorld;

// A layer's number is its position in this list, so Default is 0 and Water is 3. Tests that pass
// plain numbers depend on this order.
const std::vector<std::string> kLayers{"Default", "TransparentFX", "Ignore Raycast", "Water",
                                       "UI",      "Player",        "Interactable",   "Trigger"};

// Keeps every trigger and collision notice its object hears.
class ContactRecorder : public Component {
public:
    // The name and position are copied when the notice arrives, so an event can still be read
    // after the other object has moved or been destroyed.
    struct Event {
        std::string kind;
        std::string other;
        Vec3 otherPosition{0};
        // Only collisions fill this in; trigger events leave it at 0.
        float speed = 0;
    };
    std::vector<Event> events;

    void onTriggerEnter(SceneObject& o) override { events.push_back({"enter", o.name(), o.position()}); }
    void onTriggerExit(SceneObject& o) override { events.push_back({"exit", o.name(), o.position()}); }
    void onCollisionEnter(SceneObject& o, float speed) override {
        events.push_back({"collision", o.name(), o.position(), speed});
    }
    // The comparison adds 1 for a match and 0 otherwise.
    int count(const std::string& kind) const {
        int n = 0;
        for (const Event& e : events)
            n += e.kind == kind;
        return n;
    }
    // Returns null when nothing of that kind was heard. The pointer leads into the vector, so it
    // is good only until the next event is added.
    const Event* first(const std::string& kind) const {
        for (const Event& e : events) {
            if (e.kind == kind) return &e;
        }
        return nullptr;
    }
};

// Moves its object by code every frame, as a script or a carried item would be.
class Mover : public Component {
public:
    Vec3 velocity{0};
    // Steps by the frame's own delta, so the distance covered depends on elapsed time and not on
    // the number of frames: 3 m/s moves 0.05 m in a frame of 1/60 s.
    void update() override {
        object().setPosition(object().position() + velocity * engine().time().deltaTime);
    }
    // Makes velocity a field that scene JSON can set, which is how the moving bodies below get
    // their speed.
    template <class D>
    static void describe(D& d) {
        d.field("velocity", &Mover::velocity);
    }
};

json vec(Vec3 v) {
    return json::array({v.x, v.y, v.z});
}

// Keys in extra are written last, so they add to the object or replace one of its three basic
// entries.
json object(const std::string& name, Vec3 position, json components = json::array(),
            json extra = json::object()) {
    json o = {{"name", name}, {"position", vec(position)}, {"components", std::move(components)}};
    for (auto& [k, v] : extra.items())
        o[k] = v;
    return o;
}

json boxCollider(Vec3 size, bool trigger = false) {
    return {{"class", "BoxCollider"}, {"size", vec(size)}, {"isTrigger", trigger}};
}

// Gives a body without a shape, so callers list a collider next to it or on a child.
json rigidbody(bool kinematic = false, bool gravity = true, Vec3 velocity = Vec3(0)) {
    return {{"class", "Rigidbody"},
            {"isKinematic", kinematic},
            {"useGravity", gravity},
            {"velocity", vec(velocity)}};
}

// A 40 m floor whose top is at y = 0.
json floorObject() {
    return object("Floor", {0, -0.5f, 0}, json::array({boxCollider({40, 1, 40})}));
}

// The object's origin is at the soles of the feet, and the camera hangs 1.6 m above it as the
// child "Eyes". The object is on the Player layer, so its collisions can be switched apart from
// those of the Default layer.
json player(Vec3 feet, json extraComponents = json::array()) {
    json comps = json::array({{{"class", "FirstPersonController"}}});
    for (auto& c : extraComponents)
        comps.push_back(c);
    json cam = object("Eyes", {0, 1.6f, 0}, json::array({{{"class", "Camera"}}}));
    return object("Player", feet, comps, {{"layer", "Player"}, {"children", json::array({cam})}});
}

class PhysicsTest : public ::testing::Test {
protected:
    // The classes are registered before any load because scenes name them as strings, and the
    // layers are set before scenes or masks refer to them by name.
    void SetUp() override {
        world.addClass<ContactRecorder>("ContactRecorder");
        world.addClass<Mover>("Mover");
        world.engine().setLayers(kLayers);
        physics = world.engine().physics();
    }

    void load(json objects) {
        json scene = {{"name", "fixture"}, {"objects", std::move(objects)}};
        // Each load gets a scene name of its own, scene0, scene1 and so on, so one test can load
        // several times, even in a loop.
        world.load(world.addScene("scene" + std::to_string(scenes_++), scene.dump()));
    }

    // A path that finds nothing is reported as a failure naming the path, but the null is still
    // handed back to the caller.
    SceneObject* at(const std::string& path) {
        SceneObject* o = world.at(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    ContactRecorder& recorder(const std::string& path) { return *at(path)->get<ContactRecorder>(); }
    FirstPersonController& controller() { return *at("Player")->get<FirstPersonController>(); }

    EngineWorld world;
    PhysicsWorld* physics = nullptr;

private:
    int scenes_ = 0;
};

// Bodies

struct RestCase {
    const char* name;
    json components;
    Vec3 scale;
    float restHeight; // of the object's origin above the floor
};
// GoogleTest picks this up when it prints the parameter, so a failure shows the case's name
// instead of raw bytes.
void PrintTo(const RestCase& c, std::ostream* os) {
    *os << c.name;
}

class RestingShapes : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(RestingShapes, FallsAndComesToRestOnTheFloor) {
    // The parameter holds only shapes; the same dynamic body is added to each here, so the cases
    // differ in geometry and scale alone.
    const RestCase& c = GetParam();
    json comps = c.components;
    comps.push_back(rigidbody());
    load({floorObject(), object("Body", {0, 3, 0}, comps, {{"scale", vec(c.scale)}})});
    SceneObject* body = at("Body");

    world.frames(30);
    float y = body->position().y;
    // Half a second of free fall drops it about 1.2 m.
    EXPECT_LT(y, 2.0f);
    // The lower bound catches a body that falls too fast: 0.5 * 9.81 * 0.25 is about 1.23 m, which
    // leaves it near y = 1.77.
    EXPECT_GT(y, 1.5f);
    world.tick(4);
    EXPECT_NEAR(body->position().y, c.restHeight, 0.02f);
    // Height alone could match while the body is still bouncing or sliding, so its speed and
    // sideways drift are checked too.
    EXPECT_LT(glm::length(body->get<Rigidbody>()->velocity), 0.05f);
    EXPECT_NEAR(body->position().x, 0, 0.01f);
}

// The rest height is the distance from the shape's bottom up to the origin, after scaling.
// ScaledBox is 1 * 0.4 / 2 = 0.2; BoxOffCentre has its centre raised by half its height, so the
// bottom is at the origin and the height is 0. MeshWithoutRenderer has no model or shape to follow
// and rests as a box of the object's scale, 0.8 / 2 = 0.4.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RestingShapes,
    ::testing::Values(
        RestCase{"Box", json::array({boxCollider({1, 1, 1})}), {1, 1, 1}, 0.5f},
        RestCase{"ScaledBox", json::array({boxCollider({1, 1, 1})}), {0.4f, 0.4f, 0.4f}, 0.2f},
        RestCase{"BoxOffCentre",
                 json::array(
                     {{{"class", "BoxCollider"}, {"size", vec({1, 1, 1})}, {"center", vec({0, 0.5f, 0})}}}),
                 {1, 1, 1},
                 0.0f},
        RestCase{"Sphere", json::array({{{"class", "SphereCollider"}, {"radius", 0.25f}}}), {1, 1, 1}, 0.25f},
        RestCase{"MeshBox",
                 json::array({{{"class", "MeshRenderer"}, {"shape", "box"}}, {{"class", "MeshCollider"}}}),
                 {0.6f, 0.3f, 0.6f},
                 0.15f},
        RestCase{"MeshSphere",
                 json::array({{{"class", "MeshRenderer"}, {"shape", "sphere"}}, {{"class", "MeshCollider"}}}),
                 {0.5f, 0.5f, 0.5f},
                 0.25f},
        RestCase{
            "MeshWithoutRenderer", json::array({{{"class", "MeshCollider"}}}), {0.8f, 0.8f, 0.8f}, 0.4f}),
    nn::testing::caseName);

TEST_F(PhysicsTest, ATimeScaleOfZeroFreezesTheWorld) {
    load({floorObject(), object("Body", {0, 3, 0}, json::array({boxCollider({1, 1, 1}), rigidbody()}))});
    world.engine().setTimeScale(0);
    // Sixty frames would drop a free body by almost 5 m, so even a small leak of real time into
    // the simulation would show.
    world.frames(60);
    EXPECT_FLOAT_EQ(at("Body")->position().y, 3);
    world.engine().setTimeScale(1);
    world.frames(30);
    EXPECT_LT(at("Body")->position().y, 2.0f);
}

TEST_F(PhysicsTest, VelocityAndImpulsesSetByCodeReachTheBody) {
    // With no gravity and no floor, nothing but the calls below changes the velocity.
    load({object("Body", {0, 0, 0}, json::array({boxCollider({1, 1, 1}), rigidbody(false, false)}))});
    Rigidbody* rb = at("Body")->get<Rigidbody>();
    rb->setVelocity({2, 0, 0});
    world.frames(60);
    EXPECT_NEAR(at("Body")->position().x, 2, 0.05f);
    // The mass is written straight to the field, and the impulse after it must already use the new
    // value: 4 / 2 = 2 m/s. With the old mass of the body the z distance would differ.
    rb->mass = 2;
    rb->addImpulse({0, 0, 4}); // 2 m/s more, along z
    world.frames(60);
    EXPECT_NEAR(at("Body")->position().z, 2, 0.05f);
    EXPECT_NEAR(rb->velocity.z, 2, 1e-3f);
}

TEST_F(PhysicsTest, MovingADynamicBodyByCodeTeleportsIt) {
    load({floorObject(), object("Body", {0, 0.5f, 0}, json::array({boxCollider({1, 1, 1}), rigidbody()}))});
    world.frames(30);
    // The new place is just at resting height, so the body should stay there; if the solver kept
    // its own position, x would go back to 0.
    at("Body")->setPosition({5, 0.5f, 5});
    world.frames(30);
    EXPECT_NEAR(at("Body")->position().x, 5, 0.01f);
    EXPECT_NEAR(at("Body")->position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughEachOther) {
    load({floorObject(), object("Body", {0, 2, 0}, json::array({boxCollider({1, 1, 1}), rigidbody()}),
                                {{"layer", "Water"}})});
    // The pair is switched off after the load, so the setting must also reach bodies that already
    // exist. The numbers 0 and 3 below are the same two layers by index.
    physics->setLayerCollision("Default", "Water", false);
    EXPECT_FALSE(physics->layersCollide(0, 3));
    world.tick(1.5);
    // A body held up by the floor would stop at 0.5, so anything under -1 has gone through it.
    EXPECT_LT(at("Body")->position().y, -1.0f);
}

// Queries

class RaycastTest : public PhysicsTest {
protected:
    // The base set-up has to run first, since load needs the registered classes and the layer
    // names. No frame is run after the load, so the first ray of a test already has to find these
    // colliders.
    void SetUp() override {
        PhysicsTest::SetUp();
        // Along +z from the origin: a trigger, a box on Water, one on Default, one on Interactable.
        load({object("Volume", {0, 0, 1.5f}, json::array({boxCollider({1, 1, 1}, true)}),
                     {{"layer", "Trigger"}}),
              object("Puddle", {0, 0, 2}, json::array({boxCollider({1, 1, 0.2f})}), {{"layer", "Water"}}),
              object("Near", {0, 0, 3}, json::array({boxCollider({1, 1, 1})})),
              object("Far", {0, 0, 6}, json::array({boxCollider({1, 1, 1})}), {{"layer", "Interactable"}}),
              object("Side", {4, 0, 0}, json::array({boxCollider({1, 1, 1})}))});
    }
    // A miss comes back as an empty string, so hit and miss can be compared with the same kind of
    // check.
    std::string cast(std::uint32_t mask, QueryOptions options = {}, float maxDistance = 100) {
        RaycastHit hit;
        if (!physics->raycast({0, 0, 0}, {0, 0, 1}, maxDistance, mask, hit, options)) return "";
        return hit.object->name();
    }
};

TEST_F(RaycastTest, HitsTheNearestColliderOnTheMask) {
    struct Case {
        std::uint32_t mask;
        bool triggers;
        float maxDistance;
        // Empty means that no hit is expected; the distance is then not looked at.
        std::string expected;
        float distance;
    };
    const std::uint32_t all = PhysicsWorld::kAllLayers;
    // Distances run to the near face: Puddle is centred at 2 and 0.2 deep, so 2 - 0.1 = 1.9, and
    // Near gives 3 - 0.5 = 2.5. Far begins at 5.5, so a limit of 5 misses it. Volume is nearest of
    // all but counts only where triggers are asked for.
    const Case cases[] = {
        {all, false, 100, "Puddle", 1.9f},
        {all, true, 100, "Volume", 1.0f},
        {physics->layerMask({"Default", "Interactable"}), false, 100, "Near", 2.5f},
        {physics->layerMask({"Interactable"}), false, 100, "Far", 5.5f},
        {physics->layerMask({"Interactable"}), false, 5.0f, "", 0},
        {physics->layerMask({"UI"}), true, 100, "", 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        // The direction has length 2, yet distances and the limit are in metres, so the ray must
        // normalise it. Without that, Near would come out at 1.25.
        bool got = physics->raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, hit, {c.triggers, nullptr});
        SCOPED_TRACE(c.expected);
        ASSERT_EQ(got, !c.expected.empty());
        if (!got) continue;
        EXPECT_EQ(hit.object->name(), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        // The ray starts at the origin and runs along z, so the hit point's z equals the distance.
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
        EXPECT_EQ(hit.collider, hit.object->get<Collider>());
    }
}

TEST_F(RaycastTest, MissesWhatWasHiddenDestroyedOrDisabledSinceTheLastStep) {
    const std::uint32_t solid = physics->layerMask({"Default", "Interactable"});
    // No frame runs between this and the cast, so the query itself must notice that the object is
    // hidden. The same holds for the disabled collider and the destroyed object further down.
    at("Near")->setActive(false);
    EXPECT_EQ(cast(solid), "Far");
    at("Near")->setActive(true);
    world.frames(1);
    EXPECT_EQ(cast(solid), "Near");
    at("Near")->get<Collider>()->setEnabled(false);
    EXPECT_EQ(cast(solid), "Far");
    world.engine().destroy(at("Far"));
    EXPECT_EQ(cast(solid), "");
}

TEST_F(RaycastTest, FollowsStaticCollidersMovedByCode) {
    const std::uint32_t solid = physics->layerMask({"Default"});
    // The holder is at the origin, so taking Near under it leaves the box where it was, at z = 3.
    SceneObject* holder = world.engine().createObject("Holder");
    at("Near")->setParent(holder);
    world.frames(1);
    EXPECT_EQ(cast(solid), "Near");
    holder->setPosition({10, 0, 0}); // the parent moves; the collider is under it
    world.frames(1);
    // Near is the only box on the Default layer along this ray; Side is on it too but stands at x
    // = 4. Once Near is away, nothing is left to hit.
    EXPECT_EQ(cast(solid), "");
    holder->setPosition({0, 0, 0});
    world.frames(1);
    EXPECT_EQ(cast(solid), "Near");
}

// Counts the colliders that a frame examines, to show that the cost follows the bodies and the
// changes and not the size of the scene. The rays in between make sure that skipping the rest does
// not leave an outdated position behind.
TEST_F(PhysicsTest, AFrameLooksAtTheBodiesAndAtWhatChangedAlone) {
    json objects = {
        floorObject(), object("Body", {0, 3, 0}, json::array({boxCollider({1, 1, 1}), rigidbody()})),
        object("Shelf", {0, 0, 8}, json::array(),
               {{"children",
                 json::array({object("Board", {0, 1, 0}, json::array({boxCollider({2, 0.1f, 1})}))})}})};
    // Crate i stands at x = 2 * i - 20 and z = 4, so Crate3 is at -14, Crate4 at -12, Crate5 at
    // -10 and Crate6 at -8. The rays below use these places.
    for (int i = 0; i < 20; ++i)
        objects.push_back(object("Crate" + std::to_string(i), {static_cast<float>(i) * 2 - 20, 0.5f, 4},
                                 json::array({boxCollider({1, 1, 1})})));
    load(objects);
    // The frames right after the load take in all the new colliders; the count is read once that
    // is done.
    world.frames(2);
    EXPECT_EQ(physics->stats().lookedAt, 1) << "the body; the floor, the board and the crates stay put";

    RaycastHit hit;
    const std::uint32_t solid = physics->layerMask({"Default"});
    // Looks straight down and names the topmost collider on the Default layer, or gives an empty
    // string.
    auto hitAt = [&](Vec3 from) {
        return physics->raycast(from, {0, -1, 0}, 10, solid, hit) ? hit.object->name() : std::string();
    };
    ASSERT_EQ(hitAt({-14, 3, 4}), "Crate3");
    // z = 30 is beyond the floor, which ends at 20, so a hit there can come from the crate alone.
    at("Crate3")->setPosition({-14, 0.5f, 30});
    world.frames(1);
    // One for the falling body, which is looked at each frame, and one for the crate that moved.
    EXPECT_EQ(physics->stats().lookedAt, 2);
    EXPECT_EQ(hitAt({-14, 3, 30}), "Crate3") << "moved by code";
    EXPECT_EQ(hitAt({-14, 3, 4}), "Floor");

    // The shelf has no collider of its own, so the change has to be passed down to the child that
    // has one.
    at("Shelf")->setPosition({0, 0, 12}); // the board is under it
    world.frames(1);
    EXPECT_EQ(physics->stats().lookedAt, 2);
    EXPECT_EQ(hitAt({0, 3, 12}), "Board");

    // Taken to another parent, the board follows that one, and the old one no longer moves it.
    SceneObject* holder = world.engine().createObject("Holder");
    at("Shelf/Board")->setParent(holder);
    // The old parent moves after the board has left it; the board must stay at z = 12 and not go
    // along to 20.
    at("Shelf")->setPosition({0, 0, 20});
    world.frames(1);
    EXPECT_EQ(hitAt({0, 3, 12}), "Board");
    holder->setPosition({5, 0, 0});
    world.frames(1);
    EXPECT_EQ(hitAt({5, 3, 12}), "Board");

    at("Crate4")->setActive(false);
    EXPECT_EQ(hitAt({-12, 3, 4}), "Floor") << "hidden, seen at once";
    at("Crate5")->get<Collider>()->setEnabled(false);
    EXPECT_EQ(hitAt({-10, 3, 4}), "Floor") << "its collider switched off";
    at("Crate6")->setLayer(3); // Water: not in the ray's mask
    world.frames(1);
    EXPECT_EQ(physics->stats().lookedAt, 2) << "the body and Crate6: the rays looked at the others";
    EXPECT_EQ(hitAt({-8, 3, 4}), "Floor");
}

TEST_F(RaycastTest, FromTheCameraLeavesOutThePlayerAndWhatItCarries) {
    SceneObject* p = world.engine().createObject("Player");
    // With the eyes 1.6 m up, the camera ends at (0, 0, -0.5), so the front of Near at z = 2.5 is
    // 3 m away.
    p->setPosition({0, -1.6f, -0.5f});
    p->add<FirstPersonController>();
    SceneObject* eyes = world.engine().createObject("Eyes", p);
    eyes->setLocalPosition({0, 1.6f, 0});
    eyes->add<Camera>();
    SceneObject* held = world.engine().createObject("Held", eyes);
    // The held box spans z from -0.05 to 0.25, right in the ray's way, and would be the nearest
    // hit if it were not left out.
    held->setLocalPosition({0, 0, 0.6f});
    held->add<BoxCollider>()->size = Vec3(0.3f);
    // The object was put together by code after the load, so it is handed to the physics world
    // explicitly.
    physics->track(*held);
    world.frames(1);

    RaycastHit hit;
    ASSERT_TRUE(physics->raycastFromCamera(*eyes, 100, physics->layerMask({"Default"}), hit));
    EXPECT_EQ(hit.object->name(), "Near");
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
    // A turn of 90 degrees makes the camera face +x, towards Side. No frame follows, so the ray
    // has to use the camera's present pose and not one stored in the last step.
    p->setEulerAngles({0, 90, 0});
    p->setPosition({0, -1.6f, 0});
    ASSERT_TRUE(physics->raycastFromCamera(*eyes, 100, physics->layerMask({"Default"}), hit));
    EXPECT_EQ(hit.object->name(), "Side");
}

TEST_F(PhysicsTest, RaysMeetEveryKindOfShape) {
    // Two colliders on one kinematic body: the first has its near face at 5 - 0.5 - 0.1 = 4.4, the
    // second is 1 m higher with its face at 4.9. A hit must name the right one of the two, not
    // just the object.
    json pair = object(
        "Pair", {6, 0, 5},
        json::array(
            {{{"class", "BoxCollider"}, {"size", vec({1, 0.2f, 0.2f})}, {"center", vec({0, 0, -0.5f})}},
             {{"class", "BoxCollider"}, {"size", vec({1, 0.2f, 0.2f})}, {"center", vec({0, 1, 0})}},
             rigidbody(true)}));
    load({object("Ball", {0, 0, 5}, json::array({{{"class", "SphereCollider"}, {"radius", 0.5f}}})),
          object("Pill", {3, 0, 5},
                 json::array({{{"class", "CapsuleCollider"}, {"radius", 0.25f}, {"height", 2}}})),
          pair,
          object(
              "Drum", {9, 0, 5},
              json::array({{{"class", "MeshRenderer"}, {"shape", "cylinder"}}, {{"class", "MeshCollider"}}})),
          object("Tilted", {12, 0, 5}, json::array({boxCollider({1, 1, 1})}),
                 {{"rotation", vec({0, 45, 0})}})});
    struct Case {
        Vec3 origin;
        std::string object;
        int collider; // index among the object's colliders
        float distance;
        Vec3 normal;
    };
    const float diagonal = std::sqrt(0.5f);
    // The second ray meets the ball 0.3 off centre, where its surface is sqrt(0.25 - 0.09) = 0.4
    // in front of the centre: 5 - 0.4 = 4.6, with the normal (0.3, 0, -0.4) / 0.5. The tilted box
    // has its corner at 5 - 0.707, and its face recedes by as much as the ray is moved sideways,
    // here 0.2.
    const Case cases[] = {
        {{0, 0, 0}, "Ball", 0, 4.5f, {0, 0, -1}},
        {{0.3f, 0, 0}, "Ball", 0, 4.6f, {0.6f, 0, -0.8f}},
        {{3, 0, 0}, "Pill", 0, 4.75f, {0, 0, -1}},
        {{6, 0, 0}, "Pair", 0, 4.4f, {0, 0, -1}},
        {{6, 1, 0}, "Pair", 1, 4.9f, {0, 0, -1}},
        {{9, 0, 0}, "Drum", 0, 4.5f, {0, 0, -1}},
        // Right of the front corner, on the face turned towards +x.
        {{12.2f, 0, 0}, "Tilted", 0, 5 - diagonal + 0.2f, {diagonal, 0, -diagonal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object + " from x " + std::to_string(c.origin.x) + " y " + std::to_string(c.origin.y));
        RaycastHit hit;
        ASSERT_TRUE(physics->raycast(c.origin, {0, 0, 1}, 20, PhysicsWorld::kAllLayers, hit));
        EXPECT_EQ(hit.object->name(), c.object);
        // Collected in component order, which is the order the case's index counts in.
        std::vector<Collider*> colliders;
        for (const auto& comp : hit.object->components()) {
            if (auto* col = dynamic_cast<Collider*>(comp.get())) colliders.push_back(col);
        }
        EXPECT_EQ(hit.collider, colliders[static_cast<std::size_t>(c.collider)]);
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, 2e-3f);
    }
    RaycastHit hit;
    // The ray starts at the ball's centre. A shape is not hit from within, and nothing else stands
    // on the line x = 0.
    EXPECT_FALSE(physics->raycast({0, 0, 5}, {0, 0, 1}, 20, PhysicsWorld::kAllLayers, hit)) << "from inside";
}

TEST_F(PhysicsTest, ABodyAsleepOnAColliderThatGoesFalls) {
    load({floorObject(), object("Shelf", {0, 1, 0}, json::array({boxCollider({2, 0.2f, 2})})),
          object("Body", {0, 1.6f, 0}, json::array({boxCollider({1, 1, 1}), rigidbody()}))});
    world.tick(4); // long enough to fall asleep
    // The shelf's top is at 1.1, and half the body's height of 1 is added to that.
    EXPECT_NEAR(at("Body")->position().y, 1.6f, 0.02f);
    // Nothing touches the body itself here; losing its support has to wake it, or it would go on
    // hanging at 1.6.
    at("Shelf")->setActive(false);
    world.tick(2);
    EXPECT_NEAR(at("Body")->position().y, 0.5f, 0.02f);
}

// Trigger volumes

constexpr float kVolumeNear = 4, kVolumeFar = 6; // along z

// The box is 4 m wide and high around (0, 1, 5), so it spans x from -2 to 2 and z from 4 to 6.
// Passing false switches off only the collider; the recorder goes on listening.
json volume(bool enabled = true) {
    json box = boxCollider({4, 4, kVolumeFar - kVolumeNear}, true);
    box["enabled"] = enabled;
    return object("Volume", {0, 1, (kVolumeNear + kVolumeFar) / 2},
                  json::array({box, {{"class", "ContactRecorder"}}}), {{"layer", "Trigger"}});
}

struct PassCase {
    const char* name;
    // A function rather than a finished value, so each test builds its scene when it runs.
    std::function<json()> scene; // the body named "Body" (or the player), set moving along +z at 3 m/s
    float halfDepth;             // of the body along z
    std::string body;
};
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class PassingThrough : public PhysicsTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassingThrough, EntersAndLeavesOnceAtTheFirstFrameOfEach) {
    const PassCase& c = GetParam();
    load({floorObject(), volume(), c.scene()});
    // The player has no velocity in its scene, so the stick drives it; the other bodies already
    // move by themselves.
    if (c.body == "Player") world.engine().input().setMove({0, 1});
    world.tick(4);

    const ContactRecorder& r = recorder("Volume");
    // These stop the test on a wrong count, because the lines below read events[0] and follow the
    // pointers from first.
    ASSERT_EQ(r.count("enter"), 1);
    ASSERT_EQ(r.count("exit"), 1);
    EXPECT_EQ(r.events[0].kind, "enter");
    EXPECT_EQ(r.events[0].other, c.body);
    // No more than a frame's travel (0.05 m) late, never early.
    constexpr float kFrame = 3.0f / 60.0f + 1e-3f;
    // The recorded position is the body's centre, so half its depth is added to get the edge that
    // goes in first, and taken away below to get the edge that comes out last.
    float front = r.first("enter")->otherPosition.z + c.halfDepth;
    EXPECT_GT(front, kVolumeNear);
    EXPECT_LE(front, kVolumeNear + kFrame);
    float back = r.first("exit")->otherPosition.z - c.halfDepth;
    EXPECT_GE(back, kVolumeFar);
    EXPECT_LE(back, kVolumeFar + kFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PassingThrough,
    ::testing::Values(
        PassCase{"Dynamic",
                 [] {
                     // The odd start keeps the edges off the volume's faces at frame ends. The
                     // front is at 0.263 + 0.05 * n, so it is at 3.963 after 74 frames and at
                     // 4.013 after 75; starting at 0 it would land exactly on the face, and
                     // rounding would decide the frame.
                     return object("Body", {0, 1, 0.013f},
                                   json::array({{{"class", "SphereCollider"}, {"radius", 0.25f}},
                                                rigidbody(false, false, {0, 0, 3})}));
                 },
                 0.25f, "Body"},
        PassCase{"Kinematic",
                 [] {
                     return object("Body", {0, 1, 0.013f},
                                   json::array({boxCollider({0.5f, 0.5f, 0.5f}),
                                                rigidbody(true),
                                                {{"class", "Mover"}, {"velocity", vec({0, 0, 3})}}}));
                 },
                 0.25f, "Body"},
        // A held item: a kinematic trigger body under a hand moved by code.
        PassCase{"CarriedTrigger",
                 [] {
                     json item =
                         object("Body", {0, 0, 0.5f},
                                json::array({boxCollider({0.5f, 0.5f, 0.5f}, true), rigidbody(true)}));
                     // The hand starts at -0.487 and the item is 0.5 ahead of it, so the item
                     // begins at 0.013 like the bodies above.
                     return object("Hand", {0, 1, -0.487f},
                                   json::array({{{"class", "Mover"}, {"velocity", vec({0, 0, 3})}}}),
                                   {{"children", json::array({item})}});
                 },
                 0.25f, "Body"},
        PassCase{"Player",
                 [] {
                     // The half depth of 0.3 given below is the radius of the controller's body,
                     // the same that keeps it off walls in the later tests.
                     return player({0, 0, 0.013f});
                 },
                 0.3f, "Player"}),
    nn::testing::caseName);

struct LeaveCase {
    const char* name;
    std::function<void(PhysicsTest&, SceneObject& body)> act;
};
void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class LeavingInside : public PhysicsTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingInside, TheVolumeHearsOneLeave) {
    // The body is kinematic and stands in the middle of the volume, so nothing but the case's
    // action can make it leave.
    json body = object("Body", {0, 1, 5}, json::array({boxCollider({0.5f, 0.5f, 0.5f}), rigidbody(true)}));
    load({floorObject(), volume(),
          object("Parent", {0, 0, 0}, json::array(), {{"children", json::array({body})}})});
    world.frames(2);
    ASSERT_EQ(recorder("Volume").count("enter"), 1);

    GetParam().act(*this, *at("Parent/Body"));
    // Ten frames give a second exit or a false new enter time to show; the counts below must stay
    // at one each.
    world.frames(10);
    const ContactRecorder& r = recorder("Volume");
    EXPECT_EQ(r.count("exit"), 1);
    EXPECT_EQ(r.count("enter"), 1);
    ASSERT_NE(r.first("exit"), nullptr);
    // The name has to be right even for a destroyed body, so the notice must go out while the
    // object can still be read.
    EXPECT_EQ(r.first("exit")->other, "Body");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeavingInside,
    ::testing::Values(LeaveCase{"Hidden", [](PhysicsTest&, SceneObject& b) { b.setActive(false); }},
                      LeaveCase{"ParentHidden",
                                [](PhysicsTest&, SceneObject& b) { b.parent()->setActive(false); }},
                      LeaveCase{"ColliderDisabled",
                                [](PhysicsTest&, SceneObject& b) { b.get<Collider>()->setEnabled(false); }},
                      LeaveCase{"Destroyed", [](PhysicsTest&, SceneObject& b) { b.engine().destroy(&b); }},
                      // Freed at the end of the frame, before any later step could see it gone.
                      LeaveCase{"DestroyedAfterThePhysicsPhase",
                                [](PhysicsTest&, SceneObject& b) {
                                    ObjectRef ref(&b);
                                    // The hook may be called again on later frames, so it holds an
                                    // ObjectRef and tests it each time instead of keeping the bare
                                    // pointer.
                                    b.engine().addFrameHook(FramePhase::Render, [ref](Engine& e) {
                                        if (ref) e.destroy(ref.get());
                                    });
                                }}),
    nn::testing::caseName);

TEST_F(PhysicsTest, ADisabledVolumeColliderHearsNothing) {
    load({floorObject(), volume(false),
          object("Body", {0, 1, 0},
                 json::array({boxCollider({0.5f, 0.5f, 0.5f}),
                              rigidbody(true),
                              {{"class", "Mover"}, {"velocity", vec({0, 0, 3})}}}))});
    // At 3 m/s the body covers 12 m and goes right through the place of the volume, so the silence
    // does not come from stopping short.
    world.tick(4);
    EXPECT_TRUE(recorder("Volume").events.empty());
}

TEST_F(PhysicsTest, StaticCollidersAndStaticTriggersNeverMeetInAVolume) {
    // The volume sits on the floor and around a wall and another volume: nothing there is a body.
    load({floorObject(), volume(), object("Wall", {0, 1, 5}, json::array({boxCollider({0.2f, 2, 0.2f})})),
          object("Other", {0, 1, 5},
                 json::array({boxCollider({1, 1, 1}, true), {{"class", "ContactRecorder"}}}))});
    world.tick(1);
    // Each volume is checked, since either of the overlapping triggers could wrongly report the
    // other, the wall or the floor.
    EXPECT_TRUE(recorder("Volume").events.empty());
    EXPECT_TRUE(recorder("Other").events.empty());
}

TEST_F(PhysicsTest, ABodyAlsoHearsOfTheVolumeAndIgnoredLayersDoNotMeet) {
    load({floorObject(), volume(),
          object("Body", {0, 1, 0},
                 json::array({boxCollider({0.5f, 0.5f, 0.5f}),
                              rigidbody(true),
                              {{"class", "ContactRecorder"}},
                              {{"class", "Mover"}, {"velocity", vec({0, 0, 3})}}}))});
    world.tick(4);
    // Both sides of a meeting are told, each with the other's name, although only the volume is a
    // trigger.
    EXPECT_EQ(recorder("Body").count("enter"), 1);
    EXPECT_EQ(recorder("Body").first("enter")->other, "Volume");
    EXPECT_EQ(recorder("Body").count("exit"), 1);

    physics->setLayerCollision("Default", "Trigger", false);
    // Sends the body through a second time, now with the layer pair off. The count of 1 below is
    // the one from the first pass.
    at("Body")->setPosition({0, 1, 0});
    world.tick(4);
    EXPECT_EQ(recorder("Volume").count("enter"), 1);
}

// Collisions

TEST_F(PhysicsTest, ALandingIsOneCollisionForEachSideAtTheImpactSpeed) {
    json floor = floorObject();
    // The floor is static and has no Rigidbody, yet it must hear of the landing as well.
    floor["components"].push_back({{"class", "ContactRecorder"}});
    // The bottom starts 1.25 m up: it lands at sqrt(2 g h), about 4.95 m/s.
    load({floor, object("Box", {0, 1.75f, 0},
                        json::array({boxCollider({1, 1, 1}), rigidbody(), {{"class", "ContactRecorder"}}}))});
    world.tick(2);
    // Fixed steps do not hit the exact moment of contact, so the speed is allowed to be a tenth
    // off.
    const float expected = std::sqrt(2 * 9.81f * 1.25f);
    for (const char* name : {"Box", "Floor"}) {
        SCOPED_TRACE(name);
        const ContactRecorder& r = recorder(name);
        // Resting on the floor afterwards is the same contact, so it may not add further notices.
        ASSERT_EQ(r.count("collision"), 1);
        EXPECT_EQ(r.first("collision")->other, std::string(name) == "Box" ? "Floor" : "Box");
        EXPECT_NEAR(r.first("collision")->speed, expected, expected * 0.1f);
    }
}

// The first-person controller

class ControllerTest : public PhysicsTest {
protected:
    // The stick is let go after the last frame, so a position read straight after the call is
    // where the walk was at full speed, with no slowing down in it. Look input and loads are left
    // to the caller.
    void walk(Vec2 stick, double seconds) {
        world.engine().input().setMove(stick);
        world.tick(seconds);
        world.engine().input().setMove({0, 0});
    }
    Vec3 feet() { return at("Player")->position(); }
};

TEST_F(ControllerTest, WalksWhereItLooksAtWalkSpeed) {
    load({floorObject(), player({0, 0, 0})});
    // Lets the controller find the floor before its height and grounded state are read.
    world.frames(5);
    EXPECT_NEAR(feet().y, 0, 1e-3f);
    EXPECT_TRUE(controller().isGrounded());
    walk({0, 1}, 1);
    // 3 m/s, less the 0.15 s it takes to get up to speed.
    EXPECT_NEAR(feet().z, 3 - 3 * 0.075f, 0.06f);
    EXPECT_NEAR(feet().x, 0, 1e-3f);
    EXPECT_NEAR(feet().y, 0, 1e-3f);

    // 45 look units at sensitivity 2: a quarter turn right, so forward is +x.
    world.engine().input().addLook({45, 0});
    world.frames(1);
    EXPECT_NEAR(controller().yaw(), 90, 1e-3f);
    // The earlier walk may still be slowing down, so it gets half a second to stop before the new
    // start point is taken.
    world.tick(0.5);
    Vec3 before = feet();
    walk({0, 1}, 1);
    EXPECT_GT(feet().x - before.x, 2.5f);
    EXPECT_NEAR(feet().z, before.z, 0.01f);

    world.engine().input().addLook({0, 1000});
    world.frames(1);
    // 1000 look units would turn the view far past vertical; the pitch stops at 85 instead.
    EXPECT_FLOAT_EQ(controller().pitch(), 85);
    // Looking up is a negative turn about x, and the angle is read back in the range up to 360, so
    // -85 appears as 275.
    EXPECT_NEAR(at("Player/Eyes")->localEulerAngles().x, 360 - 85, 1e-3f);
}

TEST_F(ControllerTest, IsStoppedByStaticAndKinematicWalls) {
    for (bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic" : "static");
        // The wall is centred at z = 2 and 0.2 thick, so its near face is at 1.9. The feet stop
        // short of it by the body's radius of 0.3 and the skin.
        json wall = json::array({boxCollider({10, 3, 0.2f})});
        if (kinematic) wall.push_back(rigidbody(true));
        load({floorObject(), object("Wall", {0, 1.5f, 2}, wall), player({0, 0, 0})});
        walk({0, 1}, 2);
        EXPECT_NEAR(feet().z, 1.9f - 0.3f - FirstPersonController::kSkin, 0.01f);
        EXPECT_NEAR(feet().y, 0, 1e-3f);
        // Pushing into it at an angle slides along it.
        walk({1, 1}, 1);
        // The part of the motion along the wall has to survive while z stays where it was; 1.61
        // leaves only rounding room over 1.9 - 0.3.
        EXPECT_GT(feet().x, 1.5f);
        EXPECT_LT(feet().z, 1.61f);
    }
}

TEST_F(ControllerTest, ClimbsLowStepsAndIsBlockedByHighOnes) {
    struct Case {
        float rise;
        bool climbs;
    };
    // The second case is just under the height that can be climbed and the last well above it, so
    // a lower step limit or none at all would fail here.
    for (const Case& c : {Case{0.2f, true}, Case{0.29f, true}, Case{0.6f, false}}) {
        SCOPED_TRACE(c.rise);
        // The step's front face is at z = 1.
        load({floorObject(), object("Step", {0, c.rise / 2, 6}, json::array({boxCollider({4, c.rise, 10})})),
              player({0, 0, 0})});
        walk({0, 1}, 2);
        if (c.climbs) {
            // The feet must be level with the step's top and not merely lifted, and z beyond 3
            // shows that the walk went on after the climb.
            EXPECT_NEAR(feet().y, c.rise, 2e-3f);
            EXPECT_GT(feet().z, 3);
            EXPECT_TRUE(controller().isGrounded());
        } else {
            EXPECT_NEAR(feet().y, 0, 1e-3f);
            EXPECT_NEAR(feet().z, 1 - 0.3f - FirstPersonController::kSkin, 0.01f);
        }
    }
}

// Fifteen steps of 0.26 by 0.28 up to a landing at 3.9 m; returns where the walk ended.
Vec3 climbStairs(EngineWorld& w) {
    // Takes the world as an argument so that the same climb can be run in a second, fresh one.
    json objects = json::array({floorObject()});
    const float rise = 0.26f, run = 0.28f, start = 1;
    for (int k = 0; k < 15; ++k) {
        // Each step is a solid block from the floor up to its top, so there are no gaps below:
        // step 0 is 0.26 high and step 14 is 3.9.
        float top = rise * static_cast<float>(k + 1);
        objects.push_back(object("Step" + std::to_string(k),
                                 {0, top / 2, start + run * (static_cast<float>(k) + 0.5f)},
                                 json::array({boxCollider({2, top, run})})));
    }
    // It starts at z = 1 + 15 * 0.28 = 5.2, right where the last step ends and at the same height,
    // so there is no further edge to climb.
    objects.push_back(
        object("Landing", {0, 3.9f / 2, start + 15 * run + 3}, json::array({boxCollider({2, 3.9f, 6})})));
    objects.push_back(player({0, 0, 0}));
    json scene = {{"name", "stairs"}, {"objects", objects}};
    w.load(w.addScene("stairs", scene.dump()));
    w.engine().input().setMove({0, 1});
    // The look goes 20 frames one way and 20 back, so each full round of 40 cancels out. 150
    // frames are 2.5 s, up to 7.5 m at walking speed, which is enough to get past the stairs.
    for (int i = 0; i < 150; ++i) {
        // A little look left and right on the way, as a player would.
        w.engine().input().addLook({i % 40 < 20 ? 0.3f : -0.3f, 0});
        w.frames(1);
    }
    return w.engine().findByPath("Player")->position();
}

TEST_F(ControllerTest, GoesUpAFlightOfStairsTheSameWayEveryTime) {
    Vec3 end = climbStairs(world);
    EXPECT_NEAR(end.y, 3.9f, 2e-3f);
    // This is 5.5, the landing's front edge plus the body's radius, so the whole body stands on
    // the landing.
    EXPECT_GT(end.z, 1 + 15 * 0.28f + 0.3f);
    EXPECT_TRUE(controller().isGrounded());

    EngineWorld again;
    // This world has not gone through the fixture's set-up, so it needs the layer names before a
    // scene with the Player layer is loaded.
    again.engine().setLayers(kLayers);
    Vec3 second = climbStairs(again);
    // Compared exactly and not within a tolerance: the same input must give the same bits, so any
    // state that depends on addresses or earlier runs would break this.
    EXPECT_EQ(end.x, second.x);
    EXPECT_EQ(end.y, second.y);
    EXPECT_EQ(end.z, second.z);
}

TEST_F(ControllerTest, FallsUnderGravityAndLands) {
    load({floorObject(), player({0, 2, 0})});
    world.frames(30);
    // Half a second of fall: about 1.2 m.
    EXPECT_NEAR(feet().y, 2 - 0.5f * 9.81f * 0.25f, 0.1f);
    EXPECT_FALSE(controller().isGrounded());
    // A fall of 2 m takes about 0.64 s, so by now the body is down and has had time to settle.
    world.tick(1);
    EXPECT_NEAR(feet().y, 0, 1e-3f);
    EXPECT_TRUE(controller().isGrounded());
}

TEST_F(ControllerTest, StaysPutWithMovementDisabled) {
    load({floorObject(), player({0, 0, 0})});
    world.frames(2);
    Vec3 standing = feet();
    controller().movementEnabled = false;
    controller().lookEnabled = false;
    // Both kinds of input are given while switched off, so a flag that blocks only one of them is
    // found out.
    world.engine().input().addLook({30, 30});
    walk({1, 1}, 1);
    // An exact comparison: not even a tiny drift from settling or sliding is allowed.
    EXPECT_EQ(feet(), standing);
    EXPECT_FLOAT_EQ(controller().yaw(), 0);
    EXPECT_FLOAT_EQ(controller().pitch(), 0);
}

TEST_F(ControllerTest, TakesUpFromWhereCodePutsIt) {
    load({floorObject(), object("Ledge", {10, 0.5f, 0}, json::array({boxCollider({2, 1, 2})})),
          player({0, 0, 0})});
    world.engine().input().setMove({0, 1});
    world.tick(0.5);
    // The stick is still pushed forward here. One frame adds 0.05 m at most, so z under 0.1 shows
    // that the walk goes on from the new place and not from the old one.
    at("Player")->setPosition({-5, 0, 0});
    world.frames(1);
    EXPECT_NEAR(feet().x, -5, 1e-4f);
    EXPECT_LT(feet().z, 0.1f);

    // The ledge's top is at y = 1 and it spans x from 9 to 11. The new facing turns the held stick
    // towards +x, so 0.2 s of walking must pass x = 10.2 without leaving the ledge.
    controller().teleport({10, 1, 0}, SceneObject::fromEuler({0, 90, 0}));
    world.tick(0.2);
    world.engine().input().setMove({0, 0});
    EXPECT_NEAR(feet().y, 1, 1e-3f);
    EXPECT_GT(feet().x, 10.2f);
    EXPECT_NEAR(feet().z, 0, 1e-3f);
}

// Standing still it need not sweep again, but it must still feel whatever changes around it.
TEST_F(ControllerTest, StandingStillFeelsWhatMovesAroundIt) {
    struct Case {
        const char* name;
        bool kinematicWall; // a wall that moves into the body: kinematic, else static by code
        std::function<void(EngineWorld&)> change;
        float feetY, feetZ; // where the feet end, a second after the change
    };
    auto push = [](EngineWorld& w) { w.at("Wall")->get<Mover>()->velocity = Vec3(0, 0, -1); };
    // The wall's near face is at 0.7 - 0.1 = 0.6 and moves 1 m in the second, to -0.4; the radius
    // of 0.3 puts the feet at -0.7. Without a floor the fall is 0.5 * 9.81, about 4.9 m, while the
    // dropped floor catches the feet at -1.
    const Case cases[] = {
        {"static wall pushed in by code", false, push, 0, -0.7f},
        {"kinematic wall pushed in", true, push, 0, -0.7f},
        {"floor dropped by code", false,
         [](EngineWorld& w) {
             w.at("Floor")->setPosition({0, -1.5f, 0});
         },
         -1, 0},
        {"floor hidden", false, [](EngineWorld& w) { w.at("Floor")->setActive(false); }, -4.9f, 0},
        {"floor collider switched off", false,
         [](EngineWorld& w) { w.at("Floor")->get<BoxCollider>()->setEnabled(false); }, -4.9f, 0},
        {"floor no longer met", false,
         [](EngineWorld& w) { w.engine().physics()->setLayerCollision("Player", "Default", false); }, -4.9f,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Mover is there from the start with no velocity, so the wall stands still until the
        // case sets one.
        json wall = json::array({boxCollider({4, 3, 0.2f}), {{"class", "Mover"}}});
        if (c.kinematicWall) wall.push_back(rigidbody(true));
        load({floorObject(), object("Wall", {0, 1.5f, 0.7f}, wall), player({0, 0, 0})});
        // Switches the pair on for each pass, so a case that turns it off cannot affect one that
        // comes after it.
        physics->setLayerCollision("Player", "Default", true);
        // The controller has to be standing still for a while before the change, since that is the
        // state in which it may skip its sweeps.
        world.tick(0.5);
        ASSERT_TRUE(controller().isGrounded());
        ASSERT_NEAR(feet().y, 0, 1e-3f);
        c.change(world);
        world.tick(1);
        at("Wall")->get<Mover>()->velocity = Vec3(0);
        // Falling through where the floor was: half of g t squared over the second.
        EXPECT_NEAR(feet().y, c.feetY, 0.15f);
        EXPECT_NEAR(feet().z, c.feetZ, 0.05f);
    }
}

// The same controls at any frame rate: the body walks fixed steps of game time.
struct FrameRate {
    const char* name;
    // Seconds of game time per frame.
    float dt;
};

class ControllerAtFrameRate : public ControllerTest, public ::testing::WithParamInterface<FrameRate> {};

TEST_P(ControllerAtFrameRate, WalksTheSamePathAsAtSixtyFramesASecond) {
    // Up the flight of stairs, turning a little on the way: the walk at 1/60 s is the reference.
    auto course = [](EngineWorld& w, float dt) {
        json objects = json::array({floorObject()});
        for (int k = 0; k < 15; ++k) {
            float top = 0.26f * static_cast<float>(k + 1);
            objects.push_back(object("Step" + std::to_string(k), {0, top / 2, 1 + 0.28f * (k + 0.5f)},
                                     json::array({boxCollider({3, top, 0.28f})})));
        }
        objects.push_back(
            object("Landing", {0, 1.95f, 1 + 15 * 0.28f + 3}, json::array({boxCollider({3, 3.9f, 6})})));
        objects.push_back(player({0, 0, 0}));
        json scene = {{"name", "stairs"}, {"objects", objects}};
        w.load(w.addScene("stairs", scene.dump()));
        // The slight sideways push makes x change as well, so all three coordinates tell something
        // about the path.
        w.engine().input().setMove({0.1f, 1});
        w.tick(3, dt);
        w.engine().input().setMove({0, 0});
        // Lets the walk run out after the stick is released, so that resting places are compared
        // and not two moments of a movement.
        w.tick(0.5, dt);
        return w.engine().findByPath("Player")->position();
    };
    EngineWorld reference;
    // Only the layers are needed, because the course uses none of the test components.
    reference.engine().setLayers(kLayers);
    const Vec3 expected = course(reference, 1.0f / 60.0f);
    ASSERT_NEAR(expected.y, 3.9f, 2e-3f) << "it reaches the landing";
    const Vec3 end = course(world, GetParam().dt);
    // Within one step of walking (1/120 s at 3 m/s): where the stick is let go falls on a frame.
    EXPECT_NEAR(end.x, expected.x, 0.03f);
    EXPECT_NEAR(end.y, expected.y, 2e-3f);
    EXPECT_NEAR(end.z, expected.z, 0.03f);
    EXPECT_TRUE(controller().isGrounded());
}

// The rates lie on both sides of the fixed step: at 1/120 s a step, a frame at 20 per second holds
// six of them, while at 240 per second two frames make up one.
INSTANTIATE_TEST_SUITE_P(Deltas, ControllerAtFrameRate,
                         ::testing::Values(FrameRate{"Fps20", 1.0f / 20}, FrameRate{"Fps30", 1.0f / 30},
                                           FrameRate{"Fps60", 1.0f / 60}, FrameRate{"Fps144", 1.0f / 144},
                                           FrameRate{"Fps240", 1.0f / 240}),
                         nn::testing::caseName);

// Scene loads

TEST_F(PhysicsTest, ASceneLoadReplacesEveryBody) {
    json a = json::array({floorObject(), volume()});
    // The boxes stand at x from -1.6 to 1.6 in steps of 0.8, all within the volume and 0.3 m
    // apart, so each one occupies it without touching its neighbours.
    for (int i = 0; i < 5; ++i)
        a.push_back(object("Box" + std::to_string(i), {static_cast<float>(i) * 0.8f - 1.6f, 1, 5},
                           json::array({boxCollider({0.5f, 0.5f, 0.5f}), rigidbody()})));
    json b = json::array(
        {object("Ground", {0, -0.5f, 0}, json::array({boxCollider({4, 1, 4})})), player({0, 0, 0})});

    load(a);
    world.frames(10);
    // The floor, the volume and five boxes. Only the boxes are bodies, so they alone count as
    // being in the volume.
    EXPECT_EQ(physics->stats().colliders, 7);
    EXPECT_EQ(physics->stats().occupancies, 5);
    load(b);
    world.frames(10);
    // The ground and the player's body; anything more would be left over from the first scene.
    EXPECT_EQ(physics->stats().colliders, 2);
    EXPECT_EQ(physics->stats().occupancies, 0);
    RaycastHit hit;
    // Looks down where Box0 stood. The new ground reaches only to z = 2, so a hit at z = 5 could
    // come only from the old scene.
    EXPECT_FALSE(physics->raycast({-1.6f, 5, 5}, {0, -1, 0}, 10, PhysicsWorld::kAllLayers, hit));
    // And back again, with a load requested mid-frame as the game does.
    world.engine().loadScene(0);
    // The request names the first scene by its index, and these frames carry out the load and let
    // the boxes be found again.
    world.frames(10);
    EXPECT_EQ(physics->stats().colliders, 7);
    EXPECT_EQ(physics->stats().dynamic, 5);
}

} // namespace
} // namespace nn::platform
