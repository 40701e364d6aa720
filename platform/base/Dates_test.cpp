#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSCalendar.h"
#include "platform/base/NSDateFormatter.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSTimeZone.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// 2024-03-05T06:03:09.250Z, a Tuesday.
constexpr double kTuesday = 1709618589.25;

rt::Ref<NSDate> at(double seconds)
{
    return rt::make<NSDate>(seconds);
}

TEST(NSTimeZone, NamesOffsetsAndSummerTime)
{
    auto shanghai = NSTimeZone::timeZoneWithName("Asia/Shanghai");
    ASSERT_TRUE(shanghai);
    EXPECT_EQ(shanghai->secondsFromGMTForDate(at(kTuesday).get()), 28800);
    EXPECT_FALSE(shanghai->isDaylightSavingTimeForDate(at(kTuesday).get()));
    EXPECT_EQ(shanghai->localizedName(
                  NSTimeZoneNameStyleStandard, NSLocale::localeWithLocaleIdentifier("en").get()),
        "China Standard Time");

    EXPECT_FALSE(NSTimeZone::timeZoneWithName("Mars/Olympus"));
    EXPECT_FALSE(NSTimeZone::timeZoneWithName(""));

    auto fixed = NSTimeZone::timeZoneForSecondsFromGMT(-(5 * 3600 + 30 * 60));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->name(), "GMT-0530");
    EXPECT_EQ(fixed->secondsFromGMT(), -19800);
    EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(19 * 3600));
    EXPECT_EQ(NSTimeZone::timeZoneWithName("GMT+08:00")->name(), "GMT+0800");
    EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation("GMT")->secondsFromGMT(), 0);
    EXPECT_FALSE(NSTimeZone::timeZoneWithAbbreviation("XYZ"));

    // New York in July keeps summer time; its standard name stays the standard one.
    auto york = NSTimeZone::timeZoneWithName("America/New_York");
    auto july = at(1720000000); // 2024-07-03
    EXPECT_EQ(york->secondsFromGMTForDate(july.get()), -4 * 3600);
    EXPECT_TRUE(york->isDaylightSavingTimeForDate(july.get()));
    EXPECT_EQ(york->daylightSavingTimeOffsetForDate(july.get()), 3600);
    EXPECT_EQ(york->localizedName(NSTimeZoneNameStyleStandard, nullptr), "Eastern Standard Time");
    EXPECT_EQ(york->localizedName(NSTimeZoneNameStyleDaylightSaving, nullptr), "Eastern Daylight Time");
    EXPECT_EQ(york->abbreviationForDate(july.get()), "EDT");
    EXPECT_TRUE(york->isEqual(NSTimeZone::timeZoneWithName("America/New_York").get()));
}

TEST(NSTimeZone, DeviceZoneIsReadAtEveryCall)
{
    DateSettingsScope settings("Asia/Tokyo");
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), "Asia/Tokyo");
    EXPECT_EQ(NSTimeZone::localTimeZone()->name(), "Asia/Tokyo");
    settings.setZone("Europe/Berlin");
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), "Europe/Berlin");
    // Another thread sees the same device setting.
    std::string seen;
    std::thread([&] { seen = NSTimeZone::defaultTimeZone()->name(); }).join();
    EXPECT_EQ(seen, "Europe/Berlin");
    NSTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->name(), NSTimeZone::systemTimeZone()->name());
}

TEST(NSLocale, CurrentLocaleAndPreferredLanguages)
{
    DateSettingsScope settings;
    settings.setLocale("de_DE");
    settings.setLanguages({ "zh-Hans", "en" });
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), "de_DE");
    EXPECT_EQ(NSLocale::currentLocale()->decimalSeparator(), ",");
    EXPECT_EQ(NSLocale::currentLocale()->languageCode(), "de");
    EXPECT_EQ(NSLocale::currentLocale()->countryCode(), "DE");
    EXPECT_EQ(NSLocale::preferredLanguages()->count(), 2u);
    EXPECT_EQ(NSLocale::firstPreferredLanguage(), "zh-Hans");
    auto chinese = NSLocale::localeWithLocaleIdentifier(NSLocale::firstPreferredLanguage());
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Shanghai")
                  ->localizedName(NSTimeZoneNameStyleStandard, chinese.get()),
        "中国标准时间");
    settings.setLanguages({});
    EXPECT_EQ(NSLocale::firstPreferredLanguage(), "en");
}

TEST(NSCalendar, ComponentsOfADate)
{
    DateSettingsScope settings("Asia/Shanghai");
    auto calendar = NSCalendar::currentCalendar();
    EXPECT_EQ(calendar->calendarIdentifier(), "gregorian");
    EXPECT_EQ(calendar->timeZone()->name(), "Asia/Shanghai");
    unsigned long all = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
        | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitNanosecond
        | NSCalendarUnitWeekday | NSCalendarUnitTimeZone;
    auto fields = calendar->components(all, at(kTuesday).get());
    EXPECT_EQ(fields->era(), 1);
    EXPECT_EQ(fields->year(), 2024);
    EXPECT_EQ(fields->month(), 3);
    EXPECT_EQ(fields->day(), 5);
    EXPECT_EQ(fields->hour(), 14);
    EXPECT_EQ(fields->minute(), 3);
    EXPECT_EQ(fields->second(), 9);
    EXPECT_EQ(fields->nanosecond(), 250000000);
    EXPECT_EQ(fields->weekday(), 3);
    EXPECT_EQ(fields->timeZone()->name(), "Asia/Shanghai");
    EXPECT_EQ(fields->weekOfYear(), NSDateComponentUndefined); // not asked
    EXPECT_EQ(calendar->component(NSCalendarUnitHour, at(kTuesday).get()), 14);
    // Just under a whole second never reads as the next one.
    EXPECT_EQ(calendar->component(NSCalendarUnitNanosecond, at(1709618589.9996).get()) / 1000000, 999);
    // A calendar made before a change keeps its zone; the next current one follows the change.
    settings.setZone("America/Los_Angeles");
    EXPECT_EQ(calendar->component(NSCalendarUnitHour, at(kTuesday).get()), 14);
    EXPECT_EQ(NSCalendar::currentCalendar()->component(NSCalendarUnitHour, at(kTuesday).get()), 22);
}

// The everyday fields of a Gregorian date are read without ICU's whole computation: they must be
// what ICU reads (asked beside the era, which only ICU answers) in zones with summer time, odd
// offsets and skipped days, before 1970, around the calendar reform and at whole-second edges.
TEST(NSCalendar, EverydayFieldsMatchTheFullReading)
{
    unsigned long everyday = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour
        | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitNanosecond | NSCalendarUnitWeekday;
    std::vector<double> instants = { 0, -1, -0.0005, 0.9996, kTuesday, 1711846800 /* a summer change */,
        1325239200 /* Apia skips 30 December 2011 */, -12219292800.0 /* 1582-10-15 */, -12212553600.0 + 3600,
        -12219292800.0 - 86400 * 3, -62135596800.0 /* year 1 */, 253402300799.5 /* 9999-12-31 */,
        253402300800.0 * 2, 951782400 /* 2000-02-29 */, 4107542400 /* 2100-03-01 */ };
    for (long i = 0; i < 400; ++i)
        instants.push_back(-5e10 + i * 2.7182818e8 + i * 0.0371);
    for (const char* zone : { "GMT", "Asia/Shanghai", "America/New_York", "Australia/Lord_Howe",
             "Asia/Kathmandu", "Pacific/Apia", "America/St_Johns", "Europe/Dublin" }) {
        for (std::string_view identifier : { NSCalendarIdentifierGregorian, NSCalendarIdentifierISO8601 }) {
            auto calendar = NSCalendar::calendarWithIdentifier(identifier);
            ASSERT_TRUE(calendar);
            calendar->setTimeZone(NSTimeZone::timeZoneWithName(zone));
            for (double seconds : instants) {
                SCOPED_TRACE(
                    ::testing::Message() << zone << " " << identifier << " " << std::to_string(seconds));
                auto fast = calendar->components(everyday, at(seconds).get());
                auto full = calendar->components(everyday | NSCalendarUnitEra, at(seconds).get());
                EXPECT_EQ(fast->era(), NSDateComponentUndefined);
                EXPECT_EQ(fast->year(), full->year());
                EXPECT_EQ(fast->month(), full->month());
                EXPECT_EQ(fast->isLeapMonth(), full->isLeapMonth());
                EXPECT_EQ(fast->day(), full->day());
                EXPECT_EQ(fast->hour(), full->hour());
                EXPECT_EQ(fast->minute(), full->minute());
                EXPECT_EQ(fast->second(), full->second());
                EXPECT_EQ(fast->nanosecond(), full->nanosecond());
                EXPECT_EQ(fast->weekday(), full->weekday());
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    // One field alone is one field: the others stay unasked.
    auto calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
    auto hourOnly = calendar->components(NSCalendarUnitHour, at(kTuesday).get());
    EXPECT_EQ(hourOnly->year(), NSDateComponentUndefined);
    EXPECT_EQ(hourOnly->weekday(), NSDateComponentUndefined);
}

TEST(NSCalendar, DateFromComponentsIsLenient)
{
    DateSettingsScope settings("GMT");
    auto calendar = NSCalendar::currentCalendar();
    struct Case {
        long year, month, day, hour, minute, second, nanosecond;
        double expected;
    } cases[] = {
        { 2024, 3, 5, 6, 3, 9, 250000000, kTuesday },
        { 2024, 13, 1, 0, 0, 0, 0, 1735689600 }, // 2025-01-01
        { 2024, 3, 0, 0, 0, 0, 0, 1709164800 }, // 2024-02-29
        { 2024, 1, 1, 0, 90, 0, 0, 1704069000 + 3600 }, // 01:30
        { 2024, 1, 1, 0, 0, 10, 1500000000, 1704067211.5 }, // nanoseconds carry a second
        { 2024, 1, 1, 0, 0, 0, -1000000, 1704067199.999 },
    };
    for (const auto& c : cases) {
        auto fields = rt::make<NSDateComponents>();
        fields->setYear(c.year);
        fields->setMonth(c.month);
        fields->setDay(c.day);
        fields->setHour(c.hour);
        fields->setMinute(c.minute);
        fields->setSecond(c.second);
        fields->setNanosecond(c.nanosecond);
        auto date = calendar->dateFromComponents(fields.get());
        ASSERT_TRUE(date) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_NEAR(date->timeIntervalSince1970(), c.expected, 1e-6) << c.month << "-" << c.day;
    }
    // Unset fields take their first value; the first year is 1, not 1970.
    auto onlyYear = rt::make<NSDateComponents>();
    onlyYear->setYear(2000);
    EXPECT_EQ(calendar->dateFromComponents(onlyYear.get())->timeIntervalSince1970(), 946684800);
    auto onlyHour = rt::make<NSDateComponents>();
    onlyHour->setHour(10);
    EXPECT_EQ(calendar->component(NSCalendarUnitYear, calendar->dateFromComponents(onlyHour.get()).get()), 1);
    // Values no 32-bit field holds give nothing instead of a wrapped date.
    auto huge = rt::make<NSDateComponents>();
    huge->setYear(2024);
    huge->setMonth(0x7fffffffL + 2);
    EXPECT_FALSE(calendar->dateFromComponents(huge.get()));
    huge->setMonth(1);
    huge->setYear(400000000);
    EXPECT_FALSE(calendar->dateFromComponents(huge.get()));
    EXPECT_FALSE(calendar->dateFromComponents(nullptr));

    // Components with their own zone and calendar make their own date.
    auto zoned = rt::make<NSDateComponents>();
    zoned->setYear(2024);
    zoned->setMonth(3);
    zoned->setDay(5);
    zoned->setTimeZone(NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    EXPECT_FALSE(zoned->date());
    zoned->setCalendar(calendar);
    EXPECT_EQ(zoned->date()->timeIntervalSince1970(), 1709568000); // 2024-03-04T16:00Z
}

TEST(NSCalendar, AdditionsCarryAndCutTheDay)
{
    DateSettingsScope settings("GMT");
    auto calendar = NSCalendar::currentCalendar();
    auto january31 = at(1706659200); // 2024-01-31
    auto add = [&](NSCalendarUnit unit, long value, const rt::Ref<NSDate>& date) {
        auto moved = calendar->dateByAddingUnit(unit, value, date.get(), 0);
        return moved ? moved->timeIntervalSince1970() : -1.0;
    };
    EXPECT_EQ(add(NSCalendarUnitMonth, 1, january31), 1709164800); // 2024-02-29
    EXPECT_EQ(add(NSCalendarUnitYear, 1, at(1709164800)), 1740700800); // 2025-02-28
    EXPECT_EQ(add(NSCalendarUnitDay, 1, january31), 1706745600);
    EXPECT_EQ(add(NSCalendarUnitWeekday, -3, at(kTuesday)), kTuesday - 3 * 86400);
    EXPECT_EQ(add(NSCalendarUnitHour, -1, at(0.5)), -3599.5); // fractions stay
    EXPECT_EQ(add(NSCalendarUnitYear, 0x7fffffffL + 1, january31), -1);
    EXPECT_EQ(add(NSCalendarUnitYear, 2000000000, january31), -1);
    EXPECT_EQ(add(NSCalendarUnitCalendar, 1, january31), -1);
    auto wrapped
        = calendar->dateByAddingUnit(NSCalendarUnitMonth, 11, january31.get(), NSCalendarWrapComponents);
    EXPECT_EQ(wrapped->timeIntervalSince1970(), 1735603200); // 2024-12-31, same year

    auto steps = rt::make<NSDateComponents>();
    steps->setMonth(1);
    steps->setDay(1);
    EXPECT_EQ(calendar->dateByAddingComponents(steps.get(), january31.get(), 0)->timeIntervalSince1970(),
        1709251200); // 2024-03-01

    auto february = at(1707955200); // 2024-02-15
    auto days = calendar->rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, february.get());
    EXPECT_EQ(days.location, 1u);
    EXPECT_EQ(days.length, 29u);
    auto months = calendar->rangeOfUnit(NSCalendarUnitMonth, NSCalendarUnitYear, february.get());
    EXPECT_EQ(months.location, 1u);
    EXPECT_EQ(months.length, 12u);
    EXPECT_EQ(calendar->rangeOfUnit(NSCalendarUnitYear, NSCalendarUnitDay, february.get()).length, 0u);
    EXPECT_EQ(calendar->startOfDayForDate(at(kTuesday).get())->timeIntervalSince1970(), 1709596800);
}

TEST(NSCalendar, OtherCalendarsAndTheJulianSwitch)
{
    DateSettingsScope settings("GMT");
    settings.setCalendar(NSCalendarIdentifierBuddhist);
    EXPECT_EQ(NSCalendar::currentCalendar()->component(NSCalendarUnitYear, at(kTuesday).get()), 2567);
    settings.setCalendar(NSCalendarIdentifierGregorian);
    EXPECT_EQ(NSCalendar::currentCalendar()->component(NSCalendarUnitYear, at(kTuesday).get()), 2024);
    EXPECT_FALSE(NSCalendar::calendarWithIdentifier("no-such-calendar"));
    auto iso = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierISO8601);
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->firstWeekday(), 2u);

    // The Gregorian calendar follows the Julian one before 15 October 1582, as the platform's does.
    auto calendar = NSCalendar::currentCalendar();
    auto switchDay = rt::make<NSDateComponents>();
    switchDay->setYear(1582);
    switchDay->setMonth(10);
    switchDay->setDay(15);
    auto before = calendar->dateByAddingUnit(
        NSCalendarUnitDay, -1, calendar->dateFromComponents(switchDay.get()).get(), 0);
    EXPECT_EQ(calendar->component(NSCalendarUnitDay, before.get()), 4);
}

TEST(NSDateFormatter, PatternsLocalesAndZones)
{
    DateSettingsScope settings("Asia/Shanghai");
    auto formatter = rt::make<NSDateFormatter>();
    EXPECT_EQ(formatter->timeZone()->name(), "Asia/Shanghai");
    // An empty pattern writes and reads nothing.
    EXPECT_EQ(formatter->stringFromDate(at(kTuesday).get()), u"");
    EXPECT_FALSE(formatter->dateFromString(u"2024-03-05"));

    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setDateFormat(u"yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(formatter->stringFromDate(at(kTuesday).get()), u"2024-03-05 14:03:09");
    EXPECT_EQ(formatter->dateFromString(u"2024-03-05 14:03:09")->timeIntervalSince1970(), 1709618589);
    // The pattern must cover the whole text; calendar fields are checked.
    EXPECT_FALSE(formatter->dateFromString(u"2024-03-05 14:03:09Z"));
    EXPECT_FALSE(formatter->dateFromString(u"x2024-03-05 14:03:09"));
    EXPECT_FALSE(formatter->dateFromString(u"2024-02-30 14:03:09"));
    EXPECT_FALSE(formatter->dateFromString(u""));

    formatter->setTimeZone(NSTimeZone::timeZoneWithName("GMT"));
    formatter->setDateFormat(u"yyyy-MM-dd");
    EXPECT_EQ(formatter->dateFromString(u"2024-03-05")->timeIntervalSince1970(), 1709596800);
    // Strict by default, as the platform's: fewer digits than the pattern asks for read nothing.
    EXPECT_FALSE(formatter->dateFromString(u"2024-3-5"));
    formatter->setLenient(true);
    EXPECT_EQ(formatter->dateFromString(u"2024-3-5")->timeIntervalSince1970(), 1709596800);
    EXPECT_EQ(formatter->dateFromString(u"2024-02-30")->timeIntervalSince1970(), 1709251200);
    formatter->setLenient(false);
    formatter->setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss z");
    EXPECT_EQ(formatter->stringFromDate(at(kTuesday).get()), u"Tue, 05 Mar 2024 06:03:09 GMT");
    EXPECT_EQ(
        formatter->dateFromString(u"Tue, 05 Mar 2024 14:03:09 +0800")->timeIntervalSince1970(), 1709618589);
    EXPECT_EQ(
        formatter->dateFromString(u"Tue, 05 Mar 2024 09:03:09 EST")->timeIntervalSince1970(), 1709647389);
    EXPECT_EQ(
        formatter->dateFromString(u"tue, 05 mar 2024 06:03:09 GMT")->timeIntervalSince1970(), 1709618589);

    // The locale's best pattern for a template.
    auto en = NSLocale::localeWithLocaleIdentifier("en");
    auto pattern = NSDateFormatter::dateFormatFromTemplate(u"EEE MMM dd yyyy", 0, en.get());
    ASSERT_TRUE(pattern);
    EXPECT_EQ(*pattern, u"EEE, MMM dd, yyyy");
    auto local = rt::make<NSDateFormatter>();
    local->setLocale(en);
    local->setLocalizedDateFormatFromTemplate(u"EEE MMM dd yyyy HH:mm:ss Z");
    EXPECT_EQ(local->stringFromDate(at(kTuesday).get()), u"Tue, Mar 05, 2024, 14:03:09 +0800");
    local->setDateStyle(NSDateFormatterMediumStyle);
    EXPECT_EQ(local->stringFromDate(at(kTuesday).get()), u"Mar 5, 2024");
    local->setDateStyle(NSDateFormatterNoStyle);
    local->setTimeStyle(NSDateFormatterShortStyle);
    EXPECT_EQ(local->stringFromDate(at(kTuesday).get()), u"2:03\u202fPM");
}

TEST(NSDateFormatter, OneFormatterOnSeveralThreads)
{
    auto formatter = rt::make<NSDateFormatter>();
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setTimeZone(NSTimeZone::timeZoneWithName("GMT"));
    formatter->setDateFormat(u"yyyy-MM-dd'T'HH:mm:ss");
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                double seconds = 86400.0 * (t * 1000 + i);
                auto text = formatter->stringFromDate(at(seconds).get());
                auto back = formatter->dateFromString(text);
                if (!back || back->timeIntervalSince1970() != seconds)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(DateClasses, ReachableThroughTheRuntime)
{
    DateSettingsScope settings("Asia/Shanghai");
    auto calendar
        = rt::send<rt::Ref<NSCalendar>>(rt::classFromString("NSCalendar"), rt::sel("currentCalendar"));
    ASSERT_TRUE(calendar);
    auto fields = rt::send<rt::Ref<NSDateComponents>>(calendar, rt::sel("components:fromDate:"),
        static_cast<unsigned long>(NSCalendarUnitYear | NSCalendarUnitHour), at(kTuesday));
    EXPECT_EQ(rt::send<long>(fields, rt::sel("year")), 2024);
    EXPECT_EQ(rt::send<long>(fields, rt::sel("hour")), 14);
    rt::send<void>(fields, rt::sel("setHour:"), 15L);
    auto date = rt::send<rt::Ref<NSDate>>(calendar, rt::sel("dateFromComponents:"), fields);
    EXPECT_EQ(date->timeIntervalSince1970(), 1704092400); // 2024-01-01T15:00+08:00

    auto formatter
        = rt::send<rt::Ref<NSDateFormatter>>(rt::classFromString("NSDateFormatter"), rt::sel("new"));
    ASSERT_TRUE(formatter);
    rt::send<void>(formatter, rt::sel("setDateFormat:"), nsstr("HH:mm"));
    EXPECT_EQ(
        rt::send<rt::Ref<NSString>>(formatter, rt::sel("stringFromDate:"), at(kTuesday))->utf8(), "14:03");
    auto zone = rt::send<rt::Ref<NSTimeZone>>(
        rt::classFromString("NSTimeZone"), rt::sel("timeZoneWithName:"), nsstr("Europe/London"));
    EXPECT_EQ(rt::send<long>(zone, rt::sel("secondsFromGMTForDate:"), at(kTuesday)), 0);
    auto languages
        = rt::send<rt::Ref<NSArray>>(rt::classFromString("NSLocale"), rt::sel("preferredLanguages"));
    EXPECT_GE(languages->count(), 1u);
}

} // namespace
