#pragma once
// What the system lists of this process's children: the tests of programs the game starts look for those that ended
// and were never waited for (zombies), and wait for the ones they started to be gone.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct ChildProcess {
    pid_t pid = 0;
    char state = '?'; ///< 'Z': ended and not waited for
};

/// The children of this process whose command name (the program file's name, cut to 15 bytes) is `name`.
inline std::vector<ChildProcess> ChildrenNamed(const std::string& name)
{
    std::vector<ChildProcess> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at the last ')'.
        std::string line;
        std::getline(std::ifstream(entry.path() / "stat"), line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        const char state = line[close + 2];
        const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
        if (parent == ::getpid() && line.compare(open + 1, close - open - 1, name) == 0)
            found.push_back({static_cast<pid_t>(std::stol(id)), state});
    }
    return found;
}

/// Polls `done` until it holds or `limit` has passed; whether it held.
template <typename Condition>
bool Eventually(Condition done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
