#include "bench/ProcessorSpeeds.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace bench {

namespace {

// A million sines: about 10 ms on a processor of its own here, all arithmetic, so that memory
// traffic of other processes does not move it.
double sinesMilliseconds()
{
    auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (int i = 0; i < 1'000'000; ++i)
        sum += std::sin(i * 0.001 - 300);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::vector<ProcessorSpeed> measureProcessorSpeeds()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<ProcessorSpeed> speeds;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return speeds;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (!CPU_ISSET(processor, &allowed))
            continue;
        double best = -1;
        std::thread measure([&] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processor, &one);
            if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0)
                return;
            for (int round = 0; round < 3; ++round) {
                double took = sinesMilliseconds();
                best = best < 0 ? took : std::min(best, took);
            }
        });
        measure.join();
        if (best >= 0)
            speeds.push_back({ processor, best });
    }
    return speeds;
}

void printProcessorSpeeds(std::ostream& out, const char* when, const std::vector<ProcessorSpeed>& speeds)
{
    out << "Processors " << when << " (ms for a million sines, the fastest of three):";
    if (speeds.empty()) {
        out << " not measured\n";
        return;
    }
    double fastest = speeds.front().milliseconds;
    double slowest = fastest;
    const char* separator = " ";
    for (const auto& speed : speeds) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%d: %.1f", separator, speed.processor, speed.milliseconds);
        separator = ", ";
        out << text;
        fastest = std::min(fastest, speed.milliseconds);
        slowest = std::max(slowest, speed.milliseconds);
    }
    char spread[64];
    std::snprintf(
        spread, sizeof spread, "; slowest ÷ fastest %.2fx\n", fastest > 0 ? slowest / fastest : 0.0);
    out << spread;
}

} // namespace bench
