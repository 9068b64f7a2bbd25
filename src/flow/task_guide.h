#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/ui.h"

namespace nn::game {

// Keeps the task in view and shows the way to it. It reads the task line the nights write: the
// objective line always shows what to do, a new task is announced on a banner, and while a hint shows
// the task line the way is shown too (an arrow before the eyes to the next point on the way, a pointer
// at the edge of the screen and a marker over the place the task names).
class TaskGuide : public platform::Component, public platform::SingleInstance<TaskGuide> {
public:
    using Object = platform::ObjectRef;
    template <class T>
    using Ref = platform::CompRef<T>;

    // One task of a night, by the task line's exact text.
    struct Step {
        std::string task;
        // The level index it belongs to; -1 on any night.
        int level = -1;
        // What to do, in the task's own words; empty: the task line's text.
        std::string objective;
        // What is to be fetched first (optional): the way leads to it until it is carried.
        Object item;
        // The place the task names.
        Object place;
        // A light over the place, on while the task is the current one (and its item is carried).
        Object indication;
        // The words for where things are, after the room and floor the way finds them in: what the item
        // is called ("the feeder"), where it lies ("in the fridge") and where the place is ("in the
        // high chair"). Any may be empty.
        std::string itemName;
        std::string itemSpot;
        std::string placeSpot;

        template <class D>
        static void describe(D& d) {
            d.field("task", &Step::task)
                .field("level", &Step::level)
                .field("objective", &Step::objective)
                .field("item", &Step::item)
                .field("place", &Step::place)
                .field("indication", &Step::indication)
                .field("itemName", &Step::itemName)
                .field("itemSpot", &Step::itemSpot)
                .field("placeSpot", &Step::placeSpot);
        }
    };

    // A room of the house: a box, its name (shown the first time the player walks in) and the way in from
    // the shared space of its floor (the hall, the landing), door by door.
    struct Room {
        std::string name;
        platform::Vec3 min{0};
        platform::Vec3 max{0};
        std::vector<Object> entrance;

        bool contains(platform::Vec3 p) const {
            return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
                   p.z <= max.z;
        }

        template <class D>
        static void describe(D& d) {
            d.field("name", &Room::name)
                .field("min", &Room::min)
                .field("max", &Room::max)
                .field("entrance", &Room::entrance);
        }
    };

    // A doorway or the stairs, and the rooms it leads to: its sign names the one the player is not in.
    struct Doorway {
        Object at;
        std::vector<std::string> rooms;

        template <class D>
        static void describe(D& d) {
            d.field("at", &Doorway::at).field("rooms", &Doorway::rooms);
        }
    };

    std::vector<Step> steps;
    std::vector<Room> rooms;
    std::vector<Doorway> doorways;
    // Signs over the doorways near and in view, nearest first; this high over the doorway's point.
    std::vector<Ref<platform::Label>> signs;
    float signReach = 5;
    float signLift = 0.45f;
    // The room the player is in, kept small in a corner.
    Ref<platform::Label> hereLabel;
    // The room's name, shown for a while on a first pass.
    Ref<platform::Label> roomName;
    float roomNameSeconds = 3;
    Ref<platform::Label> objective;
    // The same words on the pause panel.
    Ref<platform::Label> pauseObjective;
    Object banner;
    Ref<platform::Label> bannerText;
    float bannerSeconds = 4;
    // The way: the eyes it is seen from, the marker over the place, the point the arrow turns to, the
    // arrow, the pointer on the screen (a Quest_Direction) and the word under it for a goal on another
    // floor ("upstairs").
    Object eyes;
    Object destination;
    Object next;
    Object compass;
    Object pointer;
    Ref<platform::Label> floorWord;
    // The trail: a line of crumbs on the floor along the whole way, copies of crumb (hidden) under trail.
    Object trail;
    Object crumb;
    float crumbSpacing = 0.7f;
    int mostCrumbs = 48;
    // The floors' heights: a crumb lies on a floor or the stairs, never on the furniture in the way.
    std::vector<float> floors{0.0f, 3.9f};
    // A hint shows the way this long, and longer while the player keeps walking it (no more than
    // wayIdleSeconds without coming nearer), up to the most.
    float waySeconds = 10;
    float wayMostSeconds = 30;
    float wayIdleSeconds = 3;
    // Open places a way goes round when none of it is in sight.
    std::vector<Object> corners;
    // Where the floors meet: a way to the other floor goes by the stairs first.
    Object stairsFoot;
    Object stairsHead;
    float upperFloorHeight = 2.5f;
    // Near enough to the place on its floor, the way goes straight to it.
    float nearPlace = 3.5f;
    // Prompt labels, left out while the start popup is up: nothing is written over an announcement.
    std::vector<Ref<platform::Label>> prompts;

    void awake() override;
    void start() override;
    void update() override;
    // What the current task leads to now (its item until carried, then its place), or nothing.
    const platform::SceneObject* currentGoal() const { return step_ ? goal(*step_) : nullptr; }

    // The objective line's words for a task line: its own objective, or the line without its dash.
    std::string objectiveFor(const std::string& task) const;
    const Step* stepFor(const std::string& task) const;
    // The night's first step: what the objective says before its first task is written.
    const Step* firstStep() const;
    // Where the step leads now, in a player's words: "the feeder: downstairs kitchen, in the fridge".
    std::string whereFor(const Step& step) const;
    std::string whereOf(const Step& step, const platform::SceneObject& to) const;
    // Which floor a point is on, as the objective says it: "upstairs" or "downstairs".
    const char* floorOf(platform::Vec3 p) const;
    // Where the step leads now: its item until that is carried, then its place.
    const platform::SceneObject* goal(const Step& step) const;
    const Room* roomAt(platform::Vec3 p) const;
    // The way from these eyes to the goal, the point the arrow turns to first: doors and stairs left
    // behind, or already in sight past, are left out.
    std::vector<platform::Vec3> wayTo(platform::Vec3 goal, platform::Vec3 from) const;
    platform::Vec3 nextPoint(platform::Vec3 goal, platform::Vec3 from) const {
        return wayTo(goal, from).front();
    }
    // Where the trail's crumbs lie now (the shown ones).
    std::vector<platform::Vec3> crumbsShown() const;
    bool wayShown() const { return wayShown_; }

    template <class D>
    static void describe(D& d) {
        using G = TaskGuide;
        d.field("steps", &G::steps)
            .field("rooms", &G::rooms)
            .field("doorways", &G::doorways)
            .field("signs", &G::signs)
            .field("signReach", &G::signReach)
            .field("signLift", &G::signLift)
            .field("here", &G::hereLabel)
            .field("roomName", &G::roomName)
            .field("roomNameSeconds", &G::roomNameSeconds)
            .field("objective", &G::objective)
            .field("pauseObjective", &G::pauseObjective)
            .field("banner", &G::banner)
            .field("bannerText", &G::bannerText)
            .field("bannerSeconds", &G::bannerSeconds)
            .field("eyes", &G::eyes)
            .field("destination", &G::destination)
            .field("next", &G::next)
            .field("compass", &G::compass)
            .field("pointer", &G::pointer)
            .field("floorWord", &G::floorWord)
            .field("trail", &G::trail)
            .field("crumb", &G::crumb)
            .field("crumbSpacing", &G::crumbSpacing)
            .field("mostCrumbs", &G::mostCrumbs)
            .field("floors", &G::floors)
            .field("waySeconds", &G::waySeconds)
            .field("wayMostSeconds", &G::wayMostSeconds)
            .field("wayIdleSeconds", &G::wayIdleSeconds)
            .field("corners", &G::corners)
            .field("stairsFoot", &G::stairsFoot)
            .field("stairsHead", &G::stairsHead)
            .field("upperFloorHeight", &G::upperFloorHeight)
            .field("nearPlace", &G::nearPlace)
            .field("prompts", &G::prompts);
    }

private:
    void showWay(bool on, const Step* step);
    void layTrail(const std::vector<platform::Vec3>& way, platform::Vec3 from);
    void hideTrail();
    void placePointer(platform::Vec3 target, bool seen);
    // Nothing solid between, up to this short of the point.
    bool inSight(platform::Vec3 from, platform::Vec3 to, float short_ = 0.2f) const;
    bool walkable(platform::Vec3 from, platform::Vec3 to) const;
    std::vector<platform::Vec3> fromFarthestSeen(std::vector<platform::Vec3> way, std::size_t horizon,
                                                 platform::Vec3 from) const;
    bool onStairs(platform::Vec3 p) const;

    void passRooms();
    void placeSigns(bool quiet);
    // Where a point falls on the canvas, in reference pixels from its middle (y up); false when it is
    // behind the eyes or outside the frame's margins.
    bool onScreen(platform::Vec3 target, platform::Vec2& at, platform::Vec2 margin) const;

    std::string task_;
    const Step* step_ = nullptr;
    const Room* room_ = nullptr;
    std::vector<const Room*> roomsSeen_;
    float roomNameLeft_ = 0;
    std::string announced_;
    float bannerLeft_ = 0;
    bool wayShown_ = false;
    bool hintUp_ = false;
    // Time the way has been up since its hint, and the point to reach once its seconds are over.
    float wayTime_ = -1;
    // The way left from the eyes (-1 while it is not shown), the shortest it has been since the hint,
    // and when it last came nearer.
    float wayLeft_ = -1;
    float bestLeft_ = -1;
    float progressAt_ = 0;
    const platform::SceneObject* wayGoal_ = nullptr;
    float trailLeft_ = 0;
    std::vector<platform::ObjectRef> crumbs_;
    // What the objective's second line and the corner's room were last written for.
    struct WhereKey {
        const platform::SceneObject* goal = nullptr;
        const Room* room = nullptr;
        bool upstairs = false;
    };
    WhereKey whereKey_;
    bool lineWritten_ = false;
    const Room* hereRoom_ = nullptr;
    bool hereUp_ = false;
    bool hereStairs_ = false;
    bool hereWritten_ = false;
    struct Seen {
        float distance;
        platform::Vec2 at;
        const std::string* name;
    };
    std::vector<Seen> seen_;
};

} // namespace nn::game
