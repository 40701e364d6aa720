// The script's Date: one instant held as a value (seconds since 1970, fractions allowed), with the
// members the script API adds. Calendar fields are those of the user's current calendar in the
// device's time zone, read at every call (there are no UTC getters or setters). Texts are read
// through `DateStringParse`, which picks one date pattern for the text from a fixed table of
// expressions (Date.parse from text).
//
// As everywhere in the standard library, members are free functions with the receiver first
// (`getFullYear(date)`, `setMonth(date, 1)`); the static members are `DateInit`, `DateNow`,
// `DateParse` and `DateStringParse`. No member throws, logs or reports an error: a setter whose
// argument is outside its range, a difference or a field beyond 64 bits, or a calendar that gives
// no date leaves the date unchanged; an unreadable text gives the current time in the constructor
// and in `dateStringParse`, and NaN in `DateParse`.
//
// In a value of any type a Date is the platform's date object (`toObject`), as the platform
// bridges it; `cast<Date>` reads one back.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/stdlib/NumberOperators.h"
#include "platform/base/NSCalendar.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDateFormatter.h"

#include <optional>
#include <vector>

namespace zyl {

class Date final {
public:
    // The current time, from NSDate's clock.
    Date();
    explicit Date(double secondsSince1970)
        : m_seconds { secondsSince1970 }
    {
    }
    double timeIntervalSince1970() const { return m_seconds; }
    void setTimeIntervalSince1970(double seconds) { m_seconds = seconds; }
    bool operator==(const Date&) const = default;

    static std::string zylTypeName() { return "Date"; }

private:
    double m_seconds { 0 };
};

// Date.init(_:): none, one (milliseconds as an exact 64-bit integer, or a text) or two to seven
// whole numbers (year, 0-based month, day, hours, minutes, seconds, milliseconds; later ones
// ignored). Anything else gives the current time.
Date DateInit(const std::vector<Any>& values = {});
template <class... A>
requires(sizeof...(A) > 0) Date DateInit(const A&... values)
{
    return DateInit(std::vector<Any> { Any(values)... });
}

void unixTimestamp(Date& date, Int milliseconds);
void dateStringParse(Date& date, const String& text);
void mutiParmas(Date& date, Int year, Int month, std::optional<Int> day = std::nullopt,
    std::optional<Int> hour = std::nullopt, std::optional<Int> minute = std::nullopt,
    std::optional<Int> second = std::nullopt, std::optional<Int> milliseconds = std::nullopt);

// Date.stringParse(_:): a new formatter with the locale "en_US_POSIX" and the pattern and zone of
// the last table row found in the text (an empty pattern when none is).
rt::Ref<NSDateFormatter> DateStringParse(const String& text);
// Date.now(): whole milliseconds.
Number DateNow();
// Date.parse(_:): whole milliseconds of the text, or NaN.
Number DateParse(const String& text);

Number getTime(const Date& date);
Number valueOf(const Date& date);
void setTime(Date& date, Int milliseconds);
void setTime(Date& date, const Number& milliseconds);

Number getFullYear(const Date& date);
Number getMonth(const Date& date);
Number getDate(const Date& date);
Number getDay(const Date& date);
Number getHours(const Date& date);
Number getMinutes(const Date& date);
Number getSeconds(const Date& date);
// A double from 0 to 999: the sub-second part rounded to milliseconds, never 1000.
Number getMilliseconds(const Date& date);

void setFullYear(Date& date, Int year);
void setFullYear(Date& date, const Number& year);
void setMonth(Date& date, Int month);
void setMonth(Date& date, const Number& month);
void setDate(Date& date, Int day);
void setDate(Date& date, const Number& day);
void setDay(Date& date, Int weekday);
void setDay(Date& date, const Number& weekday);
void setHours(Date& date, Int hours);
void setHours(Date& date, const Number& hours);
void setMinutes(Date& date, Int minutes);
void setMinutes(Date& date, const Number& minutes);
void setSeconds(Date& date, Int seconds);
void setSeconds(Date& date, const Number& seconds);
void setMilliseconds(Date& date, Int milliseconds);
void setMilliseconds(Date& date, const Number& milliseconds);

// "Tue Mar 05 2024 14:03:09 GMT+0800 (China Standard Time)".
String toString(const Date& date);
String dateTimeString(const Date& date);
String zylDateDescription(const Date& date);
// "Tue Mar 05 2024".
String toDateString(const Date& date);
// "14:03:09 GMT+0800 (China Standard Time)".
String toTimeString(const Date& date);
// "Tue, Mar 05 2024 06:03:09 GMT".
String toUTCString(const Date& date);
// {"type": "object", "subType": "date", "value": the long text, "className": "Date"}.
rt::Id tologJSON(const Date& date);
// The user's current calendar, which every field member uses.
rt::Ref<NSCalendar> calendar(const Date& date);

// The platform's date object of the instant, and back.
rt::Ref<NSDate> toObject(const Date& date);
template <> struct Caster<Date> {
    static std::optional<Date> cast(const Any& value)
    {
        if (auto* date = dynamic_cast<const NSDate*>(value.objectPointer()))
            return Date(date->timeIntervalSince1970());
        if (auto* box = value.opaqueBox(); box && box->heldType() == typeid(Date))
            return *static_cast<const Date*>(box->heldValue());
        return std::nullopt;
    }
};

} // namespace zyl
