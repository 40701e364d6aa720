// Test-facing: sets the device's time zone, the user's calendar, locale and preferred
// localisations for the scope and puts back what was there before.
#pragma once

#include "platform/base/NSCalendar.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSString.h"
#include "platform/base/NSTimeZone.h"

#include <string>
#include <string_view>
#include <vector>

class DateSettingsScope final {
public:
    DateSettingsScope()
        : m_zone { NSTimeZone::defaultTimeZone() }
        , m_locale { NSLocale::currentLocale()->localeIdentifier() }
        , m_calendar { NSCalendar::currentCalendar()->calendarIdentifier() }
    {
        auto languages = NSLocale::preferredLanguages();
        for (const auto& language : *languages)
            m_languages.push_back(rt::dynamicCast<NSString>(language)->utf8());
    }
    // Starts with the zone of that name (which must exist).
    explicit DateSettingsScope(std::string_view zoneName)
        : DateSettingsScope()
    {
        setZone(zoneName);
    }
    ~DateSettingsScope()
    {
        NSTimeZone::setDefaultTimeZone(m_zone);
        NSLocale::setCurrentLocaleIdentifier(m_locale);
        NSLocale::setPreferredLanguages(m_languages);
        NSCalendar::setCurrentCalendarIdentifier(m_calendar);
    }
    DateSettingsScope(const DateSettingsScope&) = delete;
    DateSettingsScope& operator=(const DateSettingsScope&) = delete;

    void setZone(std::string_view name)
    {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(name));
    }
    void setLocale(std::string_view identifier) { NSLocale::setCurrentLocaleIdentifier(identifier); }
    void setLanguages(std::vector<std::string> languages)
    {
        NSLocale::setPreferredLanguages(std::move(languages));
    }
    void setCalendar(std::string_view identifier) { NSCalendar::setCurrentCalendarIdentifier(identifier); }

private:
    rt::Ref<NSTimeZone> m_zone;
    std::string m_locale;
    std::string m_calendar;
    std::vector<std::string> m_languages;
};
