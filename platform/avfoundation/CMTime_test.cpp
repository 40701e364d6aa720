#include "platform/avfoundation/CMTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

constexpr int64_t kMaxTimeValue = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinTimeValue = std::numeric_limits<int64_t>::min();

CMTime roundedTime(int64_t value, int32_t timescale)
{
    CMTime time = CMTimeMake(value, timescale);
    time.flags |= kCMTimeFlags_HasBeenRounded;
    return time;
}

std::string cmTimeText(CMTime time)
{
    return std::to_string(time.value) + "/" + std::to_string(time.timescale) + " flags "
        + std::to_string(time.flags) + " epoch " + std::to_string(time.epoch);
}

} // namespace

TEST(CMTimeArithmetic, SumsAndDifferencesFollowThePlatformsRules)
{
    struct Case {
        const char* name;
        CMTime lhs, rhs;
        CMTime sum, difference;
    };
    const Case cases[] = {
        { "same timescale", CMTimeMake(3, 600), CMTimeMake(2, 600), CMTimeMake(5, 600), CMTimeMake(1, 600) },
        { "least common multiple", CMTimeMake(1, 600), CMTimeMake(1, 44100), CMTimeMake(147 + 2, 88200),
            CMTimeMake(147 - 2, 88200) },
        { "zero has timescale 1", kCMTimeZero, CMTimeMake(7, 30), CMTimeMake(7, 30), CMTimeMake(-7, 30) },
        // lcm(999999937, 999999929) is far past the limit: the larger timescale, rounded.
        { "coprime large timescales round into the larger", CMTimeMake(1, 999999937),
            CMTimeMake(1, 999999929), roundedTime(2, 999999937), roundedTime(0, 999999937) },
        { "exactly at the limit stays exact", CMTimeMake(1, 1'000'000'000), CMTimeMake(1, 8),
            CMTimeMake(125'000'001, 1'000'000'000), CMTimeMake(1 - 125'000'000, 1'000'000'000) },
        { "a rounded operand keeps the mark", roundedTime(1, 600), CMTimeMake(1, 600), roundedTime(2, 600),
            roundedTime(0, 600) },
        { "overflow gives positive infinity", CMTimeMake(kMaxTimeValue, 1), CMTimeMake(1, 1),
            kCMTimePositiveInfinity, CMTimeMake(kMaxTimeValue - 1, 1) },
        { "underflow gives negative infinity", CMTimeMake(kMinTimeValue, 1), CMTimeMake(-1, 1),
            kCMTimeNegativeInfinity, CMTimeMake(kMinTimeValue + 1, 1) },
        { "difference past the minimum", CMTimeMake(kMinTimeValue, 1), CMTimeMake(1, 1),
            CMTimeMake(kMinTimeValue + 1, 1), kCMTimeNegativeInfinity },
        { "scaling up overflows too", CMTimeMake(kMaxTimeValue / 2, 1), CMTimeMake(1, 3),
            kCMTimePositiveInfinity, kCMTimePositiveInfinity },
        { "+inf and -inf", kCMTimePositiveInfinity, kCMTimeNegativeInfinity, kCMTimeInvalid,
            kCMTimePositiveInfinity },
        { "+inf and +inf", kCMTimePositiveInfinity, kCMTimePositiveInfinity, kCMTimePositiveInfinity,
            kCMTimeInvalid },
        { "-inf and -inf", kCMTimeNegativeInfinity, kCMTimeNegativeInfinity, kCMTimeNegativeInfinity,
            kCMTimeInvalid },
        { "infinity absorbs numbers", CMTimeMake(5, 1), kCMTimePositiveInfinity, kCMTimePositiveInfinity,
            kCMTimeNegativeInfinity },
        { "infinity absorbs indefinite", kCMTimeIndefinite, kCMTimeNegativeInfinity, kCMTimeNegativeInfinity,
            kCMTimePositiveInfinity },
        { "indefinite absorbs numbers", CMTimeMake(5, 1), kCMTimeIndefinite, kCMTimeIndefinite,
            kCMTimeIndefinite },
        { "invalid wins over all", kCMTimeInvalid, kCMTimePositiveInfinity, kCMTimeInvalid, kCMTimeInvalid },
        { "invalid on the right", kCMTimeIndefinite, kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMTimeAdd(c.lhs, c.rhs), c.sum) << c.name << ": " << cmTimeText(CMTimeAdd(c.lhs, c.rhs));
        EXPECT_EQ(CMTimeSubtract(c.lhs, c.rhs), c.difference)
            << c.name << ": " << cmTimeText(CMTimeSubtract(c.lhs, c.rhs));
    }
}

TEST(CMTimeArithmetic, ProductsStayInTheirTimescaleAndSaturate)
{
    struct Case {
        const char* name;
        CMTime time;
        int32_t multiplier;
        CMTime product;
    };
    const Case cases[] = {
        { "plain", CMTimeMake(7, 600), 3, CMTimeMake(21, 600) },
        { "negative", CMTimeMake(7, 600), -2, CMTimeMake(-14, 600) },
        { "overflow", CMTimeMake(kMaxTimeValue / 2 + 1, 600), 2, kCMTimePositiveInfinity },
        { "negative overflow", CMTimeMake(kMaxTimeValue, 600), -2, kCMTimeNegativeInfinity },
        { "infinity flips with the sign", kCMTimePositiveInfinity, -1, kCMTimeNegativeInfinity },
        { "infinity times zero", kCMTimePositiveInfinity, 0, kCMTimeInvalid },
        { "indefinite", kCMTimeIndefinite, 4, kCMTimeIndefinite },
        { "invalid", kCMTimeInvalid, 4, kCMTimeInvalid },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMTimeMultiply(c.time, c.multiplier), c.product) << c.name;

    struct FloatCase {
        const char* name;
        CMTime time;
        double multiplier;
        CMTime product;
    };
    const FloatCase floatCases[] = {
        { "whole result keeps the timescale", CMTimeMake(10, 600), 1.5, CMTimeMake(15, 600) },
        // 1/1 s * 0.5 would round to a whole second at timescale 1: a finer multiple holds it.
        { "fraction gets a finer timescale", CMTimeMake(1, 1), 0.5, CMTimeMake(32768, 65536) },
        { "third is rounded and marked", CMTimeMake(1, 65536), 1.0 / 3, roundedTime(0, 65536) },
        { "overflow", CMTimeMake(kMaxTimeValue / 2, 1'000'000), 3.0, kCMTimePositiveInfinity },
        { "NaN multiplier", CMTimeMake(1, 1), std::nan(""), kCMTimeInvalid },
        { "infinite multiplier", CMTimeMake(1, 1), INFINITY, kCMTimeInvalid },
        { "negative infinity by negative", kCMTimeNegativeInfinity, -0.5, kCMTimePositiveInfinity },
    };
    for (const FloatCase& c : floatCases) {
        CMTime product = CMTimeMultiplyByFloat64(c.time, c.multiplier);
        EXPECT_EQ(product, c.product) << c.name << ": " << cmTimeText(product);
    }

    EXPECT_EQ(CMTimeMultiplyByRatio(CMTimeMake(10, 600), 2, 3), roundedTime(7, 600));
    EXPECT_EQ(CMTimeMultiplyByRatio(CMTimeMake(9, 600), 2, -3), CMTimeMake(-6, 600));
    EXPECT_EQ(CMTimeMultiplyByRatio(CMTimeMake(kMaxTimeValue, 1), 2'000'000'000, 1), kCMTimePositiveInfinity);
    EXPECT_EQ(CMTimeMultiplyByRatio(CMTimeMake(9, 600), 2, 0), kCMTimeInvalid);
}

TEST(CMTimeArithmetic, ComparisonOrdersEveryKindOfTime)
{
    // In ascending order; equal neighbours are marked.
    struct Entry {
        CMTime time;
        bool equalsPrevious;
    };
    const Entry ordered[] = {
        { kCMTimeNegativeInfinity, false },
        { CMTimeMake(kMinTimeValue, 1), false },
        { CMTimeMake(-1, 3), false },
        { kCMTimeZero, false },
        { CMTimeMake(0, 90000), true },
        { CMTimeMake(1, 1'000'000'000), false },
        { CMTimeMake(333333333, 1'000'000'000), false },
        { CMTimeMake(1, 3), false },
        { CMTimeMake(2, 6), true },
        { CMTimeMake(kMaxTimeValue, 2), false },
        { CMTimeMake(kMaxTimeValue, 1), false },
        { kCMTimeIndefinite, false },
        { kCMTimePositiveInfinity, false },
        { kCMTimeInvalid, false },
    };
    size_t count = std::size(ordered);
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < count; ++j) {
            int expected = i < j ? -1 : (i > j ? 1 : 0);
            // Runs of equal neighbours compare equal.
            size_t low = std::min(i, j), high = std::max(i, j);
            bool allEqual = true;
            for (size_t k = low + 1; k <= high; ++k)
                allEqual = allEqual && ordered[k].equalsPrevious;
            if (allEqual)
                expected = 0;
            EXPECT_EQ(CMTimeCompare(ordered[i].time, ordered[j].time), expected)
                << cmTimeText(ordered[i].time) << " vs " << cmTimeText(ordered[j].time);
        }
    }
    EXPECT_EQ(CMTimeMinimum(CMTimeMake(1, 2), kCMTimeInvalid), CMTimeMake(1, 2));
    EXPECT_EQ(CMTimeMaximum(CMTimeMake(1, 2), kCMTimeIndefinite), kCMTimeIndefinite);
    EXPECT_EQ(CMTimeMaximum(CMTimeMake(1, 2), CMTimeMake(2, 3)), CMTimeMake(2, 3));
    // Epochs order numeric times before their values do.
    CMTime later = CMTimeMake(0, 1);
    later.epoch = 1;
    EXPECT_EQ(CMTimeCompare(CMTimeMake(100, 1), later), -1);
    EXPECT_EQ(CMTimeAdd(CMTimeMake(100, 1), later), kCMTimeInvalid);
}

TEST(CMTimeArithmetic, ConvertScaleRoundsAsAsked)
{
    struct Case {
        CMTimeRoundingMethod method;
        int64_t positive; // 5/3 seconds at timescale 1 is 1.67
        int64_t negative; // -5/3
        int64_t half; // 3/2
    };
    const Case cases[] = {
        { kCMTimeRoundingMethod_RoundHalfAwayFromZero, 2, -2, 2 },
        { kCMTimeRoundingMethod_RoundTowardZero, 1, -1, 1 },
        { kCMTimeRoundingMethod_RoundAwayFromZero, 2, -2, 2 },
        { kCMTimeRoundingMethod_QuickTime, 1, -1, 1 },
        { kCMTimeRoundingMethod_RoundTowardPositiveInfinity, 2, -1, 2 },
        { kCMTimeRoundingMethod_RoundTowardNegativeInfinity, 1, -2, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMTimeConvertScale(CMTimeMake(5, 3), 1, c.method), roundedTime(c.positive, 1)) << c.method;
        EXPECT_EQ(CMTimeConvertScale(CMTimeMake(-5, 3), 1, c.method), roundedTime(c.negative, 1)) << c.method;
        EXPECT_EQ(CMTimeConvertScale(CMTimeMake(3, 2), 1, c.method), roundedTime(c.half, 1)) << c.method;
    }
    // Finer timescales are exact and unmarked; QuickTime rounds half away when refining.
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(1, 30), 600), CMTimeMake(20, 600));
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(2, 3), 4, kCMTimeRoundingMethod_QuickTime), roundedTime(3, 4));
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(kMaxTimeValue, 1), 600), kCMTimePositiveInfinity);
    EXPECT_EQ(CMTimeConvertScale(kCMTimeIndefinite, 600), kCMTimeIndefinite);
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(1, 30), 0), kCMTimeInvalid);
}

TEST(CMTimeArithmetic, SecondsAndValidity)
{
    struct Case {
        double seconds;
        int32_t timescale;
        CMTime time;
    };
    const Case cases[] = {
        { 1.5, 600, CMTimeMake(900, 600) },
        { 0.1, 3, roundedTime(0, 3) },
        { -2.5, 2, CMTimeMake(-5, 2) },
        { std::nan(""), 600, kCMTimeInvalid },
        { INFINITY, 600, kCMTimePositiveInfinity },
        { -INFINITY, 600, kCMTimeNegativeInfinity },
        { 1e300, 600, kCMTimePositiveInfinity },
        { -1e300, 600, kCMTimeNegativeInfinity },
        { 1.0, 0, kCMTimeInvalid },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMTimeMakeWithSeconds(c.seconds, c.timescale), c.time)
            << c.seconds << " at " << c.timescale;

    struct Kind {
        CMTime time;
        bool valid, positiveInfinity, negativeInfinity, indefinite, numeric;
    };
    const Kind kinds[] = {
        { CMTimeMake(1, 2), true, false, false, false, true },
        { kCMTimeInvalid, false, false, false, false, false },
        { kCMTimePositiveInfinity, true, true, false, false, false },
        { kCMTimeNegativeInfinity, true, false, true, false, false },
        { kCMTimeIndefinite, true, false, false, true, false },
        // Flags without the valid bit mean nothing.
        { CMTime { 0, 0, kCMTimeFlags_PositiveInfinity, 0 }, false, false, false, false, false },
    };
    for (const Kind& k : kinds) {
        EXPECT_EQ(CMTIME_IS_VALID(k.time), k.valid) << cmTimeText(k.time);
        EXPECT_EQ(CMTIME_IS_INVALID(k.time), !k.valid) << cmTimeText(k.time);
        EXPECT_EQ(CMTIME_IS_POSITIVE_INFINITY(k.time), k.positiveInfinity) << cmTimeText(k.time);
        EXPECT_EQ(CMTIME_IS_NEGATIVE_INFINITY(k.time), k.negativeInfinity) << cmTimeText(k.time);
        EXPECT_EQ(CMTIME_IS_INDEFINITE(k.time), k.indefinite) << cmTimeText(k.time);
        EXPECT_EQ(CMTIME_IS_NUMERIC(k.time), k.numeric) << cmTimeText(k.time);
    }
    EXPECT_EQ(CMTimeGetSeconds(kCMTimePositiveInfinity), INFINITY);
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
}

TEST(CMTimeRanges, EndsContainmentIntersectionsAndUnions)
{
    CMTimeRange first = CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(4, 1)); // [1, 5)
    CMTimeRange second = CMTimeRangeMake(CMTimeMake(3000, 1000), CMTimeMake(6, 1)); // [3, 9)
    CMTimeRange apart = CMTimeRangeMake(CMTimeMake(20, 1), CMTimeMake(1, 1));

    EXPECT_EQ(CMTimeRangeGetEnd(first), CMTimeMake(5, 1));
    EXPECT_EQ(CMTimeRangeGetEnd(kCMTimeRangeInvalid), kCMTimeInvalid);
    EXPECT_EQ(CMTimeRangeGetEnd(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(-1, 1))), kCMTimeInvalid);

    struct Contains {
        CMTime time;
        bool inside;
    };
    const Contains contains[] = {
        { CMTimeMake(1, 1), true },
        { CMTimeMake(4999, 1000), true },
        { CMTimeMake(5, 1), false },
        { CMTimeMake(999, 1000), false },
        { kCMTimeInvalid, false },
        { kCMTimePositiveInfinity, false },
    };
    for (const Contains& c : contains)
        EXPECT_EQ(CMTimeRangeContainsTime(first, c.time), c.inside) << cmTimeText(c.time);

    EXPECT_TRUE(CMTimeRangeEqual(
        CMTimeRangeGetIntersection(first, second), CMTimeRangeMake(CMTimeMake(3, 1), CMTimeMake(2, 1))));
    EXPECT_TRUE(CMTimeRangeEqual(
        CMTimeRangeGetUnion(first, second), CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(8, 1))));
    EXPECT_TRUE(CMTimeRangeEqual(CMTimeRangeGetIntersection(first, apart), kCMTimeRangeZero));
    EXPECT_TRUE(CMTIMERANGE_IS_INVALID(CMTimeRangeGetIntersection(first, kCMTimeRangeInvalid)));
    EXPECT_TRUE(CMTIMERANGE_IS_INVALID(CMTimeRangeGetUnion(kCMTimeRangeInvalid, first)));
    EXPECT_TRUE(CMTimeRangeContainsTimeRange(second, CMTimeRangeMake(CMTimeMake(3, 1), CMTimeMake(6, 1))));
    EXPECT_FALSE(CMTimeRangeContainsTimeRange(second, CMTimeRangeMake(CMTimeMake(3, 1), CMTimeMake(61, 10))));
    EXPECT_TRUE(CMTIMERANGE_IS_EMPTY(kCMTimeRangeZero));
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(kCMTimeRangeInvalid));
    EXPECT_TRUE(CMTIMERANGE_IS_INDEFINITE(CMTimeRangeMake(kCMTimeZero, kCMTimeIndefinite)));

    // A time of one range at the same place in another, scaled.
    CMTimeRange slow = CMTimeRangeMake(CMTimeMake(10, 1), CMTimeMake(8, 1)); // [10, 18), twice as long
    EXPECT_EQ(
        CMTimeCompare(CMTimeMapTimeFromRangeToRange(CMTimeMake(2, 1), first, slow), CMTimeMake(12, 1)), 0);
    EXPECT_EQ(
        CMTimeCompare(CMTimeMapDurationFromRangeToRange(CMTimeMake(3, 2), first, slow), CMTimeMake(3, 1)), 0);
    EXPECT_EQ(CMTimeClampToRange(CMTimeMake(7, 1), first), CMTimeMake(5, 1));
    EXPECT_EQ(CMTimeClampToRange(CMTimeMake(0, 1), first), CMTimeMake(1, 1));

    CMTimeMapping empty = CMTimeMappingMakeEmpty(first);
    EXPECT_FALSE(CMTIME_IS_VALID(empty.source.start));
    EXPECT_TRUE(CMTimeRangeEqual(empty.target, first));
}
