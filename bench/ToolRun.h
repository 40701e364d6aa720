// Running a command line tool beside a benchmark, and the resident sizes both sides report: the
// tool's own peak (watched in /proc while it runs: the kernel's figure for a waited child also
// counts the memory of the process that started it) and this process's high-water mark.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// A field of /proc/<pid>/status in kilobytes ("VmRSS:", "VmHWM:"), 0 when it cannot be read.
inline long statusKilobytes(std::string_view field, const std::string& file = "/proc/self/status")
{
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stol(line.substr(field.size()));
    }
    return 0;
}

// Starts a new high-water mark of this process's resident size at the current size.
inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct ToolRun {
    std::string output;
    long peakKilobytes { 0 };
    // User and system time of the tool, all its threads: on a shared machine a fairer figure than
    // the wall clock.
    double cpuSeconds { 0 };
    bool ok { false };
};

// User and system time this process has used so far, all threads.
inline double processCPUSeconds()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `arguments` (the tool first, found on the path) in `directory` (empty: here), collecting
// its standard output and its peak resident size.
inline ToolRun runTool(std::vector<std::string> arguments, const std::string& directory = {})
{
    ToolRun run;
    int pipeEnds[2];
    if (arguments.empty() || ::pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return run;
    }
    std::atomic<bool> finished { false };
    std::atomic<long> peak { 0 };
    std::thread watcher([&] {
        std::string status = "/proc/" + std::to_string(child) + "/status";
        while (!finished) {
            peak = std::max(peak.load(), statusKilobytes("VmHWM:", status));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    finished = true;
    watcher.join();
    int status = 0;
    struct rusage usage { };
    ::wait4(child, &status, 0, &usage);
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKilobytes = peak;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace bench
