// Runs a script with Node.js, the oracle the differential tests compare against.
#pragma once

#include "platform/base/TemporaryFolder_test.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::testing {

// A JavaScript literal for a double that reads back exactly.
inline std::string jsNumber(double v)
{
    if (v != v)
        return "NaN";
    if (v == __builtin_inf() || v == -__builtin_inf())
        return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0 && __builtin_signbit(v))
        return "-0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// A JavaScript string literal of UTF-16 text, every unit escaped so lone surrogates survive.
inline std::string jsStringLiteral(std::u16string_view text)
{
    std::string out = "\"";
    char buffer[8];
    for (char16_t c : text) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
        out += buffer;
    }
    return out + "\"";
}

inline bool nodeAvailable()
{
    static const bool available = std::system("node --version > /dev/null 2>&1") == 0;
    return available;
}

// The lines the script printed, or nothing (with Node's output on stderr) when it failed.
// `nodeOptions` go on Node's command line before the script.
inline std::optional<std::vector<std::string>> runNodeScript(
    const std::string& script, const std::string& nodeOptions = "")
{
    TemporaryFolder folder;
    std::string command = "node " + nodeOptions + " " + folder.write("oracle.js", script) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe) {
        char chunk[65536];
        size_t n = 0;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
    }
    int status = pipe ? pclose(pipe) : -1;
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
