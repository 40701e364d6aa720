// Points in time as seconds since 1970-01-01 00:00:00 UTC. "Now" is read through one replaceable
// clock so tests and the dispatch layer's virtual clock decide what time it is.
#pragma once

#include "platform/base/NSComparisonResult.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Seconds between 1970 and the platform's reference date, 2001-01-01 00:00:00 UTC.
inline constexpr double NSTimeIntervalSince1970 = 978307200.0;

// Replaces the clock that `NSDate::date()` reads (seconds since 1970); nothing restores the
// system clock. Safe to call from any thread.
void setDateClock(std::function<double()> clock);
// The current time as the installed clock tells it.
double currentTimeIntervalSince1970();

class NSDate final : public rt::Object {
    RT_CLASS(NSDate, rt::Object)
public:
    NSDate() = default;
    explicit NSDate(double secondsSince1970)
        : m_seconds { secondsSince1970 }
    {
    }

    // Now, from the installed clock.
    static rt::Ref<NSDate> date();
    static rt::Ref<NSDate> dateWithTimeIntervalSince1970(double seconds);
    static rt::Ref<NSDate> dateWithTimeIntervalSinceReferenceDate(double seconds);
    static rt::Ref<NSDate> dateWithTimeIntervalSinceNow(double seconds);

    double timeIntervalSince1970() const { return m_seconds; }
    double timeIntervalSinceReferenceDate() const { return m_seconds - NSTimeIntervalSince1970; }
    // Seconds from `other` to this date (negative when this one is earlier); 0 for nothing.
    double timeIntervalSinceDate(const NSDate* other) const;
    double timeIntervalSinceNow() const;
    rt::Ref<NSDate> dateByAddingTimeInterval(double seconds) const;
    // Raises NSInvalidArgumentException for nothing, as the platform does.
    NSComparisonResult compare(const NSDate* other) const;
    bool isEqualToDate(const NSDate* other) const { return other && other->m_seconds == m_seconds; }

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    // "2026-12-12 04:05:06 +0000": UTC, whole seconds rounded down.
    std::string describe() const override;

private:
    double m_seconds { 0 };
};

namespace datetext {

// Calendar fields of a moment in UTC (proleptic Gregorian calendar).
struct Civil final {
    long long year { 1970 };
    unsigned month { 1 };
    unsigned day { 1 };
    unsigned hour { 0 };
    unsigned minute { 0 };
    unsigned second { 0 };
    unsigned millisecond { 0 };
};

// The UTC fields of `secondsSince1970`; nothing when the value is not finite or beyond ±1e15 s.
std::optional<Civil> civilFromSeconds(double secondsSince1970);
// Seconds since 1970 for UTC fields; nothing when a field is out of its range.
std::optional<double> secondsFromCivil(const Civil&);
// "2026-12-12T04:05:06Z", the form property lists store.
std::string iso8601(double secondsSince1970);
// Reads exactly "YYYY-MM-DDTHH:MM:SSZ"; nothing for anything else.
std::optional<double> parseIso8601(std::string_view text);

} // namespace datetext
