#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nn::platform {

class Log;

enum class ProgressionStatus { Start, Complete, Fail };
enum class AdAction { Clicked, Show, FailedShow, RewardReceived, Request, Loaded };
enum class AdType { Video, RewardedVideo, Playable, Interstitial, OfferWall, Banner };

// Lower-case names as written to the event file: "start", "failed_show", "rewarded_video", ...
std::string_view progressionStatusName(ProgressionStatus status);
std::string_view adActionName(AdAction action);
std::string_view adTypeName(AdType type);

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;

    virtual void initialize() = 0;
    virtual void designEvent(std::string_view id) = 0;
    virtual void progressionEvent(ProgressionStatus status, std::string_view part1, std::string_view part2,
                                  int score) = 0;
    virtual void adEvent(AdAction action, AdType type, std::string_view network,
                         std::string_view placement) = 0;
    virtual void endSession() = 0;
};

// Appends one JSON object per line to a file (the game uses <dataDir>/analytics.jsonl):
//   {"kind":"session_start"} on initialize, {"kind":"session_end"} on endSession,
//   {"kind":"design","id":...},
//   {"kind":"progression","status":"start","parts":["GamePlay","Level"],"score":0} (empty parts left out),
//   {"kind":"ad","action":"failed_show","type":"rewarded_video","network":...,"placement":...},
// each followed by "session" (16 hex digits, new at each initialize) and "time" (UTC, milliseconds).
//
// Events sent outside a session (before initialize, or after endSession) are kept and written
// after the next session_start with that session's id and their own time, so nothing the game
// reports early is lost. Any still waiting at destruction are written with "session":null.
//
// Lines are batched: flush() writes the batch with one write() call (the main loop calls it each
// frame); initialize, endSession and destruction flush too. If writing fails, one error line goes to
// the log and later failures are silent (those events are dropped). Main loop only.
class LocalAnalyticsSdk final : public AnalyticsSdk {
public:
    LocalAnalyticsSdk(std::filesystem::path file, Log& log);
    ~LocalAnalyticsSdk() override;
    LocalAnalyticsSdk(const LocalAnalyticsSdk&) = delete;
    LocalAnalyticsSdk& operator=(const LocalAnalyticsSdk&) = delete;

    // A second initialize during a session does nothing.
    void initialize() override;
    void designEvent(std::string_view id) override;
    void progressionEvent(ProgressionStatus status, std::string_view part1, std::string_view part2,
                          int score) override;
    void adEvent(AdAction action, AdType type, std::string_view network, std::string_view placement) override;
    void endSession() override;

    void flush();
    std::string sessionId() const; // empty outside a session

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What RecordingAnalyticsSdk saw. kind is "design", "progression" or "ad"; status, action and type
// use the names above.
struct RecordedAnalyticsEvent {
    std::string kind, id, status, part1, part2, action, type, network, placement;
    int score = 0;

    bool operator==(const RecordedAnalyticsEvent&) const = default;
};

// Keeps events in memory; for tests.
class RecordingAnalyticsSdk final : public AnalyticsSdk {
public:
    void initialize() override { initialized = true; }
    void designEvent(std::string_view id) override;
    void progressionEvent(ProgressionStatus status, std::string_view part1, std::string_view part2,
                          int score) override;
    void adEvent(AdAction action, AdType type, std::string_view network, std::string_view placement) override;
    void endSession() override { ++sessionsEnded; }

    std::vector<RecordedAnalyticsEvent> events;
    bool initialized = false;
    int sessionsEnded = 0;
};

} // namespace nn::platform
