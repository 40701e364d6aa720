// The ratio table printed after a run, and the filter that runs a row's peer with it.
#pragma once

#include "bench/ProcessorSpeeds.h"
#include "bench/Ratio.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace bench {

// The name a pair knows a run's row by: the family and its arguments.
std::string rowOf(const benchmark::BenchmarkReporter::Run& run);

// The figures of the rows one run reported.
class RunFigures {
public:
    void add(const benchmark::BenchmarkReporter::Run& run);

    // The figure, or why there is none ("not run", the row's error).
    struct Outcome {
        std::optional<double> value;
        std::string why;
    };
    // With repetitions, their median.
    Outcome figure(const Figure& figure) const;

    bool empty() const { return m_rows.empty(); }
    bool ran(const std::string& row) const { return m_rows.contains(row); }

private:
    struct Row {
        std::vector<benchmark::BenchmarkReporter::Run> iterations;
        std::optional<benchmark::BenchmarkReporter::Run> median;
        std::string error;
    };
    std::map<std::string, Row> m_rows;
};

// Prints one line per pair with a row in the run (ours, peer, ours ÷ peer, target, met or missed,
// or why it could not be compared), and a count of the pairs with neither row.
void printRatioTable(std::ostream& out, const std::vector<RatioPair>& pairs, const RunFigures& figures);

// Both rows of every pair one of whose rows `filter` (a benchmark filter) matches by the row's name,
// followed through pairs that share a row; `added` are those the filter itself does not match.
// Nothing for no filter, "all", a negative filter ("-…") and a filter that is no regular expression.
struct PairedRows {
    std::set<std::string> rows;
    std::set<std::string> added;
};
PairedRows pairedRows(const std::string& filter, const std::vector<RatioPair>& pairs);

// `filter` widened by those rows, each whatever the suffixes of its settings. The benchmark library
// matches full names ("Map/iterations:5"), so a row the filter picks only by its name is named too.
std::string filterWithRows(const std::string& filter, const std::set<std::string>& rows);

// Names of pair rows that no benchmark of `listed` (full benchmark names) has.
std::vector<std::string> unknownRows(
    const std::vector<RatioPair>& pairs, const std::vector<std::string>& listed);

// The display reporter of the run: the usual one, and the ratio table after it with the processors'
// speeds before the first row and after the last. A console display gets the table on its own
// stream; JSON or CSV output stays clean and the table goes to stderr.
class RatioReporter final : public benchmark::BenchmarkReporter {
public:
    explicit RatioReporter(benchmark::BenchmarkReporter* display);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    const RunFigures& figures() const { return m_figures; }

private:
    benchmark::BenchmarkReporter* m_display;
    RunFigures m_figures;
    std::vector<ProcessorSpeed> m_speedsBefore;
};

} // namespace bench
