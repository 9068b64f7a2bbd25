/*
 * Writes analytics events to a local file as one JSON object per line, and offers a second SDK
 * that just keeps them in memory. An event recorded before a session exists waits with its time;
 * initialize() makes the session id and writes the waiting events under it. Lines gather in a
 * batch that goes to the file on flush(), at session start and end, on destruction, or when it
 * grows too large. Write failures never reach the caller: they are logged once and the batch is
 * dropped.
 */
#include "platform/services/analytics_sdk.h"

#include "platform/services/log.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace nn::platform {

namespace {

using Json = nlohmann::ordered_json;

// A frame's worth of events is tiny; past this something is flooding, so write without waiting.
constexpr size_t flushThreshold = 64 * 1024;

std::string newSessionId() {
    std::random_device random;
    // Two 32-bit draws make one 64-bit value, printed as 16 hex digits with leading zeros; the
    // array's 17th char holds the terminator.
    const uint64_t value = (uint64_t{random()} << 32) ^ uint64_t { random() };
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

} // namespace

std::string_view progressionStatusName(ProgressionStatus status) {
    switch (status) {
    case ProgressionStatus::Start:
        return "start";
    case ProgressionStatus::Complete:
        return "complete";
    case ProgressionStatus::Fail:
        return "fail";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status is left out.
    return "start";
}

std::string_view adActionName(AdAction action) {
    switch (action) {
    case AdAction::Clicked:
        return "clicked";
    case AdAction::Show:
        return "show";
    case AdAction::FailedShow:
        return "failed_show";
    case AdAction::RewardReceived:
        return "reward_received";
    case AdAction::Request:
        return "request";
    case AdAction::Loaded:
        return "loaded";
    }
    return "show";
}

std::string_view adTypeName(AdType type) {
    switch (type) {
    case AdType::Video:
        return "video";
    case AdType::RewardedVideo:
        return "rewarded_video";
    case AdType::Playable:
        return "playable";
    case AdType::Interstitial:
        return "interstitial";
    case AdType::OfferWall:
        return "offer_wall";
    case AdType::Banner:
        return "banner";
    }
    return "video";
}

// An event is in one of two places before it reaches the file: waiting, as JSON that still lacks a
// session, or batch, as finished text. An empty session string means no session is open.
struct LocalAnalyticsSdk::Impl {
    struct Waiting {
        Json body;
        std::string time;
    };

    Impl(std::filesystem::path path, Log& logRef) : file(std::move(path)), log(logRef) {}

    void record(Json body) {
        // Taken now and not at writing, so an event that waits for its session keeps the moment it
        // happened.
        std::string time = formatUtcTimestamp(std::chrono::system_clock::now());
        if (session.empty()) {
            waiting.push_back({std::move(body), std::move(time)});
            return;
        }
        append(std::move(body), time, Json(session));
        if (batch.size() >= flushThreshold) {
            flush();
        }
    }

    // The session is passed as JSON so that it can be null for events that never got one. The keys
    // keep their insertion order, giving lines like
    // {"kind":"design","id":"x","session":"...","time":"..."}.
    void append(Json body, const std::string& time, Json sessionValue) {
        body["session"] = std::move(sessionValue);
        body["time"] = time;
        // Escapes quotes and newlines in ids, and replaces invalid UTF-8 rather than throwing,
        // so every event stays one object on one line.
        batch += body.dump(-1, ' ', false, Json::error_handler_t::replace);
        batch += '\n';
    }

    // Opens the file at the first batch that has something in it and keeps it open for later ones.
    // A failure closes it, so the next flush tries to open it afresh.
    void flush() {
        if (batch.empty()) {
            return;
        }
        std::string notFile;
        if (fd < 0) {
            // Non-blocking: a FIFO in its place must not stop the game waiting for a reader.
            fd =
                ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
            // Checks the opened descriptor and not the path, so what is tested is exactly what
            // would be written to. A FIFO that does have a reader opens without error and is
            // turned away here.
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
                notFile = "not a regular file";
                ::close(fd);
                fd = -1;
            }
        }
        bool ok = fd >= 0;
        size_t done = 0;
        // write() may take only part of the batch, so done counts the bytes already out and the
        // loop goes on from there; an interrupted call is simply repeated.
        while (ok && done < batch.size()) {
            const ssize_t written = ::write(fd, batch.data() + done, batch.size() - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 counts as failure too, otherwise the loop could turn forever without
            // progress.
            ok = written > 0;
            done += ok ? static_cast<size_t>(written) : 0;
        }
        if (!ok) {
            // Saved before the message is built, since the calls in between may change errno.
            const int failure = errno;
            // Never reset, so a disk that stays full gives one log line and not one per flush.
            if (!failureReported) {
                failureReported = true;
                log.error("Cannot write analytics events to " + file.string() + ": " +
                          (notFile.empty() ? std::string(std::strerror(failure)) : notFile));
            }
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
        // Cleared after a failure as well: those events are lost, but the batch cannot grow
        // without end while the file is unwritable.
        batch.clear();
    }

    std::filesystem::path file;
    Log& log;
    std::string session;
    std::vector<Waiting> waiting;
    std::string batch;
    int fd = -1;
    bool failureReported = false;
};

LocalAnalyticsSdk::LocalAnalyticsSdk(std::filesystem::path file, Log& log)
    : impl_(std::make_unique<Impl>(std::move(file), log)) {}

LocalAnalyticsSdk::~LocalAnalyticsSdk() {
    // These events never met an initialize() after they were recorded, so they are written with a
    // null session instead of being dropped.
    for (auto& event : impl_->waiting) {
        impl_->append(std::move(event.body), event.time, Json(nullptr));
    }
    impl_->flush();
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
    }
}

void LocalAnalyticsSdk::initialize() {
    // A second call during an open session keeps its id and writes no second start.
    if (!impl_->session.empty()) {
        return;
    }
    impl_->session = newSessionId();
    // Put in the batch ahead of the waiting events, so a session's lines begin with its start even
    // though the events after it may carry earlier times.
    impl_->append(Json{{"kind", "session_start"}}, formatUtcTimestamp(std::chrono::system_clock::now()),
                  Json(impl_->session));
    for (auto& event : impl_->waiting) {
        impl_->append(std::move(event.body), event.time, Json(impl_->session));
    }
    // Without this the destructor would write the same events again.
    impl_->waiting.clear();
    impl_->flush();
}

void LocalAnalyticsSdk::designEvent(std::string_view id) {
    impl_->record(Json{{"kind", "design"}, {"id", std::string(id)}});
}

void LocalAnalyticsSdk::progressionEvent(ProgressionStatus status, std::string_view part1,
                                         std::string_view part2, int score) {
    Json parts = Json::array();
    for (const std::string_view part : {part1, part2}) {
        // An empty part is left out, not written as "": parts "world1" and "" give ["world1"].
        if (!part.empty()) {
            parts.push_back(std::string(part));
        }
    }
    impl_->record(Json{{"kind", "progression"},
                       {"status", std::string(progressionStatusName(status))},
                       {"parts", std::move(parts)},
                       {"score", score}});
}

void LocalAnalyticsSdk::adEvent(AdAction action, AdType type, std::string_view network,
                                std::string_view placement) {
    impl_->record(Json{{"kind", "ad"},
                       {"action", std::string(adActionName(action))},
                       {"type", std::string(adTypeName(type))},
                       {"network", std::string(network)},
                       {"placement", std::string(placement)}});
}

void LocalAnalyticsSdk::endSession() {
    if (impl_->session.empty()) {
        return;
    }
    // Must come before the session is cleared, or the end event would itself be put among the
    // waiting ones.
    impl_->record(Json{{"kind", "session_end"}});
    impl_->flush();
    // Later events wait again, for the next initialize() or the destructor, and a new initialize()
    // makes a fresh id.
    impl_->session.clear();
}

void LocalAnalyticsSdk::flush() {
    impl_->flush();
}

std::string LocalAnalyticsSdk::sessionId() const {
    return impl_->session;
}

void RecordingAnalyticsSdk::designEvent(std::string_view id) {
    RecordedAnalyticsEvent event;
    event.kind = "design";
    event.id = id;
    events.push_back(std::move(event));
}

void RecordingAnalyticsSdk::progressionEvent(ProgressionStatus status, std::string_view part1,
                                             std::string_view part2, int score) {
    RecordedAnalyticsEvent event;
    event.kind = "progression";
    event.status = progressionStatusName(status);
    // Both parts are kept as given, even when empty, unlike in the file, where empty ones are left
    // out.
    event.part1 = part1;
    event.part2 = part2;
    event.score = score;
    events.push_back(std::move(event));
}

void RecordingAnalyticsSdk::adEvent(AdAction action, AdType type, std::string_view network,
                                    std::string_view placement) {
    RecordedAnalyticsEvent event;
    event.kind = "ad";
    // Uses the same words as the file, so a check on recorded events also covers the names that
    // would be written.
    event.action = adActionName(action);
    event.type = adTypeName(type);
    event.network = network;
    event.placement = placement;
    events.push_back(std::move(event));
}

} // namespace nn::platform
