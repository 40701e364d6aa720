#include "platform/base/NSDate.h"

#include "platform/runtime/Exception.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

using Clock = std::function<double()>;

double systemSeconds()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

struct ClockSlot final {
    std::mutex lock;
    std::shared_ptr<const Clock> clock;
};

ClockSlot& clockSlot()
{
    static ClockSlot slot;
    return slot;
}

} // namespace

void setDateClock(std::function<double()> clock)
{
    auto& slot = clockSlot();
    std::shared_ptr<const Clock> next = clock ? std::make_shared<const Clock>(std::move(clock)) : nullptr;
    std::lock_guard guard(slot.lock);
    slot.clock = std::move(next);
}

double currentTimeIntervalSince1970()
{
    std::shared_ptr<const Clock> clock;
    {
        auto& slot = clockSlot();
        std::lock_guard guard(slot.lock);
        clock = slot.clock;
    }
    // The clock runs outside the lock so it may itself read dates.
    return clock ? (*clock)() : systemSeconds();
}

rt::Ref<NSDate> NSDate::date()
{
    return rt::make<NSDate>(currentTimeIntervalSince1970());
}

rt::Ref<NSDate> NSDate::dateWithTimeIntervalSince1970(double seconds)
{
    return rt::make<NSDate>(seconds);
}

rt::Ref<NSDate> NSDate::dateWithTimeIntervalSinceReferenceDate(double seconds)
{
    return rt::make<NSDate>(seconds + NSTimeIntervalSince1970);
}

rt::Ref<NSDate> NSDate::dateWithTimeIntervalSinceNow(double seconds)
{
    return rt::make<NSDate>(currentTimeIntervalSince1970() + seconds);
}

double NSDate::timeIntervalSinceDate(const NSDate* other) const
{
    return other ? m_seconds - other->m_seconds : 0;
}

double NSDate::timeIntervalSinceNow() const
{
    return m_seconds - currentTimeIntervalSince1970();
}

rt::Ref<NSDate> NSDate::dateByAddingTimeInterval(double seconds) const
{
    return rt::make<NSDate>(m_seconds + seconds);
}

NSComparisonResult NSDate::compare(const NSDate* other) const
{
    if (!other)
        throw rt::Exception(rt::kInvalidArgumentException, "*** -[NSDate compare:]: nil argument");
    if (m_seconds < other->m_seconds)
        return NSOrderedAscending;
    if (m_seconds > other->m_seconds)
        return NSOrderedDescending;
    return NSOrderedSame;
}

bool NSDate::isEqual(const rt::Object* other) const
{
    return isEqualToDate(dynamic_cast<const NSDate*>(other));
}

size_t NSDate::hash() const
{
    return std::hash<double> {}(m_seconds);
}

std::string NSDate::describe() const
{
    auto civil = datetext::civilFromSeconds(m_seconds);
    if (!civil)
        return "(invalid date " + std::to_string(m_seconds) + ")";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02u:%02u:%02u +0000", civil->year, civil->month,
        civil->day, civil->hour, civil->minute, civil->second);
    return buffer;
}

namespace datetext {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's algorithm).
long long daysFromCivil(long long year, unsigned month, unsigned day)
{
    year -= month <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yearOfEra = year - era * 400;
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool isLeap(long long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(long long year, unsigned month)
{
    static constexpr unsigned days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Far beyond any date a file or a person means, and small enough that day arithmetic cannot overflow.
constexpr double kLimitSeconds = 1e15;
} // namespace

std::optional<Civil> civilFromSeconds(double secondsSince1970)
{
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > kLimitSeconds)
        return std::nullopt;
    double whole = std::floor(secondsSince1970);
    auto total = static_cast<long long>(whole);
    long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long long secondOfDay = total - days * 86400;
    Civil civil;
    civil.hour = static_cast<unsigned>(secondOfDay / 3600);
    civil.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    civil.second = static_cast<unsigned>(secondOfDay % 60);
    civil.millisecond = std::min(999u, static_cast<unsigned>((secondsSince1970 - whole) * 1000));

    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long dayOfEra = z - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long mp = (5 * dayOfYear + 2) / 153;
    civil.day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
    civil.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    civil.year = yearOfEra + era * 400 + (civil.month <= 2);
    return civil;
}

std::optional<double> secondsFromCivil(const Civil& civil)
{
    if (civil.month < 1 || civil.month > 12 || civil.day < 1
        || civil.day > daysInMonth(civil.year, civil.month) || civil.hour > 23 || civil.minute > 59
        || civil.second > 60 || civil.millisecond > 999 || civil.year < -30000000 || civil.year > 30000000)
        return std::nullopt;
    long long days = daysFromCivil(civil.year, civil.month, civil.day);
    long long seconds = days * 86400 + civil.hour * 3600 + civil.minute * 60 + civil.second;
    return static_cast<double>(seconds) + civil.millisecond / 1000.0;
}

std::string iso8601(double secondsSince1970)
{
    auto civil = civilFromSeconds(secondsSince1970);
    if (!civil)
        civil = Civil {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02uZ", civil->year, civil->month,
        civil->day, civil->hour, civil->minute, civil->second);
    return buffer;
}

std::optional<double> parseIso8601(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    auto number = [&](size_t at, size_t count) -> std::optional<unsigned> {
        unsigned value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    auto year = number(0, 4);
    auto month = number(5, 2);
    auto day = number(8, 2);
    auto hour = number(11, 2);
    auto minute = number(14, 2);
    auto second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    return secondsFromCivil(Civil { *year, *month, *day, *hour, *minute, *second, 0 });
}

} // namespace datetext

RT_IMPLEMENT(NSDate)
{
    cls.classMethod<&NSDate::date>("date")
        .classMethod<&NSDate::dateWithTimeIntervalSince1970>("dateWithTimeIntervalSince1970:")
        .classMethod<&NSDate::dateWithTimeIntervalSinceNow>("dateWithTimeIntervalSinceNow:")
        .classMethod<&NSDate::dateWithTimeIntervalSinceReferenceDate>(
            "dateWithTimeIntervalSinceReferenceDate:");
    cls.method<&NSDate::timeIntervalSince1970>("timeIntervalSince1970")
        .method<&NSDate::timeIntervalSinceReferenceDate>("timeIntervalSinceReferenceDate")
        .method<&NSDate::timeIntervalSinceDate>("timeIntervalSinceDate:")
        .method<&NSDate::timeIntervalSinceNow>("timeIntervalSinceNow")
        .method<&NSDate::dateByAddingTimeInterval>("dateByAddingTimeInterval:")
        .method<&NSDate::compare>("compare:")
        .method<&NSDate::isEqualToDate>("isEqualToDate:");
}
