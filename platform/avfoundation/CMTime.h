// Media times as the platform keeps them: a rational number of seconds (value / timescale) with
// flags that mark a time as valid, or as one of the non-numeric times.
#pragma once

#include "platform/runtime/Encoding.h"

#include <cstdint>

enum CMTimeFlags : uint32_t {
    kCMTimeFlags_Valid = 1,
    kCMTimeFlags_HasBeenRounded = 2,
    kCMTimeFlags_PositiveInfinity = 4,
    kCMTimeFlags_NegativeInfinity = 8,
    kCMTimeFlags_Indefinite = 16,
};

struct CMTime {
    int64_t value { 0 };
    int32_t timescale { 0 };
    uint32_t flags { 0 };
    int64_t epoch { 0 };
    bool operator==(const CMTime&) const = default;
};

template <> struct rt::StructEncoding<CMTime> {
    static constexpr const char* text = "{?=qiIq}";
};

inline constexpr CMTime kCMTimeInvalid {};
inline constexpr CMTime kCMTimeZero { 0, 1, kCMTimeFlags_Valid, 0 };
inline constexpr CMTime kCMTimeIndefinite { 0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0 };

// A valid time of value / timescale seconds; a timescale of 0 or less gives the invalid time.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// Seconds as a double: NaN for invalid and indefinite times, ±infinity for the infinities.
double CMTimeGetSeconds(CMTime time);
