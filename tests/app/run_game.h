#pragma once

// Runs the real game binary, as a player or a script would.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// The analytics lines a run wrote, one event each.
inline std::vector<nlohmann::json> analyticsLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

} // namespace nn::app::test
