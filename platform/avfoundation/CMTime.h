// Media times as the platform keeps them: a rational number of seconds (value / timescale) with
// flags that mark a time as valid, or as one of the non-numeric times.
//
// Arithmetic is exact wherever the result fits: times of two timescales meet at their least common
// multiple, unless that passes kCMTimeMaxArithmeticTimescale, in which case the larger of the two
// is used and the result is rounded to the nearest unit (kCMTimeFlags_HasBeenRounded). A value that
// does not fit 64 bits becomes the infinity of its sign, never a wrapped number. Invalid operands,
// and the two infinities against each other, give the invalid time; an indefinite time absorbs
// numeric ones; an infinity absorbs numeric and indefinite ones.
#pragma once

#include "platform/runtime/Encoding.h"

#include <cstdint>

enum CMTimeFlags : uint32_t {
    kCMTimeFlags_Valid = 1,
    kCMTimeFlags_HasBeenRounded = 2,
    kCMTimeFlags_PositiveInfinity = 4,
    kCMTimeFlags_NegativeInfinity = 8,
    kCMTimeFlags_Indefinite = 16,
    kCMTimeFlags_ImpliedValueFlagsMask
    = kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite,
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

using CMTimeValue = int64_t;
using CMTimeScale = int32_t;

// The largest timescale mixed-timescale arithmetic produces.
inline constexpr int32_t kCMTimeMaxArithmeticTimescale = 1'000'000'000;
inline constexpr int32_t kCMTimeMaxTimescale = 0x7fffffff;

inline constexpr CMTime kCMTimeInvalid {};
inline constexpr CMTime kCMTimeZero { 0, 1, kCMTimeFlags_Valid, 0 };
inline constexpr CMTime kCMTimeIndefinite { 0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0 };
inline constexpr CMTime kCMTimePositiveInfinity { 0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity,
    0 };
inline constexpr CMTime kCMTimeNegativeInfinity { 0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity,
    0 };

constexpr bool CMTIME_IS_VALID(CMTime time)
{
    return (time.flags & kCMTimeFlags_Valid) != 0;
}
constexpr bool CMTIME_IS_INVALID(CMTime time)
{
    return !CMTIME_IS_VALID(time);
}
constexpr bool CMTIME_IS_POSITIVE_INFINITY(CMTime time)
{
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
constexpr bool CMTIME_IS_NEGATIVE_INFINITY(CMTime time)
{
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
constexpr bool CMTIME_IS_INDEFINITE(CMTime time)
{
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_Indefinite) != 0;
}
// A valid time that is a number of seconds (not an infinity nor indefinite).
constexpr bool CMTIME_IS_NUMERIC(CMTime time)
{
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_ImpliedValueFlagsMask) == 0
        && time.timescale > 0;
}
constexpr bool CMTIME_HAS_BEEN_ROUNDED(CMTime time)
{
    return CMTIME_IS_NUMERIC(time) && (time.flags & kCMTimeFlags_HasBeenRounded) != 0;
}

enum CMTimeRoundingMethod : uint32_t {
    kCMTimeRoundingMethod_RoundHalfAwayFromZero = 1,
    kCMTimeRoundingMethod_RoundTowardZero = 2,
    kCMTimeRoundingMethod_RoundAwayFromZero = 3,
    // Truncates when the new timescale is coarser than the old one, else rounds half away from zero.
    kCMTimeRoundingMethod_QuickTime = 4,
    kCMTimeRoundingMethod_RoundTowardPositiveInfinity = 5,
    kCMTimeRoundingMethod_RoundTowardNegativeInfinity = 6,
    kCMTimeRoundingMethod_Default = kCMTimeRoundingMethod_RoundHalfAwayFromZero,
};

// A valid time of value / timescale seconds; a timescale of 0 or less gives the invalid time.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// A time of `seconds` at `preferredTimescale`, rounded to the nearest unit (flagged when it was);
// NaN gives the invalid time, ±infinity and values past 64 bits the infinities.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
// Seconds as a double: NaN for invalid and indefinite times, ±infinity for the infinities.
double CMTimeGetSeconds(CMTime time);

CMTime CMTimeAdd(CMTime lhs, CMTime rhs);
CMTime CMTimeSubtract(CMTime lhs, CMTime rhs);
// The time's timescale is kept. An infinity times 0 is invalid; a negative multiplier turns an
// infinity into the other one.
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);
// Kept at the time's timescale, or a finer multiple of it (at least 65536) when the product is not
// a whole number of units; a non-finite multiplier gives the invalid time.
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);
// time * multiplier / divisor at the time's timescale, rounded half away from zero; a divisor of 0
// gives the invalid time.
CMTime CMTimeMultiplyByRatio(CMTime time, int32_t multiplier, int32_t divisor);
// -1, 0 or 1. The order: negative infinity < numeric times < indefinite < positive infinity <
// invalid; numeric times of different epochs order by epoch first.
int32_t CMTimeCompare(CMTime lhs, CMTime rhs);
// The lesser and greater by CMTimeCompare.
CMTime CMTimeMinimum(CMTime lhs, CMTime rhs);
CMTime CMTimeMaximum(CMTime lhs, CMTime rhs);
CMTime CMTimeAbsoluteValue(CMTime time);
// The same time at `newTimescale`; non-numeric times are returned unchanged, a timescale of 0 or
// less gives the invalid time.
CMTime CMTimeConvertScale(
    CMTime time, int32_t newTimescale, CMTimeRoundingMethod method = kCMTimeRoundingMethod_Default);

// ---- Ranges

struct CMTimeRange {
    CMTime start;
    CMTime duration;
};
template <> struct rt::StructEncoding<CMTimeRange> {
    static constexpr const char* text = "{?={?=qiIq}{?=qiIq}}";
};

inline constexpr CMTimeRange kCMTimeRangeZero { kCMTimeZero, kCMTimeZero };
inline constexpr CMTimeRange kCMTimeRangeInvalid { kCMTimeInvalid, kCMTimeInvalid };

// Valid: both times valid, the duration of epoch 0 and not negative.
bool CMTIMERANGE_IS_VALID(CMTimeRange range);
bool CMTIMERANGE_IS_INVALID(CMTimeRange range);
// Valid, with an indefinite start or duration.
bool CMTIMERANGE_IS_INDEFINITE(CMTimeRange range);
// Valid, with a zero duration.
bool CMTIMERANGE_IS_EMPTY(CMTimeRange range);

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);
CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end);
// start + duration; invalid for an invalid range.
CMTime CMTimeRangeGetEnd(CMTimeRange range);
// start <= time < end.
bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time);
bool CMTimeRangeContainsTimeRange(CMTimeRange range, CMTimeRange other);
// The largest range both cover; kCMTimeRangeZero when they do not meet, invalid when either is.
CMTimeRange CMTimeRangeGetIntersection(CMTimeRange range, CMTimeRange other);
// The smallest range that covers both; invalid when either is.
CMTimeRange CMTimeRangeGetUnion(CMTimeRange range, CMTimeRange other);
// Starts and durations compare equal (whatever their timescales).
bool CMTimeRangeEqual(CMTimeRange range, CMTimeRange other);
// The time moved into the range: its start when earlier, its end when later.
CMTime CMTimeClampToRange(CMTime time, CMTimeRange range);
// Where `time` of `fromRange` falls in `toRange`, scaled by their durations.
CMTime CMTimeMapTimeFromRangeToRange(CMTime time, CMTimeRange fromRange, CMTimeRange toRange);
// A duration of `fromRange` scaled to `toRange`.
CMTime CMTimeMapDurationFromRangeToRange(CMTime duration, CMTimeRange fromRange, CMTimeRange toRange);

// ---- Mappings

// `source` played over `target`; an empty mapping (nothing plays) has an invalid source.
struct CMTimeMapping {
    CMTimeRange source;
    CMTimeRange target;
};
template <> struct rt::StructEncoding<CMTimeMapping> {
    static constexpr const char* text = "{?={?={?=qiIq}{?=qiIq}}{?={?=qiIq}{?=qiIq}}}";
};

CMTimeMapping CMTimeMappingMake(CMTimeRange source, CMTimeRange target);
CMTimeMapping CMTimeMappingMakeEmpty(CMTimeRange target);
