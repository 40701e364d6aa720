#include "platform/avfoundation/CMTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

constexpr Wide kValueMax = std::numeric_limits<int64_t>::max();
constexpr Wide kValueMin = std::numeric_limits<int64_t>::min();

// num / den (den > 0) rounded as `method` says; `inexact` tells whether anything was dropped.
Wide divideRounded(Wide num, Wide den, CMTimeRoundingMethod method, bool& inexact)
{
    Wide quotient = num / den; // toward zero
    Wide remainder = num % den;
    inexact = remainder != 0;
    if (!inexact)
        return quotient;
    bool negative = num < 0;
    Wide away = negative ? quotient - 1 : quotient + 1;
    switch (method) {
    case kCMTimeRoundingMethod_RoundTowardZero:
        return quotient;
    case kCMTimeRoundingMethod_RoundAwayFromZero:
        return away;
    case kCMTimeRoundingMethod_RoundTowardPositiveInfinity:
        return negative ? quotient : away;
    case kCMTimeRoundingMethod_RoundTowardNegativeInfinity:
        return negative ? away : quotient;
    case kCMTimeRoundingMethod_QuickTime:
    case kCMTimeRoundingMethod_RoundHalfAwayFromZero:
    default: {
        Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
        return twice >= den ? away : quotient;
    }
    }
}

// A numeric result, or the infinity of its sign when the value does not fit.
CMTime numeric(Wide value, int64_t timescale, int64_t epoch, bool rounded)
{
    if (value > kValueMax)
        return kCMTimePositiveInfinity;
    if (value < kValueMin)
        return kCMTimeNegativeInfinity;
    uint32_t flags = kCMTimeFlags_Valid | (rounded ? uint32_t(kCMTimeFlags_HasBeenRounded) : 0u);
    return { static_cast<int64_t>(value), static_cast<int32_t>(timescale), flags, epoch };
}

bool roundedFlag(CMTime time)
{
    return (time.flags & kCMTimeFlags_HasBeenRounded) != 0;
}

// Both numeric times in one timescale: their least common multiple when it is small enough, else
// the larger of the two with the values rounded.
struct Common {
    Wide lhs;
    Wide rhs;
    int64_t timescale;
    bool rounded;
};

Common inCommonScale(CMTime lhs, CMTime rhs)
{
    int64_t a = lhs.timescale, b = rhs.timescale;
    int64_t lcm = std::lcm(a, b); // both are below 2^31, so this fits 64 bits
    if (lcm <= kCMTimeMaxArithmeticTimescale)
        return { Wide(lhs.value) * (lcm / a), Wide(rhs.value) * (lcm / b), lcm, false };
    int64_t scale = std::max(a, b);
    bool inexactL = false, inexactR = false;
    Wide l = divideRounded(Wide(lhs.value) * scale, a, kCMTimeRoundingMethod_RoundHalfAwayFromZero, inexactL);
    Wide r = divideRounded(Wide(rhs.value) * scale, b, kCMTimeRoundingMethod_RoundHalfAwayFromZero, inexactR);
    return { l, r, scale, inexactL || inexactR };
}

// The sum (sign 1) or difference (sign -1) of two numeric times of one epoch.
CMTime combine(CMTime lhs, CMTime rhs, int sign)
{
    if (lhs.epoch != rhs.epoch)
        return kCMTimeInvalid;
    int64_t a = lhs.timescale, b = rhs.timescale;
    int64_t lcm = std::lcm(a, b);
    bool rounded = roundedFlag(lhs) || roundedFlag(rhs);
    if (lcm <= kCMTimeMaxArithmeticTimescale) {
        Wide value = Wide(lhs.value) * (lcm / a) + sign * Wide(rhs.value) * (lcm / b);
        return numeric(value, lcm, lhs.epoch, rounded);
    }
    // The exact sum over a * b, rounded once into the larger timescale.
    int64_t scale = std::max(a, b);
    Wide exact = Wide(lhs.value) * b + sign * Wide(rhs.value) * a; // below 2^95
    Wide numerator = exact * scale; // below 2^126
    bool inexact = false;
    Wide value = divideRounded(numerator, Wide(a) * b, kCMTimeRoundingMethod_RoundHalfAwayFromZero, inexact);
    return numeric(value, scale, lhs.epoch, rounded || inexact);
}

// -1 negative infinity, 0 numeric, 1 indefinite, 2 positive infinity, 3 invalid.
int rankOf(CMTime time)
{
    if (!CMTIME_IS_VALID(time))
        return 3;
    if (time.flags & kCMTimeFlags_PositiveInfinity)
        return 2;
    if (time.flags & kCMTimeFlags_NegativeInfinity)
        return -1;
    if (time.flags & kCMTimeFlags_Indefinite)
        return 1;
    // A valid time with no usable timescale is no number either; it sorts with the indefinite.
    return time.timescale > 0 ? 0 : 1;
}

int sign(Wide value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return { value, timescale, kCMTimeFlags_Valid, 0 };
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    long double units = static_cast<long double>(seconds) * preferredTimescale;
    long double whole = std::round(units);
    // 2^63 exactly is already out of range; the comparison is exact in long double.
    if (whole >= 9223372036854775808.0L)
        return kCMTimePositiveInfinity;
    if (whole < -9223372036854775808.0L)
        return kCMTimeNegativeInfinity;
    return numeric(static_cast<Wide>(static_cast<int64_t>(whole)), preferredTimescale, 0, whole != units);
}

double CMTimeGetSeconds(CMTime time)
{
    if (!(time.flags & kCMTimeFlags_Valid) || (time.flags & kCMTimeFlags_Indefinite))
        return std::numeric_limits<double>::quiet_NaN();
    if (time.flags & kCMTimeFlags_PositiveInfinity)
        return std::numeric_limits<double>::infinity();
    if (time.flags & kCMTimeFlags_NegativeInfinity)
        return -std::numeric_limits<double>::infinity();
    if (time.timescale <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

CMTime CMTimeAdd(CMTime lhs, CMTime rhs)
{
    int l = rankOf(lhs), r = rankOf(rhs);
    if (l == 3 || r == 3 || (l == 2 && r == -1) || (l == -1 && r == 2))
        return kCMTimeInvalid;
    if (l == 2 || r == 2)
        return kCMTimePositiveInfinity;
    if (l == -1 || r == -1)
        return kCMTimeNegativeInfinity;
    if (l == 1 || r == 1)
        return kCMTimeIndefinite;
    return combine(lhs, rhs, 1);
}

CMTime CMTimeSubtract(CMTime lhs, CMTime rhs)
{
    int l = rankOf(lhs), r = rankOf(rhs);
    if (l == 3 || r == 3 || (l == 2 && r == 2) || (l == -1 && r == -1))
        return kCMTimeInvalid;
    if (l == 2 || r == -1)
        return kCMTimePositiveInfinity;
    if (l == -1 || r == 2)
        return kCMTimeNegativeInfinity;
    if (l == 1 || r == 1)
        return kCMTimeIndefinite;
    return combine(lhs, rhs, -1);
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier)
{
    int rank = rankOf(time);
    if (rank == 3)
        return kCMTimeInvalid;
    if (rank == 1)
        return kCMTimeIndefinite;
    if (rank != 0) {
        if (multiplier == 0)
            return kCMTimeInvalid;
        return (rank == 2) == (multiplier > 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    }
    return numeric(Wide(time.value) * multiplier, time.timescale, time.epoch, roundedFlag(time));
}

CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier)
{
    int rank = rankOf(time);
    if (rank == 3 || !std::isfinite(multiplier))
        return kCMTimeInvalid;
    if (rank == 1)
        return kCMTimeIndefinite;
    if (rank != 0) {
        if (multiplier == 0)
            return kCMTimeInvalid;
        return (rank == 2) == (multiplier > 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    }
    int64_t timescale = time.timescale;
    long double units = static_cast<long double>(time.value) * multiplier;
    if (units != std::trunc(units) && timescale < 65536) {
        // A finer multiple of the timescale keeps the fraction without disturbing whole units.
        int64_t factor = (65536 + timescale - 1) / timescale;
        timescale *= factor;
        units *= factor;
    }
    long double whole = std::round(units);
    if (whole >= 9223372036854775808.0L)
        return kCMTimePositiveInfinity;
    if (whole < -9223372036854775808.0L)
        return kCMTimeNegativeInfinity;
    return numeric(static_cast<int64_t>(whole), timescale, time.epoch, roundedFlag(time) || whole != units);
}

CMTime CMTimeMultiplyByRatio(CMTime time, int32_t multiplier, int32_t divisor)
{
    int rank = rankOf(time);
    if (rank == 3 || divisor == 0)
        return kCMTimeInvalid;
    if (rank != 0)
        return CMTimeMultiply(time, sign(Wide(multiplier) * divisor));
    Wide numerator = Wide(time.value) * multiplier;
    Wide denominator = divisor;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    bool inexact = false;
    Wide value = divideRounded(numerator, denominator, kCMTimeRoundingMethod_RoundHalfAwayFromZero, inexact);
    return numeric(value, time.timescale, time.epoch, roundedFlag(time) || inexact);
}

int32_t CMTimeCompare(CMTime lhs, CMTime rhs)
{
    int l = rankOf(lhs), r = rankOf(rhs);
    if (l != r)
        return l < r ? -1 : 1;
    if (l != 0)
        return 0;
    if (lhs.epoch != rhs.epoch)
        return lhs.epoch < rhs.epoch ? -1 : 1;
    // Cross-multiplied: exact for any two timescales.
    return sign(Wide(lhs.value) * rhs.timescale - Wide(rhs.value) * lhs.timescale);
}

CMTime CMTimeMinimum(CMTime lhs, CMTime rhs)
{
    return CMTimeCompare(lhs, rhs) <= 0 ? lhs : rhs;
}

CMTime CMTimeMaximum(CMTime lhs, CMTime rhs)
{
    return CMTimeCompare(lhs, rhs) >= 0 ? lhs : rhs;
}

CMTime CMTimeAbsoluteValue(CMTime time)
{
    int rank = rankOf(time);
    if (rank == -1)
        return kCMTimePositiveInfinity;
    if (rank != 0 || time.value >= 0)
        return time;
    return numeric(-Wide(time.value), time.timescale, time.epoch, roundedFlag(time));
}

CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale, CMTimeRoundingMethod method)
{
    int rank = rankOf(time);
    if (rank == 3 || newTimescale <= 0)
        return kCMTimeInvalid;
    if (rank != 0 || time.timescale == newTimescale)
        return time;
    if (method == kCMTimeRoundingMethod_QuickTime && newTimescale < time.timescale)
        method = kCMTimeRoundingMethod_RoundTowardZero;
    bool inexact = false;
    Wide value = divideRounded(Wide(time.value) * newTimescale, time.timescale, method, inexact);
    return numeric(value, newTimescale, time.epoch, roundedFlag(time) || inexact);
}

// ---- Ranges

bool CMTIMERANGE_IS_VALID(CMTimeRange range)
{
    if (!CMTIME_IS_VALID(range.start) || !CMTIME_IS_VALID(range.duration) || range.duration.epoch != 0)
        return false;
    if (CMTIME_IS_NEGATIVE_INFINITY(range.duration))
        return false;
    return !CMTIME_IS_NUMERIC(range.duration) || range.duration.value >= 0;
}

bool CMTIMERANGE_IS_INVALID(CMTimeRange range)
{
    return !CMTIMERANGE_IS_VALID(range);
}

bool CMTIMERANGE_IS_INDEFINITE(CMTimeRange range)
{
    return CMTIMERANGE_IS_VALID(range)
        && (CMTIME_IS_INDEFINITE(range.start) || CMTIME_IS_INDEFINITE(range.duration));
}

bool CMTIMERANGE_IS_EMPTY(CMTimeRange range)
{
    return CMTIMERANGE_IS_VALID(range) && CMTimeCompare(range.duration, kCMTimeZero) == 0;
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration)
{
    return { start, duration };
}

CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end)
{
    return { start, CMTimeSubtract(end, start) };
}

CMTime CMTimeRangeGetEnd(CMTimeRange range)
{
    if (!CMTIMERANGE_IS_VALID(range))
        return kCMTimeInvalid;
    return CMTimeAdd(range.start, range.duration);
}

bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_VALID(time))
        return false;
    return CMTimeCompare(range.start, time) <= 0 && CMTimeCompare(time, CMTimeRangeGetEnd(range)) < 0;
}

bool CMTimeRangeContainsTimeRange(CMTimeRange range, CMTimeRange other)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIMERANGE_IS_VALID(other))
        return false;
    return CMTimeCompare(range.start, other.start) <= 0
        && CMTimeCompare(CMTimeRangeGetEnd(other), CMTimeRangeGetEnd(range)) <= 0;
}

CMTimeRange CMTimeRangeGetIntersection(CMTimeRange range, CMTimeRange other)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIMERANGE_IS_VALID(other))
        return kCMTimeRangeInvalid;
    CMTime start = CMTimeMaximum(range.start, other.start);
    CMTime end = CMTimeMinimum(CMTimeRangeGetEnd(range), CMTimeRangeGetEnd(other));
    if (CMTimeCompare(end, start) <= 0)
        return kCMTimeRangeZero;
    return CMTimeRangeFromTimeToTime(start, end);
}

CMTimeRange CMTimeRangeGetUnion(CMTimeRange range, CMTimeRange other)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIMERANGE_IS_VALID(other))
        return kCMTimeRangeInvalid;
    CMTime start = CMTimeMinimum(range.start, other.start);
    CMTime end = CMTimeMaximum(CMTimeRangeGetEnd(range), CMTimeRangeGetEnd(other));
    return CMTimeRangeFromTimeToTime(start, end);
}

bool CMTimeRangeEqual(CMTimeRange range, CMTimeRange other)
{
    return CMTimeCompare(range.start, other.start) == 0 && CMTimeCompare(range.duration, other.duration) == 0;
}

CMTime CMTimeClampToRange(CMTime time, CMTimeRange range)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_VALID(time))
        return kCMTimeInvalid;
    if (CMTimeCompare(time, range.start) < 0)
        return range.start;
    CMTime end = CMTimeRangeGetEnd(range);
    return CMTimeCompare(time, end) > 0 ? end : time;
}

CMTime CMTimeMapDurationFromRangeToRange(CMTime duration, CMTimeRange fromRange, CMTimeRange toRange)
{
    if (!CMTIMERANGE_IS_VALID(fromRange) || !CMTIMERANGE_IS_VALID(toRange) || !CMTIME_IS_VALID(duration))
        return kCMTimeInvalid;
    if (!CMTIME_IS_NUMERIC(duration) || !CMTIME_IS_NUMERIC(fromRange.duration)
        || !CMTIME_IS_NUMERIC(toRange.duration))
        return CMTIME_IS_NUMERIC(duration) ? kCMTimeIndefinite : duration;
    if (fromRange.duration.value == 0)
        return CMTimeCompare(toRange.duration, kCMTimeZero) == 0 ? CMTimeMake(0, duration.timescale)
                                                                 : kCMTimeInvalid;
    // The two durations as integers of one timescale make the ratio exact; the result takes a
    // timescale fine enough for both the duration and the range it lands in.
    Common ratio = inCommonScale(toRange.duration, fromRange.duration);
    if (ratio.rhs == 0)
        return kCMTimeInvalid;
    Common scaled = inCommonScale(duration, toRange.duration);
    Wide units = scaled.lhs;
    bool rounded = roundedFlag(duration) || ratio.rounded || scaled.rounded;
    Wide limit = kValueMax;
    if (units > limit || units < -limit || ratio.lhs > limit || ratio.rhs > limit) {
        // Past 64 bits the product could leave 128: long double is enough for a result that is
        // either huge (an infinity below) or rounded anyway.
        long double value = static_cast<long double>(units) * static_cast<long double>(ratio.lhs)
            / static_cast<long double>(ratio.rhs);
        long double whole = std::round(value);
        if (whole >= 9223372036854775808.0L)
            return kCMTimePositiveInfinity;
        if (whole < -9223372036854775808.0L)
            return kCMTimeNegativeInfinity;
        return numeric(static_cast<int64_t>(whole), scaled.timescale, duration.epoch, true);
    }
    bool inexact = false;
    Wide value
        = divideRounded(units * ratio.lhs, ratio.rhs, kCMTimeRoundingMethod_RoundHalfAwayFromZero, inexact);
    return numeric(value, scaled.timescale, duration.epoch, rounded || inexact);
}

CMTime CMTimeMapTimeFromRangeToRange(CMTime time, CMTimeRange fromRange, CMTimeRange toRange)
{
    CMTime offset = CMTimeSubtract(time, fromRange.start);
    CMTime mapped = CMTimeMapDurationFromRangeToRange(offset, fromRange, toRange);
    if (!CMTIME_IS_VALID(mapped))
        return kCMTimeInvalid;
    return CMTimeAdd(toRange.start, mapped);
}

// ---- Mappings

CMTimeMapping CMTimeMappingMake(CMTimeRange source, CMTimeRange target)
{
    return { source, target };
}

CMTimeMapping CMTimeMappingMakeEmpty(CMTimeRange target)
{
    return { kCMTimeRangeInvalid, target };
}
