// Calendars over ICU: the fields of a date in a zone, a date from fields, additions. The user's
// current calendar is Gregorian unless a test sets another; `currentCalendar()` reads the
// calendar, the device's zone and the current locale at every call.
//
// Combining fields is lenient, as on the platform: a value beyond its range carries into the
// larger fields (month 13 is January of the next year, day 0 the last day of the month before).
// A field value ICU cannot take (beyond 32 bits) gives no date rather than a wrapped one.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSString.h"
#include "platform/base/NSTimeZone.h"
#include "platform/runtime/Declare.h"

#include <climits>
#include <string>
#include <string_view>

enum NSCalendarUnit : unsigned long {
    NSCalendarUnitEra = 1UL << 1,
    NSCalendarUnitYear = 1UL << 2,
    NSCalendarUnitMonth = 1UL << 3,
    NSCalendarUnitDay = 1UL << 4,
    NSCalendarUnitHour = 1UL << 5,
    NSCalendarUnitMinute = 1UL << 6,
    NSCalendarUnitSecond = 1UL << 7,
    NSCalendarUnitWeekday = 1UL << 9,
    NSCalendarUnitWeekdayOrdinal = 1UL << 10,
    NSCalendarUnitQuarter = 1UL << 11,
    NSCalendarUnitWeekOfMonth = 1UL << 12,
    NSCalendarUnitWeekOfYear = 1UL << 13,
    NSCalendarUnitYearForWeekOfYear = 1UL << 14,
    NSCalendarUnitNanosecond = 1UL << 15,
    NSCalendarUnitCalendar = 1UL << 20,
    NSCalendarUnitTimeZone = 1UL << 21,
};

inline constexpr long NSDateComponentUndefined = LONG_MAX;

// Calendar identifiers (the values of the platform's constants).
inline constexpr std::string_view NSCalendarIdentifierGregorian = "gregorian";
inline constexpr std::string_view NSCalendarIdentifierISO8601 = "iso8601";
inline constexpr std::string_view NSCalendarIdentifierBuddhist = "buddhist";
inline constexpr std::string_view NSCalendarIdentifierJapanese = "japanese";
inline constexpr std::string_view NSCalendarIdentifierRepublicOfChina = "roc";
inline constexpr std::string_view NSCalendarIdentifierChinese = "chinese";
inline constexpr std::string_view NSCalendarIdentifierHebrew = "hebrew";
inline constexpr std::string_view NSCalendarIdentifierPersian = "persian";
inline constexpr std::string_view NSCalendarIdentifierIslamicCivil = "islamic-civil";

class NSCalendar;

// Calendar fields; a field never set is NSDateComponentUndefined.
class NSDateComponents final : public rt::Object {
    RT_CLASS(NSDateComponents, rt::Object)
public:
#define NS_DATE_COMPONENT(name, Name)                                                                        \
    long name() const                                                                                        \
    {                                                                                                        \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void set##Name(long value)                                                                               \
    {                                                                                                        \
        m_##name = value;                                                                                    \
    }
    NS_DATE_COMPONENT(era, Era)
    NS_DATE_COMPONENT(year, Year)
    NS_DATE_COMPONENT(month, Month)
    NS_DATE_COMPONENT(day, Day)
    NS_DATE_COMPONENT(hour, Hour)
    NS_DATE_COMPONENT(minute, Minute)
    NS_DATE_COMPONENT(second, Second)
    NS_DATE_COMPONENT(nanosecond, Nanosecond)
    NS_DATE_COMPONENT(weekday, Weekday)
    NS_DATE_COMPONENT(weekdayOrdinal, WeekdayOrdinal)
    NS_DATE_COMPONENT(quarter, Quarter)
    NS_DATE_COMPONENT(weekOfMonth, WeekOfMonth)
    NS_DATE_COMPONENT(weekOfYear, WeekOfYear)
    NS_DATE_COMPONENT(yearForWeekOfYear, YearForWeekOfYear)
#undef NS_DATE_COMPONENT
    bool isLeapMonth() const
    {
        return m_leapMonth;
    }
    void setLeapMonth(bool value)
    {
        m_leapMonth = value;
    }
    const rt::Ref<NSCalendar>& calendar() const
    {
        return m_calendar;
    }
    void setCalendar(rt::Ref<NSCalendar> calendar)
    {
        m_calendar = std::move(calendar);
    }
    const rt::Ref<NSTimeZone>& timeZone() const
    {
        return m_timeZone;
    }
    void setTimeZone(rt::Ref<NSTimeZone> zone)
    {
        m_timeZone = std::move(zone);
    }
    // The date of the fields in their calendar (and zone, else the calendar's); nothing without a
    // calendar.
    rt::Ref<NSDate> date() const;

    std::string describe() const override;

private:
    long m_era { NSDateComponentUndefined };
    long m_year { NSDateComponentUndefined };
    long m_month { NSDateComponentUndefined };
    long m_day { NSDateComponentUndefined };
    long m_hour { NSDateComponentUndefined };
    long m_minute { NSDateComponentUndefined };
    long m_second { NSDateComponentUndefined };
    long m_nanosecond { NSDateComponentUndefined };
    long m_weekday { NSDateComponentUndefined };
    long m_weekdayOrdinal { NSDateComponentUndefined };
    long m_quarter { NSDateComponentUndefined };
    long m_weekOfMonth { NSDateComponentUndefined };
    long m_weekOfYear { NSDateComponentUndefined };
    long m_yearForWeekOfYear { NSDateComponentUndefined };
    bool m_leapMonth { false };
    rt::Ref<NSCalendar> m_calendar;
    rt::Ref<NSTimeZone> m_timeZone;
};

enum NSCalendarOptions : unsigned long {
    NSCalendarWrapComponents = 1UL << 0,
};

class NSCalendar final : public rt::Object {
    RT_CLASS(NSCalendar, rt::Object)
public:
    NSCalendar(std::string identifier, rt::Ref<NSTimeZone> zone, rt::Ref<NSLocale> locale);

    // The user's current calendar in the device's zone and the current locale, made anew.
    static rt::Ref<NSCalendar> currentCalendar();
    static rt::Ref<NSCalendar> autoupdatingCurrentCalendar() { return currentCalendar(); }
    // Nothing for an identifier ICU has no calendar for.
    static rt::Ref<NSCalendar> calendarWithIdentifier(std::string_view identifier);
    // Test-facing: the identifier of the user's current calendar (Gregorian at start).
    static void setCurrentCalendarIdentifier(std::string_view identifier);
    // Rises whenever the device's zone, the current calendar, locale or preferred localisations
    // change: a cache of what `currentCalendar()` gave stays good while it stays the same.
    static unsigned settingsGeneration();

    const std::string& calendarIdentifier() const { return m_identifier; }
    const rt::Ref<NSTimeZone>& timeZone() const { return m_timeZone; }
    void setTimeZone(rt::Ref<NSTimeZone> zone);
    const rt::Ref<NSLocale>& locale() const { return m_locale; }
    void setLocale(rt::Ref<NSLocale> locale);
    // 1 Sunday … 7 Saturday; the locale's unless set.
    unsigned long firstWeekday() const;
    void setFirstWeekday(unsigned long weekday);

    // The asked fields of the date in this calendar and zone (the zone of the fields when the
    // date is nothing: the current time). Nanoseconds are exact to the double's precision.
    rt::Ref<NSDateComponents> components(unsigned long units, const NSDate* date) const;
    // One field; NSDateComponentUndefined for a unit with no field or nothing as date.
    long component(NSCalendarUnit unit, const NSDate* date) const;
    // The date of the fields, leniently combined; unset fields take their first value (month 1,
    // day 1, 0 for the time). Nothing when ICU cannot combine them.
    rt::Ref<NSDate> dateFromComponents(const NSDateComponents* components) const;
    // The date moved by `value` of the unit, carrying into larger fields (the day cut to the
    // target month's length); nothing when ICU cannot.
    rt::Ref<NSDate> dateByAddingUnit(
        NSCalendarUnit unit, long value, const NSDate* date, unsigned long options) const;
    // Every set field of `components` added, largest first.
    rt::Ref<NSDate> dateByAddingComponents(
        const NSDateComponents* components, const NSDate* date, unsigned long options) const;
    // The values the smaller unit takes inside the larger one at the date (days of its month:
    // {1, 31}); {NSNotFound, 0} when it has no such range.
    NSRange rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate* date) const;
    // Midnight at the start of the date's day in this calendar and zone.
    rt::Ref<NSDate> startOfDayForDate(const NSDate* date) const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    std::string describe() const override { return m_identifier; }

private:
    std::string m_identifier;
    rt::Ref<NSTimeZone> m_timeZone;
    rt::Ref<NSLocale> m_locale;
    unsigned long m_firstWeekday { 0 };
};
