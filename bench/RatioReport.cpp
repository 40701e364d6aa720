#include "bench/RatioReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <regex>

namespace bench {

namespace {

using Run = benchmark::BenchmarkReporter::Run;

std::optional<double> valueOf(const Run& run, const Figure& figure)
{
    switch (figure.measure) {
    case Measure::RealTime:
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    case Measure::CPUTime:
        return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    case Measure::Counter: {
        auto found = run.counters.find(figure.counter);
        if (found == run.counters.end())
            return std::nullopt;
        return found->second.value;
    }
    }
    return std::nullopt;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Three significant digits without an exponent in the usual ranges.
std::string number(double value)
{
    char text[32];
    double size = std::fabs(value);
    if (size >= 1e6 || (size > 0 && size < 0.01))
        std::snprintf(text, sizeof text, "%.3g", value);
    else if (size >= 100)
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (size >= 10)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string seconds(double value)
{
    if (value < 1e-6)
        return number(value * 1e9) + " ns";
    if (value < 1e-3)
        return number(value * 1e6) + " us";
    if (value < 1)
        return number(value * 1e3) + " ms";
    return number(value) + " s";
}

std::string shown(const Figure& figure, double value)
{
    return figure.measure == Measure::Counter ? number(value) : seconds(value);
}

std::string measureName(const Figure& figure)
{
    switch (figure.measure) {
    case Measure::RealTime:
        return "real time";
    case Measure::CPUTime:
        return "CPU time";
    case Measure::Counter:
        return figure.counter;
    }
    return {};
}

std::string figureColumn(const RatioPair& pair)
{
    std::string ours = measureName(pair.ours);
    std::string peer = measureName(pair.peer);
    return ours == peer ? ours : ours + " : " + peer;
}

// Columns are counted in characters, and a pair's name has a non-ASCII sign.
size_t widthOf(const std::string& text)
{
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string targetText(double target)
{
    char text[32];
    std::snprintf(text, sizeof text, "%gx", target);
    return text;
}

std::string escaped(const std::string& text)
{
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string rowOf(const Run& run)
{
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

void RunFigures::add(const Run& run)
{
    Row& row = m_rows[rowOf(run)];
    if (run.error_occurred) {
        if (row.error.empty())
            row.error = run.error_message.empty() ? "error" : run.error_message;
        return;
    }
    if (run.run_type == Run::RT_Iteration)
        row.iterations.push_back(run);
    else if (run.aggregate_name == "median")
        row.median = run;
}

RunFigures::Outcome RunFigures::figure(const Figure& figure) const
{
    auto found = m_rows.find(figure.row);
    if (found == m_rows.end())
        return { std::nullopt, "not in this run" };
    const Row& row = found->second;
    if (!row.error.empty())
        return { std::nullopt, row.error };
    std::vector<double> values;
    if (row.median) {
        if (auto value = valueOf(*row.median, figure))
            values.push_back(*value);
    } else {
        for (const auto& run : row.iterations) {
            if (auto value = valueOf(run, figure))
                values.push_back(*value);
        }
    }
    if (values.empty()) {
        return { std::nullopt,
            figure.measure == Measure::Counter ? "no counter " + figure.counter : "nothing measured" };
    }
    return { medianOf(std::move(values)), {} };
}

void printRatioTable(std::ostream& out, const std::vector<RatioPair>& pairs, const RunFigures& figures)
{
    using Line = std::vector<std::string>;
    std::vector<Line> lines { { "pair (ours ÷ peer)", "figure", "ours", "peer", "ratio", "target",
        "result" } };
    int met = 0, missed = 0, untargeted = 0, notRun = 0, absent = 0;
    for (const auto& pair : pairs) {
        auto ours = figures.figure(pair.ours);
        auto peer = figures.figure(pair.peer);
        if (!figures.ran(pair.ours.row) && !figures.ran(pair.peer.row)) {
            ++absent;
            continue;
        }
        Line line { pair.ours.row + " ÷ " + pair.peer.row, figureColumn(pair),
            ours.value ? shown(pair.ours, *ours.value) : "-",
            peer.value ? shown(pair.peer, *peer.value) : "-", "-",
            pair.target ? targetText(*pair.target) : "-", "" };
        if (!ours.value || !peer.value) {
            const auto& [row, why]
                = !ours.value ? std::pair(pair.ours.row, ours.why) : std::pair(pair.peer.row, peer.why);
            line[6] = "not run (" + row + ": " + why + ")";
            ++notRun;
        } else if (*peer.value <= 0) {
            line[6] = "not run (" + pair.peer.row + ": nothing to divide by)";
            ++notRun;
        } else {
            double ratio = *ours.value / *peer.value;
            line[4] = number(ratio) + "x";
            if (!pair.target) {
                line[6] = "no target";
                ++untargeted;
            } else if (ratio <= *pair.target) {
                line[6] = "met";
                ++met;
            } else {
                line[6] = "MISSED";
                ++missed;
            }
        }
        lines.push_back(std::move(line));
    }
    out << "\nRatios of this run (met when ours ÷ peer is at most the target):\n";
    if (lines.size() > 1) {
        std::vector<size_t> widths(lines.front().size(), 0);
        for (const auto& line : lines) {
            for (size_t i = 0; i < line.size(); ++i)
                widths[i] = std::max(widths[i], widthOf(line[i]));
        }
        for (const auto& line : lines) {
            std::string text;
            for (size_t i = 0; i < line.size(); ++i) {
                // Names and words to the left, figures to the right.
                bool right = i >= 2 && i <= 5;
                std::string pad(widths[i] - widthOf(line[i]), ' ');
                text += right ? pad + line[i] : line[i] + (i + 1 < line.size() ? pad : "");
                if (i + 1 < line.size())
                    text += "  ";
            }
            out << text << '\n';
        }
    }
    out << met << " met, " << missed << " missed, " << untargeted << " without a target, " << notRun
        << " not run";
    if (absent)
        out << "; " << absent << " more pairs had neither row in this run";
    out << '\n';
    out.flush();
}

PairedRows pairedRows(const std::string& filter, const std::vector<RatioPair>& pairs)
{
    if (filter.empty() || filter == "all" || filter.front() == '-')
        return {};
    std::regex picks;
    try {
        picks = std::regex(filter, std::regex::extended);
    } catch (const std::regex_error&) {
        return {};
    }
    PairedRows paired;
    auto take = [&](const std::string& row) {
        if (!paired.rows.insert(row).second)
            return false;
        if (!std::regex_search(row, picks))
            paired.added.insert(row);
        return true;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& pair : pairs) {
            const auto& ours = pair.ours.row;
            const auto& peer = pair.peer.row;
            if (paired.rows.contains(ours) || paired.rows.contains(peer) || std::regex_search(ours, picks)
                || std::regex_search(peer, picks)) {
                // Not short-circuited: both rows are taken.
                changed |= take(ours) | take(peer);
            }
        }
    }
    return paired;
}

std::string filterWithRows(const std::string& filter, const std::set<std::string>& rows)
{
    if (rows.empty())
        return filter;
    std::string names;
    for (const auto& row : rows)
        names += (names.empty() ? "" : "|") + escaped(row);
    return "(" + filter + ")|^(" + names + ")(/|$)";
}

std::vector<std::string> unknownRows(
    const std::vector<RatioPair>& pairs, const std::vector<std::string>& listed)
{
    auto known = [&](const std::string& row) {
        return std::any_of(listed.begin(), listed.end(),
            [&](const std::string& name) { return name == row || name.starts_with(row + "/"); });
    };
    std::set<std::string> unknown;
    for (const auto& pair : pairs) {
        for (const Figure* figure : { &pair.ours, &pair.peer }) {
            if (!known(figure->row))
                unknown.insert(figure->row);
        }
    }
    return { unknown.begin(), unknown.end() };
}

RatioReporter::RatioReporter(benchmark::BenchmarkReporter* display)
    : m_display(display)
{
}

bool RatioReporter::ReportContext(const Context& context)
{
    m_speedsBefore = measureProcessorSpeeds();
    return m_display->ReportContext(context);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const auto& run : runs)
        m_figures.add(run);
    m_display->ReportRuns(runs);
}

void RatioReporter::Finalize()
{
    m_display->Finalize();
    bool console = dynamic_cast<benchmark::ConsoleReporter*>(m_display) != nullptr;
    std::ostream& out = console ? m_display->GetOutputStream() : std::cerr;
    printRatioTable(out, ratioPairs(), m_figures);
    printProcessorSpeeds(out, "before the first row", m_speedsBefore);
    printProcessorSpeeds(out, "after the last row", measureProcessorSpeeds());
}

} // namespace bench
