#include "platform/base/NSCalendar.h"

#include "platform/base/DateICU.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace dateicu {

icu::Calendar* threadCalendar(
    const std::string& identifier, const std::string& zone, const std::string& locale, unsigned firstWeekday)
{
    // The last calendarSettings asked for answer without building a key: field reads come in runs.
    struct Last {
        std::string identifier, zone, locale;
        unsigned firstWeekday { 0 };
        icu::Calendar* calendar { nullptr };
    };
    thread_local Last last;
    if (last.calendar && last.firstWeekday == firstWeekday && last.zone == zone
        && last.identifier == identifier && last.locale == locale)
        return last.calendar;
    // The platform's calendars (ICU quietly falls back to Gregorian for any other name).
    static const char* const known[] = { "gregorian", "iso8601", "buddhist", "japanese", "roc", "chinese",
        "dangi", "hebrew", "persian", "indian", "coptic", "ethiopic", "ethiopic-amete-alem", "islamic",
        "islamic-civil", "islamic-tbla", "islamic-umalqura" };
    if (std::find(std::begin(known), std::end(known), identifier) == std::end(known))
        return nullptr;
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::Calendar>> calendars;
    std::string key = identifier + '\n' + zone + '\n' + locale + '\n' + std::to_string(firstWeekday);
    auto remember = [&](icu::Calendar* calendar) {
        last = Last { identifier, zone, locale, firstWeekday, calendar };
        return calendar;
    };
    if (auto found = calendars.find(key); found != calendars.end())
        return remember(found->second.get());
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where = localeOf(locale);
    where.setKeywordValue("calendar", identifier.c_str(), status);
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zoneNamed(zone).clone(), where, status));
    if (U_FAILURE(status) || !calendar)
        return nullptr;
    calendar->setLenient(true);
    if (firstWeekday >= 1 && firstWeekday <= 7)
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    return remember(calendars.emplace(std::move(key), std::move(calendar)).first->second.get());
}

} // namespace dateicu

namespace {

struct CalendarSettings final {
    std::mutex lock;
    std::string current { NSCalendarIdentifierGregorian };
};

CalendarSettings& calendarSettings()
{
    static CalendarSettings calendars;
    return calendars;
}

// ICU computes days and years in 32 bits and keeps dates within about 5.8 million years of 1970;
// beyond these magnitudes its results wrap instead of failing, so they give no date here.
constexpr long kYearLimit = 5000000;
constexpr long kMonthLimit = kYearLimit * 13;
constexpr long kDayLimit = 1800000000;
constexpr double kSecondsLimit = 1.8e14;

long limitOf(UCalendarDateFields field)
{
    switch (field) {
    case UCAL_ERA:
    case UCAL_YEAR:
    case UCAL_EXTENDED_YEAR:
    case UCAL_YEAR_WOY:
        return kYearLimit;
    case UCAL_MONTH:
        return kMonthLimit;
    case UCAL_WEEK_OF_YEAR:
    case UCAL_WEEK_OF_MONTH:
    case UCAL_DAY_OF_WEEK_IN_MONTH:
        return kYearLimit * 53;
    case UCAL_DATE:
    case UCAL_DAY_OF_WEEK:
    case UCAL_DAY_OF_YEAR:
        return kDayLimit;
    default:
        return std::numeric_limits<int32_t>::max();
    }
}

bool withinLimit(UCalendarDateFields field, long value)
{
    long limit = limitOf(field);
    return value >= -limit && value <= limit;
}

// The ICU field of a single calendar unit; UCAL_FIELD_COUNT for none.
UCalendarDateFields fieldOf(NSCalendarUnit unit)
{
    switch (unit) {
    case NSCalendarUnitEra:
        return UCAL_ERA;
    case NSCalendarUnitYear:
        return UCAL_YEAR;
    case NSCalendarUnitMonth:
        return UCAL_MONTH;
    case NSCalendarUnitDay:
        return UCAL_DATE;
    case NSCalendarUnitHour:
        return UCAL_HOUR_OF_DAY;
    case NSCalendarUnitMinute:
        return UCAL_MINUTE;
    case NSCalendarUnitSecond:
        return UCAL_SECOND;
    case NSCalendarUnitWeekday:
        return UCAL_DAY_OF_WEEK;
    case NSCalendarUnitWeekdayOrdinal:
        return UCAL_DAY_OF_WEEK_IN_MONTH;
    case NSCalendarUnitWeekOfMonth:
        return UCAL_WEEK_OF_MONTH;
    case NSCalendarUnitWeekOfYear:
        return UCAL_WEEK_OF_YEAR;
    case NSCalendarUnitYearForWeekOfYear:
        return UCAL_YEAR_WOY;
    default:
        return UCAL_FIELD_COUNT;
    }
}

double secondsOf(const NSDate* date)
{
    return date ? date->timeIntervalSince1970() : currentTimeIntervalSince1970();
}

// The whole milliseconds of `seconds`; the rest below a millisecond goes to `fraction`
// (0 ≤ fraction < 0.001 s).
double wholeMillis(double seconds, double& fraction)
{
    double millis = std::floor(seconds * 1000.0);
    fraction = std::max(seconds - millis / 1000.0, 0.0);
    return millis;
}

// The nanoseconds of a second from its milliseconds and the fraction below them; never a whole
// second.
long nanosecondsOf(long millisecond, double fraction)
{
    return std::min(millisecond * 1000000L + static_cast<long>(fraction * 1e9), 999999999L);
}

// The calendar set to the whole milliseconds of `seconds` (wholeMillis).
bool setTime(icu::Calendar& calendar, double seconds, double& fraction)
{
    if (!std::isfinite(seconds))
        return false;
    double millis = wholeMillis(seconds, fraction);
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(millis, status);
    return U_SUCCESS(status);
}

rt::Ref<NSDate> timeOf(icu::Calendar& calendar, double extraSeconds)
{
    UErrorCode status = U_ZERO_ERROR;
    double millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return nullptr;
    double seconds = millis / 1000.0 + extraSeconds;
    return std::isfinite(seconds) && std::fabs(seconds) <= kSecondsLimit ? rt::make<NSDate>(seconds)
                                                                         : nullptr;
}

} // namespace

// ---- NSDateComponents ---------------------------------------------------------------------------

rt::Ref<NSDate> NSDateComponents::date() const
{
    if (!m_calendar)
        return nullptr;
    if (!m_timeZone)
        return m_calendar->dateFromComponents(this);
    auto zoned = rt::make<NSCalendar>(m_calendar->calendarIdentifier(), m_timeZone, m_calendar->locale());
    return zoned->dateFromComponents(this);
}

std::string NSDateComponents::describe() const
{
    std::string out = "<NSDateComponents>";
    auto add = [&](const char* name, long value) {
        if (value != NSDateComponentUndefined)
            out += std::string("\n    ") + name + ": " + std::to_string(value);
    };
    add("Era", m_era);
    add("Calendar Year", m_year);
    add("Month", m_month);
    add("Day", m_day);
    add("Hour", m_hour);
    add("Minute", m_minute);
    add("Second", m_second);
    add("Nanosecond", m_nanosecond);
    add("Weekday", m_weekday);
    return out;
}

// ---- NSCalendar ----------------------------------------------------------------------------------

NSCalendar::NSCalendar(std::string identifier, rt::Ref<NSTimeZone> zone, rt::Ref<NSLocale> locale)
    : m_identifier { std::move(identifier) }
    , m_timeZone { zone ? std::move(zone) : NSTimeZone::defaultTimeZone() }
    , m_locale { locale ? std::move(locale) : NSLocale::currentLocale() }
{
}

rt::Ref<NSCalendar> NSCalendar::currentCalendar()
{
    std::string identifier;
    {
        auto& calendars = calendarSettings();
        std::lock_guard guard(calendars.lock);
        identifier = calendars.current;
    }
    return rt::make<NSCalendar>(
        std::move(identifier), NSTimeZone::defaultTimeZone(), NSLocale::currentLocale());
}

rt::Ref<NSCalendar> NSCalendar::calendarWithIdentifier(std::string_view identifier)
{
    auto calendar = rt::make<NSCalendar>(std::string(identifier), nullptr, nullptr);
    if (!dateicu::threadCalendar(
            calendar->m_identifier, calendar->m_timeZone->name(), calendar->m_locale->localeIdentifier(), 0))
        return nullptr;
    return calendar;
}

unsigned NSCalendar::settingsGeneration()
{
    return dateicu::settingsGeneration().load(std::memory_order_acquire);
}

void NSCalendar::setCurrentCalendarIdentifier(std::string_view identifier)
{
    {
        auto& calendars = calendarSettings();
        std::lock_guard guard(calendars.lock);
        calendars.current = std::string(identifier);
    }
    dateicu::settingsChanged();
}

void NSCalendar::setTimeZone(rt::Ref<NSTimeZone> zone)
{
    m_timeZone = zone ? std::move(zone) : NSTimeZone::defaultTimeZone();
}

void NSCalendar::setLocale(rt::Ref<NSLocale> locale)
{
    m_locale = locale ? std::move(locale) : NSLocale::currentLocale();
}

namespace {
icu::Calendar* calendarFor(
    const std::string& identifier, const NSTimeZone& zone, const NSLocale& locale, unsigned long firstWeekday)
{
    return dateicu::threadCalendar(
        identifier, zone.name(), locale.localeIdentifier(), static_cast<unsigned>(firstWeekday));
}
// The fields most reads ask for, of a Gregorian date after the calendar reform, from the zone's
// offset and day arithmetic: ICU's own computation of every field (weeks, eras, leap months) was
// most of the time of a date getter. Other calendars, dates before the reform (where ICU counts
// Julian days) and other units go to ICU.
constexpr unsigned long kPlainUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
    | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitNanosecond
    | NSCalendarUnitWeekday;
// 1583-01-01 and 9999-12-31 UTC in milliseconds, a day inside each: every local time of the range
// is a proleptic Gregorian date after the reform of October 1582.
constexpr double kPlainFirstMillis = -12212553600000.0 + 86400000.0;
constexpr double kPlainLastMillis = 253402214400000.0 - 86400000.0;

bool plainGregorian(const icu::Calendar& calendar)
{
    static const double defaultChange = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar made(status);
        return U_SUCCESS(status) ? made.getGregorianChange() : 0.0;
    }();
    auto* gregorian = dynamic_cast<const icu::GregorianCalendar*>(&calendar);
    if (!gregorian || gregorian->getGregorianChange() != defaultChange)
        return false;
    const char* type = calendar.getType();
    return std::strcmp(type, "gregorian") == 0 || std::strcmp(type, "iso8601") == 0;
}

struct PlainFields {
    long year, month, day, hour, minute, second, nanosecond, weekday;
    bool leapMonth;
};

// Sets the asked ones of the everyday units; the others stay unset, as unasked units do.
void setPlainUnits(NSDateComponents& out, unsigned long units, const PlainFields& fields)
{
    if (units & NSCalendarUnitYear)
        out.setYear(fields.year);
    if (units & NSCalendarUnitMonth) {
        out.setMonth(fields.month);
        out.setLeapMonth(fields.leapMonth);
    }
    if (units & NSCalendarUnitDay)
        out.setDay(fields.day);
    if (units & NSCalendarUnitHour)
        out.setHour(fields.hour);
    if (units & NSCalendarUnitMinute)
        out.setMinute(fields.minute);
    if (units & NSCalendarUnitSecond)
        out.setSecond(fields.second);
    if (units & NSCalendarUnitNanosecond)
        out.setNanosecond(fields.nanosecond);
    if (units & NSCalendarUnitWeekday)
        out.setWeekday(fields.weekday);
}

std::optional<PlainFields> plainFields(const icu::Calendar& calendar, double millis, double fraction)
{
    if (!(millis >= kPlainFirstMillis && millis <= kPlainLastMillis) || !plainGregorian(calendar))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t saving = 0;
    // As ICU reads a calendar's time: the offsets at that instant, added to it.
    calendar.getTimeZone().getOffset(millis, false, raw, saving, status);
    if (U_FAILURE(status))
        return std::nullopt;
    auto local = static_cast<int64_t>(millis) + raw + saving;
    int64_t days = local / 86400000;
    int64_t inDay = local % 86400000;
    if (inDay < 0) {
        inDay += 86400000;
        --days;
    }
    // Civil date from days since 1970-01-01, in 400-year eras starting on March 1st.
    int64_t shifted = days + 719468;
    int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    int64_t dayOfEra = shifted - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // 1970-01-01 was a Thursday; Sunday is 1.
    return PlainFields { static_cast<long>(year), static_cast<long>(month), static_cast<long>(day),
        static_cast<long>(inDay / 3600000), static_cast<long>(inDay / 60000 % 60),
        static_cast<long>(inDay / 1000 % 60), nanosecondsOf(static_cast<long>(inDay % 1000), fraction),
        static_cast<long>(((days % 7) + 11) % 7 + 1), false };
}

} // namespace

unsigned long NSCalendar::firstWeekday() const
{
    if (m_firstWeekday)
        return m_firstWeekday;
    auto* calendar = calendarFor(m_identifier, *m_timeZone, *m_locale, 0);
    return calendar ? static_cast<unsigned long>(calendar->getFirstDayOfWeek()) : 1;
}

void NSCalendar::setFirstWeekday(unsigned long weekday)
{
    m_firstWeekday = weekday >= 1 && weekday <= 7 ? weekday : 0;
}

rt::Ref<NSDateComponents> NSCalendar::components(unsigned long units, const NSDate* date) const
{
    auto out = rt::make<NSDateComponents>();
    auto* calendar = calendarFor(m_identifier, *m_timeZone, *m_locale, m_firstWeekday);
    double fraction = 0;
    if (!calendar)
        return out;
    double seconds = secondsOf(date);
    if ((units & ~kPlainUnits) == 0 && std::isfinite(seconds)) {
        double millis = wholeMillis(seconds, fraction);
        if (auto plain = plainFields(*calendar, millis, fraction)) {
            setPlainUnits(*out, units, *plain);
            return out;
        }
    }
    if (!setTime(*calendar, seconds, fraction))
        return out;
    UErrorCode status = U_ZERO_ERROR;
    auto get = [&](UCalendarDateFields field) { return static_cast<long>(calendar->get(field, status)); };
    if (units & NSCalendarUnitEra)
        out->setEra(get(UCAL_ERA));
    // ICU computes every field at the first read; the others are then only looked up.
    if (units & kPlainUnits)
        setPlainUnits(*out, units,
            PlainFields { get(UCAL_YEAR), get(UCAL_MONTH) + 1, get(UCAL_DATE), get(UCAL_HOUR_OF_DAY),
                get(UCAL_MINUTE), get(UCAL_SECOND), nanosecondsOf(get(UCAL_MILLISECOND), fraction),
                get(UCAL_DAY_OF_WEEK), get(UCAL_IS_LEAP_MONTH) != 0 });
    if (units & NSCalendarUnitWeekdayOrdinal)
        out->setWeekdayOrdinal(get(UCAL_DAY_OF_WEEK_IN_MONTH));
    if (units & NSCalendarUnitQuarter)
        out->setQuarter(get(UCAL_MONTH) / 3 + 1);
    if (units & NSCalendarUnitWeekOfMonth)
        out->setWeekOfMonth(get(UCAL_WEEK_OF_MONTH));
    if (units & NSCalendarUnitWeekOfYear)
        out->setWeekOfYear(get(UCAL_WEEK_OF_YEAR));
    if (units & NSCalendarUnitYearForWeekOfYear)
        out->setYearForWeekOfYear(get(UCAL_YEAR_WOY));
    if (units & NSCalendarUnitCalendar)
        out->setCalendar(rt::make<NSCalendar>(m_identifier, m_timeZone, m_locale));
    if (units & NSCalendarUnitTimeZone)
        out->setTimeZone(m_timeZone);
    return out;
}

long NSCalendar::component(NSCalendarUnit unit, const NSDate* date) const
{
    if (!date)
        return NSDateComponentUndefined;
    auto fields = components(unit, date);
    switch (unit) {
    case NSCalendarUnitEra:
        return fields->era();
    case NSCalendarUnitYear:
        return fields->year();
    case NSCalendarUnitMonth:
        return fields->month();
    case NSCalendarUnitDay:
        return fields->day();
    case NSCalendarUnitHour:
        return fields->hour();
    case NSCalendarUnitMinute:
        return fields->minute();
    case NSCalendarUnitSecond:
        return fields->second();
    case NSCalendarUnitNanosecond:
        return fields->nanosecond();
    case NSCalendarUnitWeekday:
        return fields->weekday();
    case NSCalendarUnitWeekdayOrdinal:
        return fields->weekdayOrdinal();
    case NSCalendarUnitQuarter:
        return fields->quarter();
    case NSCalendarUnitWeekOfMonth:
        return fields->weekOfMonth();
    case NSCalendarUnitWeekOfYear:
        return fields->weekOfYear();
    case NSCalendarUnitYearForWeekOfYear:
        return fields->yearForWeekOfYear();
    default:
        return NSDateComponentUndefined;
    }
}

rt::Ref<NSDate> NSCalendar::dateFromComponents(const NSDateComponents* fields) const
{
    if (!fields)
        return nullptr;
    const NSTimeZone& zone = fields->timeZone() ? *fields->timeZone() : *m_timeZone;
    auto* calendar = calendarFor(m_identifier, zone, *m_locale, m_firstWeekday);
    if (!calendar)
        return nullptr;
    calendar->clear();
    bool fits = true;
    auto set = [&](UCalendarDateFields field, long value, long shift = 0) {
        if (value == NSDateComponentUndefined)
            return;
        if (!withinLimit(field, value) || !withinLimit(field, value + shift)) {
            fits = false;
            return;
        }
        calendar->set(field, static_cast<int32_t>(value + shift));
    };
    // Weeks first: ICU resolves a date by the fields set last, and a day of the month wins.
    set(UCAL_YEAR_WOY, fields->yearForWeekOfYear());
    set(UCAL_WEEK_OF_YEAR, fields->weekOfYear());
    set(UCAL_WEEK_OF_MONTH, fields->weekOfMonth());
    set(UCAL_DAY_OF_WEEK_IN_MONTH, fields->weekdayOrdinal());
    set(UCAL_DAY_OF_WEEK, fields->weekday());
    set(UCAL_ERA, fields->era());
    // The platform's first year is 1, not ICU's 1970.
    if (fields->year() == NSDateComponentUndefined && fields->yearForWeekOfYear() == NSDateComponentUndefined)
        calendar->set(UCAL_YEAR, 1);
    set(UCAL_YEAR, fields->year());
    set(UCAL_MONTH, fields->month(), -1);
    if (fields->isLeapMonth())
        calendar->set(UCAL_IS_LEAP_MONTH, 1);
    set(UCAL_DATE, fields->day());
    set(UCAL_HOUR_OF_DAY, fields->hour());
    set(UCAL_MINUTE, fields->minute());
    set(UCAL_SECOND, fields->second());
    if (!fits)
        return nullptr;
    // Nanoseconds carry linearly (1,500,000,000 is one and a half seconds), also beyond 32 bits.
    double extra = fields->nanosecond() == NSDateComponentUndefined ? 0 : fields->nanosecond() / 1e9;
    return timeOf(*calendar, extra);
}

rt::Ref<NSDate> NSCalendar::dateByAddingUnit(
    NSCalendarUnit unit, long value, const NSDate* date, unsigned long options) const
{
    if (!date)
        return nullptr;
    if (unit == NSCalendarUnitNanosecond)
        return rt::make<NSDate>(date->timeIntervalSince1970() + value / 1e9);
    UCalendarDateFields field = unit == NSCalendarUnitWeekday ? UCAL_DATE : fieldOf(unit);
    auto* calendar = calendarFor(m_identifier, *m_timeZone, *m_locale, m_firstWeekday);
    double fraction = 0;
    if (field == UCAL_FIELD_COUNT || !withinLimit(field, value) || !calendar
        || !setTime(*calendar, date->timeIntervalSince1970(), fraction))
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    if (options & NSCalendarWrapComponents)
        calendar->roll(field, static_cast<int32_t>(value), status);
    else
        calendar->add(field, static_cast<int32_t>(value), status);
    return U_SUCCESS(status) ? timeOf(*calendar, fraction) : nullptr;
}

rt::Ref<NSDate> NSCalendar::dateByAddingComponents(
    const NSDateComponents* fields, const NSDate* date, unsigned long options) const
{
    if (!fields || !date)
        return nullptr;
    rt::Ref<NSDate> out = rt::make<NSDate>(date->timeIntervalSince1970());
    const std::pair<NSCalendarUnit, long> steps[] = {
        { NSCalendarUnitEra, fields->era() },
        { NSCalendarUnitYear, fields->year() },
        { NSCalendarUnitMonth, fields->month() },
        { NSCalendarUnitWeekOfYear, fields->weekOfYear() },
        { NSCalendarUnitDay, fields->day() },
        { NSCalendarUnitHour, fields->hour() },
        { NSCalendarUnitMinute, fields->minute() },
        { NSCalendarUnitSecond, fields->second() },
        { NSCalendarUnitNanosecond, fields->nanosecond() },
    };
    for (const auto& [unit, value] : steps) {
        if (value == NSDateComponentUndefined || value == 0)
            continue;
        out = dateByAddingUnit(unit, value, out.get(), options);
        if (!out)
            return nullptr;
    }
    return out;
}

NSRange NSCalendar::rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate* date) const
{
    constexpr NSRange none { 0x7fffffffffffffffULL, 0 };
    UCalendarDateFields field = UCAL_FIELD_COUNT;
    if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth)
        field = UCAL_DATE;
    else if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear)
        field = UCAL_DAY_OF_YEAR;
    else if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear)
        field = UCAL_MONTH;
    else if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay)
        field = UCAL_HOUR_OF_DAY;
    else if (smaller == NSCalendarUnitMinute && larger == NSCalendarUnitHour)
        field = UCAL_MINUTE;
    else if (smaller == NSCalendarUnitSecond && larger == NSCalendarUnitMinute)
        field = UCAL_SECOND;
    else if (smaller == NSCalendarUnitWeekday
        && (larger == NSCalendarUnitWeekOfYear || larger == NSCalendarUnitWeekOfMonth))
        field = UCAL_DAY_OF_WEEK;
    auto* calendar = calendarFor(m_identifier, *m_timeZone, *m_locale, m_firstWeekday);
    double fraction = 0;
    if (field == UCAL_FIELD_COUNT || !date || !calendar
        || !setTime(*calendar, date->timeIntervalSince1970(), fraction))
        return none;
    UErrorCode status = U_ZERO_ERROR;
    int32_t low = calendar->getActualMinimum(field, status);
    int32_t high = calendar->getActualMaximum(field, status);
    if (U_FAILURE(status) || high < low)
        return none;
    // Months count from 1 on the platform.
    int32_t shift = field == UCAL_MONTH ? 1 : 0;
    return NSRange { static_cast<unsigned long long>(low + shift),
        static_cast<unsigned long long>(high - low + 1) };
}

rt::Ref<NSDate> NSCalendar::startOfDayForDate(const NSDate* date) const
{
    auto* calendar = calendarFor(m_identifier, *m_timeZone, *m_locale, m_firstWeekday);
    double fraction = 0;
    if (!date || !calendar || !setTime(*calendar, date->timeIntervalSince1970(), fraction))
        return nullptr;
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    return timeOf(*calendar, 0);
}

bool NSCalendar::isEqual(const rt::Object* other) const
{
    auto* calendar = dynamic_cast<const NSCalendar*>(other);
    return calendar && calendar->m_identifier == m_identifier
        && calendar->m_timeZone->isEqual(m_timeZone.get()) && calendar->m_locale->isEqual(m_locale.get())
        && calendar->firstWeekday() == firstWeekday();
}

size_t NSCalendar::hash() const
{
    return std::hash<std::string> {}(m_identifier);
}

namespace {
rt::Ref<NSCalendar> calendarWithIdentifierText(const std::string& identifier)
{
    return NSCalendar::calendarWithIdentifier(identifier);
}
} // namespace

RT_IMPLEMENT(NSDateComponents)
{
#define NS_DATE_COMPONENT_PROPERTY(name, Name)                                                               \
    cls.property<&NSDateComponents::name, &NSDateComponents::set##Name>(#name);
    NS_DATE_COMPONENT_PROPERTY(era, Era)
    NS_DATE_COMPONENT_PROPERTY(year, Year)
    NS_DATE_COMPONENT_PROPERTY(month, Month)
    NS_DATE_COMPONENT_PROPERTY(day, Day)
    NS_DATE_COMPONENT_PROPERTY(hour, Hour)
    NS_DATE_COMPONENT_PROPERTY(minute, Minute)
    NS_DATE_COMPONENT_PROPERTY(second, Second)
    NS_DATE_COMPONENT_PROPERTY(nanosecond, Nanosecond)
    NS_DATE_COMPONENT_PROPERTY(weekday, Weekday)
    NS_DATE_COMPONENT_PROPERTY(weekdayOrdinal, WeekdayOrdinal)
    NS_DATE_COMPONENT_PROPERTY(quarter, Quarter)
    NS_DATE_COMPONENT_PROPERTY(weekOfMonth, WeekOfMonth)
    NS_DATE_COMPONENT_PROPERTY(weekOfYear, WeekOfYear)
    NS_DATE_COMPONENT_PROPERTY(yearForWeekOfYear, YearForWeekOfYear)
#undef NS_DATE_COMPONENT_PROPERTY
    cls.property<&NSDateComponents::isLeapMonth, &NSDateComponents::setLeapMonth>(
        "leapMonth", rt::Ownership::Assign, "isLeapMonth");
    cls.property<&NSDateComponents::calendar, &NSDateComponents::setCalendar>(
        "calendar", rt::Ownership::Copy);
    cls.property<&NSDateComponents::timeZone, &NSDateComponents::setTimeZone>(
        "timeZone", rt::Ownership::Copy);
    cls.method<&NSDateComponents::date>("date");
}

RT_IMPLEMENT(NSCalendar)
{
    cls.classMethod<&NSCalendar::currentCalendar>("currentCalendar")
        .classMethod<&NSCalendar::autoupdatingCurrentCalendar>("autoupdatingCurrentCalendar")
        .classMethod<&calendarWithIdentifierText>("calendarWithIdentifier:");
    cls.property<&NSCalendar::calendarIdentifier>("calendarIdentifier", rt::Ownership::Copy);
    cls.property<&NSCalendar::timeZone, &NSCalendar::setTimeZone>("timeZone", rt::Ownership::Copy);
    cls.property<&NSCalendar::locale, &NSCalendar::setLocale>("locale", rt::Ownership::Copy);
    cls.property<&NSCalendar::firstWeekday, &NSCalendar::setFirstWeekday>("firstWeekday");
    cls.method<&NSCalendar::components>("components:fromDate:")
        .method<&NSCalendar::component>("component:fromDate:")
        .method<&NSCalendar::dateFromComponents>("dateFromComponents:")
        .method<&NSCalendar::dateByAddingUnit>("dateByAddingUnit:value:toDate:options:")
        .method<&NSCalendar::dateByAddingComponents>("dateByAddingComponents:toDate:options:")
        .method<&NSCalendar::rangeOfUnit>("rangeOfUnit:inUnit:forDate:")
        .method<&NSCalendar::startOfDayForDate>("startOfDayForDate:");
}
