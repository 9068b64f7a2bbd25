// However the game is left (the menu's Quit, a stop signal, the window closed), its analytics session
// ends once and every event is written.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "app/run_game.h"
#include "support/temp_dir.h"

// The tests leave the game by a timed press on Quit or by SIGTERM, then read the analytics file it
// left behind. kinds turns that file into a list of names, and expectOneSessionEndLast checks the
// list once the process is gone. The signal test starts the binary itself, because it needs the
// process id, and passes environ on to it.
extern char** environ;

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives an empty list while the file does not exist yet, so it can be polled during start-up.
std::vector<std::string> kinds(const fs::path& dir) {
    std::vector<std::string> out;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        json e = json::parse(line);
        out.push_back(e.contains("id") ? e["id"].get<std::string>() : e["kind"].get<std::string>());
    }
    return out;
}

void expectOneSessionEndLast(const fs::path& dir) {
    std::vector<std::string> k = kinds(dir);
    ASSERT_FALSE(k.empty());
    EXPECT_EQ(std::count(k.begin(), k.end(), "session_end"), 1);
    EXPECT_EQ(k.back(), "session_end");
    EXPECT_NE(std::find(k.begin(), k.end(), "screenName:Main Menu"), k.end()) << "the events before it";
}

TEST(Quit, TheMenusQuitEndsTheSessionOnce) {
    platform::test::TempDir temp;
    // With the brightness check marked as done and consent given by option, only the policy panel
    // stands before the start screen.
    std::ofstream(temp.path() / "settings.json") << R"({"brightnessCalibrated": true})";
    test::GameRun r = test::runGame("--headless --ad-consent yes --scene 0 --seconds 30 --data-dir '" +
                                    temp.path().string() +
                                    "' --press Canvas/PolicyPanel/Accept@1 --press Canvas/Start/Quit@2"
                                    " --press Canvas/QuitDialog/Yes@3");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The run ended at the press on Yes at 3 s, not at its 30 s limit.
    EXPECT_NE(r.out.find("run time 3.00 s"), std::string::npos) << r.out;
    expectOneSessionEndLast(temp.path());
}

// A stop signal ends a headless run, and a run in a window, where it reaches the game as the window's
// close does.
class QuitBySignal : public ::testing::TestWithParam<bool> {};

TEST_P(QuitBySignal, EndsTheSessionOnceAndExitsCleanly) {
    const bool window = GetParam();
    platform::test::TempDir temp;
    const std::string dir = temp.path().string();
    std::vector<std::string> args{NINENIGHTS_BINARY, "--scene", "0", "--data-dir", dir,
                                  "--seconds",       "100000"};
    if (!window) args.emplace_back("--headless");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // These drivers let the window run go without a display or a sound device.
    std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Pointers are taken only once env is complete, as growing it could move the strings.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&quiet);

    // Once the menu has opened its session.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Two events are the session's start and the menu's screen name. If they don't come within 20
    // s, the signal is sent anyway.
    while (kinds(temp.path()).size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Skipped only if the window run failed by itself before writing any event.
    if (window && WIFEXITED(status) && WEXITSTATUS(status) != 0 && kinds(temp.path()).empty())
        GTEST_SKIP() << "no window can be opened here";
    // False if SIGTERM killed the process instead of being handled.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectOneSessionEndLast(temp.path());
}

INSTANTIATE_TEST_SUITE_P(Runs, QuitBySignal, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Window" : "Headless"; });

} // namespace
} // namespace nn::app
