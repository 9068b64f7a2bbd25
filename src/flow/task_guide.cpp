#include "flow/task_guide.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
// The pointer goes no lower than this under the middle: the prompts and captions have the bottom rows.
constexpr float kLowest = -250;
// And no higher than this over it, with the word under it: the objective and the hint's line are above.
constexpr float kHighest = 200;
// A sign stays this far in, its own half size.
constexpr Vec2 kSignEdge{210, 30};
// A point of the way this near (across the floor) is reached.
constexpr float kReached = 0.9f;
// The usual slack of a sight line: what it ends on may touch a wall.
constexpr float kGoal = 0.2f;
// Metres of the way walked that count as following it.
constexpr float kProgress = 0.5f;
// A doorway counts as in sight up to this short of its point: a shut door's leaf and frame stand in it.
constexpr float kDoorway = 0.6f;
// The highest a sign sits, in reference pixels over the middle: below the HUD's top rows.
constexpr float kUnderTheTop = 250;
// Round the aiming dot, where the prompts are read.
constexpr Vec2 kAimArea{300, 90};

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

const TaskGuide::Step* TaskGuide::firstStep() const {
    for (const Step& s : steps)
        if (s.level == GameManager::currentLevel) return &s;
    return nullptr;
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
    static const std::string kNoTask;
    const std::string& task = gm && gm->Level4Text ? gm->Level4Text->text : kNoTask;
    if (task != task_) {
        task_ = task;
        step_ = stepFor(task);
        lineWritten_ = false;
        // A hint was for the task it was asked on.
        wayTime_ = -1;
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
    // Its time runs while it can be read, and under a hint, which says the same: not under a cut that
    // hides the HUD, nor before the popup has gone.
    const bool hudUp = gm && gm->GameUI && gm->GameUI->activeInHierarchy();
    if ((banner && banner->activeInHierarchy()) || (hint && hudUp && bannerLeft_ > 0))
        bannerLeft_ -= engine().time().deltaTime;
    for (const auto& p : prompts)
        if (platform::Label* label = p.get(); label && label->enabled() == popupUp)
            label->setEnabled(!popupUp);

    if (objective) {
        // What to do, and under it where: the way's words follow the item into the hands. Before the
        // night's first task is written, its first step's, so the line is never empty in play. Written
        // again only when the goal, its room or its floor changes.
        const Step* shown = step_ ? step_ : task.empty() && announced_.empty() ? firstStep() : nullptr;
        const SceneObject* to = shown ? goal(*shown) : nullptr;
        const Vec3 at = to ? to->position() : Vec3(0);
        const WhereKey key{to, to ? roomAt(at) : nullptr, to && at.y > upperFloorHeight};
        if (!lineWritten_ || key.goal != whereKey_.goal || key.room != whereKey_.room ||
            key.upstairs != whereKey_.upstairs) {
            lineWritten_ = true;
            whereKey_ = key;
            std::string line = objectiveFor(shown ? shown->task : task);
            if (shown)
                if (std::string where = whereFor(*shown); !where.empty())
                    line = withoutStop(line) + "\n" + where;
            if (objective->text != line) objective->text = line;
            if (pauseObjective && pauseObjective->text != line) pauseObjective->text = line;
        }
    }

    for (const Step& s : steps) {
        if (!s.indication) continue;
        const bool current = &s == step_ && goal(s) == s.place.get();
        setShown(s.indication, current);
    }
    passRooms();

    // A hint starts the way; it stays its seconds, then on while the player keeps walking it (the way
    // left grows shorter), up to the most.
    if (hint && !hintUp_) {
        wayTime_ = 0;
        progressAt_ = 0;
        bestLeft_ = -1;
    }
    hintUp_ = hint;
    const bool play = gm && gm->GameUI && gm->GameUI->activeInHierarchy();
    bool on = false;
    if (wayTime_ >= 0 && step_ && goal(*step_)) {
        if (play) wayTime_ += engine().time().deltaTime;
        // A new goal (the item taken) is a new way: walking it from here on is the progress.
        if (goal(*step_) != wayGoal_) {
            wayGoal_ = goal(*step_);
            bestLeft_ = -1;
        }
        if (wayLeft_ >= 0 && (bestLeft_ < 0 || wayLeft_ < bestLeft_ - kProgress)) {
            bestLeft_ = wayLeft_;
            progressAt_ = wayTime_;
        }
        on = wayTime_ < waySeconds || (wayTime_ < wayMostSeconds && wayTime_ - progressAt_ < wayIdleSeconds);
        if (!on) wayTime_ = -1;
    }
    // Not over a cut: the way belongs to play.
    showWay(on && play, step_);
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
    // On the stairs they are the stairs; in a room, the room's own floor, whatever the eyes' height.
    const bool stairs = onStairs(eyes->position());
    const bool up = room_ ? (room_->min.y + room_->max.y) * 0.5f > upperFloorHeight
                          : eyes->position().y > upperFloorHeight;
    if (hereLabel && (!hereWritten_ || up != hereUp_ || room_ != hereRoom_ || stairs != hereStairs_)) {
        hereWritten_ = true;
        hereUp_ = up;
        hereRoom_ = room_;
        hereStairs_ = stairs;
        const std::string floor = up ? "upstairs" : "downstairs";
        hereLabel->text = stairs ? std::string("Stairs") : room_ ? room_->name + " \u00B7 " + floor : floor;
    }
    // No sign over a popup or the new task's banner.
    GameManager* gm = GameManager::instance;
    placeSigns((gm && shown(gm->startPopup)) || shown(banner));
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

bool TaskGuide::inSight(Vec3 from, Vec3 to, float short_) const {
    platform::PhysicsWorld* physics = engine().physics();
    if (!physics) return true;
    Vec3 d = to - from;
    float len = glm::length(d);
    if (len <= short_ + 0.01f) return true;
    platform::RaycastHit hit;
    platform::QueryOptions options;
    options.ignore = eyes ? eyes.get() : nullptr;
    const std::uint32_t walls = physics->layerMask({"Default"});
    return !physics->raycast(from, d / len, len - short_, walls, hit, options);
}

// The way on from the farthest of its first `horizon` points in sight: doors left behind drop out by
// themselves. With none in sight it starts at its first point.
// The way on from the farthest of its first `horizon` points in sight: doors left behind drop out by
// themselves. A shut door does not hide its own doorway.
// Seen is not enough across the gallery: the floor must go on under the whole line, within a storey
// below it (the stairs rise under theirs; the hall's void drops away).
bool TaskGuide::walkable(Vec3 from, Vec3 to) const {
    platform::PhysicsWorld* physics = engine().physics();
    if (!physics) return true;
    const std::uint32_t solid = physics->layerMask({"Default"});
    platform::QueryOptions options;
    options.ignore = eyes ? eyes.get() : nullptr;
    const float length = glm::distance(from, to);
    const int samples = static_cast<int>(length / 0.6f);
    for (int i = 1; i <= samples; ++i) {
        const Vec3 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(samples + 1));
        platform::RaycastHit hit;
        if (!physics->raycast(p, Vec3(0, -1, 0), 2.4f, solid, hit, options)) return false;
    }
    return true;
}

std::vector<Vec3> TaskGuide::fromFarthestSeen(std::vector<Vec3> way, std::size_t horizon, Vec3 from) const {
    // The goal itself (the way's last point) gets no such slack: just behind a wall it is not in sight.
    for (std::size_t i = std::min(horizon, way.size()); i-- > 0;)
        if (inSight(from, way[i], i + 1 < way.size() ? kDoorway : kGoal) && walkable(from, way[i]))
            return {way.begin() + static_cast<std::ptrdiff_t>(i), way.end()};
    // Nothing of it in sight (behind the stairs' guard, along a wall): round the nearest corner on this
    // floor that sees both the eyes and the way's first point.
    std::optional<Vec3> best;
    float shortest = 0;
    for (const platform::ObjectRef& c : corners) {
        if (!c) continue;
        const Vec3 p = c->position();
        if (std::abs(p.y - from.y) > 2.0f) continue;
        const float length = glm::distance(from, p) + glm::distance(p, way.front());
        if (best && length >= shortest) continue;
        if (!inSight(from, p) || !inSight(p, way.front(), kDoorway) || !walkable(from, p) ||
            !walkable(p, way.front()))
            continue;
        best = p;
        shortest = length;
    }
    if (best) way.insert(way.begin(), *best);
    return way;
}

std::vector<Vec3> TaskGuide::wayTo(Vec3 place, Vec3 from) const {
    const bool upstairs = from.y > upperFloorHeight;
    const bool placeUpstairs = place.y > upperFloorHeight;
    const Room* mine = roomAt(from);
    const Room* theirs = roomAt(place);
    if (upstairs == placeUpstairs && (mine == theirs || horizontalDistance(from, place) <= nearPlace))
        return {place};

    // Out of this room by its doors, by the stairs to the other floor, in by the other room's doors. The
    // doors both ways in share are not walked: a room entered through this one is reached from inside.
    std::size_t shared = 0;
    if (mine && theirs)
        while (shared < mine->entrance.size() && shared < theirs->entrance.size() &&
               mine->entrance[shared].get() == theirs->entrance[shared].get())
            ++shared;
    std::vector<Vec3> way;
    auto out = [&] {
        if (mine && mine != theirs)
            for (std::size_t i = mine->entrance.size(); i-- > shared;)
                if (mine->entrance[i]) way.push_back(mine->entrance[i]->position());
    };
    auto in = [&] {
        if (theirs && mine != theirs)
            for (std::size_t i = shared; i < theirs->entrance.size(); ++i)
                if (theirs->entrance[i]) way.push_back(theirs->entrance[i]->position());
    };
    std::size_t horizon = 0;
    if (upstairs != placeUpstairs && stairsFoot && stairsHead) {
        const Vec3 onto = upstairs ? stairsHead->position() : stairsFoot->position();
        const Vec3 off = upstairs ? stairsFoot->position() : stairsHead->position();
        // The stairs are taken from their end: their far end may be in sight over the guard long before,
        // so the arrow looks no farther than the near end until the player is there.
        const bool atStairs = onStairs(from) || horizontalDistance(from, onto) <= 1.2f;
        if (!atStairs) {
            out();
            way.push_back(onto);
        }
        horizon = way.size();
        way.push_back(off);
        in();
        way.push_back(place);
        if (atStairs) horizon = way.size();
    } else {
        out();
        in();
        way.push_back(place);
        horizon = way.size();
    }
    std::vector<Vec3> ahead = fromFarthestSeen(std::move(way), horizon, from);
    // A door or stair end just walked past is reached: the arrow turns on to what follows, not back.
    while (ahead.size() > 1 && horizontalDistance(from, ahead.front()) < kReached &&
           std::abs(from.y - ahead.front().y) < 1.5f)
        ahead.erase(ahead.begin());
    return ahead;
}

void TaskGuide::showWay(bool on, const Step* step) {
    wayShown_ = on;
    setShown(compass, on);
    setShown(pointer, on);
    if (!on || !step) {
        wayLeft_ = -1;
        setShown(destination, false);
        hideTrail();
        return;
    }
    const Vec3 place = goal(*step)->position();
    const Vec3 from = eyes ? eyes->position() : place;
    const bool otherFloor = (place.y > upperFloorHeight) != (from.y > upperFloorHeight);
    // A goal on another floor has no marker: seen through the floor it would point the wrong way.
    setShown(destination, !otherFloor);
    if (destination) destination->setPosition(place);
    if (floorWord) {
        floorWord->text = otherFloor ? floorOf(place) : "";
        setShown(platform::ObjectRef(&floorWord->object()), otherFloor);
    }
    const std::vector<Vec3> way = wayTo(place, from);
    const Vec3 to = way.front();
    wayLeft_ = glm::distance(from, to);
    for (std::size_t i = 1; i < way.size(); ++i)
        wayLeft_ += glm::distance(way[i - 1], way[i]);
    if (next) next->setPosition(to);
    // A shut door (a room's, the fridge's in this room) does not hide what is just behind it; a wall
    // between this room and the goal does.
    const bool doorway = way.size() > 1 || roomAt(place) == roomAt(from);
    placePointer(to, inSight(from, to, doorway ? kDoorway : kGoal));
    trailLeft_ -= engine().time().deltaTime;
    if (trailLeft_ <= 0) {
        trailLeft_ = 0.2f;
        layTrail(way, from);
    }
}

void TaskGuide::hideTrail() {
    trailLeft_ = 0;
    for (const auto& c : crumbs_)
        setShown(c, false);
}

// Crumbs along the way at even steps, each dropped onto the floor, the stairs or whatever is under it.
void TaskGuide::layTrail(const std::vector<Vec3>& way, Vec3 from) {
    if (!trail || !crumb) return;
    if (crumbs_.empty()) {
        const auto* look = crumb->get<platform::MeshRenderer>();
        for (int i = 0; i < mostCrumbs; ++i) {
            SceneObject* c = engine().createObject("Crumb " + std::to_string(i + 1), trail.get());
            c->setLocalScale(crumb->localScale());
            auto* r = c->add<platform::MeshRenderer>();
            if (look) {
                r->shape = look->shape;
                r->materials = look->materials;
                r->castShadows = look->castShadows;
            }
            c->setActive(false);
            crumbs_.emplace_back(c);
        }
    }
    platform::PhysicsWorld* physics = engine().physics();
    const std::uint32_t solid = physics ? physics->layerMask({"Default"}) : 0;
    platform::QueryOptions options;
    options.ignore = eyes ? eyes.get() : nullptr;
    std::size_t used = 0;
    Vec3 a = from;
    // The first crumb a step ahead, not under the feet.
    float along = 1.0f;
    for (Vec3 b : way) {
        const float length = glm::distance(a, b);
        for (; along <= length && used < crumbs_.size(); along += crumbSpacing) {
            Vec3 p = a + (b - a) * (along / std::max(length, 1e-4f));
            platform::RaycastHit hit;
            if (physics && physics->raycast(p, Vec3(0, -1, 0), 4.0f, solid, hit, options))
                p = hit.point + Vec3(0, 0.02f, 0);
            else
                p.y -= 1.0f;
            const bool onFloor =
                std::any_of(floors.begin(), floors.end(), [&](float f) { return std::abs(p.y - f) < 0.3f; });
            if (!onFloor && !onStairs(p) && glm::distance(p, way.back()) > 1.2f) continue;
            if (SceneObject* c = crumbs_[used++].get()) {
                c->setPosition(p);
                if (!c->activeSelf()) c->setActive(true);
            }
        }
        along -= length;
        a = b;
    }
    for (std::size_t i = used; i < crumbs_.size(); ++i)
        setShown(crumbs_[i], false);
}

std::vector<Vec3> TaskGuide::crumbsShown() const {
    std::vector<Vec3> out;
    for (const auto& c : crumbs_)
        if (shown(c)) out.push_back(c->position());
    return out;
}

bool TaskGuide::onScreen(Vec3 target, Vec2& at, Vec2 margin) const {
    float fov = 60;
    if (auto* cam = eyes->get<platform::Camera>()) {
        fov = cam->fieldOfView;
        if (cam->playerView) fov *= services().settings.fieldOfView / 60.0f;
    }
    const float tanHalf = std::tan(glm::radians(fov) * 0.5f);
    const Vec3 local = glm::inverse(eyes->rotation()) * (target - eyes->position());
    const Vec2 limit = kCanvas * 0.5f - margin;
    if (local.z <= 0.05f) {
        // Behind: which way to turn, not up or down through a floor.
        at = Vec2(local.x < 0 ? -1.0f : 1.0f, 0);
        return false;
    }
    // Reference pixels from the centre: the canvas is as tall as the view.
    at = Vec2(local.x / local.z, local.y / local.z) * (kCanvas.y * 0.5f / tanHalf);
    return std::abs(at.x) <= limit.x && std::abs(at.y) <= limit.y;
}

// The pointer over the point on the screen, or at the screen's edge on the side it lies.
void TaskGuide::placePointer(Vec3 target, bool seen) {
    auto* quest = pointer ? pointer->get<Quest_Direction>() : nullptr;
    if (!quest || !eyes) return;
    quest->TargetPosition = target;
    platform::UiRect* rect = quest->pointerRectTransform.get();
    if (!rect) return;

    Vec2 at;
    // Behind a wall or a floor it gets no mark, only the arrow towards it.
    const bool inView = onScreen(target, at, kEdge) && seen && at.y >= kLowest && at.y + 70 <= kHighest;
    if (!inView) {
        // Out of view (behind, or to a side): on the edge, in the direction it lies.
        const Vec2 limit = kCanvas * 0.5f - kEdge;
        const float high = at.y < 0 ? -kLowest : kHighest;
        const float scale =
            std::min(limit.x / std::max(std::abs(at.x), 1e-4f), high / std::max(std::abs(at.y), 1e-4f));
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

void TaskGuide::placeSigns(bool quiet) {
    if (signs.empty() || !eyes) return;
    std::vector<Seen>& seen = seen_;
    seen.clear();
    const Vec3 e = eyes->position();
    for (const Doorway& w : doorways) {
        if (!w.at || w.rooms.empty()) continue;
        const Vec3 p = w.at->position();
        const float d = glm::distance(e, p);
        if (quiet || d > signReach || std::abs(p.y - e.y) > 2.0f) continue;
        // A doorway is signed from the rooms it joins, with the room on its other side (what is seen
        // across the stairwell is not the way there); the stairs' own sign from anywhere near.
        const std::string* name = nullptr;
        if (w.rooms.size() == 1) {
            name = &w.rooms.front();
        } else if (room_ && std::find(w.rooms.begin(), w.rooms.end(), room_->name) != w.rooms.end()) {
            for (const std::string& r : w.rooms)
                if (r != room_->name) {
                    name = &r;
                    break;
                }
        }
        Vec2 at;
        // Across the view, at any height: right before a door its sign is held down into the view.
        if (!name || !onScreen(p + Vec3(0, signLift, 0), at, Vec2(kSignEdge.x, -1e6f))) continue;
        at.y = std::max(at.y, -kCanvas.y * 0.5f + kSignEdge.y);
        // A shut door is still a doorway: its leaf and frame stand in the way of its own point.
        if (!inSight(e, p, kDoorway)) continue;
        // Over the aiming dot and its prompt, not on them.
        if (std::abs(at.x) < kAimArea.x && std::abs(at.y) < kAimArea.y) at.y = kAimArea.y;
        // Under the objective and the hint's line, never behind them.
        at.y = std::min(at.y, kUnderTheTop);
        seen.push_back({d, at, name});
    }
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.distance < b.distance; });
    for (std::size_t i = 0; i < signs.size(); ++i) {
        platform::Label* label = signs[i].get();
        if (!label) continue;
        const bool on = i < seen.size();
        if (on) {
            if (label->text != *seen[i].name) label->text = *seen[i].name;
            if (auto* rect = label->object().get<platform::UiRect>()) rect->offset = seen[i].at;
        }
        if (label->object().activeSelf() != on) label->object().setActive(on);
    }
}

} // namespace nn::game
