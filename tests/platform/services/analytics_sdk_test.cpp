/*
 * Runs LocalAnalyticsSdk against a real file in a temporary folder and checks what lands there,
 * one JSON object per line. The sdk lives in an inner block, so its destructor has run before the
 * final checks; readEvents then parses the file and kinds reduces it to a list that can be
 * compared in order. The tests cover the session id on events, events sent outside a session, text
 * that needs escaping, and a path that cannot be written. A LogCapture on the shared Log shows
 * what the sdk reported.
 */
#include "platform/services/analytics_sdk.h"

#include "platform/services/log.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace nn::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Each line is parsed on its own, so an object broken over two lines, or a blank line between two
// events, throws instead of being skipped. The newline ending the last line adds no extra entry,
// as getline then finds nothing more to read.
std::vector<Json> readEvents(const fs::path& file) {
    std::vector<Json> events;
    std::istringstream lines(readFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        events.push_back(Json::parse(line)); // throws, failing the test, if a line is not one object
    }
    return events;
}

std::vector<std::string> kinds(const std::vector<Json>& events) {
    std::vector<std::string> result;
    for (const auto& event : events) {
        result.push_back(event.at("kind"));
    }
    return result;
}

TEST(LocalAnalyticsSdk, WritesOneObjectPerEventWithSessionAndTime) {
    TempDir dir;
    const fs::path file = dir / "analytics.jsonl";
    Log log;
    LogCapture capture(log);
    {
        LocalAnalyticsSdk sdk(file, log);
        sdk.initialize();
        sdk.designEvent("door:opened");
        // A score of 0 must still be written, not dropped as if unset. The empty string in the
        // next call must vanish from parts, leaving one element instead of two.
        sdk.progressionEvent(ProgressionStatus::Start, "GamePlay", "Level", 0);
        sdk.progressionEvent(ProgressionStatus::Fail, "GamePlay", "", 42);
        sdk.adEvent(AdAction::FailedShow, AdType::RewardedVideo, "network-a", "revive");
        sdk.adEvent(AdAction::RewardReceived, AdType::OfferWall, "network-b", "shop");
        // Six lines are due here: session_start from initialize and the five events above. The
        // seventh, session_end, comes only with endSession.
        sdk.flush();
        // On disk once flushed, while the game is still running.
        EXPECT_EQ(readEvents(file).size(), 6u);
        sdk.endSession();
    }
    const auto events = readEvents(file);
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_THAT(kinds(events), ElementsAre("session_start", "design", "progression", "progression", "ad",
                                           "ad", "session_end"));
    EXPECT_EQ(events[1].at("id"), "door:opened");
    EXPECT_EQ(events[2].at("status"), "start");
    EXPECT_EQ(events[2].at("parts"), Json::parse(R"(["GamePlay", "Level"])"));
    EXPECT_EQ(events[2].at("score"), 0);
    EXPECT_EQ(events[3].at("status"), "fail");
    EXPECT_EQ(events[3].at("parts"), Json::parse(R"(["GamePlay"])"));
    EXPECT_EQ(events[3].at("score"), 42);
    EXPECT_EQ(events[4].at("action"), "failed_show");
    EXPECT_EQ(events[4].at("type"), "rewarded_video");
    EXPECT_EQ(events[4].at("network"), "network-a");
    EXPECT_EQ(events[4].at("placement"), "revive");
    EXPECT_EQ(events[5].at("action"), "reward_received");
    EXPECT_EQ(events[5].at("type"), "offer_wall");

    const std::string session = events[0].at("session");
    EXPECT_TRUE(std::regex_match(session, std::regex("[0-9a-f]{16}"))) << session;
    const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const auto& event : events) {
        EXPECT_EQ(event.at("session"), session) << event;
        EXPECT_TRUE(std::regex_match(event.at("time").get<std::string>(), isoTime)) << event;
    }
    EXPECT_THAT(capture.lines(), IsEmpty());
}

// Events sent with no session open are held back and written right after the next session_start,
// under that session's id.
TEST(LocalAnalyticsSdk, EventsOutsideASessionWaitForTheNextOne) {
    TempDir dir;
    const fs::path file = dir / "analytics.jsonl";
    Log log;
    {
        LocalAnalyticsSdk sdk(file, log);
        sdk.designEvent("early");
        sdk.flush();
        // The file may already exist but must be empty; readFile is reached only if it exists.
        EXPECT_FALSE(fs::exists(file) && !readFile(file).empty()) << "written before there was a session";
        sdk.initialize();
        sdk.endSession();
        sdk.designEvent("between");
        sdk.initialize();
        sdk.designEvent("second");
        sdk.endSession();
        // No initialize follows, so only the destruction of sdk can write this one; it comes out
        // last, with a null session.
        sdk.designEvent("never initialized again");
    }
    const auto events = readEvents(file);
    ASSERT_THAT(kinds(events), ElementsAre("session_start", "design", "session_end", "session_start",
                                           "design", "design", "session_end", "design"));
    EXPECT_EQ(events[1].at("id"), "early");
    EXPECT_EQ(events[1].at("session"), events[0].at("session"));
    EXPECT_EQ(events[4].at("id"), "between");
    EXPECT_EQ(events[4].at("session"), events[3].at("session"));
    EXPECT_NE(events[3].at("session"), events[0].at("session"));
    EXPECT_EQ(events[7].at("id"), "never initialized again");
    EXPECT_TRUE(events[7].at("session").is_null());
}

TEST(LocalAnalyticsSdk, AwkwardTextStaysOneObjectPerLine) {
    TempDir dir;
    const fs::path file = dir / "analytics.jsonl";
    Log log;
    // Unescaped, the raw newline would split its object over two lines, and the quotes would end
    // the string early.
    const std::vector<std::string> ids{"say \"hi\"", "two\nlines", "back\\slash", "tab\tand\r",
                                       "{\"kind\":\"x\"}"};
    {
        LocalAnalyticsSdk sdk(file, log);
        sdk.initialize();
        for (const auto& id : ids) {
            sdk.designEvent(id);
        }
        // Neither string is valid UTF-8: \xff never occurs in it, and \xc3 lacks its second byte.
        // nlohmann's dump throws on such text by default, so the event only has to arrive as a
        // parseable line; its text is not compared.
        sdk.adEvent(AdAction::Show, AdType::Banner, "bad \xff utf-8", "\xc3");
    }
    const auto events = readEvents(file);
    // One session_start, five ids and one ad make 7. There is no session_end, since endSession is
    // not called.
    ASSERT_EQ(events.size(), 1 + ids.size() + 1);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(events[1 + i].at("id"), ids[i]);
    }
    EXPECT_EQ(events.back().at("kind"), "ad");
}

TEST(LocalAnalyticsSdk, WriteFailureIsReportedOnceAndPlayGoesOn) {
    TempDir dir;
    // A regular file sits where the path needs a folder, so creating the file fails for every
    // user, root included.
    writeFile(dir / "blocker", "a file where the data folder should be");
    Log log;
    LogCapture capture(log);
    {
        LocalAnalyticsSdk sdk(dir / "blocker" / "analytics.jsonl", log);
        sdk.initialize();
        for (int frame = 0; frame < 5; ++frame) {
            sdk.designEvent("frame");
            sdk.flush();
        }
        sdk.endSession();
    }
    EXPECT_EQ(capture.errors().size(), 1u);
}

} // namespace
} // namespace nn::platform
