#include "foundation/stdlib/Date.h"

#include "foundation/stdlib/DateParsing.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSString.h"
#include "platform/base/NSTimeZone.h"

#include <cmath>
#include <unordered_map>

namespace zyl {

namespace {

constexpr unsigned long kFieldUnits = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth
    | NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond
    | NSCalendarUnitNanosecond;

rt::Ref<NSDate> nsdate(const Date& date)
{
    return rt::make<NSDate>(date.timeIntervalSince1970());
}

// The user's current calendar, kept by the thread until a setting changes.
NSCalendar& userCalendar()
{
    struct Kept {
        unsigned generation { 0 };
        rt::Ref<NSCalendar> calendar;
    };
    thread_local Kept kept;
    unsigned generation = NSCalendar::settingsGeneration();
    if (!kept.calendar || kept.generation != generation) {
        kept.calendar = NSCalendar::currentCalendar();
        kept.generation = generation;
    }
    return *kept.calendar;
}

struct Fields {
    long year, month, day, hour, minute, second, nanosecond, weekday;
};

// The fields of a date; the thread keeps those of the last date read, since getters come in runs
// over one date.
const Fields& fieldsOf(const Date& date)
{
    struct Kept {
        unsigned generation { 0 };
        bool valid { false };
        double seconds { 0 };
        Fields fields {};
    };
    thread_local Kept kept;
    NSCalendar& calendar = userCalendar();
    unsigned generation = NSCalendar::settingsGeneration();
    double seconds = date.timeIntervalSince1970();
    if (kept.valid && kept.generation == generation && kept.seconds == seconds)
        return kept.fields;
    auto read = calendar.components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
            | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitNanosecond
            | NSCalendarUnitWeekday,
        nsdate(date).get());
    kept.fields = { read->year(), read->month(), read->day(), read->hour(), read->minute(), read->second(),
        read->nanosecond(), read->weekday() };
    kept.generation = generation;
    kept.seconds = seconds;
    kept.valid = true;
    return kept.fields;
}

long field(const Date& date, NSCalendarUnit unit)
{
    const Fields& fields = fieldsOf(date);
    switch (unit) {
    case NSCalendarUnitYear:
        return fields.year;
    case NSCalendarUnitMonth:
        return fields.month;
    case NSCalendarUnitDay:
        return fields.day;
    case NSCalendarUnitHour:
        return fields.hour;
    case NSCalendarUnitMinute:
        return fields.minute;
    case NSCalendarUnitSecond:
        return fields.second;
    case NSCalendarUnitNanosecond:
        return fields.nanosecond;
    case NSCalendarUnitWeekday:
        return fields.weekday;
    default:
        return userCalendar().component(unit, nsdate(date).get());
    }
}

// Seconds times 1000, rounded half away from zero; a double beyond the 64-bit range.
Number wholeMilliseconds(double seconds)
{
    double millis = std::round(seconds * 1000.0);
    if (std::isfinite(millis) && std::fabs(millis) < 9.2e18)
        return makeInteger(static_cast<long long>(millis));
    return makeDouble(millis);
}

// The integer a value converts to exactly: integer kinds within 64 bits, whole floating values,
// number objects holding such a value. Booleans are no numbers here.
std::optional<long long> exactInteger(const Any& value)
{
    if (value.isInteger()) {
        if (auto* big = value.get<UInt64>(); big && *big > 9223372036854775807ULL)
            return std::nullopt;
        if (auto* big = value.get<UInt>(); big && *big > 9223372036854775807UL)
            return std::nullopt;
        return value.numberAsInt64();
    }
    if (value.kind() == Kind::Float || value.kind() == Kind::Double) {
        double v = *value.numberAsDouble();
        if (std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0
            && v < 9223372036854775808.0)
            return static_cast<long long>(v);
        return std::nullopt;
    }
    if (auto* number = dynamic_cast<const NSNumber*>(value.objectPointer())) {
        if (numberKind(*number) == NumberKind::Bool)
            return std::nullopt;
        return cast<Int64>(value);
    }
    return std::nullopt;
}

std::optional<String> textOf(const Any& value)
{
    if (auto* text = value.string())
        return *text;
    if (auto* text = dynamic_cast<const NSString*>(value.objectPointer()))
        return text->utf16();
    return std::nullopt;
}

// The instant of the fields in the user's calendar and the device's zone; nothing when a field
// is beyond 64 bits or the calendar gives none.
std::optional<double> combine(Int year, Int month, std::optional<Int> day, std::optional<Int> hour,
    std::optional<Int> minute, std::optional<Int> second, Int milliseconds)
{
    long calendarMonth = 0, nanoseconds = 0;
    if (__builtin_add_overflow(month, 1L, &calendarMonth)
        || __builtin_mul_overflow(milliseconds, 1000000L, &nanoseconds))
        return std::nullopt;
    auto fields = rt::make<NSDateComponents>();
    fields->setYear(year);
    fields->setMonth(calendarMonth);
    if (day)
        fields->setDay(*day);
    if (hour)
        fields->setHour(*hour);
    if (minute)
        fields->setMinute(*minute);
    if (second)
        fields->setSecond(*second);
    fields->setNanosecond(nanoseconds);
    auto date = userCalendar().dateFromComponents(fields.get());
    if (!date)
        return std::nullopt;
    return date->timeIntervalSince1970();
}

// Sets a field by adding the difference to its current value (carrying, no wrapping).
void addDifference(Date& date, NSCalendarUnit unit, long current, Int target)
{
    long difference = 0;
    if (current == NSDateComponentUndefined || __builtin_sub_overflow(target, current, &difference))
        return;
    if (difference == 0)
        return;
    auto moved = userCalendar().dateByAddingUnit(unit, difference, nsdate(date).get(), 0);
    if (moved)
        date.setTimeIntervalSince1970(moved->timeIntervalSince1970());
}

// A setter argument in its range: taken as unsigned, so every negative value is out of range.
bool inRange(Int value, unsigned long highest)
{
    return static_cast<unsigned long>(value) <= highest;
}

Int dateIntegerOf(const Number& number)
{
    return number ? static_cast<Int>(number->longLongValue()) : 0;
}

// Formatters the text forms use, kept by the thread per locale, zone and pattern: a changed
// device zone is another key, so it shows at the next call.
NSDateFormatter& formatterFor(
    const char* locale, const rt::Ref<NSTimeZone>& zone, const std::u16string& pattern)
{
    thread_local std::unordered_map<std::u16string, rt::Ref<NSDateFormatter>> formatters;
    std::u16string key = fromUTF8(locale) + u'\n' + fromUTF8(zone->name()) + u'\n' + pattern;
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        if (formatters.size() > 64)
            formatters.clear();
        auto formatter = rt::make<NSDateFormatter>();
        formatter->setLocale(NSLocale::localeWithLocaleIdentifier(locale));
        formatter->setTimeZone(zone);
        formatter->setDateFormat(pattern);
        found = formatters.emplace(std::move(key), std::move(formatter)).first;
    }
    return *found->second;
}

// The "en" pattern for a template; the platform derives it once per template and thread.
const std::u16string& englishPattern(const std::u16string& dateTemplate)
{
    thread_local std::unordered_map<std::u16string, std::u16string> patterns;
    auto found = patterns.find(dateTemplate);
    if (found == patterns.end()) {
        auto en = NSLocale::localeWithLocaleIdentifier("en");
        auto pattern = NSDateFormatter::dateFormatFromTemplate(dateTemplate, 0, en.get());
        found = patterns.emplace(dateTemplate, pattern.value_or(dateTemplate)).first;
    }
    return found->second;
}

// The device zone's standard name in the first preferred localisation, kept per zone and language.
String standardZoneName(const NSTimeZone& zone)
{
    std::string language = NSLocale::firstPreferredLanguage();
    thread_local std::unordered_map<std::string, String> names;
    std::string key = zone.name() + '\n' + language;
    auto found = names.find(key);
    if (found == names.end()) {
        if (names.size() > 64)
            names.clear();
        auto locale = NSLocale::localeWithLocaleIdentifier(language);
        found = names.emplace(key, fromUTF8(zone.localizedName(NSTimeZoneNameStyleStandard, locale.get())))
                    .first;
    }
    return found->second;
}

void replaceAll(String& text, std::u16string_view from, std::u16string_view to)
{
    for (size_t at = text.find(from); at != String::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void removeAll(String& text, char16_t unit)
{
    std::erase(text, unit);
}

// The long forms: the template's "en" pattern in the device's zone, without commas, "+" written
// "GMT+", then the zone's standard name in brackets.
String zonedText(const Date& date, const std::u16string& dateTemplate)
{
    auto zone = NSTimeZone::defaultTimeZone();
    auto at = nsdate(date);
    String text = formatterFor("en", zone, englishPattern(dateTemplate)).stringFromDate(at.get());
    removeAll(text, u',');
    replaceAll(text, u"+", u"GMT+");
    return text + u" (" + standardZoneName(*zone) + u")";
}

} // namespace

Date::Date()
    : m_seconds { currentTimeIntervalSince1970() }
{
}

Date DateInit(const std::vector<Any>& values)
{
    Date date;
    if (values.empty())
        return date;
    if (values.size() == 1) {
        if (auto millis = exactInteger(values[0]))
            unixTimestamp(date, static_cast<Int>(*millis));
        else if (auto text = textOf(values[0]))
            dateStringParse(date, *text);
        return date;
    }
    // Year, month, then up to five more; each must be a whole number, else the current time stays.
    std::optional<Int> parts[7];
    for (size_t i = 0; i < values.size() && i < 7; ++i) {
        auto part = exactInteger(values[i]);
        if (!part)
            return date;
        parts[i] = static_cast<Int>(*part);
    }
    auto seconds = combine(*parts[0], *parts[1], parts[2].value_or(1), parts[3].value_or(0),
        parts[4].value_or(0), parts[5].value_or(0), parts[6].value_or(0));
    if (seconds)
        date.setTimeIntervalSince1970(*seconds);
    return date;
}

void unixTimestamp(Date& date, Int milliseconds)
{
    date.setTimeIntervalSince1970(static_cast<double>(milliseconds) / 1000.0);
}

void dateStringParse(Date& date, const String& text)
{
    auto seconds = dates::read(text);
    date.setTimeIntervalSince1970(seconds ? *seconds : currentTimeIntervalSince1970());
}

void mutiParmas(Date& date, Int year, Int month, std::optional<Int> day, std::optional<Int> hour,
    std::optional<Int> minute, std::optional<Int> second, std::optional<Int> milliseconds)
{
    if (auto seconds = combine(year, month, day, hour, minute, second, milliseconds.value_or(0)))
        date.setTimeIntervalSince1970(*seconds);
}

rt::Ref<NSDateFormatter> DateStringParse(const String& text)
{
    auto plan = dates::planFor(text);
    return plan ? dates::formatterFor(*plan) : nullptr;
}

Number DateNow()
{
    return wholeMilliseconds(currentTimeIntervalSince1970());
}

Number DateParse(const String& text)
{
    auto seconds = dates::read(text);
    return seconds ? wholeMilliseconds(*seconds) : makeDouble(std::nan(""));
}

Number getTime(const Date& date)
{
    return wholeMilliseconds(date.timeIntervalSince1970());
}

Number valueOf(const Date& date)
{
    return getTime(date);
}

void setTime(Date& date, Int milliseconds)
{
    unixTimestamp(date, milliseconds);
}

void setTime(Date& date, const Number& milliseconds)
{
    unixTimestamp(date, dateIntegerOf(milliseconds));
}

Number getFullYear(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitYear));
}

Number getMonth(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitMonth) - 1);
}

Number getDate(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitDay));
}

Number getDay(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitWeekday) - 1);
}

Number getHours(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitHour));
}

Number getMinutes(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitMinute));
}

Number getSeconds(const Date& date)
{
    return makeInteger(field(date, NSCalendarUnitSecond));
}

Number getMilliseconds(const Date& date)
{
    long nanoseconds = field(date, NSCalendarUnitNanosecond);
    // Rounding 999.5 ms and more would give 1000, a second that getSeconds does not count.
    return makeDouble(std::min(999.0, std::round(static_cast<double>(nanoseconds) / 1e6)));
}

void setFullYear(Date& date, Int year)
{
    addDifference(date, NSCalendarUnitYear, field(date, NSCalendarUnitYear), year);
}

void setMonth(Date& date, Int month)
{
    if (inRange(month, 11))
        addDifference(date, NSCalendarUnitMonth, field(date, NSCalendarUnitMonth) - 1, month);
}

void setDate(Date& date, Int day)
{
    addDifference(date, NSCalendarUnitDay, field(date, NSCalendarUnitDay), day);
}

void setDay(Date& date, Int weekday)
{
    if (inRange(weekday, 6))
        addDifference(date, NSCalendarUnitWeekday, field(date, NSCalendarUnitWeekday) - 1, weekday);
}

void setHours(Date& date, Int hours)
{
    if (inRange(hours, 23))
        addDifference(date, NSCalendarUnitHour, field(date, NSCalendarUnitHour), hours);
}

void setMinutes(Date& date, Int minutes)
{
    if (inRange(minutes, 59))
        addDifference(date, NSCalendarUnitMinute, field(date, NSCalendarUnitMinute), minutes);
}

void setSeconds(Date& date, Int seconds)
{
    if (inRange(seconds, 59))
        addDifference(date, NSCalendarUnitSecond, field(date, NSCalendarUnitSecond), seconds);
}

void setMilliseconds(Date& date, Int milliseconds)
{
    long nanoseconds = 0;
    if (__builtin_mul_overflow(milliseconds, 1000000L, &nanoseconds))
        return;
    NSCalendar& calendar = userCalendar();
    auto fields = calendar.components(kFieldUnits, nsdate(date).get());
    fields->setNanosecond(nanoseconds);
    if (auto combined = calendar.dateFromComponents(fields.get()))
        date.setTimeIntervalSince1970(combined->timeIntervalSince1970());
}

void setFullYear(Date& date, const Number& year)
{
    setFullYear(date, dateIntegerOf(year));
}
void setMonth(Date& date, const Number& month)
{
    setMonth(date, dateIntegerOf(month));
}
void setDate(Date& date, const Number& day)
{
    setDate(date, dateIntegerOf(day));
}
void setDay(Date& date, const Number& weekday)
{
    setDay(date, dateIntegerOf(weekday));
}
void setHours(Date& date, const Number& hours)
{
    setHours(date, dateIntegerOf(hours));
}
void setMinutes(Date& date, const Number& minutes)
{
    setMinutes(date, dateIntegerOf(minutes));
}
void setSeconds(Date& date, const Number& seconds)
{
    setSeconds(date, dateIntegerOf(seconds));
}
void setMilliseconds(Date& date, const Number& milliseconds)
{
    setMilliseconds(date, dateIntegerOf(milliseconds));
}

String toString(const Date& date)
{
    return zonedText(date, u"EEE MMM dd yyyy HH:mm:ss Z");
}

String dateTimeString(const Date& date)
{
    return toString(date);
}

String zylDateDescription(const Date& date)
{
    return toString(date);
}

String toTimeString(const Date& date)
{
    return zonedText(date, u"HH:mm:ss Z");
}

String toDateString(const Date& date)
{
    auto at = nsdate(date);
    String text = formatterFor("en", NSTimeZone::defaultTimeZone(), englishPattern(u"EEE MMM dd yyyy"))
                      .stringFromDate(at.get());
    removeAll(text, u',');
    return text;
}

String toUTCString(const Date& date)
{
    static const auto gmt = NSTimeZone::timeZoneWithName("GMT");
    auto at = nsdate(date);
    String text = formatterFor("en", gmt, u"EEE, MMM dd yyyy HH:mm:ss Z").stringFromDate(at.get());
    replaceAll(text, u"+0000", u"GMT");
    return text;
}

rt::Id tologJSON(const Date& date)
{
    auto out = NSMutableDictionary::dictionary();
    out->setObject(nsstr("object"), "type");
    out->setObject(nsstr("date"), "subType");
    out->setObject(NSString::stringWithUTF16(toString(date)), "value");
    out->setObject(nsstr("Date"), "className");
    return out;
}

rt::Ref<NSCalendar> calendar(const Date&)
{
    return NSCalendar::currentCalendar();
}

rt::Ref<NSDate> toObject(const Date& date)
{
    return nsdate(date);
}

} // namespace zyl
