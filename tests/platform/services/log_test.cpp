/*
 * Checks what a Log delivers to callback sinks, a LogCapture, a rotating file and stderr. The Log
 * tests build their own Log, write a few lines and compare what came out, so no log state passes
 * between them. The crash handler tests that end in a signal run that part in a child process
 * through EXPECT_EXIT; the parent then reads the file the child left behind.
 */
#include "platform/services/log.h"

#include "support/named_case.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <thread>

namespace nn::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

TEST(Log, SinksGetTheLineUnchangedUntilRemoved) {
    Log log;
    std::vector<std::pair<LogLevel, std::string>> first;
    std::vector<std::pair<LogLevel, std::string>> second;
    const int firstId =
        log.addSink([&](LogLevel level, std::string_view line) { first.emplace_back(level, line); });
    log.addSink([&](LogLevel level, std::string_view line) { second.emplace_back(level, line); });
    log.enableStderr(false);

    log.error("Sound Foo not found");
    // Removal by id must leave the other sink in place: first stays at one line, while second goes
    // on to collect all three in order.
    log.removeSink(firstId);
    log.warning("second only");
    log.write(LogLevel::Info, "info via write");

    EXPECT_THAT(first, ElementsAre(Pair(LogLevel::Error, "Sound Foo not found")));
    EXPECT_THAT(second,
                ElementsAre(Pair(LogLevel::Error, "Sound Foo not found"),
                            Pair(LogLevel::Warning, "second only"), Pair(LogLevel::Info, "info via write")));
}

TEST(Log, SinkMayChangeTheSinksWhileBeingCalled) {
    Log log;
    std::vector<std::string> seen;
    // The ids are captured by reference because the lambda exists before addSink has returned its
    // id. They are read only when a line is logged, and by then both are set.
    int selfId = 0;
    int laterId = 0;
    selfId = log.addSink([&](LogLevel, std::string_view line) {
        seen.push_back("self:" + std::string(line));
        // The callback removes itself and then goes on using its captures, so the log has to keep
        // the function object alive until the call returns.
        log.removeSink(selfId);
        log.removeSink(laterId);
        // Enough new sinks to make the vector reallocate under the running loop.
        for (int i = 0; i < 32; ++i) {
            log.addSink([](LogLevel, std::string_view) {});
        }
        log.addSink([&](LogLevel, std::string_view l) { seen.push_back("added:" + std::string(l)); });
    });
    laterId =
        log.addSink([&](LogLevel, std::string_view line) { seen.push_back("later:" + std::string(line)); });

    log.info("one");
    log.info("two");

    // "later" was removed before its turn; the sink added during "one" hears only "two".
    EXPECT_THAT(seen, ElementsAre("self:one", "added:two"));
}

TEST(Log, CaptureSeparatesLevelsAndMatchesErrorsExactly) {
    Log log;
    LogCapture capture(log);
    log.info("loading");
    log.warning("slow disk");
    log.error("Sound Foo not found");

    EXPECT_EQ(capture.lines().size(), 3u);
    EXPECT_THAT(capture.errors(), ElementsAre("Sound Foo not found"));
    EXPECT_THAT(capture.warnings(), ElementsAre("slow disk"));
    EXPECT_TRUE(capture.hasError("Sound Foo not found"));
    // hasError compares the whole message, so a prefix of a logged error is no match, and neither
    // is the text of a warning.
    EXPECT_FALSE(capture.hasError("Sound Foo"));
    EXPECT_FALSE(capture.hasError("slow disk"));

    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Log, CaptureStopsListeningWhenDestroyed) {
    Log log;
    { LogCapture capture(log); }
    log.error("after the capture is gone"); // must not write into the destroyed capture
    // A second capture on the same log starts empty; the line logged between the two captures is
    // not replayed to it.
    LogCapture capture(log);
    log.error("x");
    EXPECT_THAT(capture.errors(), ElementsAre("x"));
}

TEST(Log, FileKeepsThePreviousRunAsDotOne) {
    TempDir dir;
    const auto file = dir / "game.log";
    {
        // The inner block ends this log's life before the next one opens the same path, as two
        // runs of the game would.
        Log firstRun;
        ASSERT_TRUE(firstRun.openFile(file));
        firstRun.error("first run");
    }
    {
        Log secondRun;
        ASSERT_TRUE(secondRun.openFile(file));
        secondRun.error("Sound Foo not found");
        secondRun.info("second run info");
        // Read while the log is still open: every line is on disk already.
        const std::string current = readFile(file);
        EXPECT_THAT(current, Not(HasSubstr("first run")));
        // The pattern fixes the file's line format: UTC time with milliseconds and a Z, then the
        // level, a colon and the message.
        EXPECT_TRUE(std::regex_search(
            current, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z error: Sound Foo not found\n)")))
            << current;
        EXPECT_THAT(current, HasSubstr(" info: second run info\n"));
        EXPECT_THAT(readFile(dir / "game.log.1"), HasSubstr("error: first run\n"));
    }
    Log thirdRun;
    ASSERT_TRUE(thirdRun.openFile(file));
    EXPECT_THAT(readFile(dir / "game.log.1"), HasSubstr("Sound Foo not found"));
    // Opening moves the old file aside and writes nothing itself, so the new file is empty until
    // the first line.
    EXPECT_EQ(readFile(file), "");
}

// A fault said over and over cannot fill the disk: a full log moves aside, and at most three are kept.
TEST(Log, AFullFileMovesAsideAndTheLogTakesAtMostThreeTimesItsLimit) {
    TempDir dir;
    const auto file = dir / "game.log";
    Log log;
    log.setFileLimit(1000);
    ASSERT_TRUE(log.openFile(file));
    for (int i = 0; i < 200; ++i)
        log.error("line " + std::to_string(i) + " " + std::string(40, 'x'));
    std::uintmax_t total = 0;
    for (const char* name : {"game.log", "game.log.1", "game.log.2"}) {
        ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
        EXPECT_LE(std::filesystem::file_size(dir / name), 1000u) << name;
        total += std::filesystem::file_size(dir / name);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "game.log.3"));
    EXPECT_LE(total, 3000u);
    // The newest lines are in the file, whole, the ones before them in .1.
    EXPECT_THAT(readFile(file), HasSubstr("error: line 199 "));
    EXPECT_THAT(readFile(dir / "game.log.1"), HasSubstr("error: line 180 "));
    const std::string current = readFile(file);
    // A line that does not fit goes whole into the next file, so a file neither ends nor starts in
    // the middle of one.
    EXPECT_EQ(current.back(), '\n');
    EXPECT_TRUE(std::regex_search(current, std::regex(R"(^\d{4}-)"))) << "starts on a line of its own";
}

TEST(Log, OpenFileFailureReturnsFalseAndSaysSoOnStderr) {
    TempDir dir;
    // A regular file used as a folder makes the open fail even for a user who may write anywhere,
    // which a permission bit would not.
    writeFile(dir / "not-a-folder", "x");
    Log log;
    ::testing::internal::CaptureStderr();
    // Stderr was never enabled on this log, yet the failure has to show there, since there is no
    // file to hold it.
    const bool opened = log.openFile(dir / "not-a-folder" / "game.log");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_THAT(err, HasSubstr("not-a-folder/game.log"));
    log.error("still works without a file");
}

struct StderrCase {
    const char* name;
    bool verbose;
    LogLevel level;
    // The whole of stderr, newline included; empty means that nothing may be written.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StderrCase.
void PrintTo(const StderrCase& c, std::ostream* out) {
    *out << logLevelName(c.level) << (c.verbose ? " verbose" : "");
}

class LogStderr : public ::testing::TestWithParam<StderrCase> {};

TEST_P(LogStderr, ShowsWarningsAndErrorsAndInfoOnlyWhenVerbose) {
    Log log;
    log.enableStderr(true);
    log.setVerbose(GetParam().verbose);
    ::testing::internal::CaptureStderr();
    // Lines on stderr carry the level but no time, unlike those in the file.
    log.write(GetParam().level, "message");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LogStderr,
    ::testing::Values(StderrCase{"Error", false, LogLevel::Error, "error: message\n"},
                      StderrCase{"Warning", false, LogLevel::Warning, "warning: message\n"},
                      StderrCase{"InfoHidden", false, LogLevel::Info, ""},
                      StderrCase{"InfoWhenVerbose", true, LogLevel::Info, "info: message\n"},
                      StderrCase{"ErrorWhenVerbose", true, LogLevel::Error, "error: message\n"}),
    nn::testing::caseName);

TEST(Log, StderrIsOffUnlessEnabled) {
    Log log;
    // Verbose only widens what an enabled stderr shows; it does not switch stderr on.
    log.setVerbose(true);
    ::testing::internal::CaptureStderr();
    log.error("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LogCrashHandler, WritesAReportToTheLogAndDiesOfTheSameSignal) {
    TempDir dir;
    const auto file = dir / "game.log";
    // The last argument is matched against the child's stderr, and KilledBySignal accepts only a
    // real death by SIGABRT. The handler therefore has to let the signal kill the process after
    // reporting; a plain exit with some code would fail.
    EXPECT_EXIT(
        {
            Log log;
            log.openFile(file);
            log.error("last words");
            installCrashHandler(file);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "fatal: crashed with SIGABRT");
    const std::string contents = readFile(file);
    EXPECT_THAT(contents, HasSubstr("error: last words\n"));
    EXPECT_THAT(contents, HasSubstr("fatal: crashed with SIGABRT"));
}

// Deep enough to outgrow any thread's stack; the frame cannot be folded away.
[[gnu::noinline]] int overflow(int depth) {
    volatile char frame[256];
    frame[depth % 256] = static_cast<char>(depth);
    // The limit gives the recursion an end and keeps depth + 1 from overflowing. At 256 bytes or
    // more a call it would take about 512 GiB of stack to get there, so the stack runs out first.
    if (depth == std::numeric_limits<int>::max()) return 0;
    // Reading the frame after the call returns keeps this from being a tail call, which could
    // reuse one frame for ever.
    return overflow(depth + 1) + frame[(depth + 1) % 256];
}

stack_t signalStack() {
    // A null first argument makes sigaltstack change nothing and only report the calling thread's
    // alternate stack.
    stack_t current{};
    sigaltstack(nullptr, &current);
    return current;
}

TEST(LogCrashHandler, AHelperThreadThatInstallsItKeepsItsOwnSignalStack) {
    TempDir dir;
    const auto file = dir / "game.log";
    std::thread helper([&] {
        const stack_t before = signalStack();
        EXPECT_TRUE(installCrashHandler(file));
        const stack_t after = signalStack();
        EXPECT_EQ(after.ss_sp, before.ss_sp);
        EXPECT_EQ(after.ss_size, before.ss_size);
    });
    helper.join();
}

TEST(LogCrashHandler, AStackOverflowOnTheFramesThreadIsReported) {
    TempDir dir;
    const auto file = dir / "game.log";
    // Signal handlers belong to the process, but an alternate signal stack belongs to one thread.
    // The handler is installed by a helper that is already gone, so this thread calls
    // takeCrashStack to get a stack of its own. Without one the handler would have no room to run
    // once overflow has used up the normal stack.
    EXPECT_EXIT(
        {
            std::thread([&] { installCrashHandler(file); }).join();
            takeCrashStack();
            overflow(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "fatal: crashed with SIGSEGV");
    EXPECT_THAT(readFile(file), HasSubstr("fatal: crashed with SIGSEGV"));
}

} // namespace
} // namespace nn::platform
