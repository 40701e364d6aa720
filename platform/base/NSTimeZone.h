// Time zones by name (the tz database over ICU) or by a fixed offset from GMT, and the device's
// zone. The device's zone is the host's (TZ or the system setting) until a test sets another;
// every `defaultTimeZone()` reads the setting anew, so a change shows at the next call.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>

class NSLocale;

enum NSTimeZoneNameStyle : long {
    NSTimeZoneNameStyleStandard = 0,
    NSTimeZoneNameStyleShortStandard = 1,
    NSTimeZoneNameStyleDaylightSaving = 2,
    NSTimeZoneNameStyleShortDaylightSaving = 3,
    NSTimeZoneNameStyleGeneric = 4,
    NSTimeZoneNameStyleShortGeneric = 5,
};

class NSTimeZone final : public rt::Object {
    RT_CLASS(NSTimeZone, rt::Object)
public:
    // Use the factories; `name` is already known to be valid.
    explicit NSTimeZone(std::string name);

    // Nothing for a name the tz database does not know ("Asia/Shanghai", "GMT", "UTC",
    // "GMT+0800" and "GMT-05:30" are known).
    static rt::Ref<NSTimeZone> timeZoneWithName(std::string_view name);
    // "GMT", "UTC" and the abbreviations of the platform's table ("EST", "CST", "PST", "JST" …);
    // nothing for others.
    static rt::Ref<NSTimeZone> timeZoneWithAbbreviation(std::string_view abbreviation);
    // A fixed zone "GMT+0800"; nothing beyond ±18 hours.
    static rt::Ref<NSTimeZone> timeZoneForSecondsFromGMT(long seconds);

    // The host's zone.
    static rt::Ref<NSTimeZone> systemTimeZone();
    // The device's zone: the one a test set, else the host's.
    static rt::Ref<NSTimeZone> defaultTimeZone();
    static rt::Ref<NSTimeZone> localTimeZone() { return defaultTimeZone(); }
    // Test-facing: the device's zone from now on; nothing goes back to the host's.
    static void setDefaultTimeZone(rt::Ref<NSTimeZone> zone);

    const std::string& name() const { return m_name; }
    // Offset from GMT at the date (now when nothing is given), summer time included.
    long secondsFromGMTForDate(const NSDate* date) const;
    long secondsFromGMT() const { return secondsFromGMTForDate(nullptr); }
    bool isDaylightSavingTimeForDate(const NSDate* date) const;
    double daylightSavingTimeOffsetForDate(const NSDate* date) const;
    // "CST", "GMT+8" … as the locale "en_US" writes the short name at that date.
    std::string abbreviationForDate(const NSDate* date) const;
    // The zone's name in the style, in the locale's language ("China Standard Time"); the empty
    // text when ICU has none.
    std::string localizedName(NSTimeZoneNameStyle style, const NSLocale* locale) const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    // "Asia/Shanghai (GMT+8) offset 28800"
    std::string describe() const override;

private:
    std::string m_name;
};
