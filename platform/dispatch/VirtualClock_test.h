// What the dispatch tests read off the virtual clock their fixtures start.
#pragma once

#include "platform/dispatch/Clock.h"

#include <chrono>

// Virtual milliseconds since the fixture started the clock.
inline long long virtualMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(dsp::Clock::now() - dsp::kVirtualStart)
        .count();
}
