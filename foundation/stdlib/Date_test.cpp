#include "foundation/stdlib/Date.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include "foundation/stdlib/NumberFormatting.h"
#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSDictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zyl;
using namespace zyl::test_values;

namespace {

// 2024-03-05T06:03:09.250Z, a Tuesday.
constexpr double kTuesday = 1709618589.25;

long long ms(const Date& date)
{
    return getTime(date)->longLongValue();
}

struct ClockScope {
    explicit ClockScope(double seconds)
    {
        setDateClock([seconds] { return seconds; });
    }
    ~ClockScope() { setDateClock(nullptr); }
};

TEST(Date, ConstructorsFromNumbersAndFields)
{
    DateSettingsScope settings("Asia/Shanghai");
    ClockScope clock(1000.5);
    EXPECT_EQ(ms(DateInit()), 1000500);
    EXPECT_EQ(ms(DateInit(Int { 0 })), 0);
    EXPECT_EQ(ms(DateInit(makeInteger(-5))), -5);
    EXPECT_EQ(ms(DateInit(2.0)), 2);
    // Not a whole number, a boolean or another value: the current time stays.
    EXPECT_EQ(ms(DateInit(2.5)), 1000500);
    EXPECT_EQ(ms(DateInit(true)), 1000500);
    EXPECT_EQ(ms(DateInit(Any::array())), 1000500);
    EXPECT_EQ(ms(DateInit(UInt64 { 18446744073709551615ULL })), 1000500);

    struct Case {
        std::vector<Any> fields;
        long long expected; // ms, Shanghai time
    } cases[] = {
        { { Int { 2024 }, Int { 0 } }, 1704038400000 }, // 2024-01-01T00:00+08:00
        { { Int { 2024 }, Int { 12 }, Int { 1 } }, 1735660800000 }, // 2025-01-01
        { { Int { 2024 }, Int { 1 }, Int { 30 } }, 1709222400000 }, // 2024-03-01
        { { Int { 2024 }, Int { 2 }, Int { 5 }, Int { 14 }, Int { 3 }, Int { 9 }, Int { 250 } },
            1709618589250 },
        { { Int { 2024 }, Int { 2 }, Int { 5 }, Int { 14 }, Int { 3 }, Int { 9 }, Int { 250 }, Int { 99 } },
            1709618589250 }, // the eighth is ignored
        { { Int { 2024 }, Int { 0 }, Int { 0 } }, 1703952000000 }, // day 0: 2023-12-31
        { { Int { 2024 }, Int { 0 }, Int { 1 }, Int { 0 }, Int { 90 } }, 1704043800000 }, // 01:30
        { { makeInteger(2024), makeDouble(0), 1.0 }, 1704038400000 }, // whole numbers of any kind
        // Not whole, or beyond 64 bits once the month is raised or the milliseconds made nanoseconds.
        { { Int { 2024 }, 0.5 }, 1000500 },
        { { Int { 2024 }, Int { std::numeric_limits<Int>::max() } }, 1000500 },
        { { Int { 2024 }, Int { 0 }, Int { 1 }, Int { 0 }, Int { 0 }, Int { 0 }, Int { 1LL << 50 } },
            1000500 },
        { { Int { 2024 }, Int { 0 }, String(u"1") }, 1000500 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ms(DateInit(c.fields)), c.expected) << c.fields.size();
    // Years 0 to 99 stay those years.
    EXPECT_EQ(getFullYear(DateInit(Int { 99 }, Int { 0 }))->longLongValue(), 99);

    Date date(0);
    mutiParmas(date, 2024, 2, 5);
    EXPECT_EQ(ms(date), 1709568000000);
    mutiParmas(date, 2024, 2, std::nullopt, 14);
    EXPECT_EQ(ms(date), 1709272800000); // day 1
    mutiParmas(date, 2024, std::numeric_limits<Int>::max());
    EXPECT_EQ(ms(date), 1709272800000); // unchanged
    unixTimestamp(date, 1234);
    EXPECT_EQ(ms(date), 1234);
}

TEST(Date, TextsReadByTheTableOfRows)
{
    DateSettingsScope settings("Asia/Shanghai");
    ClockScope clock(1000);
    struct Case {
        const char16_t* text;
        double expected; // seconds; NAN for no date
    } cases[] = {
        { u"2024-03-05", 1709596800 }, // GMT
        // A one-digit month or day is midnight in the device's zone.
        { u"2024-3-5", 1709568000 },
        { u"2024-03-5", 1709568000 },
        { u"2024-3-05", 1709568000 },
        // A month's name, a day of one or two digits and a time without seconds.
        { u"March 5, 24 14:03", 1709618580 },
        { u"March 05, 24 14:03", 1709618580 },
        { u"March 05, 24 14:03:09", 1709618589 },
        { u"2024-03-05 14:03:09", 1709618589 }, // the device's zone
        { u"2024-03-05T14:03:09", 1709618589 },
        { u"2024/03/05 14:03:09", 1709618589 },
        { u"Mar 05, 2024", 1709568000 },
        { u"march 05, 2024 14:03:09", 1709618589 },
        { u"Tue, 05 Mar 2024 06:03:09 GMT", 1709618589 },
        { u"tue, 05 mar 2024 06:03:09 gmt", 1709618589 },
        // ISO 8601 with a zone designator or fractional seconds reads as that instant.
        { u"2024-03-05T06:03:09Z", 1709618589 },
        { u"2024-03-05T14:03:09+08:00", 1709618589 },
        { u"2024-03-05T06:03:09.250Z", 1709618589.25 },
        { u"2024-03-05T11:33:09.5+05:30", 1709618589.5 },
        { u"2024-03-05T14:03:09.250", 1709618589.25 },
        // No row, a row whose pattern does not cover the text, or fewer digits than the pattern.
        { u"hello", NAN },
        { u"1709618589", NAN },
        { u"Tue Mar 05 2024 14:03:09 GMT+0800 (China Standard Time)", NAN },
        { u"2024-03-05T14:03:09Zjunk", NAN },
        { u"2024-13-5", NAN },
        { u"2024-2-30", NAN },
        { u"2024-3-5 14:03:09", NAN },
        { u"", NAN },
        // The search covers the whole text, also after characters outside the basic plane.
        { u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600 2024-03-05", NAN },
    };
    for (const auto& c : cases) {
        auto parsed = DateParse(c.text)->doubleValue();
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(parsed)) << u8(c.text) << " " << parsed;
        else
            EXPECT_EQ(parsed, c.expected * 1000) << u8(c.text);
        Date date(5);
        dateStringParse(date, c.text);
        EXPECT_EQ(date.timeIntervalSince1970(), std::isnan(c.expected) ? 1000 : c.expected) << u8(c.text);
        EXPECT_EQ(
            DateInit(String(c.text)).timeIntervalSince1970(), std::isnan(c.expected) ? 1000 : c.expected);
    }
    // The formatter the table chose for a text.
    auto formatter = DateStringParse(u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600 2024-03-05");
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->dateFormat(), u"yyyy-MM-dd");
    EXPECT_EQ(formatter->timeZone()->name(), "GMT");
    EXPECT_EQ(formatter->locale()->localeIdentifier(), "en_US_POSIX");
    EXPECT_EQ(DateStringParse(u"2024-3-5")->timeZone()->name(), "Asia/Shanghai");
    EXPECT_EQ(DateStringParse(u"2024-3-5")->dateFormat(), u"yyyy-MM-dd");
    EXPECT_EQ(DateStringParse(u"March 5, 24 14:03")->dateFormat(), u"MMMM dd, yy HH:mm");
    EXPECT_EQ(DateStringParse(u"March 05, 2024 14:03:09")->dateFormat(), u"MMMM dd, yyyy HH:mm:ss");
    EXPECT_EQ(
        DateStringParse(u"Tue, 05 Mar 2024 14:03:09 GMT")->dateFormat(), u"EEE, dd MMM yyyy HH:mm:ss z");
    EXPECT_EQ(DateStringParse(u"2024-03-05 14:03:09")->timeZone()->name(), "Asia/Shanghai");
    EXPECT_EQ(DateStringParse(u"plain words")->dateFormat(), u"");
    EXPECT_EQ(DateStringParse(u"2024-03-05T14:03:09.5Z")->dateFormat(), u"yyyy-MM-dd'T'HH:mm:ss.SSSXXX");
    // "\d" is a digit of any script, inside the BMP or outside it, right before a comma too.
    EXPECT_EQ(DateStringParse(u"Mar \u0660\u0665, 2024")->dateFormat(), u"MMM dd, yyyy");
    EXPECT_EQ(DateStringParse(u"Mar \U0001D7CE\U0001D7D3, 2024")->dateFormat(), u"MMM dd, yyyy");
    EXPECT_EQ(DateStringParse(u"Mar 05 , 2024")->dateFormat(), u"");
}

TEST(Date, GettersInTheDevicesZone)
{
    DateSettingsScope settings("Asia/Shanghai");
    Date tuesday(kTuesday);
    EXPECT_EQ(getFullYear(tuesday)->longLongValue(), 2024);
    EXPECT_EQ(getMonth(tuesday)->longLongValue(), 2);
    EXPECT_EQ(getDate(tuesday)->longLongValue(), 5);
    EXPECT_EQ(getDay(tuesday)->longLongValue(), 2);
    EXPECT_EQ(getHours(tuesday)->longLongValue(), 14);
    EXPECT_EQ(getMinutes(tuesday)->longLongValue(), 3);
    EXPECT_EQ(getSeconds(tuesday)->longLongValue(), 9);
    EXPECT_EQ(getMilliseconds(tuesday)->doubleValue(), 250);
    EXPECT_EQ(originTypeFromNumber(*getMilliseconds(tuesday)), "Double");
    EXPECT_EQ(originTypeFromNumber(*getHours(tuesday)), "Int");
    EXPECT_EQ(getTime(tuesday)->longLongValue(), 1709618589250);
    EXPECT_EQ(valueOf(tuesday)->longLongValue(), 1709618589250);
    // A sub-second part of 999.5 ms or more stays 999: the second has not turned.
    EXPECT_EQ(getMilliseconds(Date(kTuesday + 0.7496))->doubleValue(), 999);
    EXPECT_EQ(getSeconds(Date(kTuesday + 0.7496))->longLongValue(), 9);
    // Whole milliseconds round half away from zero.
    EXPECT_EQ(getTime(Date(-0.0005))->longLongValue(), -1);
    EXPECT_EQ(getTime(Date(0.0015))->longLongValue(), 2);
    // A settings change shows at the next call.
    settings.setZone("America/New_York");
    EXPECT_EQ(getHours(tuesday)->longLongValue(), 1);
    EXPECT_EQ(getDay(tuesday)->longLongValue(), 2);
    settings.setCalendar(NSCalendarIdentifierBuddhist);
    EXPECT_EQ(getFullYear(tuesday)->longLongValue(), 2567);
    EXPECT_EQ(calendar(tuesday)->calendarIdentifier(), "buddhist");
}

TEST(Date, SettersByDifference)
{
    DateSettingsScope settings("GMT");
    auto at = [](long long millis) {
        Date date(0);
        setTime(date, Int { millis });
        return date;
    };
    const long long jan31 = 1706659200000, mar15 = 1710460800000;
    struct Case {
        const char* name;
        long long start;
        std::function<void(Date&)> change;
        long long expected;
    } cases[] = {
        { "setMonth(1) on 31 January", jan31, [](Date& d) { setMonth(d, 1); }, 1709164800000 },
        { "setMonth(12)", jan31, [](Date& d) { setMonth(d, 12); }, jan31 },
        { "setMonth(-1)", jan31, [](Date& d) { setMonth(d, -1); }, jan31 },
        { "setFullYear(2025) on 29 February", 1709164800000, [](Date& d) { setFullYear(d, 2025); },
            1740700800000 },
        { "setDate(0) on 15 March", mar15, [](Date& d) { setDate(d, 0); }, 1709164800000 },
        { "setDate(32) in January", jan31, [](Date& d) { setDate(d, 32); }, 1706745600000 },
        { "setDay(0) on a Tuesday", 1709618589250, [](Date& d) { setDay(d, 0); },
            1709618589250 - 2 * 86400000 },
        { "setDay(7)", jan31, [](Date& d) { setDay(d, 7); }, jan31 },
        { "setHours(24)", jan31, [](Date& d) { setHours(d, 24); }, jan31 },
        { "setHours(5)", jan31, [](Date& d) { setHours(d, makeDouble(5.9)); }, jan31 + 5 * 3600000 },
        { "setMinutes(60)", jan31, [](Date& d) { setMinutes(d, 60); }, jan31 },
        { "setSeconds(-1)", jan31, [](Date& d) { setSeconds(d, -1); }, jan31 },
        { "setSeconds(59)", jan31, [](Date& d) { setSeconds(d, makeInteger(59)); }, jan31 + 59000 },
        { "setMilliseconds(1500)", jan31 + 10000, [](Date& d) { setMilliseconds(d, 1500); }, jan31 + 11500 },
        { "setMilliseconds(-1)", jan31, [](Date& d) { setMilliseconds(d, -1); }, jan31 - 1 },
        // Differences and fields beyond 64 bits, or beyond what the calendar holds, change nothing.
        { "setFullYear(min)", jan31, [](Date& d) { setFullYear(d, std::numeric_limits<Int>::min()); },
            jan31 },
        { "setFullYear(huge)", jan31, [](Date& d) { setFullYear(d, Int { 1 } << 40); }, jan31 },
        { "setFullYear(1e300)", jan31, [](Date& d) { setFullYear(d, makeDouble(1e300)); }, jan31 },
        { "setDate(max)", jan31, [](Date& d) { setDate(d, std::numeric_limits<Int>::max()); }, jan31 },
        { "setDate(min)", jan31, [](Date& d) { setDate(d, std::numeric_limits<Int>::min()); }, jan31 },
        { "setMilliseconds(2^62)", jan31, [](Date& d) { setMilliseconds(d, Int { 1 } << 62); }, jan31 },
        { "setMilliseconds(NaN)", jan31 + 7, [](Date& d) { setMilliseconds(d, makeDouble(NAN)); }, jan31 },
    };
    for (const auto& c : cases) {
        Date date = at(c.start);
        c.change(date);
        EXPECT_EQ(ms(date), c.expected) << c.name;
    }
    Date date(0);
    setTime(date, makeDouble(1234.9));
    EXPECT_EQ(ms(date), 1234);
}

TEST(Date, TextForms)
{
    DateSettingsScope settings("Asia/Shanghai");
    settings.setLanguages({ "en" });
    Date tuesday(kTuesday);
    EXPECT_EQ(u8(toString(tuesday)), "Tue Mar 05 2024 14:03:09 GMT+0800 (China Standard Time)");
    EXPECT_EQ(dateTimeString(tuesday), toString(tuesday));
    EXPECT_EQ(zylDateDescription(tuesday), toString(tuesday));
    EXPECT_EQ(u8(toTimeString(tuesday)), "14:03:09 GMT+0800 (China Standard Time)");
    EXPECT_EQ(u8(toDateString(tuesday)), "Tue Mar 05 2024");
    EXPECT_EQ(u8(toUTCString(tuesday)), "Tue, Mar 05 2024 06:03:09 GMT");
    EXPECT_EQ(u8(toUTCString(Date(0))), "Thu, Jan 01 1970 00:00:00 GMT");
    // West of Greenwich the offset keeps its minus sign; the name is the standard one in summer.
    settings.setZone("America/New_York");
    EXPECT_EQ(u8(toString(Date(1720000000))), "Wed Jul 03 2024 05:46:40 -0400 (Eastern Standard Time)");
    // The zone's name follows the first preferred localisation.
    settings.setZone("Asia/Shanghai");
    settings.setLanguages({ "zh-Hans", "en" });
    EXPECT_EQ(u8(toString(tuesday)), "Tue Mar 05 2024 14:03:09 GMT+0800 (中国标准时间)");

    auto described = rt::dynamicCast<NSDictionary>(tologJSON(tuesday));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->objectForKey("type")->describe(), "object");
    EXPECT_EQ(described->objectForKey("subType")->describe(), "date");
    EXPECT_EQ(described->objectForKey("className")->describe(), "Date");
    EXPECT_EQ(described->objectForKey("value")->describe(), u8(toString(tuesday)));
}

TEST(Date, NowAndTheBridgeToTheDateObject)
{
    ClockScope clock(1.0005);
    EXPECT_EQ(DateNow()->longLongValue(), 1001);
    Date date(kTuesday);
    Any boxed(toObject(date));
    EXPECT_EQ(boxed.typeName(), "NSDate");
    EXPECT_EQ(cast<Date>(boxed), date);
    EXPECT_FALSE(cast<Date>(Any(Int { 5 })));
}

} // namespace
