/*
 * Turns game events into calls on one shared analytics SDK pointer. attach must come before
 * initialize, because with no SDK set each call that would report does nothing and is not queued
 * for later. Level events go out twice, as a progression event and as a design event whose id
 * joins category, name and value with colons.
 */
#include "analytics/analytics.h"

#include "platform/services/analytics_sdk.h"
#include "platform/services/number_text.h"

namespace nn::game {

using platform::AdAction;
using platform::AdType;
using platform::ProgressionStatus;

namespace {
// Borrowed: nothing here deletes it, so the SDK object must outlive its use or be detached with
// attach(nullptr).
platform::AnalyticsSdk* sdk = nullptr;

void progression(ProgressionStatus status, int levelNo) {
    if (sdk) sdk->progressionEvent(status, "GamePlay", "Level", levelNo);
}
} // namespace

void Analytics::attach(platform::AnalyticsSdk* s) {
    sdk = s;
}

std::string Analytics::formatValue(float value) {
    return platform::shortestFloatText(value);
}

void Analytics::initialize(int /*val*/) {
    if (sdk) sdk->initialize();
}

void Analytics::LogScreen(const std::string& screenName) {
    if (sdk) sdk->designEvent("screenName:" + screenName);
}

void Analytics::LogEvent(const std::string& eventCategory, const std::string& eventName, float value) {
    if (sdk) sdk->designEvent(eventCategory + ":" + eventName + ":" + formatValue(value));
}

// For level 3 this sends a Start progression and then the design event LevelStart:levelNumber:3.
void Analytics::LogLevelStart(int levelNo) {
    progression(ProgressionStatus::Start, levelNo);
    LogEvent("LevelStart", "levelNumber", static_cast<float>(levelNo));
}

void Analytics::LogLevelComplete(int levelNo) {
    progression(ProgressionStatus::Complete, levelNo);
    LogEvent("LevelComplete", "levelNumber", static_cast<float>(levelNo));
}

void Analytics::LogLevelFail(int levelNo) {
    progression(ProgressionStatus::Fail, levelNo);
    LogEvent("LevelFail", "levelNumber", static_cast<float>(levelNo));
}

void Analytics::rewardedVideoFailed(const std::string& scene, int value) {
    if (sdk) sdk->adEvent(AdAction::FailedShow, AdType::RewardedVideo, scene, std::to_string(value));
}

void Analytics::rewardGivenToUser(const std::string& scene, int value) {
    if (sdk) sdk->adEvent(AdAction::RewardReceived, AdType::RewardedVideo, scene, std::to_string(value));
}

void Analytics::GameOver() {
    if (sdk) sdk->endSession();
}

} // namespace nn::game
