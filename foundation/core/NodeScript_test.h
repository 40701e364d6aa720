// Runs a script with Node.js, the oracle the differential tests compare against.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zyl::testing {

inline bool nodeAvailable()
{
    static const bool available = std::system("node --version > /dev/null 2>&1") == 0;
    return available;
}

// The lines the script printed, or nothing (with Node's output on stderr) when it failed.
inline std::optional<std::vector<std::string>> runNodeScript(const std::string& script)
{
    char path[] = "/tmp/zyl-node-oracle-XXXXXX.js";
    int fd = mkstemps(path, 3);
    if (fd < 0)
        return std::nullopt;
    close(fd);
    {
        std::ofstream file(path);
        file << script;
    }
    std::string command = std::string("node ") + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe) {
        char chunk[65536];
        size_t n = 0;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
    }
    int status = pipe ? pclose(pipe) : -1;
    std::remove(path);
    if (status != 0) {
        std::fprintf(stderr, "node failed:\n%s\n", output.c_str());
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace zyl::testing
