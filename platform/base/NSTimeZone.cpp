#include "platform/base/NSTimeZone.h"

#include "platform/base/DateICU.h"
#include "platform/base/NSLocale.h"

#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace dateicu {

std::atomic<unsigned>& settingsGeneration()
{
    static std::atomic<unsigned> generation { 1 };
    return generation;
}

const icu::TimeZone& zoneNamed(const std::string& name)
{
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::TimeZone>> zones;
    auto found = zones.find(name);
    if (found != zones.end())
        return *found->second;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(ustr8(name)));
    return *zones.emplace(name, std::move(zone)).first->second;
}

icu::Locale localeOf(const std::string& identifier)
{
    return icu::Locale::createCanonical(identifier.c_str());
}

} // namespace dateicu

namespace {

// A known zone's name as this class keeps it: the tz database's own spelling for named zones,
// "GMT+0800" for offsets. Nothing for names ICU does not know.
std::optional<std::string> canonicalName(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(dateicu::ustr8(name)));
    icu::UnicodeString id;
    zone->getID(id);
    if (id == icu::UnicodeString(u"Etc/Unknown"))
        return std::nullopt;
    std::string text = dateicu::utf8(id);
    // ICU writes custom offsets "GMT+08:00"; the platform "GMT+0800".
    if (text.size() == 9 && text.starts_with("GMT") && text[6] == ':')
        return text.substr(0, 6) + text.substr(7);
    return text;
}

struct ZoneSettings final {
    std::mutex lock;
    rt::Ref<NSTimeZone> device;
    rt::Ref<NSTimeZone> host;
};

ZoneSettings& zoneSettings()
{
    static ZoneSettings zones;
    return zones;
}

double udateOf(const NSDate* date)
{
    return dateicu::udate(date ? date->timeIntervalSince1970() : currentTimeIntervalSince1970());
}

} // namespace

NSTimeZone::NSTimeZone(std::string name)
    : m_name { std::move(name) }
{
}

rt::Ref<NSTimeZone> NSTimeZone::timeZoneWithName(std::string_view name)
{
    auto canonical = canonicalName(name);
    return canonical ? rt::make<NSTimeZone>(std::move(*canonical)) : nullptr;
}

rt::Ref<NSTimeZone> NSTimeZone::timeZoneWithAbbreviation(std::string_view abbreviation)
{
    // The platform's abbreviation table, as far as it names zones unambiguously.
    static const std::unordered_map<std::string_view, std::string_view> table {
        { "GMT", "GMT" },
        { "UTC", "UTC" },
        { "EST", "America/New_York" },
        { "EDT", "America/New_York" },
        { "CST", "America/Chicago" },
        { "CDT", "America/Chicago" },
        { "MST", "America/Denver" },
        { "MDT", "America/Denver" },
        { "PST", "America/Los_Angeles" },
        { "PDT", "America/Los_Angeles" },
        { "BST", "Europe/London" },
        { "CET", "Europe/Paris" },
        { "CEST", "Europe/Paris" },
        { "JST", "Asia/Tokyo" },
        { "KST", "Asia/Seoul" },
        { "HKT", "Asia/Hong_Kong" },
        { "IST", "Asia/Kolkata" },
        { "SGT", "Asia/Singapore" },
        { "AEST", "Australia/Sydney" },
    };
    auto found = table.find(abbreviation);
    return found == table.end() ? nullptr : timeZoneWithName(found->second);
}

rt::Ref<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(long seconds)
{
    if (seconds < -18 * 3600 || seconds > 18 * 3600)
        return nullptr;
    long magnitude = seconds < 0 ? -seconds : seconds;
    char name[16];
    std::snprintf(
        name, sizeof name, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    if (magnitude % 60) {
        // Whole minutes only have a name; the rest keeps the offset through ICU's own id.
        std::snprintf(name, sizeof name, "GMT%c%02ld:%02ld:%02ld", seconds < 0 ? '-' : '+', magnitude / 3600,
            magnitude / 60 % 60, magnitude % 60);
    }
    return timeZoneWithName(name);
}

rt::Ref<NSTimeZone> NSTimeZone::systemTimeZone()
{
    auto& zones = zoneSettings();
    std::lock_guard guard(zones.lock);
    if (!zones.host) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        host->getID(id);
        auto name = canonicalName(dateicu::utf8(id));
        zones.host = rt::make<NSTimeZone>(name ? *name : std::string("GMT"));
    }
    return zones.host;
}

rt::Ref<NSTimeZone> NSTimeZone::defaultTimeZone()
{
    {
        auto& zones = zoneSettings();
        std::lock_guard guard(zones.lock);
        if (zones.device)
            return zones.device;
    }
    return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(rt::Ref<NSTimeZone> zone)
{
    {
        auto& zones = zoneSettings();
        std::lock_guard guard(zones.lock);
        zones.device = std::move(zone);
    }
    dateicu::settingsChanged();
}

long NSTimeZone::secondsFromGMTForDate(const NSDate* date) const
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    dateicu::zoneNamed(m_name).getOffset(udateOf(date), false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate* date) const
{
    return daylightSavingTimeOffsetForDate(date) != 0;
}

double NSTimeZone::daylightSavingTimeOffsetForDate(const NSDate* date) const
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    dateicu::zoneNamed(m_name).getOffset(udateOf(date), false, raw, dst, status);
    return U_SUCCESS(status) ? dst / 1000.0 : 0;
}

std::string NSTimeZone::abbreviationForDate(const NSDate* date) const
{
    icu::UnicodeString out;
    dateicu::zoneNamed(m_name).getDisplayName(
        isDaylightSavingTimeForDate(date), icu::TimeZone::SHORT, icu::Locale("en_US"), out);
    return dateicu::utf8(out);
}

std::string NSTimeZone::localizedName(NSTimeZoneNameStyle style, const NSLocale* locale) const
{
    icu::Locale where = dateicu::localeOf(locale ? locale->localeIdentifier() : std::string("en_US"));
    const icu::TimeZone& zone = dateicu::zoneNamed(m_name);
    icu::UnicodeString out;
    switch (style) {
    case NSTimeZoneNameStyleStandard:
        zone.getDisplayName(false, icu::TimeZone::LONG, where, out);
        break;
    case NSTimeZoneNameStyleShortStandard:
        zone.getDisplayName(false, icu::TimeZone::SHORT, where, out);
        break;
    case NSTimeZoneNameStyleDaylightSaving:
        zone.getDisplayName(true, icu::TimeZone::LONG, where, out);
        break;
    case NSTimeZoneNameStyleShortDaylightSaving:
        zone.getDisplayName(true, icu::TimeZone::SHORT, where, out);
        break;
    case NSTimeZoneNameStyleGeneric:
        zone.getDisplayName(false, icu::TimeZone::LONG_GENERIC, where, out);
        break;
    case NSTimeZoneNameStyleShortGeneric:
        zone.getDisplayName(false, icu::TimeZone::SHORT_GENERIC, where, out);
        break;
    }
    return dateicu::utf8(out);
}

bool NSTimeZone::isEqual(const rt::Object* other) const
{
    auto* zone = dynamic_cast<const NSTimeZone*>(other);
    return zone && zone->m_name == m_name;
}

size_t NSTimeZone::hash() const
{
    return std::hash<std::string> {}(m_name);
}

std::string NSTimeZone::describe() const
{
    return m_name + " (" + abbreviationForDate(nullptr) + ") offset " + std::to_string(secondsFromGMT());
}

namespace {
rt::Ref<NSTimeZone> timeZoneWithNameText(const std::string& name)
{
    return NSTimeZone::timeZoneWithName(name);
}
rt::Ref<NSTimeZone> timeZoneWithAbbreviationText(const std::string& abbreviation)
{
    return NSTimeZone::timeZoneWithAbbreviation(abbreviation);
}
} // namespace

RT_IMPLEMENT(NSTimeZone)
{
    cls.classMethod<&timeZoneWithNameText>("timeZoneWithName:")
        .classMethod<&timeZoneWithAbbreviationText>("timeZoneWithAbbreviation:")
        .classMethod<&NSTimeZone::timeZoneForSecondsFromGMT>("timeZoneForSecondsFromGMT:")
        .classMethod<&NSTimeZone::systemTimeZone>("systemTimeZone")
        .classMethod<&NSTimeZone::defaultTimeZone>("defaultTimeZone")
        .classMethod<&NSTimeZone::localTimeZone>("localTimeZone")
        .classMethod<&NSTimeZone::setDefaultTimeZone>("setDefaultTimeZone:");
    cls.method<&NSTimeZone::name>("name")
        .method<&NSTimeZone::secondsFromGMT>("secondsFromGMT")
        .method<&NSTimeZone::secondsFromGMTForDate>("secondsFromGMTForDate:")
        .method<&NSTimeZone::isDaylightSavingTimeForDate>("isDaylightSavingTimeForDate:")
        .method<&NSTimeZone::daylightSavingTimeOffsetForDate>("daylightSavingTimeOffsetForDate:")
        .method<&NSTimeZone::abbreviationForDate>("abbreviationForDate:")
        .method<&NSTimeZone::localizedName>("localizedName:locale:");
}
