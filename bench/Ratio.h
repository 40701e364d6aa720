// Rows that stand beside a peer, and the ratio each is held to. A benchmark file declares its pairs
// next to its rows:
//
//     const bench::Ratios promiseRatios {
//         { "Chain", "ChainNode", 2 },                                     // real time, within 2x
//         { bench::cpuTime("WeexSynchronousCall"), bench::cpuTime("WeexBareTextCall"), 15 },
//         { bench::counter("CompressImage24MP", "peak_rise_MB"), bench::counter("VipsResize", "peak_MB"), 2
//         }, { "NumberToFixed", "NodeNumberToFixed", bench::noTarget },       // shown for scale only
//     };
//
// After a run the program prints every pair with a row in that run: both figures, ours ÷ peer, the
// target and whether it was met (bench/RatioReport.h). A row is named as the benchmark names it,
// with its arguments ("RegExpGlobalExec/2", "Node/fill", "GetFileInfoMD5/1073741824") and without
// the suffixes its settings add to the printed name ("/iterations:3", "/real_time", "/manual_time").
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

enum class Measure {
    RealTime, // wall time per iteration; a Node or tool row's own timing is reported as this
    CPUTime, // the benchmark thread's CPU time per iteration
    Counter, // a user counter of the row, as the row reports it
};

// One figure of one row.
struct Figure {
    std::string row;
    Measure measure { Measure::RealTime };
    std::string counter;

    // A row's real time, the figure most pairs compare.
    Figure(const char* realTimeRow)
        : row(realTimeRow)
    {
    }
    Figure(std::string rowName, Measure what, std::string counterName = {})
        : row(std::move(rowName))
        , measure(what)
        , counter(std::move(counterName))
    {
    }
};

inline Figure realTime(std::string row)
{
    return Figure(std::move(row), Measure::RealTime);
}

inline Figure cpuTime(std::string row)
{
    return Figure(std::move(row), Measure::CPUTime);
}

inline Figure counter(std::string row, std::string name)
{
    return Figure(std::move(row), Measure::Counter, std::move(name));
}

struct RatioPair {
    Figure ours;
    Figure peer;
    // Met when ours ÷ peer is at most this. A pair without one shows its ratio for scale.
    std::optional<double> target;
};

inline constexpr std::nullopt_t noTarget = std::nullopt;

// Every pair the program's files declared, in the order their files were loaded.
inline std::vector<RatioPair>& ratioPairs()
{
    static std::vector<RatioPair> pairs;
    return pairs;
}

// Declares pairs when the program loads.
struct Ratios {
    Ratios(std::initializer_list<RatioPair> pairs)
    {
        for (const auto& pair : pairs)
            ratioPairs().push_back(pair);
    }
};

} // namespace bench
