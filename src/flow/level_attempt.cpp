#include "flow/level_attempt.h"

#include <algorithm>

#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "platform/services/ads_sdk.h"

namespace nn::game {

namespace {

using scenes::kLastLevel;

void showPanel(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

} // namespace

const char* LevelAttempt::name(State s) {
    switch (s) {
    case State::Starting:
        return "starting";
    case State::Playing:
        return "playing";
    case State::InCut:
        return "in-cut";
    case State::Paused:
        return "paused";
    case State::Suspended:
        return "suspended";
    case State::Closing:
        return "closing";
    case State::Failed:
        return "failed";
    case State::Won:
        return "won";
    }
    return "?";
}

LevelAttempt::State LevelAttempt::state() const {
    if (suspended_) return State::Suspended;
    if (paused_) return State::Paused;
    switch (phase_) {
    case Phase::Starting:
        return State::Starting;
    case Phase::Playing:
        return cut_ ? State::InCut : State::Playing;
    case Phase::Closing:
        return State::Closing;
    case Phase::Failed:
        return State::Failed;
    case Phase::Won:
    case Phase::Leaving:
        return State::Won;
    }
    return State::Playing;
}

bool LevelAttempt::clockRuns() const {
    // Game time itself stops under a pause and in the background; the attempt stops the count for good
    // once the night is being closed, is lost or won.
    return phase_ == Phase::Starting || phase_ == Phase::Playing;
}

bool LevelAttempt::playerActs() const {
    return !paused_ && !cut_ && (phase_ == Phase::Playing || phase_ == Phase::Closing);
}

bool LevelAttempt::pauseButtonShows() const {
    return phase_ == Phase::Playing || phase_ == Phase::Closing;
}

bool LevelAttempt::stepCounts() const {
    return !paused_ && phase_ == Phase::Playing;
}

bool LevelAttempt::mayClose() const {
    return stepCounts();
}

bool LevelAttempt::closing() const {
    return phase_ == Phase::Closing || phase_ == Phase::Won || phase_ == Phase::Leaving;
}

bool LevelAttempt::pauseAllowed() const {
    if (paused_ || !pauseButtonShows() || GameManager::currentLevel == kLastLevel) return false;
    platform::Engine& engine = gm_.engine();
    // A decision popup holds the clock itself; the pause would only stack on it.
    if (engine.timeScale() <= 0) return false;
    return !engine.services().ads.onScreen().covers();
}

void LevelAttempt::begin() {
    phase_ = Phase::Starting;
    cut_ = false;
    paused_ = false;
    apply();
}

bool LevelAttempt::handOver() {
    switch (phase_) {
    case Phase::Starting:
    case Phase::Playing:
        if (paused_) {
            // Given back with the resume.
            cut_ = false;
            return false;
        }
        phase_ = Phase::Playing;
        cut_ = false;
        apply();
        return true;
    case Phase::Failed:
        // The moment the time-out interrupted is over: its popup goes, and more time gives back play.
        showPanel(gm_.startPopup, false);
        beforeFailure_ = Phase::Playing;
        cut_ = false;
        return false;
    default:
        return false;
    }
}

void LevelAttempt::cutBegins() {
    if (phase_ == Phase::Won || phase_ == Phase::Leaving) return;
    cut_ = true;
    apply();
}

void LevelAttempt::cutEnds() {
    // A closing scene never gives the controls back: the outcome panel follows.
    if (phase_ != Phase::Playing && phase_ != Phase::Failed) return;
    cut_ = false;
    apply();
}

bool LevelAttempt::pause() {
    if (paused_ || !pauseButtonShows()) return false;
    paused_ = true;
    return true;
}

bool LevelAttempt::resume() {
    if (!paused_) return false;
    paused_ = false;
    return true;
}

void LevelAttempt::focusLost() {
    if (suspended_) return;
    suspended_ = true;
    if (pauseAllowed()) gm_.pauseGame(false);
}

void LevelAttempt::focusBack() {
    suspended_ = false;
}

void LevelAttempt::timeOut() {
    if (phase_ != Phase::Starting && phase_ != Phase::Playing) return;
    beforeFailure_ = phase_;
    phase_ = Phase::Failed;
    apply();
}

bool LevelAttempt::moreTime() {
    if (phase_ != Phase::Failed) return false;
    phase_ = beforeFailure_;
    apply();
    giveRefusedContactsAgain();
    return true;
}

void LevelAttempt::contactRefused(const platform::SceneObject& body) {
    if (phase_ != Phase::Failed) return;
    auto same = [&](const platform::ObjectRef& r) { return r.get() == &body; };
    // The engine hands out its objects for changing; a contact's body is only kept to be handed back.
    if (std::none_of(refused_.begin(), refused_.end(), same))
        refused_.emplace_back(const_cast<platform::SceneObject*>(&body));
}

namespace {

// Whether an upright body at this place stands in the volume: its place, or a point up to a metre below
// or two above it (a player's feet or middle, a carried baby's middle), lies in the box.
bool standsIn(const platform::SceneObject& volume, const platform::BoxCollider& box, platform::Vec3 place) {
    const glm::mat4 toLocal = glm::inverse(volume.localToWorld());
    for (float up = -1; up <= 2; up += 0.25f) {
        platform::Vec3 local = toLocal * glm::vec4(place + platform::Vec3(0, up, 0), 1);
        platform::Vec3 d = glm::abs(local - box.center);
        if (d.x <= box.size.x / 2 && d.y <= box.size.y / 2 && d.z <= box.size.z / 2) return true;
    }
    return false;
}

} // namespace

void LevelAttempt::giveRefusedContactsAgain() {
    std::vector<platform::ObjectRef> bodies;
    bodies.swap(refused_);
    const int level = GameManager::currentLevel;
    if (level < 0 || level >= static_cast<int>(gm_.LevelNumber.size())) return;
    platform::SceneObject* group = gm_.LevelNumber[static_cast<std::size_t>(level)].get();
    if (!group) return;
    // The volumes first: a step given its contact may arm or disarm others.
    std::vector<platform::ObjectRef> volumes;
    std::vector<platform::SceneObject*> stack{group};
    while (!stack.empty()) {
        platform::SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        if (auto* box = o->get<platform::BoxCollider>(); box && box->isTrigger && box->enabled())
            volumes.emplace_back(o);
        for (platform::SceneObject* c : o->children())
            stack.push_back(c);
    }
    for (const platform::ObjectRef& body : bodies) {
        for (const platform::ObjectRef& volume : volumes) {
            if (!body || !volume || !body->activeInHierarchy()) continue;
            auto* box = volume->get<platform::BoxCollider>();
            if (box && box->enabled() && volume->activeInHierarchy() &&
                standsIn(*volume, *box, body->position()))
                gm_.engine().notifyTriggerEnter(*volume, *body);
        }
    }
}

bool LevelAttempt::beginClosing() {
    if (!mayClose()) return false;
    phase_ = Phase::Closing;
    apply();
    return true;
}

bool LevelAttempt::win() {
    if (phase_ != Phase::Playing && phase_ != Phase::Closing) return false;
    phase_ = Phase::Won;
    apply();
    return true;
}

void LevelAttempt::leave() {
    phase_ = Phase::Leaving;
    apply();
}

void LevelAttempt::apply() {
    const bool acts = playerActs();
    showPanel(gm_.GameUI, acts);
    showPanel(gm_.CarControls, acts);
    showPanel(gm_.OptionsButton, pauseButtonShows());
    // The night's title belongs to its start: once the player plays, it would only stand over the house.
    if (acts && gm_.NightNumber) gm_.NightNumber->text.clear();
    // At once, not on the next frame: a body walking on could re-enter a closing volume.
    if (gm_.Player) {
        if (auto* body = gm_.Player->get<platform::FirstPersonController>()) body->movementEnabled = acts;
    }
}

void setApplicationFocus(platform::Engine& engine, bool focused) {
    GameManager* gm = GameManager::instance;
    if (gm && &gm->engine() != &engine) gm = nullptr;
    // The pause opens before the game holds still, so its own steps run as a press of its button would.
    if (gm) {
        if (focused)
            gm->attempt().focusBack();
        else
            gm->attempt().focusLost();
    }
    engine.setInBackground(!focused);
}

} // namespace nn::game
