// The benchmark program: the benchmark library's flags and display, a row's peer run with it when a
// filter picks only one of the two, and the ratio table of every pair after the run.
#include "bench/Ratio.h"
#include "bench/RatioReport.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto& pairs = bench::ratioPairs();
    std::string filter = benchmark::GetBenchmarkFilter();
    auto paired = bench::pairedRows(filter, pairs);
    if (!paired.added.empty()) {
        std::cerr << "platform_bench: the filter also runs the peers of its rows:";
        for (const auto& row : paired.added)
            std::cerr << ' ' << row;
        std::cerr << '\n';
    }
    if (!paired.rows.empty())
        benchmark::SetBenchmarkFilter(bench::filterWithRows(filter, paired.rows));

    // The library owns the display reporter it makes.
    bench::RatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
    // Only a listing (--benchmark_list_tests) writes to the display reporter's own stream.
    std::ostringstream listing;
    reporter.SetOutputStream(&listing);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (listing.str().empty())
        return 0;
    std::cout << listing.str() << std::flush;
    // The whole list shows whether every pair names rows that exist: a misspelt row would leave its
    // pair "not run" for good.
    if (!filter.empty() && filter != "all" && filter != ".")
        return 0;
    std::vector<std::string> names;
    std::istringstream lines(listing.str());
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    auto unknown = bench::unknownRows(pairs, names);
    for (const auto& row : unknown)
        std::cerr << "platform_bench: a ratio pair names the row " << row << ", which no benchmark has\n";
    return unknown.empty() ? 0 : 1;
}
