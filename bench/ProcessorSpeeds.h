// How fast each processor the program may run on is at one moment. On a virtual machine whose
// processors share the host's cores with other guests, one processor can run at half the speed of
// the next for minutes, and a row whose main thread sits there reads twice its usual time while
// its peer, another process on another processor, does not. The run measures them before its
// first row and after its last, and prints both with the ratio table, so that a reader can tell a
// slow row from a slow processor.
#pragma once

#include <ostream>
#include <vector>

namespace bench {

struct ProcessorSpeed {
    int processor;
    // The fastest of a few rounds of a fixed amount of arithmetic, in milliseconds.
    double milliseconds;
};

// Every processor of the program's affinity, one after another, on a thread held to it.
std::vector<ProcessorSpeed> measureProcessorSpeeds();

// One line: each processor's time and the slowest against the fastest.
void printProcessorSpeeds(std::ostream& out, const char* when, const std::vector<ProcessorSpeed>& speeds);

} // namespace bench
