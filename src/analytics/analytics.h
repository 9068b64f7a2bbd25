#pragma once

#include <string>

namespace nn::platform {
class AnalyticsSdk;
}

namespace nn::game {

// Every analytics event of the game goes through here; the texts of the events are fixed in this one place.
class Analytics {
public:
    // The SDK the wrapper reports to; until one is set, events go nowhere.
    static void attach(platform::AnalyticsSdk* sdk);

    static void initialize(int val);
    static void LogScreen(const std::string& screenName);
    static void LogEvent(const std::string& eventCategory, const std::string& eventName, float value);
    static void LogLevelStart(int levelNo);
    static void LogLevelComplete(int levelNo);
    static void LogLevelFail(int levelNo);
    static void rewardedVideoFailed(const std::string& scene, int value);
    static void rewardGivenToUser(const std::string& scene, int value);
    static void GameOver();

    // The float as the event id shows it: shortest form, no decimal point for whole numbers.
    static std::string formatValue(float value);
};

} // namespace nn::game
