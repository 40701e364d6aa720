// Rows measured by Node.js itself: a script that prints one JSON line {"seconds": s, ...} as its
// last output line, and the benchmark row that reports s as its manual time.
#pragma once

#include "foundation/core/Coding.h"
#include "foundation/core/NodeScript_test.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

// The "seconds" of the script's last line, or nothing when Node could not run it.
inline std::optional<double> nodeSecondsOf(const std::string& script)
{
    auto lines = zyl::testing::runNodeScript(script);
    if (!lines || lines->empty())
        return std::nullopt;
    auto read = zyl::readJSONValue(lines->back());
    auto* entries = read.value.dictionaryStorage();
    const zyl::Any* seconds = entries ? entries->find(zyl::Any(zyl::String(u"seconds"))) : nullptr;
    if (!seconds)
        return std::nullopt;
    return zyl::cast<double>(*seconds);
}

// One iteration of `seconds` as the row's manual time; an error row when Node did not run.
inline void reportNodeSeconds(benchmark::State& state, std::optional<double> seconds)
{
    if (!seconds) {
        state.SkipWithError("node did not run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(*seconds);
}
