/*
 * Turns the player's view onto an object over a set time, then hands the look back. Enabling
 * records the starting angles and locks the look. Each update eases from those angles towards the
 * target, and giveBack unlocks the look when the time is up or when the component is disabled
 * mid-turn.
 */
#include "flow/scare_staging.h"

#include <algorithm>
#include <cmath>

#include "flow/camera_helpers.h"
#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/character.h"

namespace nn::game {

namespace {

platform::FirstPersonController* body() {
    GameManager* gm = GameManager::instance;
    return gm && gm->Player ? gm->Player->get<platform::FirstPersonController>() : nullptr;
}

// Returns the target yaw shifted by whole turns, so the blend takes the short way round: from 350
// to 10, fmod(200, 360) - 180 is 20, giving 370 rather than a spin back through 340 degrees.
float shortest(float from, float to) {
    float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
    return from + d;
}

} // namespace

void TurnViewTo::onEnable() {
    platform::FirstPersonController* fp = body();
    if (!fp) return;
    fromYaw_ = fp->yaw();
    fromPitch_ = fp->pitch();
    elapsed_ = 0;
    turning_ = true;
    fp->lookEnabled = false;
}

void TurnViewTo::onDisable() {
    if (turning_) giveBack();
}

void TurnViewTo::giveBack() {
    turning_ = false;
    if (platform::FirstPersonController* fp = body()) fp->lookEnabled = true;
}

void TurnViewTo::update() {
    if (!turning_) return;
    platform::FirstPersonController* fp = body();
    platform::SceneObject* eyes = fp ? fp->cameraObject() : nullptr;
    if (!fp || !eyes) {
        turning_ = false;
        return;
    }
    elapsed_ += engine().time().deltaTime;
    // Read afresh each frame, so a moving target is followed through the turn and the hold.
    const platform::SceneObject& what = target ? *target : object();
    const platform::Vec3 to = what.position() - eyes->position();
    const float flat = std::sqrt(to.x * to.x + to.z * to.z);
    if (flat > 1e-3f) {
        const float yaw = platform::SceneObject::toEuler(lookRotation({to.x, 0, to.z})).y;
        const float pitch = std::clamp(glm::degrees(std::atan2(to.y, flat)), -80.0f, 80.0f);
        const float t = seconds > 0 ? std::clamp(elapsed_ / seconds, 0.0f, 1.0f) : 1.0f;
        const float eased = t * t * (3 - 2 * t);
        const float y = fromYaw_ + (shortest(fromYaw_, yaw) - fromYaw_) * eased;
        const float p = fromPitch_ + (pitch - fromPitch_) * eased;
        fp->object().setRotation(platform::SceneObject::fromEuler({0, y, 0}));
        platform::Vec3 e = eyes->localEulerAngles();
        // Pitch counts upwards here but the camera's x angle counts downwards, hence the minus.
        eyes->setLocalEulerAngles({-p, e.y, e.z});
    }
    if (elapsed_ >= seconds + hold) giveBack();
}

} // namespace nn::game
