#pragma once

// Runs the real game binary, as a player or a script would.

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace nn::app::test {

struct GameRun {
    int exitCode = -1;
    std::string out; // stdout and stderr together
};

// Through /bin/sh, with arguments the test writes itself (no outside input).
inline GameRun runGame(const std::string& args) {
    std::string cmd = std::string(NINENIGHTS_BINARY) + " " + args + " 2>&1";
    GameRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace nn::app::test
