#include "flow/task_guide.h"

#include <algorithm>
#include <cmath>

#include "flow/camera_helpers.h"
#include "flow/carrying.h"
#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/physics_world.h"
#include "platform/core/render_components.h"
#include "platform/services/settings.h"

namespace nn::game {

using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// The canvas the pointer moves on, and how far in from its edges it stays.
constexpr Vec2 kCanvas{1920, 1080};
constexpr Vec2 kEdge{110, 120};

bool shown(const platform::ObjectRef& o) {
    return o && o->activeSelf();
}

void setShown(const platform::ObjectRef& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

std::string withoutDash(const std::string& task) {
    std::size_t i = 0;
    while (i < task.size() && (task[i] == '-' || task[i] == ' '))
        ++i;
    return task.substr(i);
}

std::string withoutStop(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string lowerFirst(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

float horizontalDistance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace

void TaskGuide::awake() {
    claimInstance(this);
}

void TaskGuide::start() {
    showWay(false, nullptr);
    setShown(banner, false);
    if (roomName) roomName->object().setActive(false);
}

const TaskGuide::Step* TaskGuide::stepFor(const std::string& task) const {
    for (const Step& s : steps)
        if (s.task == task && (s.level < 0 || s.level == GameManager::currentLevel)) return &s;
    return nullptr;
}

std::string TaskGuide::objectiveFor(const std::string& task) const {
    const Step* s = stepFor(task);
    return s && !s->objective.empty() ? s->objective : withoutDash(task);
}

const char* TaskGuide::floorOf(Vec3 p) const {
    return p.y > upperFloorHeight ? "upstairs" : "downstairs";
}

std::string TaskGuide::whereFor(const Step& step) const {
    const SceneObject* to = goal(step);
    return to ? whereOf(step, *to) : std::string();
}

std::string TaskGuide::whereOf(const Step& step, const SceneObject& to) const {
    const bool item = &to != step.place.get();
    const Vec3 p = to.position();
    std::string where = floorOf(p);
    if (const Room* room = roomAt(p)) where += " " + lowerFirst(room->name);
    const std::string& spot = item ? step.itemSpot : step.placeSpot;
    if (!spot.empty()) where += ", " + spot;
    if (item && !step.itemName.empty()) where = step.itemName + ": " + where;
    return where;
}

const SceneObject* TaskGuide::goal(const Step& step) const {
    if (step.item && !step.item->pendingDestroy()) {
        if (!carrying::inHands(*step.item)) return step.item.get();
    }
    return step.place.get();
}

const TaskGuide::Room* TaskGuide::roomAt(Vec3 p) const {
    for (const Room& r : rooms)
        if (r.contains(p)) return &r;
    return nullptr;
}

void TaskGuide::update() {
    GameManager* gm = GameManager::instance;
    const std::string task = gm && gm->Level4Text ? gm->Level4Text->text : std::string();
    if (task != task_) {
        task_ = task;
        step_ = stepFor(task);
        // A task written again after a pause in between (a repeated step) is not news.
        if (!task.empty() && task != announced_) {
            announced_ = task;
            bannerLeft_ = bannerSeconds;
            if (bannerText) bannerText->text = withoutDash(task);
        }
    }

    // The start popup says it first; the banner waits for it, so the two are never read over each other.
    // A hint shows the whole task line in their place.
    const bool popupUp = gm && shown(gm->startPopup);
    const bool hint = gm && gm->Level4Text && gm->Level4Text->object().activeSelf();
    setShown(banner, bannerLeft_ > 0 && !popupUp && !hint);
    // Its time runs only while it can be read: not under a cut that hides the HUD.
    if (banner && banner->activeInHierarchy()) bannerLeft_ -= engine().time().deltaTime;
    for (const auto& p : prompts)
        if (platform::Label* label = p.get(); label && label->enabled() == popupUp)
            label->setEnabled(!popupUp);

    if (objective) {
        // What to do, and under it where: the way's words follow the item into the hands.
        std::string line = objectiveFor(task);
        if (step_)
            if (std::string where = whereFor(*step_); !where.empty()) line = withoutStop(line) + "\n" + where;
        if (objective->text != line) objective->text = line;
    }

    for (const Step& s : steps) {
        if (!s.indication) continue;
        const bool current = &s == step_ && goal(s) == s.place.get();
        setShown(s.indication, current);
    }
    passRooms();

    // The way shows as long as the hint shows the task line.
    showWay(hint && step_ && goal(*step_), step_);
}

void TaskGuide::passRooms() {
    if (!eyes) return;
    const Room* here = roomAt(eyes->position());
    if (here != room_) {
        room_ = here;
        if (here && std::find(roomsSeen_.begin(), roomsSeen_.end(), here) == roomsSeen_.end()) {
            roomsSeen_.push_back(here);
            if (roomName) roomName->text = here->name;
            roomNameLeft_ = roomNameSeconds;
        }
    }
    if (!roomName) return;
    const bool on = roomNameLeft_ > 0;
    if (roomName->object().activeSelf() != on) roomName->object().setActive(on);
    if (roomName->object().activeInHierarchy()) roomNameLeft_ -= engine().time().deltaTime;
}

bool TaskGuide::onStairs(Vec3 p) const {
    if (!stairsFoot || !stairsHead) return false;
    const Vec2 a{stairsFoot->position().x, stairsFoot->position().z};
    const Vec2 b{stairsHead->position().x, stairsHead->position().z};
    const Vec2 q{p.x, p.z};
    const Vec2 ab = b - a;
    const float t = glm::dot(q - a, ab) / std::max(glm::dot(ab, ab), 1e-6f);
    return t >= 0 && t <= 1 && glm::length(q - (a + ab * t)) < 0.8f;
}

bool TaskGuide::inSight(Vec3 from, Vec3 to) const {
    platform::PhysicsWorld* physics = engine().physics();
    if (!physics) return true;
    Vec3 d = to - from;
    float len = glm::length(d);
    if (len < 0.01f) return true;
    platform::RaycastHit hit;
    platform::QueryOptions options;
    options.ignore = eyes ? eyes.get() : nullptr;
    const std::uint32_t walls = physics->layerMask({"Default"});
    return !physics->raycast(from, d / len, len - 0.2f, walls, hit, options);
}

Vec3 TaskGuide::nextPoint(Vec3 place, Vec3 from) const {
    const bool upstairs = from.y > upperFloorHeight;
    const bool placeUpstairs = place.y > upperFloorHeight;
    const Room* mine = roomAt(from);
    const Room* theirs = roomAt(place);
    if (upstairs == placeUpstairs && (mine == theirs || horizontalDistance(from, place) <= nearPlace))
        return place;

    // Out of this room by its doors, by the stairs to the other floor, in by the other room's doors.
    std::vector<Vec3> way;
    if (upstairs != placeUpstairs && stairsFoot && stairsHead) {
        const Vec3 onto = upstairs ? stairsHead->position() : stairsFoot->position();
        const Vec3 off = upstairs ? stairsFoot->position() : stairsHead->position();
        // The stairs are taken from their end: their far end may be in sight over the guard long before.
        if (!onStairs(from) && horizontalDistance(from, onto) > 1.2f) {
            if (mine)
                for (auto it = mine->entrance.rbegin(); it != mine->entrance.rend(); ++it)
                    if (*it) way.push_back((*it)->position());
            way.push_back(onto);
        } else {
            way.push_back(off);
            if (theirs)
                for (const platform::ObjectRef& door : theirs->entrance)
                    if (door) way.push_back(door->position());
            way.push_back(place);
        }
        for (auto it = way.rbegin(); it != way.rend(); ++it)
            if (inSight(from, *it)) return *it;
        return way.front();
    }
    if (mine && mine != theirs)
        for (auto it = mine->entrance.rbegin(); it != mine->entrance.rend(); ++it)
            if (*it) way.push_back((*it)->position());
    if (theirs && mine != theirs)
        for (const platform::ObjectRef& door : theirs->entrance)
            if (door) way.push_back(door->position());
    way.push_back(place);
    // The farthest point of the way in sight: doors left behind drop out by themselves.
    for (auto it = way.rbegin(); it != way.rend(); ++it)
        if (inSight(from, *it)) return *it;
    return way.front();
}

void TaskGuide::showWay(bool on, const Step* step) {
    wayShown_ = on;
    setShown(destination, on);
    setShown(compass, on);
    setShown(pointer, on);
    if (!on || !step) return;
    const Vec3 place = goal(*step)->position();
    if (destination) destination->setPosition(place);
    const Vec3 from = eyes ? eyes->position() : place;
    const Vec3 to = nextPoint(place, from);
    if (next) next->setPosition(to);
    placePointer(to);
}

// The pointer over the point on the screen, or at the screen's edge on the side it lies.
void TaskGuide::placePointer(Vec3 target) {
    auto* quest = pointer ? pointer->get<Quest_Direction>() : nullptr;
    if (!quest || !eyes) return;
    quest->TargetPosition = target;
    platform::UiRect* rect = quest->pointerRectTransform.get();
    if (!rect) return;

    float fov = 60;
    if (auto* cam = eyes->get<platform::Camera>()) {
        fov = cam->fieldOfView;
        if (cam->playerView) fov *= services().settings.fieldOfView / 60.0f;
    }
    const float tanHalf = std::tan(glm::radians(fov) * 0.5f);
    const Vec3 local = glm::inverse(eyes->rotation()) * (target - eyes->position());
    const Vec2 half = kCanvas * 0.5f;
    const Vec2 limit = half - kEdge;
    Vec2 at;
    bool inView = false;
    if (local.z > 0.05f) {
        // Reference pixels from the centre: the canvas is as tall as the view.
        at = Vec2(local.x / local.z, local.y / local.z) * (half.y / tanHalf);
        inView = std::abs(at.x) <= limit.x && std::abs(at.y) <= limit.y;
    } else {
        at = Vec2(local.x, local.y);
        if (glm::length(at) < 1e-4f) at = {0, -1};
    }
    if (!inView) {
        // Out of view (behind, or to a side): on the edge, in the direction it lies.
        const float scale =
            std::min(limit.x / std::max(std::abs(at.x), 1e-4f), limit.y / std::max(std::abs(at.y), 1e-4f));
        at *= scale;
    }
    // Over the point, not on it: what it marks stays in view.
    rect->offset = inView ? at + Vec2(0, 70) : at;
    if (SceneObject* arrowObject = &rect->object()) {
        if (auto* label = arrowObject->get<platform::Label>()) {
            // An arrow towards it while it is out of view; a mark over it while it is in view.
            static const char* const kArrows[] = {"\u2192", "\u2197", "\u2191", "\u2196",
                                                  "\u2190", "\u2199", "\u2193", "\u2198"};
            if (inView) {
                label->text = "\u25BC";
            } else {
                float angle = std::atan2(at.y, at.x);
                int octant = static_cast<int>(std::lround(angle / (glm::pi<float>() / 4))) & 7;
                label->text = kArrows[octant];
            }
        }
    }
}

} // namespace nn::game
